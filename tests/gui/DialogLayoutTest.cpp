// SPDX-License-Identifier: GPL-3.0-or-later
// Every caption of the dialogs fits its control, in the states worth a look (Chinese
// must never be clipped, also after a caption changes at run time). With the
// environment variable IOM_SCREENSHOT_DIR set, each state is also saved there as a PNG.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QCheckBox>
#include <QDir>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <memory>

#include <QScreen>
#include <QTest>

#include "Appearance.h"
#include "CompareDialogView.h"
#include "QtDialogRunner.h"
#include "ConditionActionDialogView.h"
#include "DialogTestKit.h"
#include "HelpDialogView.h"
#include "TrafficMonitorView.h"
#include "app/CompareDialog.h"
#include "app/TrafficMonitor.h"
#include "link/FrameTrace.h"
#include "tools/HelpDialog.h"
#include "PacketListDialogView.h"
#include "RelayCommandDialogView.h"
#include "app/PacketListDialog.h"
#include "app/RelayCommandDialog.h"
#include "editor/ConditionActionDialog.h"
#include "model/Bytes.h"
#include "support/LinkFakes.h"
#include "support/ScriptedDialogs.h"
#include "support/ScriptedPrompter.h"

namespace iom {
namespace {

using test::Click;
using test::ClickRow;
using test::Find;

// Shows the dialog, lets its layout settle and checks every visible label and button.
void ExpectCaptionsFit(QDialog& dialog, const char* picture) {
  dialog.show();
  QCoreApplication::processEvents();
  for (const QWidget* w : dialog.findChildren<QWidget*>()) {
    if (!w->isVisible() ||
        (qobject_cast<const QLabel*>(w) == nullptr && qobject_cast<const QAbstractButton*>(w) == nullptr))
      continue;
    EXPECT_GE(w->width(), w->sizeHint().width()) << picture << ": " << w->objectName().toStdString();
    EXPECT_GE(w->height(), w->sizeHint().height()) << picture << ": " << w->objectName().toStdString();
  }
  const QString dir = qEnvironmentVariable("IOM_SCREENSHOT_DIR");
  if (!dir.isEmpty()) {
    EXPECT_TRUE(dialog.grab().save(QDir(dir).filePath(QString::fromLatin1(picture) + ".png")));
  }
}

class DialogLayoutTest : public testing::Test {
 protected:
  test::ScriptedPrompter m_prompter;
};

// Every window starts no larger than its screen (unless its smallest size is larger):
// also on a small screen at a large scale, which a second run of this test has.
TEST_F(DialogLayoutTest, EveryWindowStartsWithinItsScreen) {
  const ModuleComparison comparison;
  const CompareDialog compare(comparison, Edition::Full, 1);
  HelpDialog help;
  help.Start();
  FrameTrace trace;
  TrafficMonitor monitor(trace, m_prompter);
  PacketTable packets;
  test::ScriptedDialogs dialogs;
  test::SessionRig rig;
  PacketListDialog packet_list(Edition::Full, packets, rig.session, dialogs, m_prompter);
  std::vector<std::unique_ptr<QWidget>> windows;
  windows.push_back(std::make_unique<gui::CompareDialogView>(compare, nullptr));
  windows.push_back(std::make_unique<gui::HelpDialogView>(help, nullptr));
  windows.push_back(std::make_unique<gui::TrafficMonitorView>(monitor, nullptr));
  windows.push_back(std::make_unique<PacketListDialogView>(packet_list, nullptr));
  for (const auto& window : windows) {
    const QSize room = window->screen()->availableGeometry().size();
    const QSize least = window->minimumSizeHint().expandedTo(window->minimumSize());
    EXPECT_LE(window->width(), std::max(room.width(), least.width())) << window->metaObject()->className();
    EXPECT_LE(window->height(), std::max(room.height(), least.height())) << window->metaObject()->className();
  }
}

// A window of its own (the traffic monitor) is placed over the window it belongs to and
// moved back onto the screen, with room for the window manager's frame, wherever that
// window stands; a window larger than the screen keeps its top left on it.
TEST_F(DialogLayoutTest, AWindowOfItsOwnStartsOnTheScreen) {
  const QRect room(0, 0, 1280, 1000);
  const QSize size(720, 423);
  const struct {
    QRect over;
    QPoint place;
  } cases[] = {
      {QRect(200, 150, 800, 600), QPoint(231, 214)},  // centred over the window
      {QRect(600, 700, 800, 600), QPoint(544, 529)},  // the window near the bottom right
      {QRect(-400, -300, 800, 600), QPoint(0, 0)},    // partly off the top left
      {QRect(), QPoint(271, 264)},                    // no window: the screen's centre
  };
  for (const auto& c : cases) {
    const QPoint place = gui::PlaceWithin(size, c.over, room);
    EXPECT_EQ(place, c.place) << c.over.x() << "," << c.over.y();
  }
  EXPECT_EQ(gui::PlaceWithin(QSize(2000, 1500), QRect(600, 700, 800, 600), room), QPoint(0, 0));
  EXPECT_EQ(gui::PlaceWithin(size, QRect(600, 700, 800, 600), room.translated(1280, 0)), QPoint(1280, 529));

  // The runner places the monitor so: over the main window in the middle of the screen,
  // and wholly on the screen when the main window stands at its bottom right.
  QWidget owner;
  owner.resize(800, 600);
  const QRect screen = owner.screen()->availableGeometry();
  FrameTrace trace;
  TrafficMonitor monitor(trace, m_prompter);
  for (const bool at_the_edge : {false, true}) {
    owner.move(at_the_edge ? QPoint(screen.right() - 400, screen.bottom() - 200)
                           : screen.center() - QPoint(400, 300));
    owner.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&owner, 20000));
    gui::QtDialogRunner runner(&owner);
    runner.ShowTrafficMonitor(monitor);
    QWidget* window = runner.TrafficMonitorWindow();
    ASSERT_NE(window, nullptr);
    const QRect placed = window->frameGeometry();
    EXPECT_TRUE(screen.contains(placed)) << placed.x() << "," << placed.y() << " " << placed.width() << "x"
                                         << placed.height();
    if (!at_the_edge) {
      EXPECT_LE((placed.center() - owner.frameGeometry().center()).manhattanLength(), 64)
          << placed.x() << "," << placed.y();
    }
    window->close();
    QCoreApplication::processEvents();
  }
}

TEST_F(DialogLayoutTest, EditorOnBothSides) {
  Instruction wireless;  // condition "无线遥控器", learned parameter 2 and code 300
  wireless.m_body[kBodyKind] = 9;
  wireless.m_body[kBodyParam1] = 2;
  wireless.m_body[kBodyParam2] = 1;
  WriteU32BE(wireless.m_body.data() + kBodyValue, 2);
  WriteU32BE(wireless.m_body.data() + kBodyValue2, 300);
  wireless.m_head = 1;
  wireless.m_or_previous = 1;
  wireless.m_remark = "客厅灯遥控器 A键";
  ConditionActionDialog logic(Edition::Full, nullptr, m_prompter);
  logic.m_entry = wireless;
  logic.Start();
  ConditionActionDialogView view(logic, nullptr);
  ExpectCaptionsFit(view, "editor-condition");
  Click(Find<QCheckBox>(view, "checkOrPrevious"));  // the caption becomes "逻辑与"
  Click(Find<QRadioButton>(view, "radioAction"));   // "条件不满足时输出", the longest caption
  ExpectCaptionsFit(view, "editor-action");

  Instruction send;  // action "发送固定字符串" with a text
  send.m_is_action = 1;
  send.m_body[kBodyKind] = 10;
  send.m_body[kBodyParam1] = 1;
  ConditionActionDialog serial(Edition::SerialOnly, nullptr, m_prompter);
  serial.m_entry = send;
  serial.Start();
  ConditionActionDialogView serial_view(serial, nullptr);
  serial.OnParam3Edited("开门 OPEN");
  serial.OnRemarkEdited("门禁");
  ExpectCaptionsFit(serial_view, "editor-serial-action");
}

TEST_F(DialogLayoutTest, PacketListWithHexAndStringPackets) {
  test::SessionRig rig;
  test::ScriptedDialogs dialogs;
  PacketTable packets;
  packets[0].m_text = "55 01 10 00 00 00 01 67";
  packets[0].m_is_hex = 1;
  packets[1].m_text = "你好 hello";
  packets[1].m_is_hex = 0;
  PacketListDialog logic(Edition::Full, packets, rig.session, dialogs, m_prompter);
  PacketListDialogView view(logic, nullptr);
  view.show();
  ClickRow(Find<QListWidget>(view, "listPackets"), 1);
  ExpectCaptionsFit(view, "packet-list");
}

TEST_F(DialogLayoutTest, RelayGeneratorAfterGenerating) {
  RelayCommandDialog logic(Edition::Full, m_prompter);
  RelayCommandDialogView view(logic, nullptr);
  view.show();
  test::ChooseFromList(Find<QComboBox>(view, "comboFunction"), 9);  // "延时吸合某一路", the longest name
  Click(Find<QPushButton>(view, "buttonGenerate"));
  ExpectCaptionsFit(view, "relay-generator");
  EXPECT_EQ(Find<QPushButton>(view, "buttonOk")->text(), QString::fromUtf8("确定"));
  EXPECT_EQ(Find<QPushButton>(view, "buttonCancel")->text(), QString::fromUtf8("取消"));
}

}  // namespace
}  // namespace iom
