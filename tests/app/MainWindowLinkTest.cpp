// SPDX-License-Identifier: GPL-3.0-or-later
// The main window's link commands against the simulator: the link settings dialog
// opening a serial port or connecting over TCP, the settings it writes, the target
// address, and a program written and read back through the window's logic.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <memory>

#include "app/AddressDialog.h"
#include "app/LinkSettingsDialog.h"
#include "app/MainWindow.h"
#include "app/PacketListDialog.h"
#include "app/ProjectFile.h"
#include "editor/ConditionActionDialog.h"
#include "link/LanLink.h"
#include "link/SerialPort.h"
#include "platform/EventLoop.h"
#include "platform/ProfileFile.h"
#include "support/IomsimProcess.h"
#include "support/ScriptedDialogs.h"
#include "support/ScriptedPrompter.h"
#include "support/TempDir.h"
#include "tools/HexText.h"

namespace iom {
namespace {

using std::chrono::milliseconds;

class MainWindowLink : public ::testing::Test {
 protected:
  MainWindowLink() {
    MainOptions o;
    o.startup_directory = dir.path().string();
    main = std::make_unique<MainWindow>(o, loop, prompter, dialogs);
    main->StartUp();
  }
  ~MainWindowLink() override { main->Shutdown(); }

  // Runs the UI loop until the session is idle again (or nothing has happened for a time
  // that only a hang takes).
  bool RunUntilIdle() {
    return loop.RunUntil([&] { return main->Session().State() == OperationState::Idle; }, milliseconds(20000));
  }

  void MapCom(int com, const std::string& device) {
    ProfileFile f = *ProfileFile::Load(main->Settings().Path());
    f.Set("ports", "COM" + std::to_string(com), device);
    ASSERT_TRUE(f.Save(main->Settings().Path()));
  }

  test::TempDir dir;
  EventLoop loop;
  test::ScriptedPrompter prompter;
  test::ScriptedDialogs dialogs;
  std::unique_ptr<MainWindow> main;
};

TEST_F(MainWindowLink, SerialPortFromTheDialogAndTheSettingsItWrites) {
  test::IomsimProcess sim;
  ASSERT_TRUE(sim.Start({"--pty"}));
  MapCom(5, sim.PtyPath());

  // A port that cannot be opened: told, and nothing is stored.
  dialogs.link_settings = [](LinkSettingsDialog& d) {
    d.controls.port_selection = 9;  // COM10: no device behind it here
    return d.OnConnect();
  };
  main->OnCommand(kCmdLinkSettings);
  ASSERT_EQ(prompter.shown.size(), 1u);
  EXPECT_EQ(prompter.shown[0].text.rfind("串口未连接！", 0), 0u);
  EXPECT_EQ(prompter.shown[0].caption, "注意：");
  EXPECT_EQ(main->Settings().Values().m_com_num, 0);
  EXPECT_FALSE(ProfileFile::Load(main->Settings().Path())->Get("canshu", "m_com_num").has_value());

  // COM5 opens: the new index is stored.
  prompter.ClearShown();
  dialogs.link_settings = [](LinkSettingsDialog& d) {
    d.controls.port_selection = 4;
    return d.OnConnect();
  };
  main->OnCommand(kCmdLinkSettings);
  EXPECT_EQ(prompter.Texts(), std::vector<std::string>{"串口已打开~~~~"});
  EXPECT_TRUE(main->Serial().IsOpen());
  EXPECT_EQ(ProfileFile::Load(main->Settings().Path())->GetString("canshu", "m_com_num"), "4");

  // The module answers through the port: the clock comes back.
  prompter.ClearShown();
  main->OnCommand(kCmdReadModuleClock);
  ASSERT_TRUE(RunUntilIdle());
  ASSERT_EQ(prompter.shown.size(), 1u);
  EXPECT_EQ(prompter.shown[0].text.rfind("模块的当前时间为：", 0), 0u);

  // The same port again, no check box changed: it opens, and nothing is written (a
  // write would put a new file in the old one's place).
  struct stat before {};
  ASSERT_EQ(stat(main->Settings().Path().c_str(), &before), 0);
  prompter.ClearShown();
  main->OnCommand(kCmdLinkSettings);
  EXPECT_EQ(prompter.Texts(), std::vector<std::string>{"串口已打开~~~~"});
  struct stat after {};
  ASSERT_EQ(stat(main->Settings().Path().c_str(), &after), 0);
  EXPECT_EQ(after.st_ino, before.st_ino);
}

TEST_F(MainWindowLink, LanConnectionWritesAndReadsTheProgram) {
  test::IomsimProcess sim;
  ASSERT_TRUE(sim.Start({"--tcp", "0"}));
  const int port = sim.TcpPort();
  dialogs.link_settings = [port](LinkSettingsDialog& d) {
    d.OnLinkModeClicked(1);
    d.controls.ip = "127.0.0.1";
    d.controls.tcp_port = std::to_string(port);
    return d.OnConnect();
  };
  main->OnCommand(kCmdLinkSettings);
  EXPECT_EQ(prompter.Texts(), std::vector<std::string>{"建立连接成功"});
  EXPECT_EQ(prompter.shown[0].caption, "iomconf");
  // Connecting does not write the settings file by itself.
  EXPECT_FALSE(ProfileFile::Load(main->Settings().Path())->exists());

  Instruction timer;
  timer.m_is_action = 1;
  timer.m_body[0] = 2;
  timer.m_body[1] = 1;
  timer.m_body[2] = 1;
  timer.SetValue1(100);
  timer.m_remark = "not transferred";
  dialogs.editor = [&](ConditionActionDialog& d) {
    d.m_entry = timer;
    return true;
  };
  main->OnCommand(kCmdAdd);
  main->OnCommand(kCmdAdd);

  prompter.ClearShown();
  main->OnCommand(kCmdWriteAll);
  ASSERT_TRUE(RunUntilIdle());
  ASSERT_EQ(prompter.shown.size(), 2u);
  EXPECT_EQ(prompter.shown[0].caption, "警告 目标地址1");
  // The window verifies what it wrote unless told otherwise.
  EXPECT_EQ(prompter.shown[1].text, "全部数据已写入！\n校验通过：模块中的 2 条程序与写入时的程序一致。");

  prompter.ClearShown();
  main->OnCommand(kCmdReadAll);
  ASSERT_TRUE(RunUntilIdle());
  EXPECT_EQ(prompter.Texts().back(), "全部数据已读取完毕！");
  ASSERT_EQ(main->Document().Program().Count(), 2u);
  EXPECT_EQ(main->Document().Program().At(1), timer);  // the same image at the same place: its remark comes back
  EXPECT_EQ(main->GetListing().rows.size(), 2u);
}

// The frames the simulator logged as received (iomsim --verbose).
std::size_t FramesReceived(const test::IomsimProcess& sim) {
  const std::string log = sim.Stderr();
  std::size_t n = 0;
  for (std::size_t at = log.find(" 接收 "); at != std::string::npos; at = log.find(" 接收 ", at + 1)) ++n;
  return n;
}

// A hex packet longer than the hex reader takes would go to the module empty: it is
// named when the file is opened and refused before any question and any frame, from
// the menu and from the packet dialog. One of 84 bytes (the most two-digit hex text
// the reader takes) is written, verified and read back whole.
TEST_F(MainWindowLink, AHexPacketTheModuleCannotGetIsRefusedBeforeAnyFrame) {
  test::IomsimProcess sim;
  ASSERT_TRUE(sim.Start({"--tcp", "0", "--verbose"}));
  const int port = sim.TcpPort();
  dialogs.link_settings = [port](LinkSettingsDialog& d) {
    d.OnLinkModeClicked(1);
    d.controls.ip = "127.0.0.1";
    d.controls.tcp_port = std::to_string(port);
    return d.OnConnect();
  };
  main->OnCommand(kCmdLinkSettings);
  ASSERT_TRUE(main->Lan() != nullptr && main->Lan()->IsOpen());
  auto hex = [](int count) {
    std::string text;
    for (int i = 0; i < count; ++i) text += (i ? " " : "") + std::string("0123456789abcdef").substr(static_cast<std::size_t>(i % 16), 1) + "5";
    return text;
  };
  auto project = [&](const std::string& name, int count) {
    InstructionList program;
    auto packets = std::make_unique<PacketTable>();
    (*packets)[4].m_is_hex = 1;
    (*packets)[4].m_text = hex(count);
    EXPECT_TRUE(WriteProject(dir.File(name), program, *packets, Edition::Full, nullptr, nullptr));
    return dir.File(name);
  };

  prompter.ClearShown();
  prompter.open_paths = {project("long.qvl", 100)};
  main->OnCommand(kCmdOpen);
  const std::string named = "数据包 5 超长：十六进制文本 299 个字符（100 字节），最多 253 个字符";
  EXPECT_EQ(prompter.Texts(), std::vector<std::string>{named});
  prompter.ClearShown();
  main->OnCommand(kCmdWritePacketList);
  dialogs.packet_list = [](PacketListDialog& d) { d.OnWriteToModule(); };
  main->OnCommand(kCmdEditPackets);
  ASSERT_TRUE(RunUntilIdle());
  EXPECT_EQ(prompter.Texts(), (std::vector<std::string>{named, named}));  // no question
  EXPECT_EQ(FramesReceived(sim), 0u);

  prompter.ClearShown();
  prompter.open_paths = {project("fits.qvl", 84)};
  main->OnCommand(kCmdOpen);
  EXPECT_TRUE(prompter.Texts().empty());
  main->OnCommand(kCmdWritePacketList);
  ASSERT_TRUE(RunUntilIdle());
  ASSERT_EQ(prompter.shown.size(), 2u);
  EXPECT_EQ(prompter.shown[0].caption, "警告 目标地址1");
  EXPECT_EQ(prompter.shown[1].text, "全部数据包已写入！\n校验通过：模块中的 32 个数据包与写入时的一致。");
  // written, then read back and closed by the clock query
  EXPECT_EQ(FramesReceived(sim), 2u * kModulePackets + 1);
  main->OnCommand(kCmdReadPacketList);
  ASSERT_TRUE(RunUntilIdle());
  EXPECT_EQ(main->Host().Packets()[4].SentBytes(), HexTokenBytes(hex(84)));
  EXPECT_EQ(main->Host().Packets()[4].SentBytes().size(), 84u);
}

TEST_F(MainWindowLink, TargetAddressDialog) {
  dialogs.address = [](AddressDialog& d) {
    d.OnTextChanged("256");
    d.OnTextChanged("5");
    return d.OnOk();
  };
  main->OnCommand(kCmdSetAddress);
  EXPECT_EQ(prompter.Texts(), std::vector<std::string>{"“请填入一个在0和255之间的整数。”"});
  EXPECT_EQ(main->Link().m_target_address, 5);
  EXPECT_EQ(main->GetListing().address_label, "目标地址：5");

  dialogs.address = [](AddressDialog& d) {
    d.OnTextChanged("x");
    EXPECT_FALSE(d.OnOk());
    d.OnTextChanged("0");
    return false;  // Cancel changes nothing
  };
  main->OnCommand(kCmdSetAddress);
  EXPECT_EQ(main->Link().m_target_address, 5);
}

TEST_F(MainWindowLink, NoOpenPortIsToldBeforeAnyTransfer) {
  main->OnCommand(kCmdWriteAll);
  main->OnCommand(kCmdReadPacketList);
  main->OnCommand(kCmdReadModuleClock);
  EXPECT_EQ(prompter.Texts(), (std::vector<std::string>{"请先打开串口", "请先打开串口", "请打开串口！"}));
}

}  // namespace
}  // namespace iom
