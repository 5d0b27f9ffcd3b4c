// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The loopback TCP port: listens on 127.0.0.1 and serves one client at a time; the
// next waits in the listen queue until the current one goes.
#include <cstdint>
#include <optional>
#include <string>

#include "sim/SimEndpoint.h"

namespace iom {

class TcpEndpoint : public SimEndpoint {
 public:
  TcpEndpoint(const AddressSet& addresses, LineTiming timing, SimLogFn log);
  ~TcpEndpoint() override;
  TcpEndpoint(const TcpEndpoint&) = delete;
  TcpEndpoint& operator=(const TcpEndpoint&) = delete;

  // Listens on the port (0: any free one). False with `error` set on failure.
  bool Listen(std::uint16_t port, std::string* error);
  std::uint16_t Port() const { return m_port; }

  SimConnection* Peer() override { return m_peer ? &*m_peer : nullptr; }
  void AddPollFds(std::vector<pollfd>& fds, SimTime now, std::optional<SimTime>& deadline) override;
  void Service(const std::vector<pollfd>& fds, SimTime now, std::vector<std::uint8_t>& received) override;
  ssize_t Write(const std::uint8_t* bytes, std::size_t n) override;

 private:
  void Accept();
  void DropClient(const std::string& why);

  AddressSet m_addresses;
  LineTiming m_timing;
  SimLogFn m_log;
  int m_listen_fd = -1;
  int m_client_fd = -1;
  std::uint16_t m_port = 0;
  std::optional<SimConnection> m_peer;
  std::size_t m_fd_index = 0;  // where AddPollFds put its descriptor
  bool m_polled = false;
};

}  // namespace iom
