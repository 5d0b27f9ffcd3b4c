// SPDX-License-Identifier: GPL-3.0-or-later
#include "sim/PtyEndpoint.h"

#include <fcntl.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

namespace iom {

namespace {
constexpr std::size_t kReadBlock = 4096;

// Reads errno as it stands, so it must run before any other call can change it.
std::string ErrorText(const std::string& what) { return what + ": " + std::strerror(errno); }

// Opens the slave side for a moment, without becoming its controlling process.
int OpenSlave(const std::string& path) { return ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC); }
}  // namespace

PtyEndpoint::PtyEndpoint(const AddressSet& addresses, LineTiming timing, SimLogFn log)
    : m_addresses(addresses), m_timing(timing), m_log(std::move(log)) {}

PtyEndpoint::~PtyEndpoint() {
  if (!m_link.empty()) {
    // Remove the link only while it still points at this pseudo-terminal.
    char target[PATH_MAX];
    // readlink writes no terminating zero, so the string is built from the returned count.
    const ssize_t n = ::readlink(m_link.c_str(), target, sizeof target - 1);
    if (n >= 0 && std::string(target, static_cast<std::size_t>(n)) == m_slave_path) ::unlink(m_link.c_str());
  }
  if (m_inotify_fd >= 0) ::close(m_inotify_fd);
  if (m_master_fd >= 0) ::close(m_master_fd);
}

// Each descriptor goes into its member as soon as it exists, so a false return needs no clean-up
// here: the destructor closes what was opened.
bool PtyEndpoint::Open(const std::string& link, std::string* error) {
  auto fail = [&](const std::string& what) {
    if (error) *error = ErrorText(what);
    return false;
  };
  m_master_fd = ::posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (m_master_fd < 0) return fail("posix_openpt");
  if (::grantpt(m_master_fd) != 0 || ::unlockpt(m_master_fd) != 0) return fail("unlockpt");
  char name[PATH_MAX];
  if (::ptsname_r(m_master_fd, name, sizeof name) != 0) return fail("ptsname");
  m_slave_path = name;
  // Raw mode, so that the line discipline passes every byte unchanged (no echo, no
  // CR/LF rewriting, no signals).
  const int slave = OpenSlave(m_slave_path);
  if (slave < 0) return fail("open " + m_slave_path);
  termios tio{};
  // cfmakeraw returns nothing, so the comma expression yields the result of tcsetattr; if
  // tcgetattr fails, nothing is set.
  const bool raw_ok = ::tcgetattr(slave, &tio) == 0 && (::cfmakeraw(&tio), ::tcsetattr(slave, TCSANOW, &tio) == 0);
  // close may overwrite errno, and fail still has to report why raw mode was refused.
  const int saved = errno;
  ::close(slave);
  errno = saved;
  if (!raw_ok) return fail("raw mode on " + m_slave_path);
  // The watch starts after the slave was opened above, so that open is not reported as a peer's.
  WatchOpens();
  return link.empty() || MakeLink(link, error);
}

bool PtyEndpoint::MakeLink(const std::string& link, std::string* error) {
  struct stat st {};
  // lstat looks at the link itself, so an old link can be replaced even when its target is gone.
  if (::lstat(link.c_str(), &st) == 0 && !S_ISLNK(st.st_mode)) {
    if (error) *error = link + " exists and is not a symbolic link";
    return false;
  }
  // A fresh link beside it, renamed over the old one: the path never dangles.
  const std::string temp = link + ".iomsim-" + std::to_string(::getpid());
  ::unlink(temp.c_str());
  if (::symlink(m_slave_path.c_str(), temp.c_str()) != 0 || ::rename(temp.c_str(), link.c_str()) != 0) {
    if (error) *error = ErrorText("link " + link);
    ::unlink(temp.c_str());
    return false;
  }
  m_link = link;
  return true;
}

void PtyEndpoint::WatchOpens() {
  m_inotify_fd = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  // A missing watch is no error: with m_inotify_fd at -1, AddPollFds falls back to timed checks.
  if (m_inotify_fd >= 0 && ::inotify_add_watch(m_inotify_fd, m_slave_path.c_str(), IN_OPEN) < 0) {
    ::close(m_inotify_fd);
    m_inotify_fd = -1;
  }
}

void PtyEndpoint::DrainOpenEvents() {
  if (m_inotify_fd < 0) return;
  alignas(inotify_event) char events[4096];
  while (::read(m_inotify_fd, events, sizeof events) > 0) {
  }
}

bool PtyEndpoint::PeerHasSlaveOpen() const {
  pollfd p{m_master_fd, POLLIN, 0};
  return ::poll(&p, 1, 0) >= 0 && !(p.revents & POLLHUP);
}

// Without a peer this first looks for one, and waits on the watch or a deadline if there is none.
// The master is polled only with a peer, and only then does m_polled let Service act.
void PtyEndpoint::AddPollFds(std::vector<pollfd>& fds, SimTime now, std::optional<SimTime>& deadline) {
  m_polled = false;
  if (!m_peer) {
    const bool look = m_inotify_fd >= 0 || now >= m_next_check;
    if (look) DrainOpenEvents();  // before looking, so that a later open wakes the poll
    if (look && PeerHasSlaveOpen()) {
      m_peer.emplace("pty", m_addresses, m_timing);
      m_log("pty: opened by a peer");
    } else if (m_inotify_fd >= 0) {
      fds.push_back({m_inotify_fd, POLLIN, 0});
      return;
    } else {
      // A look at 100 ms that finds nobody sets the next one to 120 ms; a call at 110 ms skips the
      // look and keeps 120 as the deadline.
      if (now >= m_next_check) m_next_check = now + kReopenCheck;
      deadline = deadline ? std::min(*deadline, m_next_check) : m_next_check;
      return;
    }
  }
  m_fd_index = fds.size();
  m_polled = true;
  fds.push_back({m_master_fd, InputEvents(*m_peer), 0});
}

void PtyEndpoint::Service(const std::vector<pollfd>& fds, SimTime now, std::vector<std::uint8_t>& received) {
  // Write may have dropped the peer since AddPollFds, so m_peer is tested again.
  if (!m_polled || m_fd_index >= fds.size() || !m_peer) return;
  m_polled = false;
  const short revents = fds[m_fd_index].revents;
  if (revents & POLLOUT) m_peer->SetWriteBlocked(false);
  // Input comes before a hang-up: when both are reported, the bytes are read now and the hang-up
  // is left for a later call.
  if (revents & POLLIN) {
    std::uint8_t block[kReadBlock];
    const ssize_t got = ::read(m_master_fd, block, sizeof block);
    if (got > 0) {
      received.insert(received.end(), block, block + got);
      return;
    }
    if (got < 0 && (errno == EAGAIN || errno == EINTR)) return;
  } else if (!(revents & (POLLHUP | POLLERR))) {
    return;
  }
  PeerGone();
  m_next_check = now + kReopenCheck;
}

void PtyEndpoint::PeerGone() {
  m_log("pty: closed by its peer");
  m_peer.reset();
  // Whatever the old peer left unread must not reach the next one.
  const int slave = OpenSlave(m_slave_path);
  if (slave >= 0) {
    ::tcflush(slave, TCIOFLUSH);
    ::close(slave);
  }
}

ssize_t PtyEndpoint::Write(const std::uint8_t* bytes, std::size_t n) {
  if (!m_peer) return -1;
  const ssize_t put = ::write(m_master_fd, bytes, n);
  if (put >= 0) return put;
  if (errno == EAGAIN || errno == EINTR) return 0;
  // This destroys the connection, so a pointer obtained from Peer() is invalid after -1 is
  // returned.
  PeerGone();
  return -1;
}

}  // namespace iom
