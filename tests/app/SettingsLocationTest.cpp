// SPDX-License-Identifier: GPL-3.0-or-later
// Where the settings file lives (current directory, then the user's config folder, or
// named outright), what a named file must be, and how both editions and the main window
// use the file that was decided.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <functional>

#include "app/AppSettings.h"
#include "app/MainWindow.h"
#include "app/ProjectFile.h"
#include "app/RecentFiles.h"
#include "app/SettingsLocation.h"
#include "platform/EventLoop.h"
#include "platform/ProfileFile.h"
#include "support/ScriptedDialogs.h"
#include "support/ScriptedPrompter.h"
#include "support/TempDir.h"

namespace iom {
namespace {

namespace fs = std::filesystem;
using test::TempDir;
using test::WriteFileBytes;

// A small settings file the tests expect to be accepted: one section and two keys, with CRLF line
// ends. It is written where a usable file is wanted, so a refusal or a notice elsewhere comes from
// the changed bytes or file type.
constexpr const char* kSettingsBytes = "[canshu]\r\nstr_auto_com=false\r\nm_com_num=4\r\n";

TEST(SettingsLocation, CurrentDirectoryFirstThenTheConfigFolder) {
  TempDir dir;
  const std::string work = dir.File("work");
  // Only `work` is created. `home` stays a mere name, so the closing check that it does not exist
  // proves that working out a path under it makes no folder.
  const std::string home = dir.File("home");
  fs::create_directories(work);
  const std::string in_work = work + "/qv_pV2.ini";
  const std::string in_home_config = home + "/.config/iomconf/qv_pV2.ini";

  struct Case {
    const char* what;
    bool file_in_work;
    std::string xdg;
    std::string want;
    SettingsSource source;
  };
  // An empty or relative xdg leads to home/.config, an absolute one to its own iomconf folder. The
  // last row sets an absolute xdg as well as a file in `work`, so it shows the order of the two
  // and not just that the file is found.
  const Case cases[] = {
      {"no file here: ~/.config", false, "", in_home_config, SettingsSource::ConfigHome},
      {"no file here: $XDG_CONFIG_HOME", false, dir.File("xdg"), dir.File("xdg") + "/iomconf/qv_pV2.ini",
       SettingsSource::ConfigHome},
      {"a relative XDG_CONFIG_HOME is ignored", false, "cfg", in_home_config, SettingsSource::ConfigHome},
      {"a file here wins over the config folder", true, dir.File("xdg"), in_work,
       SettingsSource::CurrentDirectory},
  };
  for (const Case& c : cases) {
    // The rows share one folder, so a file left by an earlier row would win in the next. Removing
    // a file that is not there is no error.
    fs::remove(in_work);
    if (c.file_in_work) WriteFileBytes(in_work, kSettingsBytes);
    const SettingsLocation got = LocateSettings(std::nullopt, {work, c.xdg, home});
    EXPECT_EQ(got.path, c.want) << c.what;
    EXPECT_EQ(got.source, c.source) << c.what;
    EXPECT_EQ(got.error, "") << c.what;
  }
  // Locating writes nothing.
  EXPECT_FALSE(fs::exists(home));
}

// Anything called qv_pV2.ini here that a named file could not be is passed over for the
// config folder, and the notice says so once, naming the file and why.
TEST(SettingsLocation, AnUnusableFileHereIsPassedOverAndSaid) {
  TempDir dir;
  const std::string here = dir.File("qv_pV2.ini");
  const std::string config = dir.File("home/.config/iomconf/qv_pV2.ini");
  struct Case {
    const char* what;
    // Returns void because ASSERT_EQ inside the FIFO case needs a void function. A failed
    // assertion there leaves only the lambda, and the loop goes on to the checks.
    std::function<void()> make;
    const char* reason;
  };
  // The NUL case passes its length, 24, because a plain C string would end at the NUL: 10 bytes of
  // section line, 11 of key and value, the NUL, then CRLF. The large case is one byte over 256
  // MiB, set by resizing and not by writing the data.
  const Case cases[] = {
      {"a folder", [&] { fs::create_directories(here); }, "文件夹"},
      {"a FIFO", [&] { ASSERT_EQ(::mkfifo(here.c_str(), 0600), 0); }, "不是普通文件"},
      {"a dangling link", [&] { fs::create_symlink(dir.File("gone.ini"), here); }, "链接"},
      {"NUL bytes", [&] { WriteFileBytes(here, std::string("[canshu]\r\nm_com_num=4\0\r\n", 24)); }, "不是设置文件"},
      {"too large", [&] { WriteFileBytes(here, ""); fs::resize_file(here, (std::uintmax_t{256} << 20) + 1); }, "文件过大"},
  };
  for (const Case& c : cases) {
    // remove_all clears whatever kind of entry the row before left, folder included. It removes a
    // link itself and does not follow it.
    fs::remove_all(here);
    c.make();
    const SettingsLocation got = LocateSettings(std::nullopt, {dir.path().string(), "", dir.File("home")});
    EXPECT_EQ(got.path, config) << c.what;
    EXPECT_EQ(got.error, "") << c.what;
    std::size_t named = 0;
    // Counts how often the notice holds the path, starting each search one character after the
    // last hit. The config path does not add to the count: it has "home/.config/iomconf/" between
    // the temporary folder and the file name, so `here` is not a part of it.
    for (std::size_t at = got.notice.find(here); at != std::string::npos; at = got.notice.find(here, at + 1)) ++named;
    EXPECT_EQ(named, 1u) << c.what << ": " << got.notice;
    EXPECT_NE(got.notice.find(c.reason), std::string::npos) << c.what << ": " << got.notice;
    EXPECT_NE(got.notice.find(config), std::string::npos) << c.what << ": " << got.notice;
    // The same file named outright is refused for the same reason: one rule.
    const SettingsLocation named_file = LocateSettings(here, {dir.path().string(), "", dir.File("home")});
    // The link row makes no claim about a link named outright. The std::string makes this a
    // comparison of text; two char pointers would be compared by address.
    if (std::string(c.what) != "a dangling link") {
      EXPECT_EQ(named_file.path, "") << c.what;
      EXPECT_NE(named_file.error.find(c.reason), std::string::npos) << c.what << ": " << named_file.error;
    }
  }
  // The last row leaves its oversized file behind. With a usable file in its place the notice must
  // be empty, so a notice means that something was passed over.
  fs::remove_all(here);
  WriteFileBytes(here, kSettingsBytes);
  EXPECT_EQ(LocateSettings(std::nullopt, {dir.path().string(), "", dir.File("home")}).notice, "");
}

TEST(SettingsLocation, ANamedFileWinsAndMustBeUsable) {
  TempDir dir;
  const std::string work = dir.path().string();
  // A usable file waits in the current directory throughout. A refused name must still give an
  // empty path, so falling back to this file would fail the test.
  WriteFileBytes(dir.File("qv_pV2.ini"), kSettingsBytes);
  WriteFileBytes(dir.File("mine.ini"), kSettingsBytes);
  WriteFileBytes(dir.File("empty.ini"), "");
  WriteFileBytes(dir.File("notes.txt"), "just some words\nno sections here\n");
  // The length keeps the NUL bytes and, as byte 20, the literal's own terminator. The "[x]" at the
  // end looks like a section name, so brackets alone must not make a file pass.
  WriteFileBytes(dir.File("picture.png"), std::string("\x89PNG\r\n\x1a\n\0\0\0\rIHDR[x]", 20));
  fs::create_directories(dir.File("folder"));
  WriteFileBytes(dir.File("big.ini"), "");
  fs::resize_file(dir.File("big.ini"), (std::uintmax_t{256} << 20) + 1);  // sparse: no disk used

  struct Case {
    std::string named;
    std::string want_path;  // "" when refused
    std::string mention;    // in the reason when refused
  };
  // An empty want_path marks a row as refused, and only then is `mention` looked for. The last row
  // is an empty name, which still counts as named: the optional holds a string, unlike nullopt.
  const Case cases[] = {
      {"mine.ini", dir.File("mine.ini"), ""},  // relative: from the current directory
      {dir.File("mine.ini"), dir.File("mine.ini"), ""},
      {"new.ini", dir.File("new.ini"), ""},  // made when first written
      {"empty.ini", dir.File("empty.ini"), ""},
      {"folder", "", "文件夹"},
      {"missing/new.ini", "", "不存在"},
      {"notes.txt", "", "不是设置文件"},
      {"picture.png", "", "不是设置文件"},
      {"/dev/null", "", "不是普通文件"},
      {"big.ini", "", "文件过大"},
      {"", "", "--settings"},
  };
  for (const Case& c : cases) {
    const SettingsLocation got = LocateSettings(c.named, {work, "", dir.File("home")});
    EXPECT_EQ(got.source, SettingsSource::Named);
    EXPECT_EQ(got.path, c.want_path) << c.named;
    if (c.want_path.empty()) {
      EXPECT_NE(got.error.find(c.mention), std::string::npos) << c.named << ": " << got.error;
      // The file is named once, whatever the reason.
      const std::string path = dir.File(c.named);
      // The second search starts one character past the first hit, so it must find nothing.
      // Messages without the full path under the temporary folder skip this check.
      if (!c.named.empty() && got.error.find(path) != std::string::npos) {
        EXPECT_EQ(got.error.find(path, got.error.find(path) + 1), std::string::npos) << got.error;
      }
    } else {
      EXPECT_EQ(got.error, "") << c.named;
    }
  }
}

TEST(SettingsLocation, BothEditionsShareTheFileAndItsFolderIsMadeOnFirstWrite) {
  TempDir dir;
  // Neither folder exists yet, so the write below has to make home, .config and iomconf before it
  // can make the file.
  const std::string path = LocateSettings(std::nullopt, {dir.File("work"), "", dir.File("home")}).path;
  AppSettings serial;
  serial.m_com_num = 7;
  serial.m_auto_com = true;
  ASSERT_TRUE(WriteSettings(path, serial, Edition::SerialOnly));
  struct stat st {};
  ASSERT_EQ(::stat(dir.File("home/.config/iomconf").c_str(), &st), 0);
  // The mask drops the file type bits from st_mode and leaves the permissions: the folder is open
  // to its owner alone.
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  // Written as one edition and read as the other, so the values come back only if both use the
  // same keys in the same file.
  const AppSettings full = ReadSettings(path, Edition::Full);
  EXPECT_EQ(full.m_com_num, 7);
  EXPECT_TRUE(full.m_auto_com);
  ASSERT_TRUE(WriteLastFile(path, "/p/demo.qvl"));
  EXPECT_EQ(ReadLastFile(path), "/p/demo.qvl");

  // A config folder that cannot be made (here: a file stands where it would go).
  WriteFileBytes(dir.File("blocked"), "");
  // `blocked` is a regular file, so no folder can be made below it. The write must return false
  // and name the place in `error`.
  std::string error;
  EXPECT_FALSE(WriteSettings(dir.File("blocked/iomconf/qv_pV2.ini"), serial, Edition::Full, &error));
  EXPECT_NE(error.find(dir.File("blocked")), std::string::npos) << error;
}

// Runs a window on a location the test has already decided, once for each edition. googletest
// builds a new fixture for each run, so files and recorded boxes do not carry over between tests.
class SettingsInTheWindow : public ::testing::TestWithParam<Edition> {
 protected:
  std::unique_ptr<MainWindow> Start(const SettingsLocation& location, std::optional<std::string> open_file = {}) {
    MainOptions o;
    o.edition = GetParam();
    // A different folder from the one the tests give LocateSettings. A window that searched for
    // its settings again from its start-up directory would not find the file in use here.
    o.startup_directory = dir.File("elsewhere");
    o.settings_path = location.path;
    o.settings_error = location.error;
    o.settings_notice = location.notice;
    o.open_file = std::move(open_file);
    auto main = std::make_unique<MainWindow>(o, loop, prompter, dialogs);
    main->StartUp();
    return main;
  }

  void SaveAs(MainWindow& main, const std::string& name) {
    // Assigning replaces the scripted answers, so each call saves to the name just given.
    prompter.save_paths = {dir.File(name)};
    main.OnCommand(kCmdSaveAs);
  }

  TempDir dir;
  EventLoop loop;
  test::ScriptedPrompter prompter;
  test::ScriptedDialogs dialogs;
};

TEST_P(SettingsInTheWindow, UsesTheDecidedFileAndShowsItInTheAboutBox) {
  const SettingsLocation location = LocateSettings(std::nullopt, {dir.path().string(), "", dir.File("home")});
  auto main = Start(location);
  EXPECT_EQ(main->Settings().Path(), dir.File("home/.config/iomconf/qv_pV2.ini"));
  // Saving a project is what makes the window write its settings: the path saved becomes the last
  // file recorded there.
  SaveAs(*main, "a.qvl");
  EXPECT_EQ(ReadLastFile(location.path), dir.File("a.qvl"));
  EXPECT_FALSE(fs::exists(dir.File("qv_pV2.ini")));
  EXPECT_TRUE(prompter.shown.empty());

  main->OnCommand(kCmdAbout);
  EXPECT_EQ(dialogs.about.settings_file, "设置文件：" + location.path);
  EXPECT_NE(dialogs.about.version.find(IOM_VERSION), std::string::npos);
  EXPECT_NE(dialogs.about.version.find(GetParam() == Edition::Full ? "（完整版）" : "（串口版）"), std::string::npos)
      << dialogs.about.version;
  EXPECT_EQ(dialogs.about.version.find("edition"), std::string::npos) << dialogs.about.version;
  EXPECT_EQ(dialogs.about.greeting, AboutGreeting());
  EXPECT_NE(dialogs.about.licence.find("GPL-3.0-or-later"), std::string::npos);
}

TEST_P(SettingsInTheWindow, AFileHereThatCannotBeUsedIsToldOnceAndTheConfigFolderServes) {
  fs::create_directories(dir.File("qv_pV2.ini"));
  const SettingsLocation location = LocateSettings(std::nullopt, {dir.path().string(), "", dir.File("home")});
  auto main = Start(location);
  // Fatal on failure, since the next line indexes the first box. The count is checked again after
  // the save, so the notice belongs to start-up and is not repeated by a write.
  ASSERT_EQ(prompter.shown.size(), 1u);
  EXPECT_NE(prompter.shown[0].text.find(dir.File("qv_pV2.ini")), std::string::npos) << prompter.shown[0].text;
  SaveAs(*main, "a.qvl");
  EXPECT_EQ(ReadLastFile(dir.File("home/.config/iomconf/qv_pV2.ini")), dir.File("a.qvl"));
  EXPECT_EQ(prompter.shown.size(), 1u);
}

TEST_P(SettingsInTheWindow, ARefusedFileIsToldOnceAndTheRunKeepsNothing) {
  WriteFileBytes(dir.File("notes.txt"), "no sections\n");
  auto main = Start(LocateSettings(dir.File("notes.txt"), {dir.path().string(), "", dir.File("home")}));
  ASSERT_EQ(prompter.shown.size(), 1u);
  EXPECT_NE(prompter.shown[0].text.find("notes.txt"), std::string::npos);
  // The run starts with the port number at 0, not with anything taken from the refused file.
  EXPECT_EQ(main->Settings().Values().m_com_num, 0);

  SaveAs(*main, "a.qvl");
  EXPECT_TRUE(fs::exists(dir.File("a.qvl")));  // the project itself is saved
  // With no settings file in use, the save must leave the refused file's bytes alone, make no
  // config folder and show no second box.
  EXPECT_EQ(test::ReadFileBytes(dir.File("notes.txt")), "no sections\n");
  EXPECT_FALSE(fs::exists(dir.File("home")));
  EXPECT_EQ(prompter.shown.size(), 1u);
  main->OnCommand(kCmdAbout);
  EXPECT_NE(dialogs.about.settings_file.find("不保存"), std::string::npos);
}

TEST_P(SettingsInTheWindow, AnUnwritableConfigFolderIsToldOnceOnWriting) {
  WriteFileBytes(dir.File("home"), "");  // no folder can be made under it
  auto main = Start(LocateSettings(std::nullopt, {dir.path().string(), "", dir.File("home")}));
  EXPECT_TRUE(prompter.shown.empty());  // starts as usual
  // Locating does not notice the blocked folder; writing does. Both saves need a settings write,
  // yet one box in all is expected, and the second project still reaches the disk.
  SaveAs(*main, "a.qvl");
  SaveAs(*main, "b.qvl");
  EXPECT_TRUE(fs::exists(dir.File("b.qvl")));
  ASSERT_EQ(prompter.shown.size(), 1u);
  EXPECT_NE(prompter.shown[0].text.find("设置文件无法写入"), std::string::npos);
}

// The last project opens again at start-up and nothing is written for it; a project
// named on the command line opens in its place and, chosen by the user, joins the
// recent list.
TEST_P(SettingsInTheWindow, AFileNamedAtStartUpOpensInPlaceOfTheLastOneAndJoinsTheRecentList) {
  const std::string settings = dir.File("qv_pV2.ini");
  // The last project, and no recent list: a start that counted the reopened file as
  // chosen would add one.
  const std::string last_only = "[canshu]\r\nstr_auto_file=true\r\n[file]\r\nname=" + dir.File("last.qvl") + "\r\n";
  WriteFileBytes(settings, last_only);
  const SettingsLocation location = LocateSettings(std::nullopt, {dir.path().string(), "", dir.File("home")});
  ASSERT_EQ(location.path, settings);
  // The packet table is a temporary that lives until the end of this full expression, so it
  // outlasts the call.
  ASSERT_TRUE(WriteProject(dir.File("last.qvl"), InstructionList{}, *std::make_unique<PacketTable>(), GetParam(),
                           nullptr, nullptr));  // an empty program
  struct stat before {};
  ASSERT_EQ(::stat(settings.c_str(), &before), 0);
  prompter.ClearShown();
  auto reopened = Start(location);
  EXPECT_EQ(reopened->Document().Path(), dir.File("last.qvl"));
  EXPECT_TRUE(prompter.shown.empty());
  // Shut down and destroyed before the file is compared, so a write made on closing would show as
  // well.
  reopened->Shutdown();
  reopened.reset();
  EXPECT_EQ(test::ReadFileBytes(settings), last_only);
  struct stat after {};
  ASSERT_EQ(::stat(settings.c_str(), &after), 0);
  // Equal bytes alone would miss a rewrite with the same content. A changed inode reveals a file
  // replaced by another, and a changed modification time reveals one written in place.
  EXPECT_EQ(after.st_ino, before.st_ino) << "the file was replaced";
  EXPECT_TRUE(after.st_mtim.tv_sec == before.st_mtim.tv_sec && after.st_mtim.tv_nsec == before.st_mtim.tv_nsec)
      << "the file was written";

  const std::string demo = std::string(IOM_SOURCE_DIR) + "/examples/demo.qvl";
  auto main = Start(location, demo);
  EXPECT_EQ(main->Document().Path(), demo);
  // last.qvl holds an empty program, so a count above zero shows that the demo's content was
  // loaded.
  EXPECT_GT(main->Document().Program().Count(), 0u);
  EXPECT_TRUE(prompter.shown.empty());
  // The list must hold the demo alone; last.qvl, reopened by the earlier window, must not be in
  // it.
  EXPECT_EQ(ReadRecentFiles(settings), std::vector<std::string>{demo});

  auto missing = Start(location, dir.File("gone.qvl"));
  EXPECT_EQ(missing->Document().Program().Count(), 0u);
  ASSERT_EQ(prompter.shown.size(), 1u);
  // The file named on the command line, and why it cannot be opened.
  EXPECT_EQ(prompter.shown[0].text, "文件出错！！！\n" + dir.File("gone.qvl") + ": 没有那个文件或目录");
  EXPECT_EQ(ReadRecentFiles(settings), std::vector<std::string>{demo}) << "a file that is not there does not join";
}

// Each TEST_P above runs twice, with GetParam() giving the edition to the window and to the checks
// that depend on it.
INSTANTIATE_TEST_SUITE_P(BothEditions, SettingsInTheWindow, ::testing::Values(Edition::Full, Edition::SerialOnly));

}  // namespace
}  // namespace iom
