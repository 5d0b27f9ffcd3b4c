// SPDX-License-Identifier: GPL-3.0-or-later
// The listing kept up to date piece by piece must always read as the listing built
// from scratch, and must name every row whose text a change touched.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "model/Listing.h"
#include "model/PackedEntries.h"
#include "model/ProgramListing.h"

namespace iom {
namespace {

// Conditions and actions with every join the listing knows, some with remarks.
Instruction RandomEntry(std::mt19937& random) {
  Instruction e;
  e.m_is_action = random() % 2;
  e.m_head = random() % 3 == 0;
  e.m_or_previous = random() % 2;
  e.m_body[0] = 1;
  e.m_body[1] = static_cast<std::uint8_t>(1 + random() % 8);
  e.m_body[2] = static_cast<std::uint8_t>(1 + random() % 2);
  if (random() % 4 == 0) e.m_remark = std::string(random() % 30, 'r') + "备注";
  return e;
}

struct Tracked {
  InstructionList program;
  ProgramListing listing{program, Edition::Full};
  std::vector<std::string> rows;  // what a list that was told of each change would show

  // Applies the rows the listing reported: inserted or removed rows, and `changed`.
  void Follow(std::size_t first, std::ptrdiff_t inserted, RowSpan changed) {
    if (inserted > 0) rows.insert(rows.begin() + static_cast<std::ptrdiff_t>(first), static_cast<std::size_t>(inserted), "");
    if (inserted < 0) rows.erase(rows.begin() + static_cast<std::ptrdiff_t>(first), rows.begin() + static_cast<std::ptrdiff_t>(first) - inserted);
    for (std::size_t i = first; i < first + static_cast<std::size_t>(std::max<std::ptrdiff_t>(inserted, 0)); ++i)
      rows[i] = listing.Row(i);
    for (std::size_t i = changed.first; i < changed.end; ++i) rows[i] = listing.Row(i);
  }
};

TEST(ProgramListing, FollowsEveryKindOfChangeAndNamesTheRowsItTouched) {
  std::mt19937 random(13);
  Tracked t;
  t.listing.Reset();
  for (int round = 0; round < 600; ++round) {
    const std::size_t n = t.program.Count();
    const int kind = n < 3 ? 0 : static_cast<int>(random() % 4);
    if (kind == 0) {  // insert a block
      const std::size_t at = random() % (n + 1);
      std::vector<Instruction> block(1 + random() % 4);
      for (Instruction& e : block) e = RandomEntry(random);
      t.program.InsertRange(at, block);
      t.Follow(at, static_cast<std::ptrdiff_t>(block.size()), t.listing.Inserted(at, block.size()));
    } else if (kind == 1) {  // remove a block
      const std::size_t at = random() % n;
      const std::size_t count = std::min<std::size_t>(1 + random() % 3, n - at);
      t.program.RemoveRange(at, count);
      t.Follow(at, -static_cast<std::ptrdiff_t>(count), t.listing.Removed(at, count));
    } else if (kind == 2) {  // change entries in place
      const std::size_t at = random() % n;
      const std::size_t count = std::min<std::size_t>(1 + random() % 2, n - at);
      for (std::size_t i = at; i < at + count; ++i) t.program.SetAt(i, RandomEntry(random));
      t.Follow(at, 0, t.listing.Changed(at, count));
    } else {  // move one entry
      const std::size_t from = random() % n;
      const std::size_t to = random() % n;
      t.program.Move(from, to);
      t.Follow(0, 0, t.listing.Moved(from, to));
    }
    const Listing whole = RenderListing(t.program, 1, Edition::Full);
    ASSERT_EQ(t.rows, whole.rows) << "round " << round;
    ASSERT_EQ(SizeLabel(t.listing.ProgramSize()), whole.size_label);
    std::size_t widest = 0;
    for (const std::string& row : whole.rows) widest = std::max(widest, TextColumns(row));
    ASSERT_GE(t.listing.WidestRowColumns(), widest);
  }
}

TEST(ProgramListing, AChangeReachesOnlyAsFarAsTheRuleNumbersDiffer) {
  // Two rules; an action inserted into the first changes nothing behind the entry after it.
  InstructionList program;
  Instruction condition;
  condition.m_body = {1, 1, 1};
  Instruction action = condition;
  action.m_is_action = 1;
  for (const Instruction& e : {condition, action, condition, action, condition, action}) program.Append(e);
  ProgramListing listing(program, Edition::Full);
  listing.Reset();
  program.InsertBefore(1, action);
  EXPECT_EQ(listing.Inserted(1, 1), (RowSpan{2, 3}));
  // A condition inserted between two actions starts a rule: every later rule is renumbered.
  program.InsertBefore(2, condition);
  EXPECT_EQ(listing.Inserted(2, 1), (RowSpan{3, 8}));
  EXPECT_EQ(listing.Row(6), "4   输入  第1路输入  断开");
}

TEST(PackedEntries, GiveBackExactlyWhatWentIn) {
  Instruction stale;  // body bytes beyond the image stay as they were
  stale.m_is_action = 1;
  stale.m_head = 2;  // flags that no image could carry
  stale.m_body = {2, 1, 1};
  stale.m_body[200] = 7;
  stale.m_remark = std::string("中文\0备注", 10);
  Instruction full;
  full.m_body.fill(0xFF);
  PackedEntries packed;
  for (const Instruction& e : {Instruction(), stale, full, Instruction()}) packed.Append(e);
  ASSERT_EQ(packed.Count(), 4u);
  EXPECT_EQ(packed.All(), (std::vector<Instruction>{Instruction(), stale, full, Instruction()}));
  EXPECT_LT(packed.Bytes(), 4 * sizeof(Instruction));
}

}  // namespace
}  // namespace iom
