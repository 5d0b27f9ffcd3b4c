// SPDX-License-Identifier: GPL-3.0-or-later
#include "sim/TcpEndpoint.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace iom {

namespace {
// Serves one stream client at a time on loopback, driven by an outer poll loop. Listen opens the
// port, then each round calls AddPollFds before poll and Service after it. m_peer decides the
// state: while it is empty the listening socket is polled and Service accepts, otherwise the
// client's socket is polled and read. A failed read or write, or the client's end of stream, goes
// through DropClient, which brings the endpoint back to accepting.
constexpr int kListenBacklog = 8;
constexpr std::size_t kReadBlock = 4096;
}  // namespace

TcpEndpoint::TcpEndpoint(const AddressSet& addresses, LineTiming timing, SimLogFn log)
    : m_addresses(addresses), m_timing(timing), m_log(std::move(log)) {}

TcpEndpoint::~TcpEndpoint() {
  if (m_client_fd >= 0) ::close(m_client_fd);
  if (m_listen_fd >= 0) ::close(m_listen_fd);
}

bool TcpEndpoint::Listen(std::uint16_t port, std::string* error) {
  auto fail = [&](const char* what) {
    if (error) *error = std::string(what) + ": " + std::strerror(errno);
    return false;
  };
  // Non-blocking, so that accept4 returns with an error instead of hanging when the waiting client
  // has gone since poll reported it.
  m_listen_fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (m_listen_fd < 0) return fail("socket");
  const int one = 1;
  ::setsockopt(m_listen_fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  addr.sin_port = htons(port);
  if (::bind(m_listen_fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0)
    return fail(("bind 127.0.0.1:" + std::to_string(port)).c_str());
  if (::listen(m_listen_fd, kListenBacklog) != 0) return fail("listen");
  // Port 0 lets the kernel choose, so the bound address is read back: m_port holds the real port,
  // not the one asked for.
  socklen_t len = sizeof addr;
  if (::getsockname(m_listen_fd, reinterpret_cast<sockaddr*>(&addr), &len) != 0) return fail("getsockname");
  m_port = ntohs(addr.sin_port);
  return true;
}

void TcpEndpoint::AddPollFds(std::vector<pollfd>& fds, SimTime, std::optional<SimTime>&) {
  m_fd_index = fds.size();
  m_polled = true;
  if (m_peer)
    fds.push_back({m_client_fd, InputEvents(*m_peer), 0});
  else
    fds.push_back({m_listen_fd, POLLIN, 0});
}

void TcpEndpoint::Service(const std::vector<pollfd>& fds, SimTime, std::vector<std::uint8_t>& received) {
  // m_polled lets one AddPollFds serve one Service call; the bounds check guards against a list
  // other than the one it filled.
  if (!m_polled || m_fd_index >= fds.size()) return;
  m_polled = false;
  const short revents = fds[m_fd_index].revents;
  if (revents == 0) return;
  if (!m_peer) {
    Accept();
    return;
  }
  if (revents & POLLOUT) m_peer->SetWriteBlocked(false);
  // POLLHUP and POLLERR also lead to recv, whose result tells an orderly close (0) from an error.
  // One block is read a round; bytes beyond 4096 stay in the socket and poll reports them again.
  if (!(revents & (POLLIN | POLLHUP | POLLERR))) return;
  std::uint8_t block[kReadBlock];
  const ssize_t got = ::recv(m_client_fd, block, sizeof block, MSG_DONTWAIT);
  if (got > 0) {
    received.insert(received.end(), block, block + got);
  } else if (got == 0) {
    DropClient("closed the connection");
  } else if (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) {
    DropClient(std::string("read failed: ") + std::strerror(errno));
  }
}

void TcpEndpoint::Accept() {
  sockaddr_in from{};
  socklen_t len = sizeof from;
  const int fd = ::accept4(m_listen_fd, reinterpret_cast<sockaddr*>(&from), &len, SOCK_NONBLOCK | SOCK_CLOEXEC);
  if (fd < 0) return;  // the client gave up meanwhile, or a passing error: poll again
  const int one = 1;
  ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
  m_client_fd = fd;
  m_peer.emplace("tcp", m_addresses, m_timing);
  m_log("tcp: client connected from port " + std::to_string(ntohs(from.sin_port)));
}

// Destroys the connection object, so a pointer obtained earlier from Peer() must not be used after
// this.
void TcpEndpoint::DropClient(const std::string& why) {
  m_log("tcp: client " + why);
  ::close(m_client_fd);
  m_client_fd = -1;
  m_peer.reset();
}

// Returns the bytes taken, possibly fewer than n; 0 means try again later, -1 that there is no
// client or it was just dropped.
ssize_t TcpEndpoint::Write(const std::uint8_t* bytes, std::size_t n) {
  if (!m_peer) return -1;
  const ssize_t put = ::send(m_client_fd, bytes, n, MSG_NOSIGNAL | MSG_DONTWAIT);
  if (put >= 0) return put;
  if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR) return 0;
  DropClient(std::string("write failed: ") + std::strerror(errno));
  return -1;
}

}  // namespace iom
