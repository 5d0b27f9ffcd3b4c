// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A place where the simulator meets a peer: the loopback TCP port or the pseudo-
// terminal. An endpoint owns its descriptors and the connection to its current peer;
// the server's poll loop asks it what to wait for, lets it handle what happened, and
// writes answer bytes through it.
#include <poll.h>
#include <sys/types.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "sim/SimConnection.h"

namespace iom {

using SimLogFn = std::function<void(const std::string&)>;

class SimEndpoint {
 public:
  virtual ~SimEndpoint() = default;

  // The connection to the current peer; nullptr while there is none.
  virtual SimConnection* Peer() = 0;

  // Adds the descriptors to wait for to `fds`; may bring `deadline` forward.
  virtual void AddPollFds(std::vector<pollfd>& fds, SimTime now, std::optional<SimTime>& deadline) = 0;

  // Handles what poll reported on the descriptors it added. Bytes received from the
  // peer are appended to `received`; they belong to the peer that Peer() returns after
  // the call.
  virtual void Service(const std::vector<pollfd>& fds, SimTime now, std::vector<std::uint8_t>& received) = 0;

  // Writes what the peer takes now: the count written, 0 when it takes nothing now,
  // -1 when the peer is gone (the endpoint has then dropped it).
  virtual ssize_t Write(const std::uint8_t* bytes, std::size_t n) = 0;

 protected:
  static short InputEvents(const SimConnection& peer) {
    return static_cast<short>((peer.Backlogged() ? 0 : POLLIN) | (peer.WriteBlocked() ? POLLOUT : 0));
  }
};

}  // namespace iom
