// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Finds the configurator's frames in a byte stream, as the module's receiver does.
// Request frames (S, T, U) are 8 bytes; data frames (V, W, X) are n + 9 bytes, n read
// from bytes 4 and 5 and repeated in byte 6. A candidate frame that cannot be one (an
// unknown letter, an impossible length, a bad CRC) costs one byte: the framer drops
// the first byte and looks again. A good frame for an address the framer does not
// answer is passed over as a whole, so that bytes inside it are never taken for a
// frame of ours. One framer may answer several addresses (modules sharing a bus). The length
// field of a request frame (14 for S, 0 for T and U) is not checked: the CRC decides.
//
// A candidate that is still incomplete is waited for. When the line goes quiet
// (LineIdle), nothing more will complete it: the framer then drops bytes one by one
// and rescans until every complete frame in the buffer has been found, and forgets the
// rest. The buffer never holds more than one largest frame plus one pushed block.
#include <bitset>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace iom {

// The module addresses a simulator answers, one bit per address 0 to 255.
using AddressSet = std::bitset<256>;
inline AddressSet OneAddress(std::uint8_t address) { return AddressSet().set(address); }

class RequestFramer {
 public:
  enum class EventKind {
    Request,  // a good frame addressed to one of our modules
    Foreign,  // a good frame addressed to another module, passed over
    Skipped,  // bytes that belong to no good frame
  };
  struct Event {
    EventKind m_kind = EventKind::Request;
    std::vector<std::uint8_t> m_bytes;  // the frame; for Skipped the first kMaxSkippedShown bytes
    std::uint64_t m_offset = 0;         // stream offset of the first byte
    std::uint64_t m_count = 0;          // number of bytes (Skipped may show fewer)
  };

  static constexpr std::size_t kMaxFrameSize = 255 + 9;
  static constexpr std::size_t kBlockSize = 512;
  static constexpr std::size_t kMaxSkippedShown = 32;

  explicit RequestFramer(std::uint8_t address) : m_addresses(OneAddress(address)) {}
  explicit RequestFramer(const AddressSet& addresses) : m_addresses(addresses) {}

  // Takes received bytes; appends what was found to `out`.
  void Push(const std::uint8_t* bytes, std::size_t n, std::vector<Event>& out);
  // The line has gone quiet: resolves the buffer completely (see above).
  void LineIdle(std::vector<Event>& out);
  // Forgets buffered bytes (the peer went away). Stream offsets continue.
  void Reset();

  std::size_t Buffered() const { return m_buffer.size(); }
  // Stream offset of the next byte Push will take.
  std::uint64_t StreamEnd() const { return m_offset + m_buffer.size(); }
  bool Answers(std::uint8_t address) const { return m_addresses[address]; }

 private:
  enum class Fit { Good, Bad, Short };
  Fit FitAt(std::size_t start, std::size_t* length) const;
  void Scan(bool idle, std::vector<Event>& out);
  void Skip(std::size_t start);
  void FlushSkipped(std::vector<Event>& out);

  AddressSet m_addresses;
  std::vector<std::uint8_t> m_buffer;
  std::uint64_t m_offset = 0;  // stream offset of m_buffer[0]
  Event m_skipped{EventKind::Skipped, {}, 0, 0};
};

}  // namespace iom
