// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

namespace iom {

// Key lines recently read in a large section, one per slot by the hash of the name.
// While a file is read, a key line whose name an earlier line of its section already
// has can never be found (the first one wins), so it need not be kept. This memory may
// forget a name, and then the line is simply kept; it spares a section that repeats a
// few names over and over the room and the sorting.
class RecentKeys {
 public:
  static constexpr std::uint32_t kNoKey = 0xFFFFFFFFu;

  RecentKeys() : m_slots(kSlots, {kNoKey, kNoKey}) {}
  // The key line of `section` that held this hash's slot, or kNoKey; the slot then
  // holds `key`.
  std::uint32_t Swap(std::uint32_t section, std::uint32_t hash, std::uint32_t key) {
    auto& [slot_section, slot_key] = m_slots[hash % kSlots];
    const std::uint32_t earlier = slot_section == section ? slot_key : kNoKey;
    slot_section = section;
    slot_key = key;
    return earlier;
  }

 private:
  static constexpr std::size_t kSlots = 4096;
  std::vector<std::pair<std::uint32_t, std::uint32_t>> m_slots;
};

}  // namespace iom
