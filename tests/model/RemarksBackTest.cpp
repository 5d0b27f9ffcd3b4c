// SPDX-License-Identifier: GPL-3.0-or-later
#include "model/RemarksBack.h"

#include <gtest/gtest.h>

#include <string>

#include "support/NamedEntry.h"

namespace iom {
namespace {

// An entry of its own image for each letter, with the letter as its remark.
constexpr auto Entry = test::Named;

InstructionList Program(const std::string& names, bool remarks) {
  InstructionList program;
  for (char c : names) {
    Instruction e = Entry(c);
    if (!remarks) e.m_remark.clear();
    program.Append(e);
  }
  return program;
}

// The remarks of the program read after they came back, "." for none.
std::string RemarksAfter(const std::string& before, const std::string& read) {
  InstructionList program = Program(read, false);
  GiveRemarksBack(Program(before, true), program, Edition::Full);
  std::string remarks;
  for (const Instruction& e : program.Entries()) remarks += e.m_remark.empty() ? "." : e.m_remark;
  return remarks;
}

// A remark comes back only where the programs line up as the same: in a run of two or
// more equal entries, or when the whole program is equal. A common entry that happens
// to stand at the same place in another program gets nothing.
TEST(RemarksBack, OnlyAlignedRunsOfEqualEntriesGetTheirRemarksBack) {
  struct Case {
    const char* before;
    const char* read;
    const char* remarks;
  } cases[] = {
      {"ABCD", "ABCD", "ABCD"},     // the same program
      {"A", "A", "A"},              // the same program of one entry
      {"PQRS", "XQYZ", "...."},     // another program sharing one entry at its place
      {"ABCD", "AXCBD", "....."},   // no two equal entries in a row
      {"ABCD", "XABCD", ".ABCD"},   // an entry added in front: the rest moved with it
      {"ABCD", "ABXCD", "AB.CD"},   // one added in the middle
      {"ABCD", "ABYD", "AB.."},     // the last one alone after a change
      {"ABCDE", "BCA", "BC."},      // entries removed and moved
      {"", "AB", ".."},
      {"AB", "", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(RemarksAfter(c.before, c.read), c.remarks) << c.before << " -> " << c.read;
}

// An entry that already has the remark is not named again.
TEST(RemarksBack, NamesOnlyTheEntriesWhoseRemarkChanges) {
  InstructionList read = Program("ABC", false);
  read.SetAt(0, Entry('A'));
  const std::vector<RemarkBack> back = RemarksBack(Program("ABC", true), read, Edition::Full);
  ASSERT_EQ(back.size(), 2u);
  EXPECT_EQ(back[0].index, 1u);
  EXPECT_EQ(back[0].remark, "B");
  EXPECT_EQ(back[1].index, 2u);
}

}  // namespace
}  // namespace iom
