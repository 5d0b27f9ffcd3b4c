// SPDX-License-Identifier: GPL-3.0-or-later
// The link settings command: what the dialog shows when it opens, and when the
// settings file is written afterwards.
#include <gtest/gtest.h>

#include <filesystem>

#include "app/LinkSettingsDialog.h"
#include "app/MainWindow.h"
#include "link/PortMap.h"
#include "platform/EventLoop.h"
#include "support/ScriptedDialogs.h"
#include "support/ScriptedPrompter.h"
#include "support/TempDir.h"

namespace iom {
namespace {

class LinkSettings : public ::testing::Test {
 protected:
  std::unique_ptr<MainWindow> Start() {
    MainOptions o;
    o.startup_directory = dir.path().string();
    auto main = std::make_unique<MainWindow>(o, loop, prompter, dialogs);
    main->StartUp();
    return main;
  }

  // Chooses the LAN link and connects; "localhost" is not looked up, so the connection
  // fails at once and only the link mode in use changes.
  void ChooseLan(MainWindow& main) {
    dialogs.link_settings = [](LinkSettingsDialog& d) {
      d.OnLinkModeClicked(1);
      d.controls.ip = "localhost";
      return d.OnConnect();
    };
    main.OnCommand(kCmdLinkSettings);
    ASSERT_EQ(prompter.Texts().size(), 1u);
    EXPECT_EQ(prompter.Texts()[0].rfind("建立连接失败\n", 0), 0u) << prompter.Texts()[0];
    prompter.ClearShown();
  }

  std::string SettingsFile() const { return dir.File(kSettingsFileName); }

  test::TempDir dir;
  EventLoop loop;
  test::ScriptedPrompter prompter;
  test::ScriptedDialogs dialogs;
};

TEST_F(LinkSettings, OpensWithEveryComNameItsDeviceAndTheCurrentPortSelected) {
  // COM3 stands for a character device that is there, COM60 for one that is not.
  test::WriteFileBytes(dir.File(kSettingsFileName),
                       "[canshu]\r\nm_com_num=2\r\n[ports]\r\nCOM3=/dev/null\r\nCOM60=/dev/iomconf-none\r\n");
  auto main = Start();
  std::vector<PortItem> shown;
  int selection = -2;
  dialogs.link_settings = [&](LinkSettingsDialog& d) {
    shown = d.Ports();
    selection = d.controls.port_selection;
    return false;
  };
  main->OnCommand(kCmdLinkSettings);

  ASSERT_EQ(shown.size(), 255u);
  EXPECT_EQ(selection, 2);
  EXPECT_EQ(PortItemLabel(shown[0]), "COM1  " + DefaultDevicePath(1) + (shown[0].present ? "  （已接入）" : ""));
  EXPECT_EQ(PortItemLabel(shown[2]), "COM3  /dev/null  （已接入）");
  EXPECT_EQ(PortItemLabel(shown[59]), "COM60  /dev/iomconf-none");
  EXPECT_EQ(PortItemLabel(shown[254]), "COM255");
}

TEST_F(LinkSettings, CancelStoresAChangedFlagButNotAnotherPort) {
  auto main = Start();
  dialogs.link_settings = [](LinkSettingsDialog& d) {
    d.controls.port_selection = 7;
    d.controls.auto_file = true;
    d.OnCancel();
    return false;
  };
  main->OnCommand(kCmdLinkSettings);

  const AppSettings stored = ReadSettings(dir.File(kSettingsFileName), Edition::Full);
  EXPECT_TRUE(stored.m_auto_file);
  EXPECT_EQ(stored.m_com_num, 0);
  EXPECT_TRUE(prompter.shown.empty());
}

// A port typed into the list's field (no item selected) is index 255: stored so when a
// check box changed too, and selecting nothing when the dialog opens again.
TEST_F(LinkSettings, APortTypedIntoTheFieldIsIndex255) {
  auto main = Start();
  dialogs.link_settings = [](LinkSettingsDialog& d) {
    d.controls.port_selection = -1;
    d.controls.auto_file = true;
    return d.OnConnect();
  };
  main->OnCommand(kCmdLinkSettings);
  ASSERT_EQ(prompter.shown.size(), 1u);
  EXPECT_EQ(prompter.shown[0].text.rfind("串口未连接！", 0), 0u) << "COM256 is no port";
  EXPECT_EQ(main->Settings().Values().m_com_num, 255);
  EXPECT_EQ(ReadSettings(SettingsFile(), Edition::Full).m_com_num, 255);

  int selection = -2;
  dialogs.link_settings = [&](LinkSettingsDialog& d) {
    selection = d.controls.port_selection;
    return false;
  };
  main->OnCommand(kCmdLinkSettings);
  EXPECT_EQ(selection, -1);
}

TEST_F(LinkSettings, ASettingsWriteStoresTheLinkModeInUse) {
  auto main = Start();
  ChooseLan(*main);
  EXPECT_FALSE(std::filesystem::exists(SettingsFile())) << "connecting writes nothing by itself";
  prompter.save_paths = {dir.File("p")};
  main->OnCommand(kCmdSaveAs);
  EXPECT_EQ(ReadSettings(SettingsFile(), Edition::Full).m_com_or_tcp, 1);
}

TEST_F(LinkSettings, ExitAndEscWriteNoSettings) {
  for (Key way : {Key::Other, Key::Escape}) {
    auto main = Start();
    ChooseLan(*main);  // something a settings write would store
    if (way == Key::Escape) {
      main->OnKey(Key::Escape);
    } else {
      main->OnCommand(kCmdExit);
    }
    EXPECT_FALSE(std::filesystem::exists(SettingsFile())) << (way == Key::Escape ? "Esc" : "Exit");
  }
}

}  // namespace
}  // namespace iom
