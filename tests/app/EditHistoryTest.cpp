// SPDX-License-Identifier: GPL-3.0-or-later
// The edit history's bookkeeping: undo and redo order, the clean point, and the bound
// on steps and memory.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/EditHistory.h"

namespace iom {
namespace {

EditStep Step(int selection_after, std::size_t entries = 1) {
  EditStep step;
  step.selection_after = selection_after;
  step.ops.push_back(EditOp::Insert(0, std::vector<Instruction>(entries)));
  return step;
}

TEST(EditHistory, TheCleanPointFollowsSavesUndoAndRedo) {
  EditHistory h;
  EXPECT_FALSE(h.IsModified());
  EXPECT_EQ(h.Undo(), nullptr);
  h.Record(Step(1));
  h.Record(Step(2));
  EXPECT_TRUE(h.IsModified());
  h.MarkClean();  // saved after two steps
  EXPECT_FALSE(h.IsModified());

  ASSERT_NE(h.Undo(), nullptr);
  EXPECT_TRUE(h.IsModified());  // an undo after a save: modified again
  const EditStep* redone = h.Redo();
  ASSERT_NE(redone, nullptr);
  EXPECT_EQ(redone->selection_after, 2);
  EXPECT_FALSE(h.IsModified());
  EXPECT_EQ(h.Redo(), nullptr);

  // Undo twice, then a new step: the saved state is gone for good.
  h.Undo();
  h.Undo();
  h.Record(Step(3));
  EXPECT_FALSE(h.CanRedo());
  EXPECT_TRUE(h.IsModified());
  h.Undo();
  EXPECT_TRUE(h.IsModified());  // the state before any step was not the saved one

  h.Clear();  // New, Open
  EXPECT_FALSE(h.IsModified());
  EXPECT_FALSE(h.CanUndo());
}

TEST(EditHistory, AStepGrowsOnlyWhileItIsTheNewest) {
  EditHistory h;
  const std::uint64_t read = h.Record(Step(-1));  // one entry inserted at 0
  h.MarkClean();
  EXPECT_TRUE(h.Extend(read, EditOp::Insert(1, {Instruction()}), 5));  // right behind it: joins it
  EXPECT_TRUE(h.IsModified());  // the state saved was left by the step's new part
  EXPECT_TRUE(h.Extend(read, EditOp::Replace(0, {Instruction()}, {Instruction()}), 6));
  const std::uint64_t other = h.Record(Step(0));
  EXPECT_FALSE(h.Extend(read, EditOp::Insert(2, {Instruction()}), 7));
  h.Undo();
  EXPECT_FALSE(h.Extend(other, EditOp::Insert(2, {Instruction()}), 7));  // undone
  const EditStep* step = h.Undo();
  ASSERT_NE(step, nullptr);
  ASSERT_EQ(step->ops.size(), 2u);
  EXPECT_EQ(step->ops[0].entries.Count(), 2u);
  EXPECT_EQ(step->ops[1].kind, EditOp::Kind::Replace);
  EXPECT_EQ(step->selection_after, 6);
}

TEST(EditHistory, KeepsManySmallStepsAndBoundsTheMemoryOfLargeOnes) {
  EditHistory h;
  for (int i = 0; i < 1500; ++i) h.Record(Step(i));
  EXPECT_EQ(h.StepCount(), EditHistory::kMaxSteps);
  int undone = 0;
  while (h.Undo() != nullptr) ++undone;
  EXPECT_EQ(undone, static_cast<int>(EditHistory::kMaxSteps));
  EXPECT_TRUE(h.IsModified());  // the clean state (before the first step) was dropped

  // Steps of 20,000 entries each: the oldest go once the budget is spent; the newest
  // always stays.
  EditHistory big(EditHistory::kMaxSteps, std::size_t{1} << 20);
  for (int i = 0; i < 20; ++i) big.Record(Step(i, 20000));
  EXPECT_LE(big.Bytes(), std::size_t{1} << 20);
  EXPECT_GE(big.StepCount(), 2u);
  EXPECT_LT(big.StepCount(), 20u);
  EditHistory huge(EditHistory::kMaxSteps, 1000);
  huge.Record(Step(0, 10000));
  EXPECT_EQ(huge.StepCount(), 1u);
}

}  // namespace
}  // namespace iom
