// SPDX-License-Identifier: GPL-3.0-or-later
#include "model/PackedEntries.h"

namespace iom {
namespace {

// An entry: is_action, head, or_previous, the body length b (two bytes, low first), b
// body bytes, then the remark up to the next entry's start.
constexpr std::size_t kFlagBytes = 3;
// At() reads the length back as low byte plus high byte shifted by 8, so both methods must agree
// on this layout.
constexpr std::size_t kLengthBytes = 2;

}  // namespace

// Trailing zero bytes of the body are dropped, while zeros in between are kept: a body of 5, 0, 7
// and then zeros is stored with length 3. The start offset is noted before anything is written.
void PackedEntries::Append(const Instruction& entry) {
  std::size_t body = entry.m_body.size();
  while (body > 0 && entry.m_body[body - 1] == 0) --body;
  m_starts.push_back(static_cast<std::uint32_t>(m_data.size()));
  m_data.push_back(static_cast<char>(entry.m_is_action));
  m_data.push_back(static_cast<char>(entry.m_head));
  m_data.push_back(static_cast<char>(entry.m_or_previous));
  m_data.push_back(static_cast<char>(body & 0xFF));
  m_data.push_back(static_cast<char>(body >> 8));
  m_data.append(reinterpret_cast<const char*>(entry.m_body.data()), body);
  m_data.append(entry.m_remark);
}

Instruction PackedEntries::At(std::size_t index) const {
  const std::size_t start = m_starts.at(index);
  // Remarks carry no length of their own: an entry ends where the next one starts, the last at the
  // end of the buffer.
  const std::size_t end = index + 1 < m_starts.size() ? m_starts[index + 1] : m_data.size();
  const auto byte = [this](std::size_t i) { return static_cast<std::uint8_t>(m_data[i]); };
  Instruction entry;
  entry.m_is_action = byte(start);
  entry.m_head = byte(start + 1);
  entry.m_or_previous = byte(start + 2);
  const std::size_t body = byte(start + kFlagBytes) | static_cast<std::size_t>(byte(start + kFlagBytes + 1)) << 8;
  const std::size_t body_start = start + kFlagBytes + kLengthBytes;
  // Bytes from `body` on are not written, so the round trip relies on a new Instruction having a
  // zeroed body.
  for (std::size_t i = 0; i < body; ++i) entry.m_body[i] = byte(body_start + i);
  // With start 0, a body of 3 and end 12, the body begins at 5 and the remark takes the 4 bytes
  // from 8.
  entry.m_remark.assign(m_data, body_start + body, end - body_start - body);
  return entry;
}

std::vector<Instruction> PackedEntries::All() const {
  std::vector<Instruction> entries;
  entries.reserve(Count());
  for (std::size_t i = 0; i < Count(); ++i) entries.push_back(At(i));
  return entries;
}

}  // namespace iom
