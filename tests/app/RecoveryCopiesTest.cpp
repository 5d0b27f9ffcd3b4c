// SPDX-License-Identifier: GPL-3.0-or-later
// Recovery copies read back as files kept for ourselves that someone else may have
// touched: links planted in the folder, copies cut short or changed, a copy of other
// work when a project is asked for by name, copies older than their project, copies
// that tell apart only by their contents; and the list of copies (文件 ▸ 恢复副本…).
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <random>

#include "RecoveryRig.h"
#include "app/RecoveryCopiesDialog.h"
#include "app/RecoveryStore.h"

namespace iom {
namespace {

namespace fs = std::filesystem;

using test::FirstLine;
using test::ReadFileBytes;
using test::Remarks;
using test::WriteFileBytes;

class RecoveryCopies : public test::RecoveryRig {
 protected:
  std::string Damaged() const { return DamagedCopiesFolder(folder); }
  static bool IsLink(const std::string& path) {
    std::error_code ec;
    return fs::is_symlink(fs::symlink_status(path, ec));
  }
  static bool Contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }
};

// Links planted where the copy's files go are replaced, never written through: the
// files they point to keep their bytes, and one that did not exist is not made.
TEST_F(RecoveryCopies, LinksInTheFolderAreReplacedNeverFollowed) {
  auto main = Start();
  Add(*main, "AB");
  TickAt(*main, 30);
  const std::string copy = main->Recovery()->CopyPath();
  const std::string stem = copy.substr(0, copy.size() - 4);
  const std::string victim = dir.File("victim.txt"), absent = dir.File("absent.txt");
  WriteFileBytes(victim, "keep\n");
  for (const std::string& name : {copy, stem + ".ini"}) {
    fs::remove(name);
    fs::create_symlink(victim, name);
  }
  fs::create_symlink(absent, stem + ".qvl.new");  // dangling: an open that follows it makes the file
  Add(*main, "C");
  TickAt(*main, 60);
  EXPECT_EQ(ReadFileBytes(victim), "keep\n");
  EXPECT_FALSE(fs::exists(fs::symlink_status(absent)));
  for (const std::string& name : {copy, stem + ".ini"}) EXPECT_FALSE(IsLink(name)) << name;
  EXPECT_EQ(CopyOf(*main), "ABC");
  EXPECT_FALSE(main->Recovery()->TakeFailure());

  // The copy left, with a link where its lock file belongs, is claimed and offered.
  main.reset();
  fs::remove(stem + ".lock");
  fs::create_symlink(absent, stem + ".lock");
  prompter.ClearShown();
  auto later = Start(MsgAnswer::Restore);
  EXPECT_EQ(Offers().size(), 1u);
  EXPECT_EQ(Remarks(later->Document().Program()), "ABC");
  EXPECT_FALSE(fs::exists(fs::symlink_status(absent)));
}

// A recovery folder that is a link, or that others may enter, is not used as it is:
// the link is refused (said once, nothing written where it points), the folder made
// private.
TEST_F(RecoveryCopies, TheFolderIsOursAndPrivateOrRefused) {
  const std::string elsewhere = dir.File("elsewhere");
  fs::create_directories(elsewhere);
  fs::create_directories(fs::path(folder).parent_path());
  fs::create_directory_symlink(elsewhere, folder);
  auto main = Start();
  Add(*main, "A");
  TickAt(*main, 30);
  TickAt(*main, 31);  // the failure is told once
  loop.ProcessPending();
  const std::vector<MessageSpec> told = Shown(MsgButtons::Ok);
  ASSERT_EQ(told.size(), 1u);
  EXPECT_TRUE(Contains(told[0].text, "恢复副本无法保存")) << told[0].text;
  EXPECT_TRUE(Contains(told[0].text, "符号链接")) << told[0].text;
  EXPECT_EQ(FilesIn(elsewhere), 0u);
  main.reset();

  fs::remove(folder);
  fs::create_directories(folder);
  fs::permissions(folder, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                              fs::perms::others_read | fs::perms::others_exec);
  main = Start();
  Add(*main, "A");
  TickAt(*main, 61);
  EXPECT_EQ(CopyOf(*main), "A");
  EXPECT_EQ(fs::status(folder).permissions() & fs::perms::all, fs::perms::owner_all);
}

// A copy that does not read whole is never offered: it is moved aside, said once with
// the reason, and listed as damaged until it is deleted.
TEST_F(RecoveryCopies, ACopyThatDoesNotReadWholeIsSetAsideAndSaidOnce) {
  const std::string outside = dir.File("outside.qvl");
  struct Case {
    const char* name;
    std::function<void(const std::string& copy, const std::string& info)> damage;
    const char* reason;
  };
  const auto cut = [](const std::string& path, std::size_t keep) {
    WriteFileBytes(path, ReadFileBytes(path).substr(0, keep));
  };
  // What a copy written before its size and hash were kept has beside it.
  const auto old_info = [this](const std::string& info) {
    WriteFileBytes(info, "[recovery]\r\nproject=\r\nsaved=" + std::to_string(wall) + "\r\n");
  };
  std::vector<Case> cases = {
      {"cut short", [&](const std::string& copy, const std::string&) { cut(copy, ReadFileBytes(copy).size() / 3); },
       "副本不完整"},
      {"one byte changed",
       [](const std::string& copy, const std::string&) {
         std::string bytes = ReadFileBytes(copy);
         bytes[bytes.size() / 2] ^= 1;
         WriteFileBytes(copy, bytes);
       },
       "校验值不符"},
      {"its record deleted", [](const std::string&, const std::string& info) { fs::remove(info); }, "记录文件不存在"},
      {"a link to a whole project",
       [&](const std::string& copy, const std::string&) {
         fs::copy_file(copy, outside, fs::copy_options::overwrite_existing);
         fs::remove(copy);
         fs::create_symlink(outside, copy);
       },
       "符号链接"},
      {"an earlier version's copy cut short",
       [&](const std::string& copy, const std::string& info) {
         old_info(info);
         cut(copy, ReadFileBytes(copy).size() / 3);
       },
       "缺少"},
      {"an earlier version's copy that is no project",
       [&](const std::string& copy, const std::string& info) {
         old_info(info);
         WriteFileBytes(copy, "garbage\n");
       },
       "不是工程文件"},
  };
  // A copy of another user (only root can make one here).
  if (::geteuid() == 0) {
    cases.push_back({"another user's",
                     [](const std::string& copy, const std::string&) { ASSERT_EQ(::chown(copy.c_str(), 65534, 65534), 0); },
                     "其他用户"});
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(folder);
    const std::string copy = LeaveCopy("", "", "ABCDEFGHIJK");
    const std::string info = copy.substr(0, copy.size() - 4) + ".ini";
    c.damage(copy, info);
    const std::string name = fs::path(copy).filename().string();

    prompter.ClearShown();
    auto main = Start(MsgAnswer::Restore);
    EXPECT_TRUE(Offers().empty());
    EXPECT_EQ(main->Document().Program().Count(), 0u);
    ASSERT_EQ(Notices().size(), 1u);
    EXPECT_EQ(Notices()[0].icon, MsgIcon::Warning);
    EXPECT_TRUE(Contains(Notices()[0].detail, c.reason)) << Notices()[0].detail;
    EXPECT_TRUE(Contains(Notices()[0].detail, Damaged())) << Notices()[0].detail;
    EXPECT_FALSE(fs::exists(fs::symlink_status(copy)));
    EXPECT_TRUE(fs::exists(fs::symlink_status(fs::path(Damaged()) / name)));
    main.reset();

    // Not offered and not told again; listed as damaged, and deleted from the list.
    prompter.ClearShown();
    main = Start(MsgAnswer::Restore);
    EXPECT_TRUE(Offers().empty());
    EXPECT_TRUE(Notices().empty());
    std::size_t rows = 0;
    dialogs.recovery_copies = [&](RecoveryCopiesDialog& d) {
      rows = d.RowCount();
      ASSERT_EQ(rows, 1u);
      EXPECT_EQ(d.Row(0).state, "已损坏");
      EXPECT_FALSE(d.CanOpen());
      EXPECT_FALSE(d.OnOpen());
      prompter.answers = {MsgAnswer::Yes};
      d.OnDelete();
      EXPECT_EQ(d.RowCount(), 0u);
    };
    main->OnCommand(kCmdRecoveryCopies);
    EXPECT_EQ(rows, 1u);
    EXPECT_EQ(FilesIn(Damaged()), 0u);
  }
  EXPECT_FALSE(ReadFileBytes(outside).empty());  // what a link pointed to is never deleted
}

// A project named on the command line is opened and keeps the window: the copy of
// other work is not offered in its place, but told after it and opened from the list.
TEST_F(RecoveryCopies, TheProjectAskedForOpensAndOtherCopiesComeAfter) {
  const std::string a = dir.File("a.qvl"), b = dir.File("b.qvl");
  wall = std::time(nullptr) + 60;  // the copies are newer than the files saved now
  LeaveCopy("A", a, "B");
  {
    auto other = Start();
    Add(*other, "XY");
    prompter.save_paths = {b};
    other->OnCommand(kCmdSave);
  }
  prompter.ClearShown();
  auto main = Start(MsgAnswer::Restore, b);
  EXPECT_EQ(main->Document().Path(), b);
  EXPECT_EQ(Remarks(main->Document().Program()), "XY");
  EXPECT_FALSE(main->Document().IsModified());
  EXPECT_TRUE(Offers().empty());
  ASSERT_EQ(Notices().size(), 1u);
  EXPECT_TRUE(Contains(Notices()[0].detail, a)) << Notices()[0].detail;
  EXPECT_TRUE(Contains(Notices()[0].detail, "另一个工程")) << Notices()[0].detail;

  dialogs.recovery_copies = [&](RecoveryCopiesDialog& d) {
    ASSERT_EQ(d.RowCount(), 1u);
    EXPECT_EQ(d.Row(0).project, a);
    EXPECT_EQ(d.Row(0).entries, "2");
    EXPECT_EQ(d.Row(0).state, "可恢复");
    EXPECT_TRUE(d.OnOpen());
  };
  main->OnCommand(kCmdRecoveryCopies);
  EXPECT_EQ(main->Document().Path(), a);
  EXPECT_EQ(Remarks(main->Document().Program()), "AB");
  EXPECT_TRUE(main->Document().IsModified());
  main->OnCommand(kCmdSave);
  main.reset();

  // A copy of the project asked for is offered as before, after the file is open.
  {
    auto edit = Start(MsgAnswer::Later, b);
    Add(*edit, "Z");
    edit->OnSessionEndingWithoutQuestion();
  }
  prompter.ClearShown();
  main = Start(MsgAnswer::Restore, b);
  ASSERT_EQ(Offers().size(), 1u);
  EXPECT_EQ(FirstLine(Offers()[0].detail), b);
  EXPECT_EQ(Remarks(main->Document().Program()), "XYZ");
  EXPECT_EQ(main->Document().Path(), b);
}

// A copy older than its project (saved since) is told once, then listed, where it
// opens as untitled work or is deleted.
TEST_F(RecoveryCopies, ACopyOlderThanItsProjectIsToldOnceListedAndDeletable) {
  wall = 1000;
  LeaveCopy("A", project, "B");
  prompter.ClearShown();
  auto main = Start(MsgAnswer::Restore);
  EXPECT_TRUE(Offers().empty());
  EXPECT_EQ(main->Document().Program().Count(), 0u);
  ASSERT_EQ(Notices().size(), 1u);
  EXPECT_EQ(Notices()[0].icon, MsgIcon::Information);
  EXPECT_TRUE(Contains(Notices()[0].detail, project + "（")) << Notices()[0].detail;
  EXPECT_TRUE(Contains(Notices()[0].detail, "早于工程文件")) << Notices()[0].detail;
  EXPECT_TRUE(Contains(Notices()[0].detail, "恢复副本…")) << Notices()[0].detail;
  main.reset();

  prompter.ClearShown();
  main = Start(MsgAnswer::Restore);
  EXPECT_TRUE(Notices().empty());
  EXPECT_TRUE(Offers().empty());
  // Listed: 打开 opens it untitled, so that a save never puts it over the newer file.
  dialogs.recovery_copies = [&](RecoveryCopiesDialog& d) {
    ASSERT_EQ(d.RowCount(), 1u);
    EXPECT_EQ(d.Row(0).state, "早于工程文件");
    EXPECT_EQ(d.Row(0).entries, "2");
    EXPECT_TRUE(d.OnOpen());
  };
  main->OnCommand(kCmdRecoveryCopies);
  EXPECT_EQ(Remarks(main->Document().Program()), "AB");
  EXPECT_EQ(main->Document().Path(), "");
  EXPECT_TRUE(main->Document().IsModified());
  prompter.answers = {MsgAnswer::Discard};
  main->OnCommand(kCmdNew);
  main.reset();

  // Deleted from the list after its question: 否 keeps it, 是 deletes it.
  LeaveCopy("A", project, "B");
  main = Start();
  dialogs.recovery_copies = [&](RecoveryCopiesDialog& d) {
    ASSERT_EQ(d.RowCount(), 1u);
    prompter.answers = {MsgAnswer::No};
    d.OnDelete();
    EXPECT_EQ(d.RowCount(), 1u);
    prompter.answers = {MsgAnswer::Yes};
    d.OnDelete();
    EXPECT_EQ(d.RowCount(), 0u);
    EXPECT_EQ(d.Detail(), "没有恢复副本。");
  };
  main->OnCommand(kCmdRecoveryCopies);
  main.reset();
  EXPECT_EQ(FilesInFolder(), 0u);
}

// Two untitled copies from the same minute tell apart by their seconds, their entries
// and their first rule; a copy of a project names the first rule that differs from the
// file on disk.
TEST_F(RecoveryCopies, EachOfferTellsItsCopyApart) {
  wall = 1700000000 - 1700000000 % 60 + 10;
  LeaveCopy("", "", "AB");
  wall += 7;
  LeaveCopy("", "", "XaY");
  prompter.ClearShown();
  Start().reset();
  const std::vector<MessageSpec> offers = Offers();
  ASSERT_EQ(offers.size(), 2u);
  EXPECT_NE(offers[0].text, offers[1].text);
  EXPECT_TRUE(Contains(offers[0].text, ":10）")) << offers[0].text;
  EXPECT_TRUE(Contains(offers[1].text, ":17）")) << offers[1].text;
  EXPECT_TRUE(Contains(offers[0].detail, "2 条程序；规则 1：")) << offers[0].detail;
  EXPECT_TRUE(Contains(offers[1].detail, "3 条程序；规则 1：")) << offers[1].detail;
  EXPECT_TRUE(offers[0].detail.ends_with("A")) << offers[0].detail;
  EXPECT_TRUE(offers[1].detail.ends_with("X")) << offers[1].detail;

  fs::remove_all(folder);
  wall = std::time(nullptr) + 60;
  LeaveCopy("AaBb", project, "c");
  prompter.ClearShown();
  Start().reset();
  ASSERT_EQ(Offers().size(), 1u);
  EXPECT_TRUE(Contains(Offers()[0].detail, "5 条程序；与工程文件的第一处不同：规则 2，")) << Offers()[0].detail;
  EXPECT_TRUE(Offers()[0].detail.ends_with("c")) << Offers()[0].detail;
}

// A writer killed between its steps leaves a copy that reads whole: before the record
// names the new copy, the old one with its record; after, the new one (found under
// its fresh name, and put in place).
TEST_F(RecoveryCopies, AWriterCutShortLeavesAWholeCopy) {
  const auto program = [](const std::string& names) {
    InstructionList list;
    for (char c : names) list.Append(test::Named(c));
    return list;
  };
  const auto packets = std::make_unique<PacketTable>();
  for (const bool record_written : {false, true}) {
    SCOPED_TRACE(record_written ? "killed before the rename" : "killed before the record");
    fs::remove_all(folder);
    std::string error;
    {
      std::unique_ptr<RecoveryCopy> copy = RecoveryCopy::Create(folder, &error);
      ASSERT_TRUE(copy) << error;
      RecoveryInfo info;
      info.saved = wall;
      ASSERT_TRUE(copy->Write(program("AB"), *packets, Edition::Full, info, &error)) << error;
      const std::string old_copy = ReadFileBytes(copy->CopyPath()), old_info = ReadFileBytes(copy->InfoPath());
      ASSERT_TRUE(copy->Write(program("ABC"), *packets, Edition::Full, info, &error)) << error;
      // Undone as far as the writer had not come: the new bytes stay under the fresh name.
      fs::rename(copy->CopyPath(), copy->CopyPath() + ".new");
      WriteFileBytes(copy->CopyPath(), old_copy);
      if (!record_written) WriteFileBytes(copy->InfoPath(), old_info);
    }
    std::vector<LeftCopy> left = FindLeftCopies(folder);
    ASSERT_EQ(left.size(), 1u);
    EXPECT_EQ(left[0].problem, "");
    EXPECT_EQ(Remarks(left[0].contents.program), record_written ? "ABC" : "AB");
  }
}

// Killed at any moment while it writes copy after copy, a window leaves a copy that
// reads whole: the last it wrote, or the one it was writing.
TEST_F(RecoveryCopies, AKillAtAnyMomentLeavesAWholeCopy) {
  std::mt19937 random(28);
  for (int round = 0; round < 20; ++round) {
    fs::remove_all(folder);
    int written[2];
    ASSERT_EQ(::pipe(written), 0);
    const pid_t writer = ::fork();
    if (writer == 0) {
      std::string error;
      std::unique_ptr<RecoveryCopy> copy = RecoveryCopy::Create(folder, &error);
      const auto packets = std::make_unique<PacketTable>();
      InstructionList program;
      RecoveryInfo info;
      for (int n = 0; copy; ++n) {
        program.Append(test::Named(static_cast<char>('A' + n % 26)));
        if (!copy->Write(program, *packets, Edition::Full, info, &error)) break;
        if (::write(written[1], "w", 1) != 1) break;  // one copy more is whole
      }
      ::_exit(1);
    }
    ::close(written[1]);
    // A few copies written, then killed wherever the next one stands.
    const int before_kill = static_cast<int>(random() % 8) + 1;
    char byte;
    for (int n = 0; n < before_kill; ++n) ASSERT_EQ(::read(written[0], &byte, 1), 1);
    ::kill(writer, SIGKILL);
    ::waitpid(writer, nullptr, 0);
    ::close(written[0]);

    std::vector<LeftCopy> left = FindLeftCopies(folder);
    ASSERT_EQ(left.size(), 1u);
    EXPECT_EQ(left[0].problem, "") << "round " << round;
    const std::string remarks = Remarks(left[0].contents.program);
    EXPECT_GE(remarks.size(), static_cast<std::size_t>(before_kill));
    std::string expected;
    for (std::size_t n = 0; n < remarks.size(); ++n) expected += static_cast<char>('A' + n % 26);
    EXPECT_EQ(remarks, expected);
  }
}

// The list's own logic: rows go with their copies, and the chosen row names the copy
// it was made for.
TEST(RecoveryCopiesDialogLogic, RowsFollowDeletionsAndOpenNamesTheCopy) {
  test::ScriptedPrompter prompter;
  std::vector<std::size_t> removed;
  std::vector<RecoveryCopiesDialog::Item> items = {
      {"a.qvl", "t0", "1", "可恢复", "da", true},
      {"b.qvl", "t1", "—", "已损坏", "db", false},
      {"c.qvl", "t2", "3", "早于工程文件", "dc", true},
  };
  RecoveryCopiesDialog d(items, prompter, "iomconf", [&](std::size_t i) { removed.push_back(i); });
  EXPECT_EQ(d.Selected(), 0);
  EXPECT_EQ(d.Detail(), "da");
  d.OnSelect(1);
  EXPECT_FALSE(d.CanOpen());
  EXPECT_TRUE(d.CanDelete());
  d.OnDelete();  // 是 (the prompter's default)
  EXPECT_EQ(removed, std::vector<std::size_t>{1});
  ASSERT_EQ(d.RowCount(), 2u);
  EXPECT_EQ(d.Selected(), 1);  // the next row, now in the place of the one deleted
  EXPECT_EQ(d.Row(1).project, "c.qvl");
  EXPECT_TRUE(d.OnOpen());
  EXPECT_EQ(d.Chosen(), 2u);
  d.OnSelect(5);
  EXPECT_FALSE(d.CanDelete());
  EXPECT_FALSE(d.OnOpen());
}

}  // namespace
}  // namespace iom
