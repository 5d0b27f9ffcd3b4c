// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// One peer of the simulator (a TCP client or whoever has the pseudo-terminal open):
// its framer, when its bytes arrived, the remote reports it waits for, and its
// outbox of answer bytes, each with the time it may leave. Transport-free.
#include <chrono>
#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <vector>

#include "sim/RequestFramer.h"

namespace iom {

using SimClock = std::chrono::steady_clock;
using SimTime = SimClock::time_point;

// How answers leave: after `delay`, and with a baud rate paced byte by byte.
struct LineTiming {
  unsigned m_baud = 0;  // 0: no line rate; answers leave in one piece
  std::chrono::milliseconds m_delay{0};

  // Time one 8N1 character (10 bits) takes on the line; zero without a rate.
  SimClock::duration ByteTime() const;
  // Quiet time after which an incomplete frame is given up.
  SimClock::duration IdleGap() const;
};

class SimConnection {
 public:
  static constexpr std::size_t kMaxOutbox = 64 * 1024;
  static constexpr std::size_t kMaxPendingRemote = 16;

  SimConnection(std::string name, const AddressSet& addresses, LineTiming timing);

  const std::string& Name() const { return m_name; }

  // Frames received bytes; `now` is when they arrived.
  void Received(const std::uint8_t* bytes, std::size_t n, SimTime now, std::vector<RequestFramer::Event>& out);
  // Gives up an incomplete frame once the line has been quiet long enough.
  void CheckIdle(SimTime now, std::vector<RequestFramer::Event>& out);
  // When the byte at this stream offset arrived (now when unknown).
  SimTime ArrivalOf(std::uint64_t offset, SimTime now) const;

  // Queues an answer to a request of `request_length` bytes whose first byte arrived
  // at `first_byte`: it starts once the request would have arrived at the line rate,
  // plus the delay, and never before the previous answer has left.
  void QueueAnswer(const std::vector<std::uint8_t>& answer, SimTime first_byte, std::size_t request_length);

  // The bytes due by `now`, taken out of the outbox.
  std::vector<std::uint8_t> TakeDue(SimTime now);
  // Puts back bytes that could not be written; they go first, as soon as possible.
  void PutBack(const std::uint8_t* bytes, std::size_t n, SimTime now);

  // The earliest time something needs doing (an answer byte due, a frame to give up).
  std::optional<SimTime> NextDeadline() const;
  // True while the outbox is too full to take more requests.
  bool Backlogged() const { return m_outbox.size() >= kMaxOutbox; }
  bool WriteBlocked() const { return m_write_blocked; }
  void SetWriteBlocked(bool blocked) { m_write_blocked = blocked; }

  // A remote report query (U 1 or U 2) that module `address` could not answer yet.
  struct PendingRemote {
    std::uint8_t m_address = 0;
    std::uint16_t m_query = 0;
  };
  void AddPendingRemote(std::uint8_t address, std::uint16_t query);
  std::vector<PendingRemote> TakePendingRemote();
  bool HasPendingRemote() const { return !m_pending_remote.empty(); }

 private:
  void PruneArrivals();

  std::string m_name;
  LineTiming m_timing;
  RequestFramer m_framer;
  SimTime m_last_received{};
  // (stream offset just past a received block, when it arrived)
  std::deque<std::pair<std::uint64_t, SimTime>> m_arrivals;
  std::deque<std::pair<SimTime, std::uint8_t>> m_outbox;
  SimTime m_line_free{};  // when the last queued answer has left
  bool m_write_blocked = false;
  std::vector<PendingRemote> m_pending_remote;
};

}  // namespace iom
