// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A hash table of numbered names (open addressing, linear probing) that stores only the
// numbers: the names stay where they are, and the caller compares them. One byte of
// each name's hash is kept beside its number, so that a probe rarely has to look at a
// name that is not the one sought. Four bytes and one per slot, and at most two thirds
// of the slots in use: a table of n names takes about 7.5 n bytes.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace iom {

class NameTable {
 public:
  static constexpr std::uint32_t kNone = 0xFFFFFFFFu;

  std::size_t size() const { return m_numbers.size(); }
  std::size_t MemoryUse() const { return m_numbers.capacity() * sizeof(std::uint32_t) + m_marks.capacity(); }

  // Whether `names` names fit without growing.
  bool HasRoomFor(std::size_t names) const { return names * 3 <= m_numbers.size() * 2; }

  // Empties the table and gives it room for `names` names: exactly that room when it
  // was empty, else half as much again as it had until they fit.
  void Reset(std::size_t names) {
    constexpr std::size_t kMinSlots = 16;
    std::size_t slots = m_numbers.empty() ? std::max(kMinSlots, names * 3 / 2 + 1) : m_numbers.size();
    while (names * 3 > slots * 2) slots += slots / 2;
    m_numbers.assign(slots, kNone);
    m_marks.assign(slots, 0);
  }

  // Adds a number whose name is not in the table yet.
  void Place(std::uint32_t number, std::uint32_t hash) {
    std::size_t slot = SlotFor(hash);
    while (m_numbers[slot] != kNone) slot = Next(slot);
    m_numbers[slot] = number;
    m_marks[slot] = Mark(hash);
  }

  // The number of a name already in the table, which `same(number)` recognises; or
  // kNone after placing `number` for it.
  template <typename Same>
  std::uint32_t FindOrPlace(std::uint32_t hash, std::uint32_t number, Same same) {
    const std::uint8_t mark = Mark(hash);
    std::size_t slot = SlotFor(hash);
    for (; m_numbers[slot] != kNone; slot = Next(slot))
      if (m_marks[slot] == mark && same(m_numbers[slot])) return m_numbers[slot];
    m_numbers[slot] = number;
    m_marks[slot] = mark;
    return kNone;
  }

  // The number whose name `same(number)` says is the one sought, or kNone.
  template <typename Same>
  std::uint32_t Find(std::uint32_t hash, Same same) const {
    if (m_numbers.empty()) return kNone;
    const std::uint8_t mark = Mark(hash);
    for (std::size_t slot = SlotFor(hash);; slot = Next(slot)) {
      const std::uint32_t number = m_numbers[slot];
      if (number == kNone) return kNone;
      if (m_marks[slot] == mark && same(number)) return number;
    }
  }

 private:
  // The slot comes from the high bits of the hash, the mark from the low ones.
  std::size_t SlotFor(std::uint32_t hash) const {
    return static_cast<std::size_t>((std::uint64_t{hash} * m_numbers.size()) >> 32);
  }
  static std::uint8_t Mark(std::uint32_t hash) { return static_cast<std::uint8_t>(hash); }
  std::size_t Next(std::size_t slot) const { return slot + 1 == m_numbers.size() ? 0 : slot + 1; }

  std::vector<std::uint32_t> m_numbers;
  std::vector<std::uint8_t> m_marks;
};

}  // namespace iom
