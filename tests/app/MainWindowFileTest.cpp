// SPDX-License-Identifier: GPL-3.0-or-later
// The main window's file commands and start-up, through the logic with scripted file
// dialogs: paths, the ".qvl" rule, the title, the settings file and failures.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <csignal>
#include <filesystem>

#include "app/MainWindow.h"
#include "app/ProjectFile.h"
#include "editor/ConditionActionDialog.h"
#include "platform/EventLoop.h"
#include "platform/Gbk.h"
#include "platform/ProfileFile.h"
#include "support/ScriptedDialogs.h"
#include "support/ScriptedPrompter.h"
#include "support/TempDir.h"

namespace iom {
namespace {

Instruction Named(const std::string& name) {
  Instruction e;
  e.m_body[0] = 1;
  e.m_body[1] = 1;
  e.m_body[2] = 2;
  e.m_remark = name;
  return e;
}

class MainWindowFile : public ::testing::Test {
 protected:
  std::unique_ptr<MainWindow> Start(Edition edition = Edition::Full) {
    MainOptions o;
    o.edition = edition;
    o.startup_directory = dir.path().string();
    auto main = std::make_unique<MainWindow>(o, loop, prompter, dialogs);
    main->StartUp();
    return main;
  }

  void Add(MainWindow& main, const std::string& name) {
    dialogs.editor = [name](ConditionActionDialog& d) {
      d.m_entry = Named(name);
      return true;
    };
    main.OnSelectionChanged(static_cast<int>(main.Document().Program().Count()) - 1);
    main.OnCommand(kCmdAdd);
  }

  std::string Remarks(const MainWindow& main) {
    std::string s;
    for (std::size_t i = 0; i < main.Document().Program().Count(); ++i) s += main.Document().Program().At(i).m_remark;
    return s;
  }

  std::string Banner() const { return VersionBanner(Edition::Full); }

  test::TempDir dir;
  EventLoop loop;
  test::ScriptedPrompter prompter;
  test::ScriptedDialogs dialogs;
};

TEST_F(MainWindowFile, SaveAppliesTheExtensionRuleAndRemembersTheFile) {
  auto main = Start();
  Add(*main, "A");
  prompter.save_paths = {dir.File("abc"), dir.File("abc.QVL")};
  main->OnCommand(kCmdSave);  // no path yet: behaves as Save as
  const std::string saved = dir.File("abc.qvl");
  EXPECT_TRUE(std::filesystem::exists(saved));
  EXPECT_EQ(main->Document().Path(), saved);
  EXPECT_EQ(main->Title(), Banner() + saved);
  EXPECT_EQ(ReadLastFile(main->Settings().Path()), saved);
  ProfileFile settings = *ProfileFile::Load(main->Settings().Path());
  EXPECT_EQ(settings.GetString("canshu", "str_auto_com"), "false");
  EXPECT_EQ(settings.GetString("canshu", "m_com_or_tcp"), "0");

  main->OnCommand(kCmdSaveAs);
  EXPECT_TRUE(std::filesystem::exists(dir.File("abc.QVL.qvl")));
  EXPECT_EQ(main->Document().Path(), dir.File("abc.QVL.qvl"));

  prompter.save_paths = {std::nullopt};  // Cancel changes nothing
  main->OnCommand(kCmdSaveAs);
  EXPECT_EQ(main->Document().Path(), dir.File("abc.QVL.qvl"));
}

TEST_F(MainWindowFile, OpenRefusesAFileWithoutTheMarkerAndChangesNothing) {
  auto main = Start();
  Add(*main, "A");
  const std::string bad = dir.File("bad.qvl");
  test::WriteFileBytes(bad, "[type]\r\ntype=PLC_IN_OUT_V2\r\n[num]\r\nnum=0\r\n");
  prompter.open_paths = {bad};
  main->OnCommand(kCmdOpen);  // the unsaved entry is left (不保存) for the file chosen
  EXPECT_EQ(prompter.Texts(), (std::vector<std::string>{"当前工程已修改，是否保存？",
                                                       "文件出错！！！\n" + bad + ": 不是工程文件（没有工程类型标记，或标记不同）"}));
  EXPECT_EQ(prompter.shown[1].caption, "提示");
  EXPECT_EQ(Remarks(*main), "A");
  EXPECT_EQ(main->Title(), Banner());  // the title still shows the earlier path (none)
  EXPECT_EQ(main->Document().Path(), "");   // and a later Save asks for a name
}

TEST_F(MainWindowFile, OpenReplacesTheProgramAndNewKeepsThePackets) {
  auto main = Start();
  Add(*main, "A");
  Add(*main, "B");
  main->Host().Packets()[3].m_text = "01 02";
  main->Host().Packets()[3].m_is_hex = 1;
  prompter.save_paths = {dir.File("p")};
  main->OnCommand(kCmdSaveAs);
  main->OnCommand(kCmdNew);
  EXPECT_EQ(main->Document().Program().Count(), 0u);
  EXPECT_EQ(main->Title(), Banner());
  EXPECT_EQ(main->Host().Packets()[3].m_text, "01 02");

  prompter.open_paths = {dir.File("p.qvl")};
  main->OnCommand(kCmdOpen);
  EXPECT_EQ(Remarks(*main), "AB");
  EXPECT_EQ(main->SelectedRow(), -1);
  EXPECT_EQ(main->Title(), Banner() + dir.File("p.qvl"));
}

TEST_F(MainWindowFile, ImportsPlaceEntriesAndLeavePacketsAlone) {
  auto main = Start();
  for (const char* n : {"P", "Q", "R", "S"}) Add(*main, n);
  main->Host().Packets()[0].m_text = "in file";
  prompter.save_paths = {dir.File("import")};
  main->OnCommand(kCmdSaveAs);

  main->OnCommand(kCmdNew);
  main->Host().Packets()[0].m_text = "kept";
  for (const char* n : {"A", "B", "C"}) Add(*main, n);
  main->OnSelectionChanged(1);
  prompter.open_paths = {dir.File("import.qvl"), dir.File("import.qvl")};
  main->OnCommand(kCmdImportSelection);
  EXPECT_EQ(Remarks(*main), "ABPQRSC");
  EXPECT_EQ(main->Host().Packets()[0].m_text, "kept");
  EXPECT_EQ(main->Document().Path(), dir.File("import.qvl"));
  main->OnCommand(kCmdImportEnd);
  EXPECT_EQ(Remarks(*main), "ABPQRSCPQRS");
}

TEST_F(MainWindowFile, AFailedSaveIsReportedAndTheOldFileStays) {
  auto main = Start();
  Add(*main, "A");
  const std::string path = dir.File("keep.qvl");
  prompter.save_paths = {path};
  main->OnCommand(kCmdSaveAs);
  const std::string before = test::ReadFileBytes(path);
  for (int i = 0; i < 2000; ++i) Add(*main, "long remark that makes the file grow well beyond the limit");

  // A full disk: the process may not write past a few bytes.
  struct rlimit old{};
  getrlimit(RLIMIT_FSIZE, &old);
  struct rlimit small = old;
  small.rlim_cur = 4096;
  auto old_handler = std::signal(SIGXFSZ, SIG_IGN);
  setrlimit(RLIMIT_FSIZE, &small);
  prompter.ClearShown();
  main->OnCommand(kCmdSave);
  setrlimit(RLIMIT_FSIZE, &old);
  std::signal(SIGXFSZ, old_handler);

  ASSERT_FALSE(prompter.shown.empty());
  // "文件保存失败！", then the reason, which names the file once.
  const std::string& text = prompter.shown[0].text;
  EXPECT_EQ(text, "文件保存失败！\n" + path + ": 文件过大") << text;
  EXPECT_EQ(test::ReadFileBytes(path), before);
  EXPECT_EQ(main->Document().Program().Count(), 2001u);
}

TEST_F(MainWindowFile, StartUpOpensTheLastProjectWhenAsked) {
  {
    auto main = Start();
    Add(*main, "A");
    prompter.save_paths = {dir.File("last")};
    main->OnCommand(kCmdSaveAs);
  }
  ProfileFile settings = *ProfileFile::Load(SettingsPath(dir.path().string()));
  settings.Set("canshu", "str_auto_file", "true");
  ASSERT_TRUE(settings.Save(SettingsPath(dir.path().string())));
  auto main = Start();
  EXPECT_EQ(Remarks(*main), "A");
  EXPECT_EQ(main->Title(), Banner() + dir.File("last.qvl"));

  std::filesystem::remove(dir.File("last.qvl"));
  prompter.ClearShown();
  auto again = Start();  // a stale path ends in the file error, with an empty program
  EXPECT_EQ(prompter.Texts(), std::vector<std::string>{"文件出错！！！\n" + dir.File("last.qvl") + ": 没有那个文件或目录"});
  EXPECT_EQ(again->Document().Program().Count(), 0u);
}

// A packet too long to be sent (from a hand-edited file) is named on opening, kept whole
// and saved whole.
TEST_F(MainWindowFile, OpenNamesAnOverlongPacketAndKeepsIt) {
  const std::string long_text(300, 'L');
  test::WriteFileBytes(dir.File("long.qvl"), Utf8ToGbk("[type]\r\ntype=plc_in_out_V2\r\n[num]\r\n数据包数量=1\r\n"
                                                       "[数据区0]\r\n序号=0\r\n数据=") +
                                                 long_text + "\r\n");
  auto main = Start();
  prompter.open_paths = {dir.File("long.qvl")};
  main->OnCommand(kCmdOpen);
  EXPECT_EQ(prompter.Texts(), std::vector<std::string>{"数据包 1 超长：300 字节，最多 253 字节"});
  EXPECT_EQ(main->Host().Packets()[0].m_text, long_text);
  prompter.save_paths = {dir.File("copy")};
  main->OnCommand(kCmdSaveAs);
  EXPECT_NE(test::ReadFileBytes(dir.File("copy.qvl")).find(long_text + "\r\n"), std::string::npos);
}

// The title names the file a save writes, always: a file refused on opening, a stale
// last file at start-up and an import taken back never leave a hidden save target.
TEST_F(MainWindowFile, TheTitleAlwaysNamesTheFileASaveWrites) {
  auto main = Start();
  for (const char* n : {"A", "B"}) Add(*main, n);
  const std::string project = dir.File("d.qvl");
  prompter.save_paths = {project};
  main->OnCommand(kCmdSaveAs);
  Add(*main, "I");
  prompter.save_paths = {dir.File("i.qvl")};
  main->OnCommand(kCmdSaveAs);
  prompter.open_paths = {project};
  main->OnCommand(kCmdOpen);
  const std::string bad = dir.File("bad.qvl");
  test::WriteFileBytes(bad, "hello");

  // Open ▸ 不保存 ▸ a file that is no project: the work and its file stay.
  main->OnSelectionChanged(0);
  main->OnCommand(kCmdDelete);
  prompter.open_paths = {bad};
  main->OnCommand(kCmdOpen);
  EXPECT_EQ(main->Document().Path(), project);
  EXPECT_EQ(main->Title(), Banner() + project);
  main->OnCommand(kCmdSave);
  EXPECT_EQ(test::ReadFileBytes(bad), "hello");
  EXPECT_EQ(ReadProject(project, PlaceMode::Replace, -1, *std::make_unique<InstructionList>(),
                        *std::make_unique<PacketTable>(), Edition::Full)
                .entries_read,
            1u);

  // An import moves the save target to the imported file; undo brings the old one back
  // with the program, redo moves it again.
  const std::string imported_bytes = test::ReadFileBytes(dir.File("i.qvl"));
  prompter.open_paths = {dir.File("i.qvl")};
  main->OnCommand(kCmdImportEnd);
  EXPECT_EQ(main->Title(), Banner() + dir.File("i.qvl"));
  main->OnCommand(kCmdUndo);
  EXPECT_EQ(main->Document().Path(), project);
  EXPECT_EQ(main->Title(), Banner() + project);
  main->OnCommand(kCmdRedo);
  EXPECT_EQ(main->Document().Path(), dir.File("i.qvl"));
  main->OnCommand(kCmdUndo);
  Add(*main, "C");
  main->OnCommand(kCmdSave);
  EXPECT_EQ(test::ReadFileBytes(dir.File("i.qvl")), imported_bytes);
  EXPECT_EQ(Remarks(*main), "BC");

  // A file opened without the extension is saved under its own name.
  std::filesystem::copy_file(project, dir.File("plain"));
  prompter.open_paths = {dir.File("plain")};
  main->OnCommand(kCmdOpen);
  Add(*main, "D");
  main->OnCommand(kCmdSave);
  EXPECT_EQ(main->Title(), Banner() + dir.File("plain"));
  EXPECT_FALSE(std::filesystem::exists(dir.File("plain.qvl")));
  EXPECT_EQ(ReadProject(dir.File("plain"), PlaceMode::Replace, -1, *std::make_unique<InstructionList>(),
                        *std::make_unique<PacketTable>(), Edition::Full)
                .entries_read,
            3u);
}

// A last file that has gone is told at start-up and leaves the window untitled: Save
// then asks for a name instead of writing the old path unseen.
TEST_F(MainWindowFile, AStaleLastFileIsNoSaveTarget) {
  const std::string gone = dir.File("gone.qvl");
  ProfileFile settings;
  settings.Set("canshu", "str_auto_file", "true");
  settings.Set("file", "name", gone);
  ASSERT_TRUE(settings.Save(SettingsPath(dir.path().string())));
  auto main = Start();
  ASSERT_EQ(prompter.Texts().size(), 1u);
  EXPECT_EQ(prompter.Texts()[0].rfind("文件出错！！！\n" + gone + ": ", 0), 0u) << prompter.Texts()[0];
  EXPECT_EQ(main->Title(), Banner());
  EXPECT_EQ(main->Document().Path(), "");
  Add(*main, "A");
  prompter.save_paths = {std::nullopt};
  main->OnCommand(kCmdSave);
  EXPECT_FALSE(std::filesystem::exists(gone));
  EXPECT_TRUE(main->Document().IsModified());
}

}  // namespace
}  // namespace iom
