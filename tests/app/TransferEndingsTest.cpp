// SPDX-License-Identifier: GPL-3.0-or-later
// How a transfer of the main window ends when it does not simply run to its last
// answer: a late answer after a give-up, a link that goes away, a window closed or a
// program replaced while it runs, and undo pressed meanwhile. Against the simulator,
// which holds its answers back on request (--hold-after) until it gets SIGUSR1.
#include <gtest/gtest.h>

#include <csignal>
#include <chrono>
#include <functional>
#include <map>
#include <memory>

#include "app/CommandIds.h"
#include "app/CompareDialog.h"
#include "app/LinkSupervisor.h"
#include "app/MainWindow.h"
#include "app/TrafficMonitor.h"
#include "editor/ConditionActionDialog.h"
#include "link/LanLink.h"
#include "link/SerialPort.h"
#include "platform/EventLoop.h"
#include "platform/ProfileFile.h"
#include "support/IomsimProcess.h"
#include "support/LinkFakes.h"
#include "support/ScriptedDialogs.h"
#include "support/ScriptedPrompter.h"
#include "support/TempDir.h"

namespace iom {
namespace {

using namespace std::chrono_literals;

constexpr const char* kStopQuestion = "正在与模块通信，是否中止？";
constexpr const char* kIncomplete = "模块中的程序不完整，请重新写入。";
// With 写入后校验 off the window says that nothing was checked.
constexpr const char* kWrittenUnverified = "全部数据已写入！（未校验）";

class UndoStateView : public MainView {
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
  void ShowUndoState(bool undo, bool redo) override { can_undo = undo, can_redo = redo; }
  void ShowFind(const FindState&) override {}
  void ShowRecentFiles(const std::vector<std::string>&) override {}
  void ShowProgressRange(int, int) override {}
  void ShowProgressPos(int) override {}
  void CloseWindow() override {}
  void ShowProgressLabel(const std::string& label) override { progress_label = label; }

  bool can_undo = false, can_redo = false;
  std::string progress_label;
};

class TransferEndings : public ::testing::Test {
 protected:
  // A window whose settings turn the verify off unless asked for; `lan` starts it with
  // iomconf --lan 127.0.0.1:PORT.
  void Start(bool verify, std::optional<int> lan = std::nullopt) {
    test::WriteFileBytes(dir.File("qv_pV2.ini"),
                         std::string("[iomconf]\r\nverify_after_write=") + (verify ? "1" : "0") + "\r\n");
    MainOptions o;
    o.startup_directory = dir.path().string();
    if (lan) {
      o.lan_address = "127.0.0.1";
      o.tcp_port = *lan;
    }
    main = std::make_unique<MainWindow>(o, loop, prompter, dialogs);
    main->SetView(&view);
    main->StartUp();
    main->Supervisor().SetClock([this] { return now; });
  }
  void TearDown() override {
    if (main) main->Shutdown();
  }
  // The simulator on the link the case names, connected (TCP) or opened as COM5 (pty).
  void Attach(test::IomsimProcess& sim, bool pty) {
    if (pty) {
      ProfileFile f = *ProfileFile::Load(main->Settings().Path());
      f.Set("ports", "COM5", sim.PtyPath());
      ASSERT_TRUE(f.Save(main->Settings().Path()));
      ASSERT_TRUE(main->OpenSerialLink(4, MainWindow::OpenCaller::LinkSettings));
    } else {
      ASSERT_TRUE(main->Session().ConnectLan(*main->Lan(), "127.0.0.1", sim.TcpPort()));
    }
    prompter.ClearShown();
  }
  void AddEntries(int n) {
    for (int i = 0; i < n; ++i) main->Host().Program().Append(test::MakeEntry(0, {1, static_cast<std::uint8_t>(i + 1), 2}));
    main->Host().ProgramChanged();
  }
  bool RunUntil(const std::function<bool()>& done) { return loop.RunUntil(done, 3000ms); }
  bool RunUntilIdle() {
    return RunUntil([&] { return main->Session().State() == OperationState::Idle; });
  }
  // Waits until the module holds its answers back: `frames` frames have gone out.
  bool RunUntilSent(std::uint64_t frames) {
    return RunUntil([&] { return main->Session().FramesSent() == frames; });
  }
  // The window's timer after the module has been silent for longer than the timeout.
  void GiveUp() {
    main->OnTimer();
    now += 6s;
    main->OnTimer();
    loop.ProcessPending();
  }
  // The simulator on a pseudo-terminal or a TCP port, holding its answers back after
  // the first `answered`.
  static std::vector<std::string> SimArgs(bool pty, const char* answered) {
    std::vector<std::string> args = pty ? std::vector<std::string>{"--pty"} : std::vector<std::string>{"--tcp", "0"};
    args.insert(args.end(), {"--hold-after", answered, "--verbose"});
    return args;
  }
  // Runs the window's loop until the simulator has logged `count` requests that say
  // `what` (so that a request has reached it before its held answers are released).
  bool RunUntilReceived(const test::IomsimProcess& sim, const std::string& what, std::size_t count) {
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    while (std::chrono::steady_clock::now() < deadline) {
      const std::string log = sim.Stderr();
      std::size_t seen = 0;
      for (std::size_t at = log.find(what); at != std::string::npos; at = log.find(what, at + 1)) ++seen;
      if (seen >= count) return true;
      loop.RunFor(20ms);
    }
    return false;
  }
  static void Release(const test::IomsimProcess& sim) { ASSERT_EQ(::kill(sim.Pid(), SIGUSR1), 0); }

  test::TempDir dir;
  EventLoop loop;
  test::ScriptedPrompter prompter;
  test::ScriptedDialogs dialogs;
  UndoStateView view;
  std::unique_ptr<MainWindow> main;
  std::chrono::steady_clock::time_point now = std::chrono::steady_clock::time_point{} + 1h;
};

// The clock question is given up; the read all that follows gets the late clock
// answer first. It is left aside (the monitor says so) and the program is read whole.
TEST_F(TransferEndings, ALateClockAnswerIsNotTakenForTheProgram) {
  for (const bool pty : {false, true}) {
    SCOPED_TRACE(pty ? "pty" : "tcp");
    test::IomsimProcess sim;
    ASSERT_TRUE(sim.Start(SimArgs(pty, "4")));
    Start(/*verify=*/false);
    Attach(sim, pty);
    TrafficMonitor* monitor = nullptr;
    dialogs.traffic_monitor = [&](TrafficMonitor& m) { monitor = &m; };
    main->OnCommand(kCmdTrafficMonitor);
    ASSERT_NE(monitor, nullptr);
    AddEntries(3);
    const InstructionList written = main->Document().Program();
    main->OnCommand(kCmdWriteAll);  // four answers
    ASSERT_TRUE(RunUntilIdle());

    main->OnCommand(kCmdReadModuleClock);
    ASSERT_TRUE(RunUntilReceived(sim, "U read clock", 1));
    GiveUp();
    EXPECT_EQ(prompter.Texts().back(), "模块无应答（地址1）");
    main->OnCommand(kCmdReadAll);
    ASSERT_TRUE(RunUntilReceived(sim, "S read record 0", 1));
    Release(sim);
    ASSERT_TRUE(RunUntilIdle());
    EXPECT_EQ(prompter.Texts().back(), "全部数据已读取完毕！");
    EXPECT_EQ(main->Document().Program(), written);

    monitor->Poll();
    std::size_t late = 0;
    for (std::size_t i = 0; i < monitor->LineCount(); ++i)
      if (monitor->Line(i).find("迟到的应答（已忽略）") != std::string::npos) ++late;
    EXPECT_EQ(late, 1u);
    main->Shutdown();
  }
}

// Given up in the middle of a write and written again: the acknowledgement of the
// abandoned record comes first and is not taken for the new header's.
TEST_F(TransferEndings, ALateAcknowledgementDoesNotRunTheNextWriteAhead) {
  for (const bool pty : {false, true}) {
    SCOPED_TRACE(pty ? "pty" : "tcp");
    test::IomsimProcess sim;
    ASSERT_TRUE(sim.Start(SimArgs(pty, "3")));
    Start(/*verify=*/true);
    Attach(sim, pty);
    AddEntries(5);
    main->OnCommand(kCmdWriteAll);
    ASSERT_TRUE(RunUntilReceived(sim, "V write record 3", 1));
    GiveUp();
    EXPECT_EQ(prompter.Texts().back(), std::string("模块无应答（地址1）\n") + kIncomplete);
    // Other entries this time, so that a record the module misses reads back wrong.
    main->Host().Program().RemoveAll();
    for (std::uint8_t i = 1; i <= 5; ++i) main->Host().Program().Append(test::MakeEntry(0, {1, i, 3}));
    main->Host().ProgramChanged();
    main->OnCommand(kCmdWriteAll);
    ASSERT_TRUE(RunUntilReceived(sim, "V write record 0", 2));
    Release(sim);
    ASSERT_TRUE(RunUntilIdle());
    EXPECT_EQ(prompter.Texts().back(), "全部数据已写入！\n校验通过：模块中的 5 条程序与写入时的程序一致。");
    main->Shutdown();
  }
}

// A link that goes away ends the transfer at once with the reason; the no-answer
// timeout never comes into it (the window's clock does not move).
TEST_F(TransferEndings, ALostLinkIsToldAtOnce) {
  for (const bool pty : {false, true}) {
    SCOPED_TRACE(pty ? "pty" : "tcp");
    test::IomsimProcess sim;
    ASSERT_TRUE(sim.Start(SimArgs(pty, "2")));
    Start(/*verify=*/false);
    Attach(sim, pty);
    AddEntries(4);
    main->OnCommand(kCmdWriteAll);
    ASSERT_TRUE(RunUntilSent(3));
    sim.Stop(SIGKILL);
    ASSERT_TRUE(RunUntilIdle());
    const std::string text = prompter.Texts().back();
    EXPECT_EQ(text.rfind("连接已断开\n", 0), 0u) << text;
    EXPECT_NE(text.find(pty ? "串口已断开：COM5" : "局域网 127.0.0.1:"), std::string::npos) << text;
    EXPECT_NE(text.find(kIncomplete), std::string::npos) << text;
    main->Shutdown();
  }
}

// A link that goes away while nothing runs on it is told in a box, the serial port's
// and the LAN's alike, and the status line says so.
TEST_F(TransferEndings, ALinkLostWhileIdleIsToldInABox) {
  for (const bool pty : {false, true}) {
    SCOPED_TRACE(pty ? "pty" : "tcp");
    test::IomsimProcess sim;
    ASSERT_TRUE(sim.Start(pty ? std::vector<std::string>{"--pty"} : std::vector<std::string>{"--tcp", "0"}));
    Start(/*verify=*/false);
    Attach(sim, pty);
    sim.Stop(SIGKILL);
    ASSERT_TRUE(RunUntil([&] { return !prompter.shown.empty(); }));
    ASSERT_EQ(prompter.shown.size(), 1u);
    const MessageSpec& box = prompter.shown[0];
    EXPECT_EQ(box.text.rfind(pty ? "串口已断开！\nCOM5" : "局域网连接已断开！\n127.0.0.1:", 0), 0u) << box.text;
    if (!pty) {
      // The address, then why: the module closed or reset the connection.
      const std::string where = "127.0.0.1:" + std::to_string(sim.TcpPort()) + "：";
      const std::size_t at = box.text.find(where);
      ASSERT_NE(at, std::string::npos) << box.text;
      EXPECT_GT(box.text.size(), at + where.size()) << box.text;
    }
    EXPECT_EQ(box.caption, "注意：");
    EXPECT_EQ(box.icon, MsgIcon::Warning);
    EXPECT_EQ(main->Supervisor().StatusText(), "未连接");
    main->Shutdown();
  }
}

// The question whether to stop a transfer is taken back when the transfer ends while
// it is open: the user reads how the transfer ended, and the window stays, since
// nobody answered (a 是 pressed late stops nothing and closes nothing). Asked again,
// closing needs no question.
TEST_F(TransferEndings, TheStopQuestionClosesWhenTheTransferEnds) {
  test::IomsimProcess sim;
  ASSERT_TRUE(sim.Start({"--tcp", "0", "--hold-after", "2"}));
  Start(/*verify=*/false);
  Attach(sim, /*pty=*/false);
  AddEntries(4);
  main->OnCommand(kCmdWriteAll);
  ASSERT_TRUE(RunUntilSent(3));
  prompter.ClearShown();
  bool ended_while_open = false;
  prompter.while_open = [&](const MessageSpec& box) {
    if (box.text != kStopQuestion) return;
    EXPECT_NE(box.dismissal, nullptr);
    Release(sim);
    ended_while_open = RunUntilIdle();
  };
  main->OnCommand(kCmdExit);  // the script's answer would be 是
  prompter.while_open = nullptr;
  EXPECT_TRUE(ended_while_open);
  EXPECT_FALSE(main->IsShutDown());
  EXPECT_EQ(prompter.Texts(), (std::vector<std::string>{kStopQuestion, kWrittenUnverified}));
  EXPECT_EQ(main->Session().LateAnswers(), 0u);

  prompter.ClearShown();
  main->OnCommand(kCmdExit);
  EXPECT_TRUE(main->IsShutDown());
  EXPECT_TRUE(prompter.shown.empty());
}

// With the LAN link chosen and not connected, a transfer connects first as the link
// settings say (iomconf --lan chose the link and the address); when that cannot be
// done it says so and starts nothing.
TEST_F(TransferEndings, ATransferOnAnUnconnectedLinkConnectsFirstOrStartsNothing) {
  test::IomsimProcess sim;
  ASSERT_TRUE(sim.Start({"--tcp", "0"}));
  Start(/*verify=*/false, sim.TcpPort());
  EXPECT_FALSE(main->Link().SerialChosen());
  AddEntries(2);
  main->OnCommand(kCmdWriteAll);
  ASSERT_TRUE(RunUntilIdle());
  EXPECT_EQ(prompter.Texts().back(), kWrittenUnverified);

  sim.Stop(SIGTERM);
  ASSERT_TRUE(RunUntil([&] { return prompter.Texts().back().rfind("局域网连接已断开！\n", 0) == 0; }));
  EXPECT_FALSE(main->Lan()->Receiving());
  prompter.ClearShown();
  const std::uint64_t sent = main->Session().FramesSent();
  main->OnCommand(kCmdWriteAll);
  ASSERT_EQ(prompter.shown.size(), 1u);  // no question: nothing is started
  EXPECT_EQ(prompter.shown[0].text.rfind("未连接\n", 0), 0u) << prompter.shown[0].text;
  EXPECT_EQ(main->Session().FramesSent(), sent);
  EXPECT_EQ(main->Session().State(), OperationState::Idle);
}

// Every way of closing the window or replacing its program asks while a transfer runs.
// 否 leaves the transfer running; 是 stops it before its next frame and, for a write,
// says that the module's program is incomplete.
TEST_F(TransferEndings, ClosingDuringATransferAsksFirst) {
  const std::string other = dir.File("other.qvl");
  const struct {
    const char* name;
    std::function<void(MainWindow&)> run;
    std::function<bool(MainWindow&)> went_on;
  } triggers[] = {
      {"exit", [](MainWindow& m) { m.OnCommand(kCmdExit); }, [](MainWindow& m) { return m.IsShutDown(); }},
      {"escape", [](MainWindow& m) { m.OnKey(Key::Escape); }, [](MainWindow& m) { return m.IsShutDown(); }},
      {"close box", [](MainWindow& m) { m.RequestClose(); }, [](MainWindow& m) { return m.IsShutDown(); }},
      {"session end", [](MainWindow& m) { m.OnSessionEnding(); },
       [](MainWindow& m) { return m.Session().State() == OperationState::Idle; }},
      {"new", [](MainWindow& m) { m.OnCommand(kCmdNew); }, [](MainWindow& m) { return m.Document().Program().Count() == 0; }},
      {"open", [&](MainWindow& m) {
         prompter.open_paths = {other};
         m.OnCommand(kCmdOpen);
       }, [&](MainWindow& m) { return m.Document().Path() == other; }},
  };
  for (const auto& trigger : triggers) {
    SCOPED_TRACE(trigger.name);
    test::IomsimProcess sim;
    ASSERT_TRUE(sim.Start({"--tcp", "0", "--hold-after", "2"}));
    Start(/*verify=*/false);
    prompter.save_paths = {other};
    main->OnCommand(kCmdSaveAs);  // an empty project to open
    main->OnCommand(kCmdNew);
    Attach(sim, /*pty=*/false);
    AddEntries(4);
    main->OnCommand(kCmdWriteAll);
    ASSERT_TRUE(RunUntilSent(3));
    prompter.ClearShown();

    prompter.answers = {MsgAnswer::No};
    trigger.run(*main);
    EXPECT_EQ(prompter.Texts(), std::vector<std::string>{kStopQuestion});
    EXPECT_EQ(main->Session().State(), OperationState::WriteProgram);
    EXPECT_FALSE(trigger.went_on(*main));

    prompter.ClearShown();
    prompter.answers = {MsgAnswer::Yes};
    trigger.run(*main);
    EXPECT_EQ(prompter.Texts(), (std::vector<std::string>{kStopQuestion, kIncomplete}));
    EXPECT_TRUE(trigger.went_on(*main));
    EXPECT_EQ(main->Session().State(), OperationState::Idle);
    // With the window still open, the answer to the frame that was on its way finds
    // nobody waiting: nothing more is sent.
    if (!main->IsShutDown()) {
      const std::uint64_t sent = main->Session().FramesSent();
      Release(sim);
      ASSERT_TRUE(RunUntil([&] { return main->Session().LateAnswers() == 1; }));
      EXPECT_EQ(main->Session().FramesSent(), sent);
    }
    main->Shutdown();
  }
}

// Undo and redo are greyed while a verify or a compare reads the module, and pressing
// them changes nothing: the read goes on and ends with its verdict.
TEST_F(TransferEndings, UndoWaitsForTheVerifyAndTheCompare) {
  const struct {
    const char* name;
    int command;
    const char* hold;  // answers before the read-back is held
  } cases[] = {{"verify", kCmdWriteAll, "3"}, {"compare", kCmdCompare, "0"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    test::IomsimProcess sim;
    ASSERT_TRUE(sim.Start({"--tcp", "0", "--hold-after", c.hold}));
    Start(/*verify=*/true);
    Attach(sim, /*pty=*/false);
    dialogs.editor = [](ConditionActionDialog& d) {
      d.m_entry = test::MakeEntry(0, {1, 2, 2});
      return true;
    };
    main->OnCommand(kCmdAdd);
    main->OnCommand(kCmdAdd);
    ASSERT_TRUE(view.can_undo);
    bool compared = false;
    dialogs.compare = [&](CompareDialog&) { compared = true; };

    main->OnCommand(c.command);
    ASSERT_TRUE(RunUntil([&] { return main->Session().Progress().phase != TransferPhase::WriteProgram &&
                                      main->Session().TransferRunning(); }));
    EXPECT_FALSE(view.can_undo);
    // The bar runs over the write and its verify; the status line counts each on its own.
    main->OnTimer();
    EXPECT_EQ(view.progress_label, c.command == kCmdWriteAll ? "写入并校验" : "");
    main->OnCommand(kCmdUndo);
    EXPECT_EQ(main->Document().Program().Count(), 2u);
    EXPECT_TRUE(main->Session().TransferRunning());

    Release(sim);
    ASSERT_TRUE(RunUntilIdle());
    loop.ProcessPending();
    if (c.command == kCmdWriteAll) {
      EXPECT_EQ(prompter.Texts().back(), "全部数据已写入！\n校验通过：模块中的 2 条程序与写入时的程序一致。");
    } else {
      EXPECT_TRUE(compared);
    }
    EXPECT_TRUE(view.can_undo);
    main->Shutdown();
  }
}

}  // namespace
}  // namespace iom
