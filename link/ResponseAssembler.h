// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Finds the module's answer frames in the stream of received bytes, one byte at a
// time. Bytes that do not start with the target address are dropped one by one; the
// command letter in byte 1 tells where the frame ends (S, T, U: a read response of
// N + 5 bytes, N being byte 2; V, W, X: an 8-byte acknowledgement; any other letter:
// the length of the frame before, 9 at start). A complete frame whose address and
// CRC are good is handed back. One whose CRC is bad keeps the position at its last
// byte: each further byte replaces that byte and the test is repeated, until the next
// command frame goes out and Restart() is called.
//
// The position is deliberately 8 bits wide: a read response whose count byte is
// above 251 would be longer than 256 bytes, the position wraps to 0 before the frame
// is complete, and such a frame is never handed back. The buffer is larger than any
// position, so no input reads or writes outside it.
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

namespace iom {

class ResponseAssembler {
 public:
  static constexpr std::size_t kBufferSize = 512;
  static constexpr int kInitialExpectedLength = 9;

  // What the last byte fed did, for a trace of the line.
  enum class Event : std::uint8_t {
    Skipped,   // dropped: it does not start a frame for the target address
    Stored,    // stored in a frame that is not complete yet
    Complete,  // ended a good frame (Feed returned it)
    Damaged,   // ended a frame whose address or CRC is bad
    Replaced,  // replaced the last byte of a damaged frame, which is still bad
  };

  // The next received byte starts a new frame. Called before every frame is sent.
  void Restart() { m_restart = 0; }

  // Feeds one received byte. Returns the complete frame when this byte ends a good
  // one (valid until the next call), else an empty span.
  std::span<const std::uint8_t> Feed(std::uint8_t b, std::uint8_t target_address);

  // The framing state, for tests and diagnostics.
  std::uint8_t Position() const { return m_position; }
  int ExpectedLength() const { return m_expected_length; }
  int Letter() const { return m_letter; }
  bool Skipping() const { return m_skip != 0; }
  bool RestartPending() const { return m_restart == 0; }
  Event LastEvent() const { return m_last_event; }
  // True when bytes have arrived since the last command went out that made no good
  // frame: an answer cut short, with a bad CRC, or from another address.
  bool HoldsUnusableBytes() const { return !RestartPending() && (m_position != 0 || Skipping()); }
  // The bytes of the frame being gathered (a damaged frame whole), or none when no
  // frame is under way.
  std::span<const std::uint8_t> Gathered() const;

 private:
  static constexpr std::uint8_t kRestartIdle = 5;  // the value after a handled byte

  std::array<std::uint8_t, kBufferSize> m_buffer{};
  std::uint8_t m_position = 0;
  int m_expected_length = kInitialExpectedLength;
  int m_letter = 0;
  std::uint8_t m_skip = 0;
  std::uint8_t m_restart = 0;
  Event m_last_event = Event::Skipped;
  bool m_damaged = false;  // the position rests on the last byte of a bad frame
};

}  // namespace iom
