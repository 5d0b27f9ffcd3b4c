// SPDX-License-Identifier: GPL-3.0-or-later
// The main window's watch over the link: verify after write as a kept choice, the
// no-answer timeout, the status line, compare with the module and the traffic monitor.
#include "app/LinkSupervisor.h"

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <sstream>

#include "app/CommandIds.h"
#include "app/CompareDialog.h"
#include "app/LinkStatus.h"
#include "app/MainWindow.h"
#include "link/LanLink.h"
#include "platform/EventLoop.h"
#include "support/IomsimProcess.h"
#include "support/LinkFakes.h"
#include "support/ScriptedDialogs.h"
#include "support/ScriptedPrompter.h"
#include "support/TempDir.h"

namespace iom {
namespace {

using namespace std::chrono_literals;

// A main window is driven by commands and timer ticks, and its reaction is read from the status
// lines and check marks this view records and from the scripted prompter and dialogs. The
// fixture's Start builds the window and replaces the supervisor's clock, so timeouts pass without
// waiting; ConnectTo then links it to a simulated module, and the event loop carries the
// transfers. A dialog's handler must be set before the command that opens it. The status text and
// the monitor's line limits are tested without a window.
class RecordingView : public MainView {
 public:
  void ShowRowsReset() override {}
  void ShowRowsInserted(int, int) override {}
  void ShowRowsRemoved(int, int) override {}
  void ShowRowsChanged(int, int) override {}
  void ShowSizeLabel(const std::string&) override {}
  void ShowAddressLabel(const std::string&) override {}
  void ShowSelection(int) override {}
  void ShowTitle(const std::string&) override {}
  void ShowModified(bool) override {}
  void ShowUndoState(bool, bool) override {}
  void ShowFind(const FindState&) override {}
  void ShowRecentFiles(const std::vector<std::string>&) override {}
  void ShowProgressRange(int, int) override {}
  void ShowProgressPos(int) override {}
  void CloseWindow() override {}
  void ShowStatus(const std::string& text) override { status.push_back(text); }
  void ShowCommandChecked(int id, bool checked) override { checks[id] = checked; }

  std::vector<std::string> status;
  // The last state reported for each command id; an id not reported yet reads as false.
  std::map<int, bool> checks;
};

class LinkSupervisorTest : public ::testing::Test {
 protected:
  // The settings must be in place before the window starts, since StartUp reads them. With an
  // empty argument the file stays as it is, which is how a test starts the program a second time
  // on what the first run left.
  void Start(const std::string& settings = "") {
    if (!settings.empty()) test::WriteFileBytes(dir.File("qv_pV2.ini"), settings);
    MainOptions o;
    o.startup_directory = dir.path().string();
    main = std::make_unique<MainWindow>(o, loop, prompter, dialogs);
    // Set before StartUp, so that the check marks reported during the start reach the view.
    main->SetView(&view);
    main->StartUp();
    // The supervisor asks for the time through this function, so adding to now is all it takes to
    // let time pass.
    main->Supervisor().SetClock([this] { return now; });
  }
  void TearDown() override {
    // main is still null when a test gives up before Start, for example because the simulator did
    // not come up.
    if (main) main->Shutdown();
  }
  void ConnectTo(const test::IomsimProcess& sim) {
    // Connects the session directly, without the link settings dialog; messages shown on the way
    // are dropped, so a test sees only its own.
    ASSERT_TRUE(main->Session().ConnectLan(*main->Lan(), "127.0.0.1", sim.TcpPort()));
    prompter.ClearShown();
  }
  bool RunUntil(const std::function<bool()>& done) { return loop.RunUntil(done, 20s); }  // 20 s: a hang
  // Idle says that the operation is over, not that it succeeded.
  bool RunUntilIdle() {
    return RunUntil([&] { return main->Session().State() == OperationState::Idle; });
  }
  void AddEntries(int n) {
    // The second body byte counts from 1, so the entries differ and a compare can tell them apart.
    for (int i = 0; i < n; ++i) main->Host().Program().Append(test::MakeEntry(0, {1, static_cast<std::uint8_t>(i + 1), 2}));
    main->Host().ProgramChanged();
  }

  test::TempDir dir;
  EventLoop loop;
  test::ScriptedPrompter prompter;
  test::ScriptedDialogs dialogs;
  RecordingView view;
  // Declared after the loop, prompter, dialogs and view it works with, and so destroyed before
  // them.
  std::unique_ptr<MainWindow> main;
  std::chrono::steady_clock::time_point now = std::chrono::steady_clock::time_point{} + 1h;
};

TEST_F(LinkSupervisorTest, VerifyAfterWriteIsAKeptChoice) {
  // The file holds the link settings and the timeout as other writers left them: a
  // comment, blanks around a name, a section the program does not know.
  const std::string others = "[canshu]\r\n; bench 2\r\n m_com_num = 3 \r\nstr_auto_file=false\r\n[tool]\r\nx=1\r\n";
  // Kept apart and placed last: the new key joins the [iomconf] section, so the expected file is
  // simply the old text plus one line.
  const std::string timeout = "[iomconf]\r\nanswer_timeout_ms=250\r\n";
  Start(others + timeout);
  // The file has no verify_after_write key, so verifying is on by default.
  EXPECT_TRUE(view.checks[kCmdVerifyAfterWrite]);
  EXPECT_TRUE(main->Session().VerifyAfterWrite());
  EXPECT_EQ(main->Supervisor().AnswerTimeout(), 250ms);
  main->OnCommand(kCmdVerifyAfterWrite);
  EXPECT_FALSE(view.checks[kCmdVerifyAfterWrite]);
  EXPECT_FALSE(main->Session().VerifyAfterWrite());
  main->Shutdown();

  // The choice is written into the program's own section; every other line keeps its bytes.
  EXPECT_EQ(test::ReadFileBytes(main->Settings().Path()), others + timeout + "verify_after_write=0\r\n");

  // The next start reads it back.
  Start();
  EXPECT_FALSE(view.checks[kCmdVerifyAfterWrite]);
  EXPECT_FALSE(main->Session().VerifyAfterWrite());
  EXPECT_EQ(main->Supervisor().AnswerTimeout(), 250ms);
  // The blanks around the name and the value do not matter to the reader: " m_com_num = 3 " gives
  // 3.
  EXPECT_EQ(main->Settings().Values().m_com_num, 3);
}

TEST_F(LinkSupervisorTest, ASilentModuleEndsTheTransferAfterTheTimeout) {
  // Connected, but the module keeps every answer to itself.
  test::IomsimProcess sim;
  // With "--tcp 0" the port is not fixed in advance; TcpPort tells which one is in use.
  ASSERT_TRUE(sim.Start({"--tcp", "0", "--hold-after", "0"}));
  Start();
  ConnectTo(sim);
  const std::string link = "局域网 127.0.0.1:" + std::to_string(sim.TcpPort()) + " 已连接";
  AddEntries(2);
  main->OnCommand(kCmdWriteAll);
  main->OnTimer();
  EXPECT_EQ(view.status.back(), link + "    写入 0/2");
  // No timeout is set here, so the default of 5 s applies: after 4900 ms the write still runs, and
  // the next 100 ms reach exactly 5000, which is enough to end it.
  now += 4900ms;
  main->OnTimer();
  EXPECT_EQ(main->Session().State(), OperationState::WriteProgram);
  now += 100ms;
  main->OnTimer();
  // Lets work that is still queued run before the state and the message are checked.
  loop.ProcessPending();
  EXPECT_EQ(main->Session().State(), OperationState::Idle);
  EXPECT_EQ(main->ProgressPos(), 0);
  // The second line is there because a write was cut short: the module may hold only part of the
  // program.
  EXPECT_EQ(prompter.shown.back().text, "模块无应答（地址1）\n模块中的程序不完整，请重新写入。");
  EXPECT_EQ(view.status.back(), link);
  // It can be started again at once.
  main->OnCommand(kCmdWriteAll);
  EXPECT_EQ(main->Session().State(), OperationState::WriteProgram);
}

TEST(LinkStatus, NamesTheLinkAndTheTransfer) {
  LinkState serial;
  serial.serial_open = true;
  serial.com = 3;
  LinkState lan;
  lan.lan_chosen = true;
  lan.lan_connected = true;
  lan.lan_address = "10.0.0.20";
  lan.tcp_port = 8080;
  LinkState closed;
  closed.lan_chosen = true;
  // lan_chosen decides which link is named, so the open serial port does not count and the text is
  // "not connected".
  closed.serial_open = true;  // a serial port open beside an unconnected LAN link
  // An empty progress adds nothing to the link's text. A total of 0 leaves out the slash: Compare
  // at 0 of 0 reads "比较 0", not "0/0".
  const struct {
    LinkState link;
    TransferProgress progress;
    const char* text;
  } cases[] = {
      {serial, {}, "串口 COM3 已打开"},
      {lan, {}, "局域网 10.0.0.20:8080 已连接"},
      {closed, {}, "未连接"},
      {LinkState{}, {}, "未连接"},
      {serial, {TransferPhase::WriteProgram, 120, 2000}, "串口 COM3 已打开    写入 120/2000"},
      {lan, {TransferPhase::VerifyPackets, 5, 32}, "局域网 10.0.0.20:8080 已连接    校验数据包 5/32"},
      {lan, {TransferPhase::Compare, 0, 0}, "局域网 10.0.0.20:8080 已连接    比较 0"},
  };
  for (const auto& c : cases) EXPECT_EQ(LinkStatusText(c.link, c.progress), c.text);
}

TEST_F(LinkSupervisorTest, CompareShowsTheModuleBesideTheProjectAndChangesNothing) {
  test::IomsimProcess sim;
  ASSERT_TRUE(sim.Start({"--tcp", "0"}));
  Start();
  ConnectTo(sim);
  main->OnTimer();
  EXPECT_EQ(view.status.back(), "局域网 127.0.0.1:" + std::to_string(sim.TcpPort()) + " 已连接");
  AddEntries(3);
  main->OnCommand(kCmdWriteAll);
  // Each transfer must be over before the next command. The packets are written too, so that the
  // compare finds 0 differing packets.
  ASSERT_TRUE(RunUntilIdle());
  main->OnCommand(kCmdWritePacketList);
  ASSERT_TRUE(RunUntilIdle());
  Instruction extra = test::MakeEntry(1, {2, 1, 1, 0, 0, 0, 9});
  extra.m_remark = "新的";
  // Inserted after the write, so the project has four rows and the module three. The compare must
  // line the rows up: only row 1 is OnlyProject, and the two behind it are Same although they
  // moved down by one.
  main->Host().Program().InsertAfter(0, extra);
  const InstructionList project = main->Document().Program();

  std::vector<CompareDialog::Mark> marks;
  std::string summary, module_title;
  // Runs once the module has been read. It fills all three results in one call, so marks no longer
  // being empty also means that the two texts are there.
  dialogs.compare = [&](CompareDialog& d) {
    for (std::size_t i = 0; i < d.ProgramRowCount(); ++i) marks.push_back(d.ProgramRow(i).mark);
    summary = d.Summary();
    module_title = d.ModuleTitle();
  };
  prompter.ClearShown();
  main->OnCommand(kCmdCompare);
  ASSERT_TRUE(RunUntil([&] { return !marks.empty(); }));
  using Mark = CompareDialog::Mark;
  EXPECT_EQ(marks, (std::vector<Mark>{Mark::Same, Mark::OnlyProject, Mark::Same, Mark::Same}));
  EXPECT_EQ(summary, "项目与模块不同：程序 1 处，数据包 0 个。");
  EXPECT_EQ(module_title, "模块（地址 1）");
  EXPECT_EQ(main->Document().Program(), project);
  EXPECT_TRUE(prompter.shown.empty());  // nothing asked: a compare changes nothing
}

TEST_F(LinkSupervisorTest, TrafficMonitorFollowsPausesClearsAndSaves) {
  test::IomsimProcess sim;
  ASSERT_TRUE(sim.Start({"--tcp", "0"}));
  Start();
  ConnectTo(sim);
  TrafficMonitor* monitor = nullptr;
  // Only the address is kept: the monitor is used long after this handler has returned.
  dialogs.traffic_monitor = [&](TrafficMonitor& m) { monitor = &m; };
  main->OnCommand(kCmdTrafficMonitor);
  ASSERT_NE(monitor, nullptr);
  ASSERT_TRUE(main->Supervisor().Tracing());

  auto read_clock = [&] {
    main->OnCommand(kCmdReadModuleClock);
    ASSERT_TRUE(RunUntilIdle());
  };
  read_clock();
  // One clock read is a request and an answer, and each frame gives two lines, its bytes and their
  // meaning: 2 x 2 = 4.
  EXPECT_EQ(monitor->Poll().added, 4u);
  ASSERT_EQ(monitor->LineCount(), 4u);
  // The first 13 characters are left out of the comparison. In the frame, 01 is the address, 55
  // the letter U in ASCII and the last two bytes the CRC, as the next line spells out.
  EXPECT_EQ(monitor->Line(0).substr(13), "发送 01 55 00 00 00 00 0D C6");
  EXPECT_EQ(monitor->Line(1).substr(13), "地址 1，U 查询模块时间，长度 0，CRC 正确");
  EXPECT_EQ(monitor->Line(3).substr(13), "地址 1，U 查询的应答，4 字节数据，CRC 正确");

  monitor->SetPaused(true);
  read_clock();
  // A paused monitor takes nothing, but the trace goes on recording, so the same four lines arrive
  // with the first Poll after the pause.
  EXPECT_EQ(monitor->Poll().added, 0u);
  monitor->SetPaused(false);
  EXPECT_EQ(monitor->Poll().added, 4u);  // what came meanwhile is caught up
  EXPECT_EQ(monitor->LineCount(), 8u);

  const std::string saved = dir.File("trace.txt");
  prompter.save_paths = {saved};
  monitor->Save();
  EXPECT_EQ(prompter.text_save_questions, 1);  // a text file, not a project
  std::ifstream in(saved);
  std::stringstream text;
  text << in.rdbuf();
  std::string want;
  for (std::size_t i = 0; i < monitor->LineCount(); ++i) want += monitor->Line(i) + "\n";
  EXPECT_EQ(text.str(), want);

  monitor->Clear();
  EXPECT_EQ(monitor->LineCount(), 0u);
  // Closing the monitor also ends the tracing, so the clock read below still works but leaves
  // nothing to take.
  monitor->OnClosed();
  EXPECT_FALSE(main->Supervisor().Tracing());
  read_clock();
  EXPECT_EQ(monitor->Poll().added, 0u);
}

TEST(TrafficMonitor, KeepsAtMostTheLastHundredThousandLinesAndMarksWhatTheTraceLost) {
  // Room for 70000 frames, more than the 30000 recorded between two polls, so the trace loses
  // nothing and only the monitor's own limit is at work.
  FrameTrace trace(70000);
  test::ScriptedPrompter prompter;
  TrafficMonitor monitor(trace, prompter);
  auto record = [&](std::uint32_t from, std::uint32_t to) {
    for (std::uint32_t i = from; i < to; ++i) {
      // The frame carries its own number, high byte first, so a line shows which frame it came
      // from: 10000 is 27 10.
      const std::uint8_t frame[2] = {static_cast<std::uint8_t>(i >> 8), static_cast<std::uint8_t>(i)};
      trace.RecordNoise(frame, sizeof frame);
    }
  };
  record(0, 30000);
  EXPECT_EQ(monitor.Poll().added, 60000u);
  record(30000, 60000);
  const TrafficMonitor::Change change = monitor.Poll();
  EXPECT_EQ(change.added, 60000u);
  // 60000 + 60000 - 100000 = 20000 lines go, which are the first 10000 frames at two lines each.
  EXPECT_EQ(change.removed, 20000u);
  ASSERT_EQ(monitor.LineCount(), TrafficMonitor::kMaxLines);
  EXPECT_EQ(monitor.Line(0).substr(13), "接收 27 10");  // frame 10000 heads the ring
  EXPECT_EQ(monitor.Line(TrafficMonitor::kMaxLines - 1).substr(13), "噪声：2 字节被跳过");

  // Paused while the trace overwrote what the monitor had not taken: a marker says so,
  // where the lost frames were.
  FrameTrace small(1000);
  TrafficMonitor paused(small, prompter);
  paused.SetPaused(true);
  const std::uint8_t byte = 0x7F;
  for (int i = 0; i < 1500; ++i) small.RecordNoise(&byte, 1);
  paused.SetPaused(false);
  EXPECT_EQ(paused.Poll().added, 2u + 2000u);
  EXPECT_EQ(paused.Line(0), TraceLostLine(500));
  EXPECT_EQ(paused.Line(2).substr(13), "接收 7F");
}

}  // namespace
}  // namespace iom
