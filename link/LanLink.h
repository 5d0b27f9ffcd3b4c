// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The LAN link: a TCP client connection to the module, carrying the same frames as the
// serial line with no framing of its own. A receive thread reads what arrives in
// bursts and hands each burst to the UI thread, where the sink handles it byte by byte
// while the thread waits; so all parsing happens on the UI thread.
//
// Connect, Send, Close and the destructor are called on the UI thread only.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <thread>

#include "link/Transport.h"
#include "platform/Handover.h"
#include "platform/UiInvoker.h"

namespace iom {

// The source number handed to the sink with bytes from the LAN link.
constexpr int kLanSource = 1;

class LanLink : public FrameTransport {
 public:
  explicit LanLink(UiInvoker& ui);
  ~LanLink() override;
  LanLink(const LanLink&) = delete;
  LanLink& operator=(const LanLink&) = delete;

  // Connects to `address` (dotted IPv4 only, no name lookup) and `port`, waiting at
  // most `timeout`. An earlier connection is closed first and its receive thread
  // joined. On success starts the receive thread, which hands received bytes to
  // `sink` on the UI thread until the peer closes the connection or Close() is called.
  // On failure returns false and, when `error` is given, says why.
  bool Connect(const std::string& address, int port, std::chrono::milliseconds timeout, ByteSink sink,
               std::string* error = nullptr);

  // Cancels a pending hand-over, shuts the socket down and joins the receive thread.
  void Close();

  // Told once on the UI thread when a connection ends by itself (the peer closed it:
  // error 0, or receiving failed: the system's error number); not after Close().
  void SetOnLost(std::function<void(int error)> on_lost) { m_on_lost = std::move(on_lost); }

  // True while a connection made by Connect() has not been closed by us. The peer may
  // have closed it meanwhile (see Receiving()).
  bool IsOpen() const override { return m_fd >= 0; }
  // Sends the whole frame; a failure (peer gone, not connected) is not reported.
  void Send(const std::uint8_t* bytes, std::size_t n) override;

  // True while the receive thread runs.
  bool Receiving() const { return m_receiving.load(); }
  // Why the last Connect failed: the system's error number (EINVAL for an address or
  // port that is not one), 0 after a success.
  int LastError() const { return m_last_error; }
  // Receive threads of all LanLinks that are running now (for tests).
  static int RunningReceiveThreads();

 private:
  void ReceiveLoop(int fd, ByteSink sink, std::function<void(int)> on_lost);

  Handover m_handover;
  int m_fd = -1;
  std::thread m_thread;
  std::atomic<bool> m_receiving{false};
  int m_last_error = 0;
  std::function<void(int)> m_on_lost;
};

// Why a connection ended by itself, for the user: "模块关闭了连接" for 0, else the
// system's reason.
std::string LanLostReason(int error);

// What the user is told after "建立连接失败": why, in words a user can act on (refused,
// no route, timed out ...), naming the address and port.
std::string LanFailureExplanation(int error, const std::string& address, int port);

// A LAN address as the user writes it: "HOST:PORT", the host not empty, the port decimal
// digits for 0 to 65535 (no sign, no spaces). The host is split at the last colon.
struct HostPort {
  std::string host;
  int port = 0;
};
std::optional<HostPort> ParseHostPort(std::string_view text);

}  // namespace iom
