// SPDX-License-Identifier: GPL-3.0-or-later
#include "link/LanLink.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <vector>

#include "platform/SystemErrorText.h"
#include "platform/Translate.h"

namespace iom {

namespace {

// Runs a TCP connection whose receiving side has its own thread while the rest stays on the UI
// thread. Connect opens the socket, bounds the wait for the peer and starts ReceiveLoop, which
// passes each burst to the sink through m_handover and reads on only when it has been handled.
// Close ends both the hand-over and the socket so that the thread can be joined. The free
// functions turn error numbers into text for the user and parse an address with its port.
constexpr std::size_t kReceiveBurst = 4096;
constexpr int kMaxPort = 65535;
// A send that cannot go out within this time is given up, so a peer that stops
// reading can never block the UI thread for long.
constexpr int kSendTimeoutSeconds = 3;

// Atomic because Connect raises it on the UI thread while receive threads lower it as they end.
std::atomic<int> g_running_receive_threads{0};

void SetError(std::string* error, const std::string& text) {
  if (error != nullptr) *error = text;
}

std::string SystemError(int code) { return SystemErrorText(code); }

bool SetBlocking(int fd, bool blocking) {
  const int flags = fcntl(fd, F_GETFL, 0);
  if (flags < 0) return false;
  return fcntl(fd, F_SETFL, blocking ? (flags & ~O_NONBLOCK) : (flags | O_NONBLOCK)) == 0;
}

// Connects the non-blocking socket `fd`, waiting at most `timeout`. 0 or an errno value.
int ConnectWithin(int fd, const sockaddr_in& peer, std::chrono::milliseconds timeout) {
  if (connect(fd, reinterpret_cast<const sockaddr*>(&peer), sizeof peer) == 0) return 0;
  // With either of these the attempt goes on in the background, and poll reports its end.
  if (errno != EINPROGRESS && errno != EINTR) return errno;
  // A fixed deadline: polls interrupted by signals do not lengthen the total wait.
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return ETIMEDOUT;
    pollfd p{fd, POLLOUT, 0};
    const int ready = poll(&p, 1, static_cast<int>(left.count()));
    if (ready < 0 && errno == EINTR) continue;
    if (ready < 0) return errno;
    if (ready == 0) return ETIMEDOUT;
    // The socket also turns writable when the attempt failed; SO_ERROR tells the two apart, 0
    // meaning connected.
    int result = 0;
    socklen_t size = sizeof result;
    if (getsockopt(fd, SOL_SOCKET, SO_ERROR, &result, &size) != 0) return errno;
    return result;
  }
}

}  // namespace

LanLink::LanLink(UiInvoker& ui) : m_handover(ui) {}

LanLink::~LanLink() { Close(); }

int LanLink::RunningReceiveThreads() { return g_running_receive_threads.load(); }

bool LanLink::Connect(const std::string& address, int port, std::chrono::milliseconds timeout, ByteSink sink,
                      std::string* error) {
  Close();
  // Holds for the two argument checks below; later outcomes overwrite it.
  m_last_error = EINVAL;
  sockaddr_in peer{};
  peer.sin_family = AF_INET;
  if (inet_pton(AF_INET, address.c_str(), &peer.sin_addr) != 1) {
    SetError(error, "not a dotted IPv4 address: " + address);
    return false;
  }
  if (port < 0 || port > kMaxPort) {
    SetError(error, "port out of range: " + std::to_string(port));
    return false;
  }
  peer.sin_port = htons(static_cast<std::uint16_t>(port));

  const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) {
    m_last_error = errno;
    SetError(error, "socket: " + SystemError(errno));
    return false;
  }
  const int result = SetBlocking(fd, false) ? ConnectWithin(fd, peer, timeout) : errno;
  // Back to blocking, so that recv sleeps until data comes and a send waits up to its timeout.
  if (result != 0 || !SetBlocking(fd, true)) {
    // Saved before close below, which may change errno.
    m_last_error = result != 0 ? result : errno;
    SetError(error, "connect: " + SystemError(m_last_error));
    ::close(fd);
    return false;
  }
  m_last_error = 0;
  // Frames are small request/answer exchanges: send each at once.
  const int one = 1;
  setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
  const timeval send_timeout{kSendTimeoutSeconds, 0};
  setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &send_timeout, sizeof send_timeout);

  m_fd = fd;
  // Close leaves the hand-over cancelled, so it is rearmed before the thread that uses it starts.
  m_handover.Rearm();
  // Set before the thread starts; set afterwards, it could overwrite the false of a thread that
  // has already ended.
  m_receiving = true;
  ++g_running_receive_threads;
  // The thread gets its own copies of the sink and m_on_lost, so a later SetOnLost takes effect
  // with the next connection.
  m_thread = std::thread(&LanLink::ReceiveLoop, this, fd, std::move(sink), m_on_lost);
  return true;
}

void LanLink::ReceiveLoop(int fd, ByteSink sink, std::function<void(int)> on_lost) {
  std::vector<std::uint8_t> buffer(kReceiveBurst);
  int lost = -1;  // why the connection ended by itself (0: the peer closed it)
  for (;;) {
    const ssize_t got = recv(fd, buffer.data(), buffer.size(), 0);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) {
      lost = got == 0 ? 0 : errno;
      break;
    }
    std::vector<std::uint8_t> burst(buffer.begin(), buffer.begin() + got);
    // The sink is copied in: the UI thread may close the link from inside it.
    const bool handled = m_handover.RunAndWait([sink, burst = std::move(burst)] {
      sink(burst.data(), burst.size(), kLanSource);
    });
    if (!handled) break;  // Close() cancelled the hand-over
  }
  // Cleared before the callback, which therefore already sees Receiving() as false.
  m_receiving = false;
  // After Close() the hand-over is cancelled and nobody is told.
  if (lost >= 0 && on_lost) m_handover.RunAndWait([on_lost, lost] { on_lost(lost); });
  --g_running_receive_threads;
}

std::string LanLostReason(int error) {
  switch (error) {
    case 0: return Tr("模块关闭了连接。");
    case ECONNRESET: return Tr("连接被模块一方重置。");
    case ETIMEDOUT: return Tr("连接超时：模块不再回应。");
    case EHOSTUNREACH:
    case ENETUNREACH: return Tr("网络不通：没有通往模块的路由。");
    default: return SystemError(error);
  }
}

void LanLink::Close() {
  // Makes a repeated Close, or one before any connection, do nothing.
  if (m_fd < 0) return;
  // Cancel first: the receive thread may be waiting for the UI thread, which is us.
  m_handover.Cancel();
  // Wakes a recv that is blocked in the thread. The descriptor is closed only after the join, so
  // its number cannot be reused while the thread still reads from it.
  shutdown(m_fd, SHUT_RDWR);
  if (m_thread.joinable()) m_thread.join();
  ::close(m_fd);
  m_fd = -1;
}

std::string LanFailureExplanation(int error, const std::string& address, int port) {
  const std::string where = address + ":" + std::to_string(port);
  switch (error) {
    case 0:
      return "";
    case EINVAL:
      // Connect sets EINVAL for a bad address and a bad port alike, so the text names both.
      return "“" + address + Tr("”不是有效的 IPv4 地址（例如 192.168.1.200），或端口不在 0 到 65535 之间。");
    case ECONNREFUSED:
      return Tr("连接被拒绝：") + where + Tr(" 上没有程序接受连接（请检查地址和端口）。");
    case ENETUNREACH:
    case EHOSTUNREACH:
      return Tr("没有通往 ") + address + Tr(" 的路由：请检查网线、本机的 IP 地址和子网设置。");
    case ETIMEDOUT:
      return Tr("连接超时：") + where + Tr(" 没有回应（模块是否通电、是否在同一网段？）。");
    default:
      return Tr("无法连接 ") + where + Tr("：") + SystemError(error);
  }
}

void LanLink::Send(const std::uint8_t* bytes, std::size_t n) {
  if (m_fd < 0) return;
  std::size_t sent = 0;
  while (sent < n) {
    // MSG_NOSIGNAL turns a write to a closed connection into an error instead of SIGPIPE, which by
    // default ends the process. The call may take only part of the bytes, hence the loop.
    const ssize_t done = ::send(m_fd, bytes + sent, n - sent, MSG_NOSIGNAL);
    if (done < 0 && errno == EINTR) continue;
    // Also reached when the send timeout expires; the rest of the frame is dropped.
    if (done <= 0) return;  // not reported: the operation simply gets no answer
    sent += static_cast<std::size_t>(done);
  }
}

std::optional<HostPort> ParseHostPort(std::string_view text) {
  // Splitting at the last colon turns "a:b:80" into host "a:b" and port 80.
  const std::size_t colon = text.rfind(':');
  if (colon == std::string_view::npos || colon == 0 || colon + 1 == text.size()) return std::nullopt;
  const std::string_view digits = text.substr(colon + 1);
  // Needed because from_chars would accept a leading minus sign.
  if (digits.find_first_not_of("0123456789") != std::string_view::npos) return std::nullopt;
  constexpr int kMaxTcpPort = 65535;
  int port = 0;
  const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), port);
  // A number too big for int fails through ec, while 70000 parses and is turned away by the port
  // limit.
  if (ec != std::errc() || end != digits.data() + digits.size() || port > kMaxTcpPort) return std::nullopt;
  return HostPort{std::string(text.substr(0, colon)), port};
}

}  // namespace iom
