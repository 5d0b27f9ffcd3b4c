// SPDX-License-Identifier: GPL-3.0-or-later
#include "model/Listing.h"

#include <cstdio>

#include "platform/Translate.h"

namespace iom {
namespace {

// Turns the program into the rows and labels of the main window. RenderListing walks the entries
// once, carrying the rule counter and the size sum, and hands each entry with its predecessor to
// ListingRow, which joins number, join word and entry text. The predecessor matters because both
// the start of a rule and the join word of a condition depend on it.
constexpr const char* kNoNumber = "     ";
constexpr const char* kFirstCondition = N_("输入  ");
constexpr const char* kAndJoin = N_("并且  ");
constexpr const char* kOrJoin = N_("或者  ");
constexpr const char* kHeadAnd = N_("    附加条件：并且  ");
constexpr const char* kHeadOr = N_("    附加条件：或者  ");
constexpr const char* kAction = N_("输出  ");
constexpr const char* kElse = N_("若条件不满足");

}  // namespace

// The flags are compared with exactly 0 and 1: a condition whose head flag holds
// anything else reads as the first of its rule.
std::string JoinWord(const Instruction& cur, const Instruction* prev) {
  // An action's word depends on its own head flag alone; `prev` is not looked at.
  if (cur.m_is_action) return cur.m_head == 1 ? std::string(Tr(kElse)) + Tr(kAction) : Tr(kAction);
  const bool follows_condition = prev != nullptr && !prev->m_is_action;
  // The head flag is tested for 1 and then for 0, and any other value falls through to the
  // first-condition word, as does a condition that follows an action or has no predecessor.
  if (follows_condition && cur.m_head == 1) return Tr(cur.m_or_previous == 0 ? kHeadAnd : kHeadOr);
  if (follows_condition && cur.m_head == 0) return Tr(cur.m_or_previous == 0 ? kAndJoin : kOrJoin);
  return Tr(kFirstCondition);
}

std::string SizeLabel(std::uint32_t size) {
  char buf[64];
  std::snprintf(buf, sizeof buf, Tr("程序大小：%u 字节"), size);
  return buf;
}

std::string AddressLabel(std::uint8_t target_address) {
  char buf[64];
  std::snprintf(buf, sizeof buf, Tr("目标地址：%u"), unsigned{target_address});
  return buf;
}

std::uint32_t ProgramSize(const InstructionList& program, Edition edition) {
  std::uint32_t size = 0;
  for (std::size_t i = 0; i < program.Count(); ++i) size += program.At(i).ImageLength(edition);
  return size;
}

std::string ListingRow(const Instruction& cur, const Instruction* prev, unsigned rule, Edition edition) {
  std::string row;
  // Rule 12 gives "12" and three blanks; 0 stands for "no number" and gives the blank column
  // instead.
  if (rule > 0) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%u   ", rule);
    row = buf;
  } else {
    row = kNoNumber;
  }
  row += JoinWord(cur, prev);
  row += cur.Text(edition);
  return row;
}

Listing RenderListing(const InstructionList& program, std::uint8_t target_address, Edition edition) {
  Listing listing;
  listing.rows.reserve(program.Count());
  unsigned rule = 0;
  std::uint32_t size = 0;
  for (std::size_t i = 0; i < program.Count(); ++i) {
    const Instruction& cur = program.At(i);
    const Instruction* prev = i > 0 ? &program.At(i - 1) : nullptr;
    const bool starts = StartsRule(cur, prev);
    if (starts) ++rule;
    // A row that continues a rule is passed 0, not the current counter, so the number appears once
    // per rule.
    listing.rows.push_back(ListingRow(cur, prev, starts ? rule : 0, edition));
    size += cur.ImageLength(edition);
  }
  listing.size_label = SizeLabel(size);
  listing.address_label = AddressLabel(target_address);
  return listing;
}

}  // namespace iom
