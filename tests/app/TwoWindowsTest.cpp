// SPDX-License-Identifier: GPL-3.0-or-later
// Two windows on one project file: a save finds out when the file on disk is no longer
// the one this window read or wrote, and asks 覆盖 / 另存为 / 取消; a window with no
// edits offers to load the file again when another saved over it.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <memory>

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

constexpr const char* kChangedQuestion = "文件已被其他程序修改。是否覆盖？";
constexpr const char* kReloadQuestion = "文件已被其他程序修改。是否重新载入？";

struct Window {
  Window(const test::TempDir& dir, EventLoop& loop) {
    MainOptions o;
    o.startup_directory = dir.path().string();
    main = std::make_unique<MainWindow>(o, loop, prompter, dialogs);
    main->StartUp();
  }
  ~Window() { main->Shutdown(); }

  void Add(char name) {
    dialogs.editor = [name](ConditionActionDialog& d) {
      d.m_entry = test::Named(name);
      return true;
    };
    main->OnSelectionChanged(static_cast<int>(main->Document().Program().Count()) - 1);
    main->OnCommand(kCmdAdd);
  }
  void DeleteFirst() {
    main->OnSelectionChanged(0);
    prompter.answers = {MsgAnswer::Yes};
    main->OnCommand(kCmdDelete);
  }
  std::string Program() const {
    std::string s;
    for (const Instruction& e : main->Document().Program().Entries()) s += e.m_remark;
    return s;
  }
  // The questions whether to replace another's work that were asked.
  int ChangedQuestions() const {
    int n = 0;
    for (const MessageSpec& box : prompter.shown) n += box.text == kChangedQuestion;
    return n;
  }

  test::ScriptedPrompter prompter;
  test::ScriptedDialogs dialogs;
  std::unique_ptr<MainWindow> main;
};

class TwoWindows : public ::testing::Test {
 protected:
  // two.qvl holds "AB"; window A and window B have it open.
  void SetUp() override {
    a = std::make_unique<Window>(dir, loop);
    b = std::make_unique<Window>(dir, loop);
    a->Add('A');
    a->Add('B');
    a->prompter.save_paths = {path};
    a->main->OnCommand(kCmdSaveAs);
    ASSERT_EQ(a->main->Document().Path(), path);
    b->prompter.open_paths = {path};
    b->main->OnCommand(kCmdOpen);
    ASSERT_EQ(b->Program(), "AB");
    a->prompter.ClearShown();
    b->prompter.ClearShown();
  }

  // The program in the file.
  std::string OnDisk(const std::string& file) const {
    InstructionList program;
    PacketTable packets;
    if (!ReadProject(file, PlaceMode::Replace, -1, program, packets, Edition::Full).ok) return "<unreadable>";
    std::string s;
    for (const Instruction& e : program.Entries()) s += e.m_remark;
    return s;
  }

  test::TempDir dir;
  EventLoop loop;
  const std::string path = dir.File("two.qvl");
  std::unique_ptr<Window> a, b;
};

// A adds an entry and saves; B deletes a row and saves: B is asked, and each answer does
// what it says. B's later saves ask no more once it has written the file or left it.
TEST_F(TwoWindows, TheLaterSaveAsksAndEachAnswerDoesWhatItSays) {
  const std::string elsewhere = dir.File("mine.qvl");
  const struct {
    const char* name;
    std::vector<MsgAnswer> answers;
    std::optional<std::string> save_as;  // the name given to 另存为
    const char* on_disk;                 // two.qvl afterwards
    const char* target;                  // the file B's next save writes
    bool saved;                          // B's work is saved somewhere
  } cases[] = {
      {"取消", {MsgAnswer::Cancel}, std::nullopt, "ABC", "two.qvl", false},
      {"覆盖", {MsgAnswer::Overwrite}, std::nullopt, "B", "two.qvl", true},
      {"另存为", {MsgAnswer::SaveAs}, elsewhere, "ABC", "mine.qvl", true},
      {"另存为, then 取消 in the file dialog", {MsgAnswer::SaveAs}, std::nullopt, "ABC", "two.qvl", false},
      // 另存为 onto the same file: asked once more, as a save to it is.
      {"另存为 onto the same file, 取消", {MsgAnswer::SaveAs, MsgAnswer::Cancel}, path, "ABC", "two.qvl", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    SetUp();
    std::filesystem::remove(elsewhere);
    a->Add('C');
    a->main->OnCommand(kCmdSave);
    ASSERT_EQ(OnDisk(path), "ABC");
    EXPECT_EQ(a->ChangedQuestions(), 0);  // A saves over its own file

    b->DeleteFirst();
    b->prompter.ClearShown();
    b->prompter.answers = std::deque<MsgAnswer>(c.answers.begin(), c.answers.end());
    if (c.save_as) b->prompter.save_paths = {*c.save_as};
    b->main->OnCommand(kCmdSave);
    ASSERT_GE(b->prompter.shown.size(), 1u);
    const MessageSpec& box = b->prompter.shown[0];
    EXPECT_EQ(box.text, kChangedQuestion);
    EXPECT_EQ(box.buttons, MsgButtons::OverwriteSaveAsCancel);
    EXPECT_EQ(box.detail, path);
    EXPECT_EQ(b->ChangedQuestions(), static_cast<int>(c.answers.size()));
    EXPECT_EQ(OnDisk(path), c.on_disk);
    EXPECT_EQ(b->main->Document().Path(), dir.File(c.target));
    EXPECT_EQ(b->main->Document().IsModified(), !c.saved);
    EXPECT_EQ(std::filesystem::exists(elsewhere), c.save_as == elsewhere);
    if (c.save_as == elsewhere) {
      EXPECT_EQ(OnDisk(elsewhere), "B");
    }
    if (c.saved) {
      // The file B wrote is B's now: its next save asks nothing.
      b->Add('D');
      b->prompter.ClearShown();
      b->main->OnCommand(kCmdSave);
      EXPECT_EQ(b->ChangedQuestions(), 0);
      EXPECT_EQ(OnDisk(b->main->Document().Path()), "BD");
    }
    a.reset();
    b.reset();
  }
}

// Only other bytes count: a file touched, or saved again with the same program, is no
// change; a file that has gone is written again without a question. Bytes changed at
// the same size and the same time are a change: the digest finds them.
TEST_F(TwoWindows, OnlyOtherBytesAreAChange) {
  // Touched.
  ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), nullptr, 0), 0);
  b->Add('X');
  b->main->OnCommand(kCmdSave);
  EXPECT_EQ(b->ChangedQuestions(), 0);
  // A saves the same program as B's over B's file (asked: B saved meanwhile). Another
  // file with the same bytes is no change for B.
  a->Add('X');
  a->prompter.answers = {MsgAnswer::Overwrite};
  a->main->OnCommand(kCmdSave);
  EXPECT_EQ(a->ChangedQuestions(), 1);
  EXPECT_EQ(OnDisk(path), "ABX");
  b->Add('Y');
  b->main->OnCommand(kCmdSave);
  EXPECT_EQ(b->ChangedQuestions(), 0) << "the same bytes";
  EXPECT_EQ(OnDisk(path), "ABXY");

  // Gone: written again.
  std::filesystem::remove(path);
  b->Add('Z');
  b->main->OnCommand(kCmdSave);
  EXPECT_EQ(b->ChangedQuestions(), 0);
  EXPECT_EQ(OnDisk(path), "ABXYZ");

  // One byte changed, the size and the time of change kept.
  struct stat before {};
  ASSERT_EQ(::stat(path.c_str(), &before), 0);
  std::string bytes = test::ReadFileBytes(path);
  const std::size_t at = bytes.find("=Z\r\n");  // the remark of the last entry
  ASSERT_NE(at, std::string::npos);
  bytes[at + 1] = 'Q';
  test::WriteFileBytes(path, bytes);
  const timespec times[2] = {before.st_atim, before.st_mtim};
  ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
  b->main->OnCommand(kCmdSave);  // unmodified: a save writes all the same
  EXPECT_EQ(b->ChangedQuestions(), 1);
  EXPECT_EQ(OnDisk(path), "ABXYQ");  // 取消 unless told
}

// A file opened through a symbolic link is the file the link names: a save through the
// link finds the other window's save to the file itself, and the link stays a link.
TEST_F(TwoWindows, ALinkToTheFileIsTheFile) {
  const std::string link = dir.File("link.qvl");
  std::filesystem::create_symlink(path, link);
  b->prompter.open_paths = {link};
  b->main->OnCommand(kCmdOpen);
  ASSERT_EQ(b->main->Document().Path(), link);
  a->Add('C');
  a->main->OnCommand(kCmdSave);
  b->DeleteFirst();
  b->prompter.ClearShown();
  b->prompter.answers = {MsgAnswer::Overwrite};
  b->main->OnCommand(kCmdSave);
  EXPECT_EQ(b->ChangedQuestions(), 1);
  EXPECT_EQ(OnDisk(path), "B");
  EXPECT_TRUE(std::filesystem::is_symlink(link));
  // And A, which saved the file by its own name, is asked in turn.
  a->Add('D');
  a->prompter.answers = {MsgAnswer::Cancel};
  a->main->OnCommand(kCmdSave);
  EXPECT_EQ(a->ChangedQuestions(), 1);
  EXPECT_EQ(OnDisk(path), "B");
}

// A window without edits that is running nothing offers to load the file again, once
// for each new state of the file; a window with edits does not (its save asks).
TEST_F(TwoWindows, AnIdleWindowOffersToLoadTheFileAgain) {
  const auto reload_questions = [&] {
    int n = 0;
    for (const MessageSpec& box : b->prompter.shown) n += box.text == kReloadQuestion;
    return n;
  };
  const auto tick = [&] {
    b->main->OnTimer();
    loop.ProcessPending();
  };
  tick();
  EXPECT_EQ(reload_questions(), 0);

  a->Add('C');
  a->main->OnCommand(kCmdSave);
  b->prompter.answers = {MsgAnswer::No};
  tick();
  tick();
  EXPECT_EQ(reload_questions(), 1);
  EXPECT_EQ(b->prompter.shown.back().detail, path);
  EXPECT_EQ(b->Program(), "AB");

  a->Add('D');
  a->main->OnCommand(kCmdSave);
  b->prompter.answers = {MsgAnswer::Yes};
  tick();
  EXPECT_EQ(reload_questions(), 2);
  EXPECT_EQ(b->Program(), "ABCD");
  EXPECT_FALSE(b->main->Document().IsModified());
  // Loaded again, the file is B's to save without a question.
  b->Add('E');
  b->main->OnCommand(kCmdSave);
  EXPECT_EQ(b->ChangedQuestions(), 0);
  EXPECT_EQ(OnDisk(path), "ABCDE");

  // With edits, no offer: the save asks instead.
  a->prompter.answers = {MsgAnswer::Overwrite};
  a->main->OnCommand(kCmdSave);  // A's file was replaced by B
  EXPECT_EQ(a->ChangedQuestions(), 1);
  b->Add('F');
  b->prompter.ClearShown();
  tick();
  EXPECT_EQ(reload_questions(), 0);
  b->prompter.answers = {MsgAnswer::Cancel};
  b->main->OnCommand(kCmdSave);
  EXPECT_EQ(b->ChangedQuestions(), 1);
}

// Closing with unsaved work that another window saved over: 保存 asks too, and 取消
// keeps the window open with the work.
TEST_F(TwoWindows, CancelWhenClosingKeepsTheWindowOpen) {
  a->Add('C');
  a->main->OnCommand(kCmdSave);
  b->DeleteFirst();
  b->prompter.answers = {MsgAnswer::Save, MsgAnswer::Cancel};
  EXPECT_FALSE(b->main->RequestClose());
  EXPECT_FALSE(b->main->IsShutDown());
  EXPECT_EQ(b->ChangedQuestions(), 1);
  EXPECT_EQ(OnDisk(path), "ABC");
  EXPECT_EQ(b->Program(), "B");
}

}  // namespace
}  // namespace iom
