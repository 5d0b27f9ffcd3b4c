// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The main window's view of the whole program: one row per entry with its rule number
// and join word, the program size label and the target-address label.
#include <cstdint>
#include <string>
#include <vector>

#include "editions/Edition.h"
#include "model/InstructionList.h"

namespace iom {

struct Listing {
  std::vector<std::string> rows;
  std::string size_label;     // 程序大小：%u 字节
  std::string address_label;  // 目标地址：%u
};

// The whole listing at once (the CLI's show, tests).
Listing RenderListing(const InstructionList& program, std::uint8_t target_address, Edition edition);

// One row: entry `cur`, joined to `prev` (nullptr for the first row), numbered `rule`
// when it starts a rule (0: no number).
std::string ListingRow(const Instruction& cur, const Instruction* prev, unsigned rule, Edition edition);

// How entry `cur` is joined to `prev` (nullptr for the first row): 输入, 并且, 或者,
// 附加条件, 输出 or 若条件不满足输出, with the blanks around it.
std::string JoinWord(const Instruction& cur, const Instruction* prev);

// Whether entry `cur` after `prev` (nullptr for the first) starts a rule.
inline bool StartsRule(const Instruction& cur, const Instruction* prev) {
  return prev == nullptr || (!cur.m_is_action && prev->m_is_action);
}

std::string SizeLabel(std::uint32_t size);
std::string AddressLabel(std::uint8_t target_address);

// Sum of the image lengths of all entries.
std::uint32_t ProgramSize(const InstructionList& program, Edition edition);

// Columns of the number in front of an entry's text.
constexpr std::size_t kNumberGapColumns = 3;    // the blanks after a rule number
constexpr std::size_t kNoNumberColumns = 5;

}  // namespace iom
