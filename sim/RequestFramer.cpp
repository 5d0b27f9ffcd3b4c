// SPDX-License-Identifier: GPL-3.0-or-later
#include "sim/RequestFramer.h"

#include <algorithm>

#include "link/Frame.h"

namespace iom {

namespace {
constexpr std::size_t kLetterPos = 1;
constexpr std::size_t kDataLengthHigh = 4;
constexpr std::size_t kDataLengthLow = 5;
}  // namespace

// Judges the bytes from `start` as one candidate frame. `length` is set only once all its bytes
// are there, and the CRC is checked last because it needs them all.
RequestFramer::Fit RequestFramer::FitAt(std::size_t start, std::size_t* length) const {
  const std::uint8_t* f = m_buffer.data() + start;
  const std::size_t avail = m_buffer.size() - start;
  if (avail <= kLetterPos) return Fit::Short;
  const std::uint8_t letter = f[kLetterPos];
  std::size_t need = 0;
  if (IsRequestLetter(letter)) {
    need = kRequestFrameSize;
  } else if (IsDataLetter(letter)) {
    if (avail < kDataStart) return Fit::Short;
    // Bytes 00 0E give 0 << 8 | 14 = 14, and the count byte must then be 14 too. Refusing a
    // mismatch here avoids waiting for data that may never come.
    const std::size_t n = std::size_t{f[kDataLengthHigh]} << 8 | f[kDataLengthLow];
    if (n > kMaxDataBytes || f[kDataCount] != n) return Fit::Bad;
    need = n + kDataFrameOverhead;
  } else {
    return Fit::Bad;
  }
  if (avail < need) return Fit::Short;
  *length = need;
  return HasGoodCrc(f, need) ? Fit::Good : Fit::Bad;
}

void RequestFramer::Push(const std::uint8_t* bytes, std::size_t n, std::vector<Event>& out) {
  // Blocks keep the buffer bounded however much arrives at once.
  while (n > 0) {
    const std::size_t block = std::min(n, kBlockSize);
    m_buffer.insert(m_buffer.end(), bytes, bytes + block);
    bytes += block;
    n -= block;
    Scan(false, out);
  }
  // Flushed after the last block, so that a run of skipped bytes spanning blocks is reported as
  // one event.
  FlushSkipped(out);
}

void RequestFramer::LineIdle(std::vector<Event>& out) {
  Scan(true, out);
  FlushSkipped(out);
}

void RequestFramer::Reset() {
  // Counting the dropped bytes as passed keeps StreamEnd unchanged.
  m_offset += m_buffer.size();
  m_buffer.clear();
  m_skipped = Event{EventKind::Skipped, {}, m_offset, 0};
}

void RequestFramer::Scan(bool idle, std::vector<Event>& out) {
  std::size_t start = 0;  // bytes before it are dealt with; erased once at the end
  while (start < m_buffer.size()) {
    std::size_t length = 0;
    const Fit fit = FitAt(start, &length);
    if (fit == Fit::Good) {
      // Skipped bytes lie before this frame, so reporting them first keeps the events in stream
      // order.
      FlushSkipped(out);
      Event e;
      e.m_kind = Answers(m_buffer[start]) ? EventKind::Request : EventKind::Foreign;
      e.m_bytes.assign(m_buffer.begin() + static_cast<std::ptrdiff_t>(start),
                       m_buffer.begin() + static_cast<std::ptrdiff_t>(start + length));
      e.m_offset = m_offset + start;
      e.m_count = length;
      out.push_back(std::move(e));
      start += length;
    } else if (fit == Fit::Bad || idle) {
      Skip(start);
      ++start;
    } else {
      break;  // wait for the rest of the frame
    }
  }
  // The erase and the advance of m_offset go together: m_offset must stay the stream offset of
  // m_buffer[0].
  m_buffer.erase(m_buffer.begin(), m_buffer.begin() + static_cast<std::ptrdiff_t>(start));
  m_offset += start;
}

void RequestFramer::Skip(std::size_t start) {
  if (m_skipped.m_count == 0) m_skipped.m_offset = m_offset + start;
  // Bytes past the limit are only counted: 40 skipped bytes give 32 in m_bytes and 40 in m_count.
  if (m_skipped.m_bytes.size() < kMaxSkippedShown) m_skipped.m_bytes.push_back(m_buffer[start]);
  ++m_skipped.m_count;
}

void RequestFramer::FlushSkipped(std::vector<Event>& out) {
  if (m_skipped.m_count == 0) return;
  out.push_back(std::move(m_skipped));
  m_skipped = Event{EventKind::Skipped, {}, 0, 0};
}

}  // namespace iom
