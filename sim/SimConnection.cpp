// SPDX-License-Identifier: GPL-3.0-or-later
#include "sim/SimConnection.h"

#include <algorithm>

namespace iom {

namespace {
constexpr long long kBitsPerByte = 10;  // start bit, 8 data bits, stop bit
constexpr auto kMinIdleGap = std::chrono::milliseconds(50);
constexpr int kIdleGapBytes = 4;
}  // namespace

// At 9600 baud this is 10 * 1000000000 / 9600 = 1041666 ns, about 1.04 ms.
SimClock::duration LineTiming::ByteTime() const {
  if (m_baud == 0) return SimClock::duration::zero();
  return std::chrono::duration_cast<SimClock::duration>(std::chrono::nanoseconds(kBitsPerByte * 1000000000LL) /
                                                        m_baud);
}

// At 9600 baud four bytes take about 4.2 ms, so the 50 ms minimum holds; at 300 baud they take
// about 133 ms, which wins.
SimClock::duration LineTiming::IdleGap() const {
  return std::max<SimClock::duration>(kMinIdleGap, ByteTime() * kIdleGapBytes);
}

SimConnection::SimConnection(std::string name, const AddressSet& addresses, LineTiming timing)
    : m_name(std::move(name)), m_timing(timing), m_framer(addresses) {}

void SimConnection::Received(const std::uint8_t* bytes, std::size_t n, SimTime now,
                             std::vector<RequestFramer::Event>& out) {
  if (n == 0) return;
  PruneArrivals();
  // Must come before Push: StreamEnd is still the offset of this block's first byte, so adding n
  // gives the offset just past it.
  m_arrivals.emplace_back(m_framer.StreamEnd() + n, now);
  m_last_received = now;
  m_framer.Push(bytes, n, out);
}

void SimConnection::CheckIdle(SimTime now, std::vector<RequestFramer::Event>& out) {
  if (m_framer.Buffered() == 0 || now < m_last_received + m_timing.IdleGap()) return;
  PruneArrivals();
  m_framer.LineIdle(out);
}

void SimConnection::PruneArrivals() {
  // Blocks wholly before the framer's buffer are no longer asked about.
  const std::uint64_t first_buffered = m_framer.StreamEnd() - m_framer.Buffered();
  while (!m_arrivals.empty() && m_arrivals.front().first <= first_buffered) m_arrivals.pop_front();
}

// The entries are in stream order, so the first end beyond the offset names its block. With ends 8
// and 20, offset 8 belongs to the second block.
SimTime SimConnection::ArrivalOf(std::uint64_t offset, SimTime now) const {
  for (const auto& [end, when] : m_arrivals)
    if (offset < end) return when;
  return now;
}

// At 9600 baud with no delay, an 8-byte request is complete about 8.3 ms after its first byte, and
// the first answer byte is due at about 9.4 ms. Without a rate, all bytes of the answer share one
// due time.
void SimConnection::QueueAnswer(const std::vector<std::uint8_t>& answer, SimTime first_byte,
                                std::size_t request_length) {
  const auto byte_time = m_timing.ByteTime();
  SimTime t = first_byte + byte_time * static_cast<long long>(request_length) + m_timing.m_delay;
  // Starting no earlier than the end of the previous answer also keeps the outbox sorted by time,
  // which TakeDue relies on to stop at the first byte not yet due.
  t = std::max(t, m_line_free);
  for (std::uint8_t b : answer) {
    // A byte has arrived at the far end once its last bit has been sent.
    t += byte_time;
    m_outbox.emplace_back(t, b);
  }
  m_line_free = t;
}

std::vector<std::uint8_t> SimConnection::TakeDue(SimTime now) {
  std::vector<std::uint8_t> due;
  while (!m_outbox.empty() && m_outbox.front().first <= now) {
    due.push_back(m_outbox.front().second);
    m_outbox.pop_front();
  }
  return due;
}

void SimConnection::PutBack(const std::uint8_t* bytes, std::size_t n, SimTime now) {
  // Going backwards with emplace_front restores the original order of the bytes.
  for (std::size_t i = n; i > 0; --i) m_outbox.emplace_front(now, bytes[i - 1]);
}

std::optional<SimTime> SimConnection::NextDeadline() const {
  std::optional<SimTime> deadline;
  // While writing is blocked, overdue bytes set no deadline, as they would wake the poll loop over
  // and over; POLLOUT wakes it instead.
  if (!m_outbox.empty() && !m_write_blocked) deadline = m_outbox.front().first;
  if (m_framer.Buffered() > 0) {
    const SimTime idle = m_last_received + m_timing.IdleGap();
    deadline = deadline ? std::min(*deadline, idle) : idle;
  }
  return deadline;
}

void SimConnection::AddPendingRemote(std::uint8_t address, std::uint16_t query) {
  // When the list is full, the oldest query gives way to the new one.
  if (m_pending_remote.size() >= kMaxPendingRemote) m_pending_remote.erase(m_pending_remote.begin());
  m_pending_remote.push_back(PendingRemote{address, query});
}

std::vector<SimConnection::PendingRemote> SimConnection::TakePendingRemote() {
  std::vector<PendingRemote> pending;
  // The swap empties the member, so each pending query is handed out once.
  pending.swap(m_pending_remote);
  return pending;
}

}  // namespace iom
