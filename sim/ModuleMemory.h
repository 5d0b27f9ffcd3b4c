// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What the simulated module keeps: its program records, its 32 packet records and its
// clock. The clock runs with the host's clock and is kept as the difference from it,
// so that it goes on running while the simulator is stopped, as a module's clock does.
#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <vector>

namespace iom {

constexpr std::size_t kModulePacketCount = 32;

// One item of the memory that a request changed.
enum class MemoryItem { Record, Packet, Clock };
struct MemoryChange {
  MemoryItem m_item = MemoryItem::Clock;
  std::uint16_t m_index = 0;  // record or packet number
};

struct ModuleMemory {
  // Program records by number (0 the image header), as written.
  std::map<std::uint16_t, std::vector<std::uint8_t>> m_records;
  // Packet records 0 to 31, as written; nullopt when never written.
  std::array<std::optional<std::vector<std::uint8_t>>, kModulePacketCount> m_packets;
  // Module clock minus host clock (seconds since 1970-01-01 UTC).
  std::int64_t m_clock_offset = 0;

  bool operator==(const ModuleMemory&) const = default;
};

// The memories of several modules behind one link, by module address.
using ModuleMemories = std::map<std::uint8_t, ModuleMemory>;

}  // namespace iom
