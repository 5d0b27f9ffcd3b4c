// SPDX-License-Identifier: GPL-3.0-or-later
// Recovery copies of unsaved work through the window's logic: kept while the project
// is modified (every 30 seconds at most, and at once when the session ends without a
// question), deleted by a save or 不保存, left by a window that ends without either,
// and offered at the next start.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <ctime>
#include <filesystem>

#include "app/MainWindow.h"
#include "app/ProjectFile.h"
#include "editor/ConditionActionDialog.h"
#include "platform/EventLoop.h"
#include "support/NamedEntry.h"
#include "support/ScriptedDialogs.h"
#include "support/ScriptedPrompter.h"
#include "support/TempDir.h"

namespace iom {
namespace {

using std::chrono::seconds;

using test::Named;

std::string Remarks(const InstructionList& program) {
  std::string s;
  for (const Instruction& e : program.Entries()) s += e.m_remark;
  return s;
}

class Recovery : public ::testing::Test {
 protected:
  std::unique_ptr<MainWindow> Start(MsgAnswer offer = MsgAnswer::Later) {
    MainOptions o;
    o.startup_directory = dir.path().string();
    o.recovery_folder = folder;
    o.clock = [this] { return wall; };
    prompter.default_recovery_answer = offer;
    auto main = std::make_unique<MainWindow>(o, loop, prompter, dialogs);
    main->StartUp();
    main->Recovery()->SetClock([this] { return now; });
    return main;
  }

  void Add(MainWindow& main, const std::string& names) {
    for (char c : names) {
      dialogs.editor = [c](ConditionActionDialog& d) {
        d.m_entry = Named(c);
        return true;
      };
      main.OnSelectionChanged(static_cast<int>(main.Document().Program().Count()) - 1);
      main.OnCommand(kCmdAdd);
    }
  }

  // The timer's turn at `at` seconds, and the copy written.
  void TickAt(MainWindow& main, int at) {
    now = std::chrono::steady_clock::time_point(seconds(at));
    main.OnTimer();
    main.Recovery()->Flush();
  }

  // What a window's copy holds ("-" when there is none).
  std::string CopyOf(MainWindow& main) {
    const std::string path = main.Recovery()->CopyPath();
    if (path.empty() || !std::filesystem::exists(path)) return "-";
    InstructionList program;
    auto packets = std::make_unique<PacketTable>();
    EXPECT_TRUE(ReadProject(path, PlaceMode::Replace, -1, program, *packets, Edition::Full).ok);
    return Remarks(program);
  }

  std::size_t FilesInFolder() const {
    std::error_code ec;
    std::size_t n = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(folder, ec)) ++n;
    return n;
  }

  std::vector<MessageSpec> Offers() const {
    std::vector<MessageSpec> offers;
    for (const MessageSpec& box : prompter.shown)
      if (box.buttons == MsgButtons::RestoreDiscardLater) offers.push_back(box);
    return offers;
  }

  test::TempDir dir;
  std::string folder = dir.File("state/iomconf/recovery");
  std::string project = dir.File("p.qvl");
  std::int64_t wall = std::time(nullptr);
  std::chrono::steady_clock::time_point now{};
  EventLoop loop;
  test::ScriptedPrompter prompter;
  test::ScriptedDialogs dialogs;
};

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
  EXPECT_EQ(offer.detail, project);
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
  EXPECT_EQ(Offers()[0].detail, "未命名工程");
  EXPECT_EQ(FilesInFolder(), 0u);
  prompter.ClearShown();
  Start();
  EXPECT_TRUE(Offers().empty());
}

// A copy older than its project (saved since by another program) is not offered.
TEST_F(Recovery, ACopyOlderThanItsProjectIsNotOffered) {
  wall = 1000;
  {
    auto main = Start();
    Add(*main, "A");
    prompter.save_paths = {project};
    main->OnCommand(kCmdSave);
    Add(*main, "B");
  }
  prompter.ClearShown();
  auto main = Start(MsgAnswer::Restore);
  EXPECT_TRUE(Offers().empty());
  EXPECT_EQ(main->Document().Program().Count(), 0u);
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
