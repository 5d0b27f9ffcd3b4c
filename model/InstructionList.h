// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The ordered module program. Entries are copied in and out by value and used by index.
#include <algorithm>
#include <cstddef>
#include <utility>
#include <vector>

#include "model/Instruction.h"

namespace iom {

class InstructionList {
 public:
  std::size_t Count() const { return m_items.size(); }
  const std::vector<Instruction>& Entries() const { return m_items; }
  const Instruction& At(std::size_t index) const { return m_items.at(index); }
  void SetAt(std::size_t index, const Instruction& entry) { m_items.at(index) = entry; }
  void Append(const Instruction& entry) { m_items.push_back(entry); }
  void Append(Instruction&& entry) { m_items.push_back(std::move(entry)); }
  void InsertBefore(std::size_t index, const Instruction& entry) {
    m_items.insert(m_items.begin() + static_cast<std::ptrdiff_t>(index), entry);
  }
  void InsertAfter(std::size_t index, const Instruction& entry) { InsertBefore(index + 1, entry); }
  void RemoveAt(std::size_t index) { m_items.erase(m_items.begin() + static_cast<std::ptrdiff_t>(index)); }
  void RemoveAll() { m_items.clear(); }
  void Reserve(std::size_t n) { m_items.reserve(n); }

  // A block of entries placed before `index` in one move of the entries behind it.
  void InsertRange(std::size_t index, const std::vector<Instruction>& entries) {
    m_items.insert(m_items.begin() + static_cast<std::ptrdiff_t>(index), entries.begin(), entries.end());
  }
  void RemoveRange(std::size_t index, std::size_t count) {
    const auto first = m_items.begin() + static_cast<std::ptrdiff_t>(index);
    m_items.erase(first, first + static_cast<std::ptrdiff_t>(count));
  }
  // Takes the entry at `from` out and puts it back so that it stands at `to`; the
  // entries between shift by one place.
  void Move(std::size_t from, std::size_t to) {
    const auto at = [this](std::size_t i) { return m_items.begin() + static_cast<std::ptrdiff_t>(i); };
    if (from < to) std::rotate(at(from), at(from + 1), at(to + 1));
    else if (to < from) std::rotate(at(to), at(from), at(from + 1));
  }

  bool operator==(const InstructionList&) const = default;

 private:
  std::vector<Instruction> m_items;
};

}  // namespace iom
