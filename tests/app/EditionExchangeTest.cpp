// SPDX-License-Identifier: GPL-3.0-or-later
// The two editions share the project and settings files: what each makes of the other's.
#include <gtest/gtest.h>
#include <pty.h>
#include <unistd.h>

#include "app/LinkSettingsDialog.h"
#include "app/MainWindow.h"
#include "editor/ConditionActionDialog.h"
#include "link/SerialPort.h"
#include "model/Listing.h"
#include "platform/EventLoop.h"
#include "platform/ProfileFile.h"
#include "support/ScriptedDialogs.h"
#include "support/ScriptedPrompter.h"
#include "support/TempDir.h"

namespace iom {
namespace {

// Files are written under one edition and read under the other, to see which codes stay, which
// still have a name and what a save makes of them. The two project tests send entries built by
// Condition through WriteProject and ReadProject. The settings test puts a pseudo-terminal behind
// COM3 and starts a window of each edition in turn on one directory. Both windows share the loop,
// the prompter and the dialogs, so a message from the first would show up in the checks on the
// second.
Instruction Condition(std::uint8_t kind, std::uint8_t p1, std::uint8_t p2, std::uint8_t value3 = 0) {
  Instruction e;
  e.m_body[0] = kind;
  e.m_body[1] = p1;
  e.m_body[2] = p2;
  e.m_body[3] = value3;
  e.m_remark = "r";
  return e;
}

TEST(EditionExchange, OnlineConditionsOfTheFullEditionAreUnknownToTheSerialOne) {
  test::TempDir dir;
  InstructionList program;
  program.Append(Condition(18, 5, 2, 3));
  program.Append(Condition(19, 7, 1));
  auto packets = std::make_unique<PacketTable>();
  const std::string path = dir.File("full.qvl");
  ASSERT_TRUE(WriteProject(path, program, *packets, Edition::Full, nullptr, nullptr));

  InstructionList serial;
  ASSERT_TRUE(ReadProject(path, PlaceMode::Replace, -1, serial, *packets, Edition::SerialOnly).ok);
  ASSERT_EQ(serial.Count(), 2u);
  EXPECT_EQ(serial.At(0).m_body[0], 18);  // the codes are kept
  // The name depends on the edition passed in, not on the entry: code 18 is still in the body, yet
  // here it has no name and adds nothing to the program's size.
  EXPECT_EQ(serial.At(0).KindName(Edition::SerialOnly), "");
  EXPECT_EQ(serial.At(0).ImageLength(Edition::SerialOnly), 0);
  EXPECT_EQ(RenderListing(serial, 1, Edition::SerialOnly).size_label, "程序大小：0 字节");

  // Saved again by the serial-only edition they become entries without a kind.
  const std::string again = dir.File("serial.qvl");
  // The code is lost on this save, not on the read before it. Reading back as Full, the edition
  // that wrote 18 in the first place, shows that the 0 is in the file; the remark survives.
  ASSERT_TRUE(WriteProject(again, serial, *packets, Edition::SerialOnly, nullptr, nullptr));
  InstructionList back;
  ASSERT_TRUE(ReadProject(again, PlaceMode::Replace, -1, back, *packets, Edition::Full).ok);
  ASSERT_EQ(back.Count(), 2u);
  EXPECT_EQ(back.At(0).m_body[0], 0);
  EXPECT_EQ(back.At(0).m_remark, "r");
}

TEST(EditionExchange, LongerSerialOptionListsHaveNoNameInTheFullEdition) {
  test::TempDir dir;
  InstructionList program;
  program.Append(Condition(3, 1, 10));  // timer: running, stopped at a limit
  program.Append(Condition(5, 1, 9));   // variable: changes to the target value
  auto packets = std::make_unique<PacketTable>();
  const std::string path = dir.File("serial.qvl");
  ASSERT_TRUE(WriteProject(path, program, *packets, Edition::SerialOnly, nullptr, nullptr));
  InstructionList full;
  ASSERT_TRUE(ReadProject(path, PlaceMode::Replace, -1, full, *packets, Edition::Full).ok);
  ASSERT_EQ(full.Count(), 2u);
  EXPECT_EQ(full.At(0).m_body[2], 10);
  // One entry, asked twice: option 10 has no text in the full edition's list but has one in the
  // serial-only edition's.
  EXPECT_EQ(full.At(0).Param2Name(Edition::Full), "");
  EXPECT_EQ(full.At(0).Param2Name(Edition::SerialOnly), "运行中，但因达到边界而停止");
  EXPECT_EQ(full.At(1).Param2Name(Edition::SerialOnly), "由其他值变为目标值");
}

// A pseudo-terminal that stands in for a serial device.
struct Pty {
  // EXPECT, because gtest's ASSERT macros return and so cannot be used in a constructor. openpty
  // fills name with the slave's device path.
  Pty() { EXPECT_EQ(openpty(&master, &slave, name, nullptr, nullptr), 0); }
  ~Pty() {
    close(slave);
    close(master);
  }
  int master = -1, slave = -1;
  char name[128] = {};
};

TEST(EditionExchange, SerialEditionOpensThePortOfAFullEditionSettingsFile) {
  test::TempDir dir;
  Pty pty;
  const std::string settings_path = SettingsPath(dir.path().string());
  {
    AppSettings full;
    full.m_com_or_tcp = 1;
    // An index from 0: 2 is COM3, the name that is given a device below.
    full.m_com_num = 2;
    full.m_auto_com = true;
    ASSERT_TRUE(WriteSettings(settings_path, full, Edition::Full));
    // Loaded and saved again, so the port's device joins the settings just written instead of
    // replacing them.
    ProfileFile f = *ProfileFile::Load(settings_path);
    f.Set("ports", "COM3", pty.name);
    ASSERT_TRUE(f.Save(settings_path));
  }
  EventLoop loop;
  test::ScriptedPrompter prompter;
  test::ScriptedDialogs dialogs;
  {
    MainOptions o;
    o.startup_directory = dir.path().string();
    MainWindow full(o, loop, prompter, dialogs);
    full.StartUp();  // the LAN link is chosen: nothing is opened
    EXPECT_TRUE(prompter.shown.empty());
    EXPECT_FALSE(full.Serial().IsOpen());
  }
  MainOptions o;
  o.edition = Edition::SerialOnly;
  o.startup_directory = dir.path().string();
  MainWindow serial(o, loop, prompter, dialogs);
  serial.StartUp();
  // The same file with the LAN link chosen: this edition opens the serial port all the same, and
  // says so in exactly one message.
  EXPECT_EQ(prompter.Texts(), std::vector<std::string>{"COM3已打开"});
  EXPECT_EQ(prompter.shown[0].caption, "提示");
  EXPECT_TRUE(serial.Serial().IsOpen());

  // Its own settings write leaves the full edition's link mode alone.
  dialogs.link_settings = [](LinkSettingsDialog& d) {
    // One changed flag is enough for a cancelled dialog to write the settings, which is the write
    // checked below.
    d.controls.auto_file = true;
    d.OnCancel();
    return false;
  };
  serial.OnCommand(kCmdLinkSettings);
  ProfileFile f = *ProfileFile::Load(settings_path);
  EXPECT_EQ(f.GetString("canshu", "m_com_or_tcp"), "1");
  EXPECT_EQ(f.GetString("canshu", "str_auto_file"), "true");
  serial.Shutdown();
}

}  // namespace
}  // namespace iom
