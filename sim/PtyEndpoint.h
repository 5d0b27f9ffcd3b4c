// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The pseudo-terminal: the simulator holds the master side; the configurator opens the
// slave side (its path is printed, and optionally linked to a path of the user's
// choice). The slave is put in raw mode once; the setting lasts while the master is
// open, across the peer's closing and reopening.
//
// While nobody has the slave open, the master reports a hang-up on every poll, so it is
// not polled then; an inotify watch on the slave's path reports when it is opened (or,
// where that is not available, the master is looked at every kReopenCheck). When the peer
// closes, answers still queued are dropped and what it left unread is flushed, so the
// next peer starts on a clean line.
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

#include "sim/SimEndpoint.h"

namespace iom {

class PtyEndpoint : public SimEndpoint {
 public:
  static constexpr std::chrono::milliseconds kReopenCheck{20};

  PtyEndpoint(const AddressSet& addresses, LineTiming timing, SimLogFn log);
  ~PtyEndpoint() override;
  PtyEndpoint(const PtyEndpoint&) = delete;
  PtyEndpoint& operator=(const PtyEndpoint&) = delete;

  // Opens the pair; with a non-empty `link` makes that path a symbolic link to the
  // slave (replacing an older link there, never a file). False with `error` set.
  bool Open(const std::string& link, std::string* error);
  const std::string& SlavePath() const { return m_slave_path; }

  SimConnection* Peer() override { return m_peer ? &*m_peer : nullptr; }
  void AddPollFds(std::vector<pollfd>& fds, SimTime now, std::optional<SimTime>& deadline) override;
  void Service(const std::vector<pollfd>& fds, SimTime now, std::vector<std::uint8_t>& received) override;
  ssize_t Write(const std::uint8_t* bytes, std::size_t n) override;

 private:
  bool MakeLink(const std::string& link, std::string* error);
  bool PeerHasSlaveOpen() const;
  void WatchOpens();
  void DrainOpenEvents();
  void PeerGone();

  AddressSet m_addresses;
  LineTiming m_timing;
  SimLogFn m_log;
  int m_master_fd = -1;
  int m_inotify_fd = -1;  // watches the slave's path for opens; -1 when not available
  std::string m_slave_path;
  std::string m_link;
  std::optional<SimConnection> m_peer;
  SimTime m_next_check{};
  std::size_t m_fd_index = 0;
  bool m_polled = false;
};

}  // namespace iom
