// SPDX-License-Identifier: GPL-3.0-or-later
// 文件 ▸ 最近打开: the projects opened or saved last, in the settings file's [recent]
// section, and a file that has gone.
#include <gtest/gtest.h>

#include <filesystem>

#include "app/ProjectFile.h"
#include "app/RecentFiles.h"
#include "platform/ProfileFile.h"
#include "support/MainWindowFixture.h"

namespace iom {
namespace {

TEST(RecentFiles, MostRecentFirstOnceAndAtMostEight) {
  std::vector<std::string> files;
  // The second "b" moves to the front instead of being listed twice: c, b, a becomes b, c, a.
  for (const char* f : {"a", "b", "c", "b"}) files = WithRecentFile(files, f);
  EXPECT_EQ(files, (std::vector<std::string>{"b", "c", "a"}));
  // Ten more names push out the three letters and then "0" and "1", since the list drops its
  // oldest names beyond eight.
  for (int i = 0; i < 10; ++i) files = WithRecentFile(files, std::to_string(i));
  EXPECT_EQ(files, (std::vector<std::string>{"9", "8", "7", "6", "5", "4", "3", "2"}));
  EXPECT_EQ(WithoutRecentFile(files, "5").size(), 7u);
  EXPECT_EQ(RecentMenuTexts({"/p/a.qvl", "b.qvl"}), (std::vector<std::string>{"1  /p/a.qvl", "2  b.qvl"}));
}

TEST(RecentFiles, KeptInTheirOwnSectionBesideTheOtherSettings) {
  test::TempDir dir;
  const std::string ini = dir.File("qv_pV2.ini");
  // The empty file2 is skipped without ending the list, and the repeated x in file3 counts once,
  // so four keys give two names.
  test::WriteFileBytes(ini, "[canshu]\r\nstr_auto_file=true\r\n[recent]\r\nfile1=x\r\nfile2=\r\nfile3=x\r\nfile4=y\r\n");
  EXPECT_EQ(ReadRecentFiles(ini), (std::vector<std::string>{"x", "y"}));
  // One name written over four keys must also clear the later ones, or old names would come back
  // at the next read.
  ASSERT_TRUE(WriteRecentFiles(ini, {"/a/新.qvl"}));
  const ProfileFile f = *ProfileFile::Load(ini);
  EXPECT_EQ(f.GetString("canshu", "str_auto_file"), "true");
  EXPECT_EQ(f.GetString("recent", "file1"), "/a/新.qvl");
  EXPECT_EQ(f.GetString("recent", "file4"), "");
  EXPECT_EQ(ReadRecentFiles(ini), (std::vector<std::string>{"/a/新.qvl"}));
  EXPECT_TRUE(ReadRecentFiles(dir.File("none.ini")).empty());
}

class MainWindowRecent : public test::MainWindowFixture {};

TEST_F(MainWindowRecent, OpenedAndSavedProjectsAreListedAndAMissingOneIsDropped) {
  SetProgram("AB", -1);
  // The name is given without an extension; the list must hold the path with .qvl added.
  prompter.save_paths = {dir.File("one")};
  main.OnCommand(kCmdSaveAs);
  prompter.save_paths = {dir.File("two.qvl")};
  main.OnCommand(kCmdSaveAs);
  EXPECT_EQ(main.Settings().RecentFiles(), (std::vector<std::string>{dir.File("two.qvl"), dir.File("one.qvl")}));

  // The offset counts from 0 in the list as it stands, newest first.
  main.OnCommand(kCmdRecentFile + 1);  // one.qvl
  EXPECT_EQ(main.Document().Path(), dir.File("one.qvl"));
  EXPECT_EQ(Program(), "AB");
  // Opening moved one.qvl to the front, in the file too, so offset 1 means two.qvl from here on.
  EXPECT_EQ(ReadRecentFiles(main.Settings().Path()),
            (std::vector<std::string>{dir.File("one.qvl"), dir.File("two.qvl")}));

  std::filesystem::remove(dir.File("two.qvl"));
  EditorGives('C');
  main.OnCommand(kCmdAdd);  // modified: a missing file is told before anything is asked
  prompter.ClearShown();
  main.OnCommand(kCmdRecentFile + 1);
  ASSERT_EQ(prompter.Texts(), std::vector<std::string>{"文件不存在：\n" + dir.File("two.qvl")});
  EXPECT_EQ(Program(), "ABC");
  EXPECT_EQ(main.Settings().RecentFiles(), std::vector<std::string>{dir.File("one.qvl")});
  EXPECT_EQ(ReadRecentFiles(main.Settings().Path()), std::vector<std::string>{dir.File("one.qvl")});
  // Only one name is left, so offset 5 does nothing: the count of 1 is still the message about the
  // missing file.
  main.OnCommand(kCmdRecentFile + 5);  // no such item
  EXPECT_EQ(prompter.shown.size(), 1u);
}

}  // namespace
}  // namespace iom
