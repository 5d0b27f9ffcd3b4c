#pragma once
// The ordered module program. Entries are copied in and out by value and used by index.
#include <cstddef>
#include <vector>

#include "model/Instruction.h"

namespace iom {

class InstructionList {
 public:
  std::size_t Count() const { return m_items.size(); }
  const Instruction& At(std::size_t index) const { return m_items.at(index); }
  void SetAt(std::size_t index, const Instruction& entry) { m_items.at(index) = entry; }
  void Append(const Instruction& entry) { m_items.push_back(entry); }
  void InsertBefore(std::size_t index, const Instruction& entry) {
    m_items.insert(m_items.begin() + static_cast<std::ptrdiff_t>(index), entry);
  }
  void InsertAfter(std::size_t index, const Instruction& entry) { InsertBefore(index + 1, entry); }
  void RemoveAt(std::size_t index) { m_items.erase(m_items.begin() + static_cast<std::ptrdiff_t>(index)); }
  void RemoveAll() { m_items.clear(); }
  void Reserve(std::size_t n) { m_items.reserve(n); }

  bool operator==(const InstructionList&) const = default;

 private:
  std::vector<Instruction> m_items;
};

}  // namespace iom
