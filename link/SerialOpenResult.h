// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The outcome of opening a serial device. A device that cannot be opened is told
// apart by cause, so that the user can be told what to do about it: plug it in, close
// the other program that has it, or join the group that may use serial ports.
#include <string>

namespace iom {

enum class SerialOpenError {
  None,              // opened
  NotFound,          // no such device, or no hardware behind the device node
  Busy,              // another program has the port open
  PermissionDenied,  // the user may not open it (not in the `dialout` group)
  NotTerminal,       // it is not a serial port at all (a file, /dev/null, a FIFO ...)
  Other,
};

struct SerialOpenResult {
  SerialOpenError m_error = SerialOpenError::None;
  int m_errno = 0;            // the system's error number, 0 when opened
  std::string m_system_text;  // the system's text for m_errno, empty when opened

  bool Ok() const { return m_error == SerialOpenError::None; }
};

}  // namespace iom
