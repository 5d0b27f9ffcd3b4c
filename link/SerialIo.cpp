// SPDX-License-Identifier: GPL-3.0-or-later
#include "link/SerialIo.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>

namespace iom {

namespace {

constexpr speed_t kLineSpeed = B9600;

SerialIoFailure Failure(const char* operation) { return SerialIoFailure{operation, errno}; }

void SetRawLine(termios& tio) {
  cfmakeraw(&tio);
  tio.c_cflag &= ~static_cast<tcflag_t>(CSIZE | CSTOPB | PARENB | CRTSCTS);
  tio.c_cflag |= CS8 | CLOCAL | CREAD;
  tio.c_iflag &= ~static_cast<tcflag_t>(IXON | IXOFF | IXANY);
  // VMIN 1 keeps "no data" (EAGAIN under O_NONBLOCK) apart from "hung up" (0).
  tio.c_cc[VMIN] = 1;
  tio.c_cc[VTIME] = 0;
}

}  // namespace

SerialOpenError ClassifyOpenError(int err) {
  switch (err) {
    case 0:
      return SerialOpenError::None;
    case ENOENT:
    case ENOTDIR:
    case ENXIO:
    case ENODEV:
    case EIO:  // a ttyS node without a UART behind it
      return SerialOpenError::NotFound;
    case EBUSY:
    case EWOULDBLOCK:  // flock() held by another program
      return SerialOpenError::Busy;
    case EACCES:
    case EPERM:
      return SerialOpenError::PermissionDenied;
    case ENOTTY:
      return SerialOpenError::NotTerminal;
    default:
      return SerialOpenError::Other;
  }
}

bool IsLostDeviceError(int err) { return err == EIO || err == ENXIO || err == ENODEV; }

int OpenExclusive(const std::string& device, SerialOpenResult& result) {
  result = SerialOpenResult{};
  int fd = -1;
  int err = 0;
  // Only a terminal is a serial port. A file, a FIFO or a memory image is not even
  // opened; a character device that is no terminal (/dev/null, /dev/full) is closed
  // again before anything could be written to it.
  struct stat st {};
  if (::stat(device.c_str(), &st) == 0 && !S_ISCHR(st.st_mode)) {
    err = ENOTTY;
  } else {
    do {
      fd = ::open(device.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    err = fd < 0 ? errno : 0;
    if (fd >= 0 && !::isatty(fd)) {
      ::close(fd);
      fd = -1;
      err = ENOTTY;
    }
  }
  if (fd >= 0) {
    int rc;
    do {
      rc = ::flock(fd, LOCK_EX | LOCK_NB);
    } while (rc != 0 && errno == EINTR);
    if (rc != 0) {
      err = errno;
      ::close(fd);
      fd = -1;
    }
  }
  if (fd < 0) {
    result.m_error = ClassifyOpenError(err);
    if (result.m_error == SerialOpenError::None) result.m_error = SerialOpenError::Other;
    result.m_errno = err;
    result.m_system_text = SystemErrorText(err);
  }
  return fd;
}

std::optional<SerialIoFailure> ConfigureLine(int fd) {
  if (::ioctl(fd, TIOCEXCL) != 0) return Failure("ioctl(TIOCEXCL)");
  termios tio{};
  if (::tcgetattr(fd, &tio) != 0) return Failure("tcgetattr()");
  SetRawLine(tio);
  if (::cfsetispeed(&tio, kLineSpeed) != 0 || ::cfsetospeed(&tio, kLineSpeed) != 0) return Failure("cfsetspeed()");
  if (::tcsetattr(fd, TCSANOW, &tio) != 0) return Failure("tcsetattr()");
  // Opening a tty raises DTR and RTS already (the line speed is not 0), so RTS is on
  // as the module expects without a modem-control call (which pseudo-terminals refuse).
  ::tcflush(fd, TCIOFLUSH);
  return std::nullopt;
}

void CloseDevice(int fd) {
  if (fd < 0) return;
  // TIOCEXCL stays on the tty while any other descriptor has it open; clear it so that
  // a later open is not refused.
  ::ioctl(fd, TIOCNXCL);
  ::close(fd);
}

WriteOutcome WriteAll(int fd, const std::uint8_t* bytes, std::size_t n, int stop_fd, std::size_t* sent,
                      SerialIoFailure* failure) {
  std::size_t done = 0;
  WriteOutcome outcome = WriteOutcome::Sent;
  while (done < n) {
    ssize_t w = ::write(fd, bytes + done, n - done);
    if (w > 0) {
      done += static_cast<std::size_t>(w);
      continue;
    }
    if (w < 0 && errno == EINTR) continue;
    if (w < 0 && errno != EAGAIN) {
      *failure = Failure("write()");
      outcome = WriteOutcome::Failed;
      break;
    }
    pollfd fds[2] = {{stop_fd, POLLIN, 0}, {fd, POLLOUT, 0}};
    if (::poll(fds, 2, -1) < 0) {
      if (errno == EINTR) continue;
      *failure = Failure("poll()");
      outcome = WriteOutcome::Failed;
      break;
    }
    if (fds[0].revents != 0) {
      outcome = WriteOutcome::Stopped;
      break;
    }
    if ((fds[1].revents & POLLOUT) == 0 && (fds[1].revents & (POLLHUP | POLLERR | POLLNVAL)) != 0) {
      *failure = SerialIoFailure{"write()", EIO};
      outcome = WriteOutcome::Failed;
      break;
    }
  }
  *sent = done;
  return outcome;
}

}  // namespace iom
