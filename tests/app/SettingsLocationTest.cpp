// Where the settings file lives (current directory, then the user's config folder, or
// named outright), what a named file must be, and how both editions and the main window
// use the file that was decided.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "app/AppSettings.h"
#include "app/MainDialog.h"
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

constexpr const char* kSettingsBytes = "[canshu]\r\nstr_auto_com=false\r\nm_com_num=4\r\n";

TEST(SettingsLocation, CurrentDirectoryFirstThenTheConfigFolder) {
  TempDir dir;
  const std::string work = dir.File("work");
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
  const Case cases[] = {
      {"no file here: ~/.config", false, "", in_home_config, SettingsSource::ConfigHome},
      {"no file here: $XDG_CONFIG_HOME", false, dir.File("xdg"), dir.File("xdg") + "/iomconf/qv_pV2.ini",
       SettingsSource::ConfigHome},
      {"a relative XDG_CONFIG_HOME is ignored", false, "cfg", in_home_config, SettingsSource::ConfigHome},
      {"a file here wins over the config folder", true, dir.File("xdg"), in_work,
       SettingsSource::CurrentDirectory},
  };
  for (const Case& c : cases) {
    fs::remove(in_work);
    if (c.file_in_work) WriteFileBytes(in_work, kSettingsBytes);
    const SettingsLocation got = LocateSettings(std::nullopt, {work, c.xdg, home});
    EXPECT_EQ(got.path, c.want) << c.what;
    EXPECT_EQ(got.source, c.source) << c.what;
    EXPECT_EQ(got.error, "") << c.what;
  }
  // A folder of the settings file's name is not a settings file.
  fs::remove(in_work);
  fs::create_directories(in_work);
  EXPECT_EQ(LocateSettings(std::nullopt, {work, "", home}).path, in_home_config);
  // Locating writes nothing.
  EXPECT_FALSE(fs::exists(home));
}

TEST(SettingsLocation, ANamedFileWinsAndMustBeUsable) {
  TempDir dir;
  const std::string work = dir.path().string();
  WriteFileBytes(dir.File("qv_pV2.ini"), kSettingsBytes);
  WriteFileBytes(dir.File("mine.ini"), kSettingsBytes);
  WriteFileBytes(dir.File("empty.ini"), "");
  WriteFileBytes(dir.File("notes.txt"), "just some words\nno sections here\n");
  WriteFileBytes(dir.File("picture.png"), std::string("\x89PNG\r\n\x1a\n\0\0\0\rIHDR[x]", 20));
  fs::create_directories(dir.File("folder"));

  struct Case {
    std::string named;
    std::string want_path;  // "" when refused
    std::string mention;    // in the reason when refused
  };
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
      {"", "", "--settings"},
  };
  for (const Case& c : cases) {
    const SettingsLocation got = LocateSettings(c.named, {work, "", dir.File("home")});
    EXPECT_EQ(got.source, SettingsSource::Named);
    EXPECT_EQ(got.path, c.want_path) << c.named;
    if (c.want_path.empty()) {
      EXPECT_NE(got.error.find(c.mention), std::string::npos) << c.named << ": " << got.error;
    } else {
      EXPECT_EQ(got.error, "") << c.named;
    }
  }
}

TEST(SettingsLocation, BothEditionsShareTheFileAndItsFolderIsMadeOnFirstWrite) {
  TempDir dir;
  const std::string path = LocateSettings(std::nullopt, {dir.File("work"), "", dir.File("home")}).path;
  AppSettings serial;
  serial.m_com_num = 7;
  serial.m_auto_com = true;
  ASSERT_TRUE(WriteSettings(path, serial, Edition::SerialOnly));
  struct stat st {};
  ASSERT_EQ(::stat(dir.File("home/.config/iomconf").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  const AppSettings full = ReadSettings(path, Edition::Full);
  EXPECT_EQ(full.m_com_num, 7);
  EXPECT_TRUE(full.m_auto_com);
  ASSERT_TRUE(WriteLastFile(path, "/p/demo.qvl"));
  EXPECT_EQ(ReadLastFile(path), "/p/demo.qvl");

  // A config folder that cannot be made (here: a file stands where it would go).
  WriteFileBytes(dir.File("blocked"), "");
  std::string error;
  EXPECT_FALSE(WriteSettings(dir.File("blocked/iomconf/qv_pV2.ini"), serial, Edition::Full, &error));
  EXPECT_NE(error.find(dir.File("blocked")), std::string::npos) << error;
}

class SettingsInTheWindow : public ::testing::TestWithParam<Edition> {
 protected:
  std::unique_ptr<MainDialog> Start(const SettingsLocation& location, std::optional<std::string> open_file = {}) {
    MainOptions o;
    o.edition = GetParam();
    o.startup_directory = dir.File("elsewhere");
    o.settings_path = location.path;
    o.settings_error = location.error;
    o.open_file = std::move(open_file);
    auto main = std::make_unique<MainDialog>(o, loop, prompter, dialogs);
    main->StartUp();
    return main;
  }

  void SaveAs(MainDialog& main, const std::string& name) {
    prompter.save_paths = {dir.File(name)};
    main.OnSaveAs();
  }

  TempDir dir;
  EventLoop loop;
  test::ScriptedPrompter prompter;
  test::ScriptedDialogs dialogs;
};

TEST_P(SettingsInTheWindow, UsesTheDecidedFileAndShowsItInTheAboutBox) {
  const SettingsLocation location = LocateSettings(std::nullopt, {dir.path().string(), "", dir.File("home")});
  auto main = Start(location);
  EXPECT_EQ(main->SettingsFilePath(), dir.File("home/.config/iomconf/qv_pV2.ini"));
  SaveAs(*main, "a.qvl");
  EXPECT_EQ(ReadLastFile(location.path), dir.File("a.qvl"));
  EXPECT_FALSE(fs::exists(dir.File("qv_pV2.ini")));
  EXPECT_TRUE(prompter.shown.empty());

  main->OnCommand(kCmdAbout);
  EXPECT_EQ(dialogs.about.settings_file, "设置文件：" + location.path);
  EXPECT_NE(dialogs.about.version.find(IOM_VERSION), std::string::npos);
  EXPECT_EQ(dialogs.about.greeting, AboutGreeting());
  EXPECT_NE(dialogs.about.licence.find("GPL-3.0-or-later"), std::string::npos);
}

TEST_P(SettingsInTheWindow, ARefusedFileIsToldOnceAndTheRunKeepsNothing) {
  WriteFileBytes(dir.File("notes.txt"), "no sections\n");
  auto main = Start(LocateSettings(dir.File("notes.txt"), {dir.path().string(), "", dir.File("home")}));
  ASSERT_EQ(prompter.shown.size(), 1u);
  EXPECT_NE(prompter.shown[0].text.find("notes.txt"), std::string::npos);
  EXPECT_EQ(main->Settings().m_com_num, 0);

  SaveAs(*main, "a.qvl");
  EXPECT_TRUE(fs::exists(dir.File("a.qvl")));  // the project itself is saved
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
  SaveAs(*main, "a.qvl");
  SaveAs(*main, "b.qvl");
  EXPECT_TRUE(fs::exists(dir.File("b.qvl")));
  ASSERT_EQ(prompter.shown.size(), 1u);
  EXPECT_NE(prompter.shown[0].text.find("设置文件无法写入"), std::string::npos);
}

TEST_P(SettingsInTheWindow, AFileNamedAtStartUpOpensInPlaceOfTheLastOne) {
  const std::string settings = dir.File("qv_pV2.ini");
  WriteFileBytes(settings, "[canshu]\r\nstr_auto_file=true\r\n[file]\r\nname=" + dir.File("last.qvl") + "\r\n");
  const SettingsLocation location = LocateSettings(std::nullopt, {dir.path().string(), "", dir.File("home")});
  auto first = Start(location);
  SaveAs(*first, "last.qvl");  // an empty program
  first.reset();
  prompter.ClearShown();
  const std::string demo = std::string(IOM_SOURCE_DIR) + "/examples/demo.qvl";
  auto main = Start(location, demo);
  EXPECT_EQ(main->ProjectPath(), demo);
  EXPECT_GT(main->GetProgram().Count(), 0u);
  EXPECT_TRUE(prompter.shown.empty());

  auto missing = Start(location, dir.File("gone.qvl"));
  EXPECT_EQ(missing->GetProgram().Count(), 0u);
  ASSERT_EQ(prompter.shown.size(), 1u);
  EXPECT_EQ(prompter.shown[0].text, "文件出错！！！");
}

INSTANTIATE_TEST_SUITE_P(BothEditions, SettingsInTheWindow, ::testing::Values(Edition::Full, Edition::SerialOnly));

}  // namespace
}  // namespace iom
