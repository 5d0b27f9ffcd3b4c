// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Entries kept compactly, for a record of what an edit changed: the three flags, the
// body up to its last byte that is not zero, and the remark, end to end in one buffer.
// An entry read from a file or the module takes some 10 to 30 bytes here instead of
// the 300 of an Instruction, and comes back exactly as it went in.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "model/Instruction.h"

namespace iom {

class PackedEntries {
 public:
  void Append(const Instruction& entry);
  Instruction At(std::size_t index) const;
  std::size_t Count() const { return m_starts.size(); }
  bool Empty() const { return m_starts.empty(); }
  // The entries in order.
  std::vector<Instruction> All() const;
  // Memory held, in bytes.
  std::size_t Bytes() const { return m_data.capacity() + m_starts.capacity() * sizeof(std::uint32_t); }

 private:
  std::string m_data;
  std::vector<std::uint32_t> m_starts;  // where each entry begins in m_data
};

}  // namespace iom
