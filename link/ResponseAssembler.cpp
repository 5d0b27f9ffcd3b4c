// SPDX-License-Identifier: GPL-3.0-or-later
#include "link/ResponseAssembler.h"

#include "link/Frame.h"

namespace iom {

namespace {

constexpr std::uint8_t kPositionLetter = 1;
constexpr std::uint8_t kPositionCount = 2;

}  // namespace

std::span<const std::uint8_t> ResponseAssembler::Feed(std::uint8_t b, std::uint8_t target_address) {
  std::span<const std::uint8_t> complete;
  if (m_restart == 0) {
    m_position = 0;
    m_damaged = false;
  }
  if (m_position == 0) m_skip = b != target_address ? 1 : 0;

  if (m_skip != 0) {
    m_position = 0;
    m_last_event = Event::Skipped;
  } else {
    if (m_position == kPositionLetter) {
      m_letter = b;
      if (IsRequestLetter(b) || IsDataLetter(b)) m_expected_length = static_cast<int>(kAckFrameSize);
    }
    if (m_position == kPositionCount && IsRequestLetter(static_cast<std::uint8_t>(m_letter))) {
      m_expected_length = b + static_cast<int>(kReadResponseOverhead);
    }
    // The position is at most 255 and the buffer holds 512 bytes.
    m_buffer[m_position] = b;
    if (m_position < m_expected_length - 1) {
      ++m_position;  // wraps from 255 to 0 for a frame longer than 256 bytes
      m_last_event = Event::Stored;
    } else {
      // Complete. The expected length is at least 5 and at most position + 1 <= 256.
      const auto length = static_cast<std::size_t>(m_expected_length);
      if (m_buffer[0] == target_address && HasGoodCrc(m_buffer.data(), length)) {
        complete = std::span<const std::uint8_t>(m_buffer.data(), length);
        m_position = 0;
        m_letter = 0;
        m_damaged = false;
        m_last_event = Event::Complete;
      } else {
        // A bad frame keeps the position at its last byte.
        m_last_event = m_damaged ? Event::Replaced : Event::Damaged;
        m_damaged = true;
      }
    }
  }
  m_restart = kRestartIdle;
  return complete;
}

std::span<const std::uint8_t> ResponseAssembler::Gathered() const {
  if (m_restart == 0 || m_skip != 0) return {};
  if (m_damaged) return std::span<const std::uint8_t>(m_buffer.data(), static_cast<std::size_t>(m_expected_length));
  return std::span<const std::uint8_t>(m_buffer.data(), m_position);
}

}  // namespace iom
