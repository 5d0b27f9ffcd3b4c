// SPDX-License-Identifier: GPL-3.0-or-later
// Recovery copies of unsaved work through the window's logic: kept while the project
// is modified (every 30 seconds at most, and at once when the session ends without a
// question), deleted by a save or 不保存, left by a window that ends without either,
// and offered at the next start.
#include <gtest/gtest.h>

#include <chrono>
#include <ctime>
#include <filesystem>

#include "RecoveryRig.h"

namespace iom {
namespace {

using test::FirstLine;
using test::Remarks;

using Recovery = test::RecoveryRig;

TEST_F(Recovery, ACopyIsKeptWhileModifiedAtMostEveryThirtySeconds) {
  auto main = Start();
  TickAt(*main, 40);
  EXPECT_EQ(CopyOf(*main), "-");  // nothing to keep
  Add(*main, "AB");
  TickAt(*main, 41);
  EXPECT_EQ(CopyOf(*main), "AB");
  Add(*main, "C");
  TickAt(*main, 70);
  EXPECT_EQ(CopyOf(*main), "AB");  // 30 seconds have not passed since the last copy
  TickAt(*main, 71);
  EXPECT_EQ(CopyOf(*main), "ABC");
  // Unchanged work is not copied again.
  std::filesystem::remove(main->Recovery()->CopyPath());
  TickAt(*main, 200);
  EXPECT_EQ(CopyOf(*main), "-");
  // A logout that allows no question: the copy is made at once.
  Add(*main, "D");
  main->OnSessionEndingWithoutQuestion();
  EXPECT_EQ(CopyOf(*main), "ABCD");
  EXPECT_EQ((std::filesystem::status(folder).permissions() & std::filesystem::perms::all),
            std::filesystem::perms::owner_all);
}

TEST_F(Recovery, ASaveOrNotSavingDeletesTheCopy) {
  auto main = Start();
  Add(*main, "AB");
  TickAt(*main, 30);
  ASSERT_EQ(CopyOf(*main), "AB");
  prompter.save_paths = {project};
  main->OnCommand(kCmdSave);
  main->Recovery()->Flush();
  EXPECT_EQ(CopyOf(*main), "-");

  Add(*main, "C");
  TickAt(*main, 60);
  ASSERT_EQ(CopyOf(*main), "ABC");
  prompter.answers = {MsgAnswer::Discard};
  main->OnCommand(kCmdNew);
  main->Recovery()->Flush();
  EXPECT_EQ(CopyOf(*main), "-");
  main.reset();
  EXPECT_EQ(FilesInFolder(), 0u);  // not even the lock is left
}

// A window that ends with work it neither saved nor gave up leaves its copy; the next
// start offers it: 以后再说 keeps it, 恢复 opens it as modified work of the same file,
// 放弃 deletes it.
TEST_F(Recovery, ALeftCopyIsOfferedAndRestoredPutOffOrDiscarded) {
  {
    auto main = Start();
    Add(*main, "AB");
    prompter.save_paths = {project};
    main->OnCommand(kCmdSave);
    wall = std::time(nullptr);  // the copy is made after the save, in its second or later
    Add(*main, "C");
  }  // ends without a question, as a logout that allows none ends it
  prompter.ClearShown();
  auto later = Start(MsgAnswer::Later);
  ASSERT_EQ(Offers().size(), 1u);
  const MessageSpec offer = Offers()[0];
  EXPECT_EQ(offer.text.rfind("发现未保存的修改（", 0), 0u) << offer.text;
  EXPECT_TRUE(offer.text.ends_with("）。是否恢复？")) << offer.text;
  EXPECT_EQ(FirstLine(offer.detail), project);
  EXPECT_EQ(later->Document().Path(), "");
  later.reset();

  prompter.ClearShown();
  auto restored = Start(MsgAnswer::Restore);
  ASSERT_EQ(Offers().size(), 1u);
  EXPECT_EQ(Remarks(restored->Document().Program()), "ABC");
  EXPECT_TRUE(restored->Document().IsModified());
  EXPECT_EQ(restored->Document().Path(), project);
  // A copy is no change made by hand here: Enter does not write it over the file.
  prompter.ClearShown();
  prompter.answers = {MsgAnswer::Cancel};
  restored->OnKey(Key::Escape);
  ASSERT_EQ(prompter.shown.size(), 1u);
  EXPECT_EQ(prompter.shown[0].default_answer, MsgAnswer::Cancel);
  // Restored, it is this window's copy: kept on, and gone with the save.
  Add(*restored, "D");
  TickAt(*restored, 30);
  EXPECT_EQ(CopyOf(*restored), "ABCD");
  restored->OnCommand(kCmdSave);
  restored.reset();
  EXPECT_EQ(FilesInFolder(), 0u);

  {
    auto main = Start();
    Add(*main, "X");  // untitled work
  }
  prompter.ClearShown();
  Start(MsgAnswer::Discard).reset();
  ASSERT_EQ(Offers().size(), 1u);
  EXPECT_EQ(FirstLine(Offers()[0].detail), "未命名工程");
  EXPECT_EQ(FilesInFolder(), 0u);
  prompter.ClearShown();
  Start();
  EXPECT_TRUE(Offers().empty());
}

TEST_F(Recovery, TwoWindowsNeverShareACopy) {
  auto first = Start();
  auto second = Start();
  Add(*first, "A");
  Add(*second, "B");
  TickAt(*first, 30);
  TickAt(*second, 30);
  EXPECT_NE(first->Recovery()->CopyPath(), second->Recovery()->CopyPath());
  EXPECT_EQ(CopyOf(*first), "A");
  EXPECT_EQ(CopyOf(*second), "B");
  // Copies of windows that still run are not offered.
  prompter.ClearShown();
  Start();
  EXPECT_TRUE(Offers().empty());
  first.reset();
  auto third = Start(MsgAnswer::Restore);
  EXPECT_EQ(Offers().size(), 1u);
  EXPECT_EQ(Remarks(third->Document().Program()), "A");
  EXPECT_EQ(CopyOf(*second), "B");
}

}  // namespace
}  // namespace iom
