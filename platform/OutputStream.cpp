// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/OutputStream.h"

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <ctime>

#include "platform/Format.h"
#include "platform/SystemErrorText.h"
#include "platform/Translate.h"

namespace iom {
namespace {

// Holds SIGPIPE back in this thread for its lifetime. A SIGPIPE that a write raised
// meanwhile is taken off again (the write's EPIPE says it all); one that was waiting
// before is left alone.
class SigpipeHeld {
 public:
  SigpipeHeld() {
    sigemptyset(&m_pipe);
    sigaddset(&m_pipe, SIGPIPE);
    // Blocked before looking at what is pending: a SIGPIPE that comes in between stays waiting
    // instead of being delivered.
    pthread_sigmask(SIG_BLOCK, &m_pipe, &m_old);
    sigset_t pending;
    // Standard signals do not queue, so one already waiting would merge with a write's own.
    // Remembering it here keeps the destructor from taking it.
    m_was_pending = sigpending(&pending) == 0 && sigismember(&pending, SIGPIPE) == 1;
  }
  ~SigpipeHeld() {
    sigset_t pending;
    if (!m_was_pending && sigpending(&pending) == 0 && sigismember(&pending, SIGPIPE) == 1) {
      const timespec now{};
      // The zero timeout makes this a poll: it takes the signal or fails at once with EAGAIN. Only
      // an interrupted call is tried again.
      while (sigtimedwait(&m_pipe, nullptr, &now) < 0 && errno == EINTR) {
      }
    }
    // Must come after the signal was taken off, since unblocking would deliver it. Restoring the
    // old mask leaves SIGPIPE blocked for a caller who had it blocked.
    pthread_sigmask(SIG_SETMASK, &m_old, nullptr);
  }
  SigpipeHeld(const SigpipeHeld&) = delete;
  SigpipeHeld& operator=(const SigpipeHeld&) = delete;

 private:
  sigset_t m_pipe{};
  sigset_t m_old{};
  bool m_was_pending = false;
};

std::string Reason(const std::string& name, int err) { return name + ": " + SystemErrorText(err); }

bool Refuse(std::string* error, std::string text) {
  if (error) *error = std::move(text);
  return false;
}

}  // namespace

int WriteInto(int fd, std::string_view bytes) {
  SigpipeHeld held;
  std::size_t done = 0;
  // Empty input returns 0 without touching fd. Of 10 bytes, a write that takes 4 leaves done at 4,
  // and the next one offers the remaining 6.
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n > 0) {
      done += static_cast<std::size_t>(n);
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      // A descriptor that another program made non-blocking: wait until it takes more.
      pollfd p{fd, POLLOUT, 0};
      // Waits without limit. A reader that goes away also ends the poll, and the next write then
      // reports the reason.
      if (::poll(&p, 1, -1) < 0 && errno != EINTR) return errno;
    } else {
      // A write of 0 for a non-empty piece sets no errno. EIO stands for it, so that the loop
      // cannot spin for ever.
      return n < 0 ? errno : EIO;
    }
  }
  return 0;
}

int PrintAndCloseStandardOutput(std::string_view text) {
  const int err = WriteInto(STDOUT_FILENO, text);
  // A failed write is the earlier cause, so its errno wins over that of the close.
  if (::close(STDOUT_FILENO) != 0 && err == 0 && errno != EINTR) return errno;
  return err;
}

OutputStream::~OutputStream() {
  if (m_own && m_fd >= 0) ::close(m_fd);
}

bool OutputStream::Open(const std::string& path, std::string* error, OutputLinks links) {
  const std::optional<OutputTarget> target = ResolveOutput(path, links, error);
  return target && Open(*target, error);
}

bool OutputStream::Open(const OutputTarget& target, std::string* error) {
  if (m_own && m_fd >= 0) ::close(m_fd);
  // Reset before anything can fail: after a refused open, IsOpen() is false and Write gives EBADF.
  m_fd = -1;
  m_own = false;
  m_error = 0;
  m_name = target.path;
  struct stat st {};
  if (target.kind == OutputTarget::Kind::Descriptor) {
    // Borrowed, as m_own stays false: neither Close nor the destructor closes it.
    m_fd = target.fd;
    m_file = ::fstat(m_fd, &st) == 0 && S_ISREG(st.st_mode);
    return true;
  }
  const bool file = target.kind == OutputTarget::Kind::File;
  // Never waiting at the open: a FIFO that no program reads fails at once (ENXIO). The
  // name holds no link any more: one put there since is not followed.
  int flags = O_WRONLY | O_NOCTTY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC;
  if (file) flags |= O_APPEND | O_CREAT;
  const int fd = ::open(target.path.c_str(), flags, target.new_mode);
  if (fd < 0) {
    // Saved first, because the stat below may change errno.
    const int err = errno;
    struct stat fifo {};
    // A device file without its device gives ENXIO as well, so the FIFO message needs this check.
    if (err == ENXIO && ::stat(target.path.c_str(), &fifo) == 0 && S_ISFIFO(fifo.st_mode))
      return Refuse(error, Format(Tr("%s: 没有程序在读取这个 FIFO"), target.path.c_str()));
    return Refuse(error, Reason(target.path, err));
  }
  // Judged on the open descriptor and not on the path, so what is checked is the very thing that
  // will be written.
  const bool same_kind = ::fstat(fd, &st) == 0 &&
                         (file ? S_ISREG(st.st_mode) : S_ISCHR(st.st_mode) || S_ISFIFO(st.st_mode));
  if (!same_kind) {
    ::close(fd);
    return Refuse(error, Format(Tr("%s: 在写入之前被换成了别的东西，未写入"), target.path.c_str()));
  }
  // Each write waits for a slow reader, as any output does.
  ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  m_fd = fd;
  m_own = true;
  m_file = file;
  return true;
}

void OutputStream::Attach(int fd, std::string name) {
  if (m_own && m_fd >= 0) ::close(m_fd);
  m_fd = fd;
  m_own = false;
  m_error = 0;
  m_name = std::move(name);
  struct stat st {};
  m_file = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
}

bool OutputStream::Write(std::string_view bytes, std::string* error) {
  const int err = m_fd < 0 ? EBADF : WriteInto(m_fd, bytes);
  if (err == 0) return true;
  if (m_error == 0) m_error = err;
  return Refuse(error, Reason(m_name, err));
}

bool OutputStream::Close(std::string* error) {
  const int fd = m_fd;
  const bool own = m_own;
  // Forgotten before the close, even if that fails: a second close could hit another file that has
  // been given the same number.
  m_fd = -1;
  m_own = false;
  if (!own || fd < 0) return true;
  if (::close(fd) == 0 || errno == EINTR) return true;
  const int err = errno;
  if (m_error == 0) m_error = err;
  return Refuse(error, Reason(m_name, err));
}

bool OutputStreamBuf::Drain() {
  const std::ptrdiff_t n = pptr() - pbase();
  const bool written = n == 0 || m_stream.Write(std::string_view(pbase(), static_cast<std::size_t>(n)));
  // The buffer is emptied even when the write failed: those bytes are dropped, and the next ones
  // have room.
  setp(m_buffer, m_buffer + sizeof m_buffer);
  return written;
}

OutputStreamBuf::int_type OutputStreamBuf::overflow(int_type c) {
  if (!Drain()) return traits_type::eof();
  // An eof argument asks only for the flush. Any other character goes into the buffer just
  // emptied, so it fits.
  if (!traits_type::eq_int_type(c, traits_type::eof())) {
    *pptr() = traits_type::to_char_type(c);
    pbump(1);
  }
  return traits_type::not_eof(c);
}

int OutputStreamBuf::sync() { return Drain() ? 0 : -1; }

std::streamsize OutputStreamBuf::xsputn(const char* data, std::streamsize n) {
  // With 8000 of the 8192 bytes waiting, 191 more are copied in, while 192 or more go straight to
  // the stream.
  if (n < epptr() - pptr()) return std::streambuf::xsputn(data, n);
  // More than the buffer holds: what is waiting goes first, then this at once.
  if (!Drain() || !m_stream.Write(std::string_view(data, static_cast<std::size_t>(n)))) return 0;
  return n;
}

}  // namespace iom
