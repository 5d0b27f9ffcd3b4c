// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The POSIX side of a serial port: opening a device for exclusive use, the fixed line
// settings, and writing one frame. Free functions over a file descriptor, so that the
// port class holds only the life cycle and the monitor thread, and each step can be
// tried on a pseudo-terminal or a pipe.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "link/SerialOpenResult.h"
#include "platform/SystemErrorText.h"

namespace iom {

// A failed system call: its name as the user is shown it, and the error number.
struct SerialIoFailure {
  const char* m_operation = "";
  int m_errno = 0;
};

// Sorts an error of opening or locking a device into the causes a user can act on.
SerialOpenError ClassifyOpenError(int err);

// True for the errors with which a read or write tells that the device has gone
// (unplugged adapter, closed pseudo-terminal).
bool IsLostDeviceError(int err);

// Opens `device` for reading and writing, non-blocking, without making it the
// controlling terminal, and takes an exclusive flock() on it (root ignores TIOCEXCL;
// other serial programs take the same lock). Anything but a terminal is refused
// (NotTerminal). Returns the descriptor, or -1 with `result` telling why.
int OpenExclusive(const std::string& device, SerialOpenResult& result);

// Puts an open terminal into exclusive mode and raw 9600 baud, 8 data bits, no
// parity, 1 stop bit, no flow control, reads returning at once (with O_NONBLOCK: data
// or EAGAIN, and 0 only once the device has hung up); then clears both queues. Stops
// at the first failed call and returns it.
std::optional<SerialIoFailure> ConfigureLine(int fd);

// Leaves exclusive mode and closes. The flock() goes with the descriptor.
void CloseDevice(int fd);

enum class WriteOutcome { Sent, Stopped, Failed };

// Writes all n bytes, waiting with poll() while the device takes no more (partial
// writes, EAGAIN). Gives up with Stopped as soon as `stop_fd` becomes readable (-1:
// never). `sent` receives the number of bytes written; `failure` the failed call.
WriteOutcome WriteAll(int fd, const std::uint8_t* bytes, std::size_t n, int stop_fd, std::size_t* sent,
                      SerialIoFailure* failure);

}  // namespace iom
