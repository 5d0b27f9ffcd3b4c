// SPDX-License-Identifier: GPL-3.0-or-later
// The window's verify, compare and traffic monitor on real widgets, against the
// module simulator over TCP: the 通信 items, the status line, the compare dialog and
// the monitor window.
#include <gtest/gtest.h>

#include <QLabel>
#include <QMenuBar>
#include <QProgressBar>
#include <QPushButton>
#include <QTableView>

#include "CompareDialogView.h"
#include "GuiTestSupport.h"
#include "MainWindowRig.h"
#include "MainWindowView.h"
#include "QtDialogRunner.h"
#include "QtInvoker.h"
#include "TrafficMonitorView.h"
#include "app/CommandIds.h"
#include "app/LinkSupervisor.h"
#include "app/MainWindow.h"
#include "link/LanLink.h"
#include "support/IomsimProcess.h"
#include "support/ScriptedPrompter.h"
#include "support/TempDir.h"

namespace iom {
namespace {

// Takes one main window through a session with the simulator process: connect, open a project,
// write, compare, watch the traffic, then switch verification off. The steps build on each other:
// the simulator alters a record as it is written, and both the failed verification and the marked
// row of the comparison come from that one write. Results arrive while the event loop runs, hence
// the waits between a command and its checks.
class TransferCheckViewsTest : public ::testing::Test, protected test::MainWindowRig {
 protected:
  // Runs after the test body, so the simulator, a local there, is already gone when the logic
  // shuts down. The check covers a body that returned before Open, as when the simulator does not
  // start.
  void TearDown() override {
    if (logic) logic->Shutdown();
  }
  QString Status() const { return view->StatusLabel()->text(); }
  bool Shown(const std::string& lead) const {
    // rfind with position 0 can match only at the start of a text, so what follows `lead` may
    // vary.
    for (const std::string& text : prompter.Texts())
      if (text.rfind(lead, 0) == 0) return true;
    return false;
  }

};

TEST_F(TransferCheckViewsTest, VerifyCompareAndMonitorFromTheCommunicationMenu) {
  test::IomsimProcess sim;
  // Port 0 lets the system pick a free port; TcpPort() then gives the real one.
  ASSERT_TRUE(sim.Start({"--tcp", "0", "--alter-record", "2"})) << sim.Stderr();
  Open();
  QAction* verify = view->Action(kCmdVerifyAfterWrite);
  ASSERT_NE(verify, nullptr);
  EXPECT_TRUE(verify->isCheckable());
  EXPECT_TRUE(verify->isChecked());
  EXPECT_EQ(Status(), QString::fromUtf8("未连接"));

  ASSERT_TRUE(logic->Session().ConnectLan(*logic->Lan(), "127.0.0.1", sim.TcpPort()));
  const QString connected = QString::fromUtf8("局域网 127.0.0.1:%1 已连接").arg(sim.TcpPort());
  ASSERT_TRUE(test::WaitUntil([&] { return Status() == connected; })) << Status().toStdString();
  EXPECT_EQ(view->ProgressBar()->format(), QStringLiteral("%p%"));

  prompter.open_paths = {std::string(IOM_SAMPLES_DIR) + "/windows-profile-four-entries.qvl"};
  logic->OnCommand(kCmdOpen);
  QTest::mouseClick(view->Button(1008), Qt::LeftButton);  // 写入: the module stores record 2 altered
  ASSERT_TRUE(test::WaitUntil([&] { return Shown("全部数据已写入！\n校验未通过"); }))
      << ::testing::PrintToString(prompter.Texts());
  // The status line follows on its next refresh.
  EXPECT_TRUE(test::WaitUntil([&] { return Status() == connected; })) << Status().toStdString();

  std::vector<QString> signs;
  QColor changed_colour;
  // Must be set before the compare is triggered. The cells are copied out here because the dialog
  // is closed at the end of the callback.
  test::WhenDialogOpens<gui::CompareDialogView>([&](gui::CompareDialogView& d) {
    const QAbstractItemModel* rows = d.findChild<QTableView*>("tableProgram")->model();
    for (int r = 0; r < rows->rowCount(); ++r) signs.push_back(rows->index(r, 0).data().toString());
    changed_colour = rows->index(1, 2).data(Qt::BackgroundRole).value<QBrush>().color();
    d.accept();
  });
  view->Action(kCmdCompare)->trigger();
  ASSERT_TRUE(test::WaitUntil([&] { return !signs.empty(); }));
  // Record 0 is the program header, so the altered record 2 is the second entry: row 1 of four.
  EXPECT_EQ(signs, (std::vector<QString>{"", QString::fromUtf8("≠"), "", ""}));
  EXPECT_NE(changed_colour, QColor(Qt::white));

  view->Action(kCmdTrafficMonitor)->trigger();
  auto* monitor = qobject_cast<gui::TrafficMonitorView*>(dialogs.TrafficMonitorWindow());
  ASSERT_NE(monitor, nullptr);
  ASSERT_TRUE(monitor->isVisible());
  logic->OnCommand(kCmdReadModuleClock);
  // The query goes out before its reply, so once the reply is shown the sent frame can be checked
  // without another wait.
  ASSERT_TRUE(test::WaitUntil([&] { return monitor->ShownText().contains(QString::fromUtf8("U 查询的应答")); }))
      << monitor->ShownText().toStdString();
  EXPECT_TRUE(monitor->ShownText().contains(QString::fromUtf8("发送 01 55 00 00 00 00 0D C6")));
  QTest::mouseClick(monitor->findChild<QPushButton*>("buttonPause"), Qt::LeftButton);
  EXPECT_TRUE(logic->Supervisor().Monitor().Paused());
  QTest::mouseClick(monitor->findChild<QPushButton*>("buttonClear"), Qt::LeftButton);
  EXPECT_TRUE(monitor->ShownText().isEmpty());
  monitor->close();
  EXPECT_FALSE(logic->Supervisor().Tracing());

  // trigger() flips a checkable item and runs its command, as a click does. It comes last because
  // the write above needs verification on.
  verify->trigger();
  EXPECT_FALSE(verify->isChecked());
  EXPECT_FALSE(logic->Session().VerifyAfterWrite());
}

}  // namespace
}  // namespace iom
