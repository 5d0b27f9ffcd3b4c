// SPDX-License-Identifier: GPL-3.0-or-later
// The condition/action editor's window on the offscreen platform: what a user does in
// it reaches the logic, and what the logic decides shows in it.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QFocusEvent>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>
#include <memory>
#include <vector>

#include "ConditionActionDialogView.h"
#include "DialogTestKit.h"
#include "editor/ConditionActionDialog.h"
#include "support/FakeRemotes.h"
#include "support/ScriptedPrompter.h"

namespace iom {
namespace {

using test::ChooseFromList;
using test::Click;
using test::Find;
using test::TypeInto;
using test::TypeOver;
using test::Utf8;

using test::FakeRemotes;

// Puts the editor's real logic and window together over a scripted prompter and fake remotes.
// Tests act on the widgets and then read the entry through Entry(), or call the logic and read the
// widgets. Open() has to come first, since the other helpers dereference what it creates.
class EditorViewTest : public testing::Test {
 protected:
  ConditionActionDialogView& Open(const Instruction& entry = Instruction{}, Edition edition = Edition::Full) {
    m_logic = std::make_unique<ConditionActionDialog>(edition, &m_remotes, m_prompter);
    // The entry is set before Start(), and the view is built after it, so the window begins with
    // logic that already holds this entry.
    m_logic->m_entry = entry;
    m_logic->Start();
    m_view = std::make_unique<ConditionActionDialogView>(*m_logic, nullptr);
    m_view->show();
    return *m_view;
  }
  QComboBox* Combo(const char* name) { return Find<QComboBox>(*m_view, name); }
  QCheckBox* Check(const char* name) { return Find<QCheckBox>(*m_view, name); }
  // Refers to the logic's own entry, so each call sees the latest edits; the reference ends with
  // that logic object.
  const Instruction& Entry() const { return m_logic->m_entry; }

  // Members are destroyed in reverse order: the window goes before the logic it was given, and the
  // logic before the remotes and the prompter it was given.
  test::ScriptedPrompter m_prompter;
  FakeRemotes m_remotes;
  std::unique_ptr<ConditionActionDialog> m_logic;
  std::unique_ptr<ConditionActionDialogView> m_view;
};

TEST_F(EditorViewTest, AddsAnEntryTypedIntoTheWindow) {
  auto& view = Open();
  EXPECT_EQ(Utf8(view.windowTitle()), "输入选择");
  EXPECT_TRUE(Find<QRadioButton>(view, "radioCondition")->isChecked());
  EXPECT_FALSE(Check("checkSide")->isVisible());
  EXPECT_EQ(Utf8(Check("checkHead")->text()), "附加条件");
  EXPECT_EQ(Utf8(Check("checkOrPrevious")->text()), "与上条件逻辑");
  QComboBox* kind = Combo("comboKind");
  EXPECT_EQ(kind->count(), 19);
  // A new entry has no kind yet, so nothing is selected, although the list is already filled.
  EXPECT_EQ(kind->currentIndex(), -1);
  EXPECT_EQ(kind->currentText(), "");

  // Rows count from 0 and the stored kinds from 1, so row 10 is kind 11.
  ChooseFromList(kind, 10);  // "时间设定" (time of day)
  EXPECT_EQ(Entry().m_body[kBodyKind], 11);
  EXPECT_EQ(Utf8(kind->currentText()), "时间设定");
  EXPECT_GT(Combo("comboParam1")->count(), 0);
  EXPECT_EQ(Combo("comboParam1")->currentIndex(), 0);  // the first option is stored at once
  QComboBox* param3 = Combo("comboParam3");
  EXPECT_EQ(Utf8(param3->currentText()), "00时00分00秒");  // the time stored so far
  // The field already shows a time, so it is selected and replaced as a whole. The colon form is
  // understood too and is split into the hour, minute and second bytes checked below.
  TypeOver(param3, "12:30:05");
  // Sent in two parts: 开灯 as one input method commit, then the space and the A as key clicks.
  TypeInto(Combo("comboRemark"), "开灯 A");
  Click(Check("checkHead"));
  Click(Check("checkOrPrevious"));
  EXPECT_EQ(Utf8(Check("checkOrPrevious")->text()), "逻辑或");
  Click(Find<QPushButton>(view, "buttonOk"));

  EXPECT_EQ(view.result(), QDialog::Accepted);
  EXPECT_FALSE(view.isVisible());
  const Instruction& e = Entry();
  EXPECT_EQ(e.m_is_action, 0);
  // Neither parameter was touched by the user: choosing the kind selected the first option, index
  // 0, and stored it as 1.
  EXPECT_EQ(e.m_body[kBodyParam1], 1);
  EXPECT_EQ(e.m_body[kBodyParam2], 1);
  EXPECT_EQ(e.m_body[kBodyHour], 12);
  EXPECT_EQ(e.m_body[kBodyMinute], 30);
  EXPECT_EQ(e.m_body[kBodySecond], 5);
  EXPECT_EQ(e.m_remark, "开灯 A");
  EXPECT_EQ(e.m_head, 1);
  EXPECT_EQ(e.m_or_previous, 1);
}

TEST_F(EditorViewTest, SwitchingSidesKeepsTheCodesAndRelabels) {
  Instruction timer;
  // Kind 3 exists on both sides with different meanings: a timer as a condition, an intermediate
  // relay as an action. The switch below therefore changes the caption while the number stays.
  timer.m_body[kBodyKind] = 3;  // condition "定时器"
  auto& view = Open(timer);
  QComboBox* kind = Combo("comboKind");
  EXPECT_EQ(Utf8(kind->currentText()), "定时器");
  QComboBox* param3 = Combo("comboParam3");
  TypeInto(param3, "42");

  Click(Find<QRadioButton>(view, "radioAction"));
  EXPECT_EQ(Entry().m_is_action, 1);
  EXPECT_EQ(kind->count(), 13);
  EXPECT_EQ(Utf8(kind->currentText()), "中间继电器");
  EXPECT_EQ(Utf8(Check("checkHead")->text()), "条件不满足时输出");
  EXPECT_FALSE(Check("checkOrPrevious")->isVisible());
  // Only the display is cleared. If the switch also erased the stored value, the 42 could not come
  // back below.
  EXPECT_EQ(param3->currentText(), "");  // the relay action has no value

  Click(Find<QRadioButton>(view, "radioCondition"));
  EXPECT_EQ(Entry().m_is_action, 0);
  EXPECT_EQ(kind->count(), 19);
  EXPECT_EQ(Utf8(kind->currentText()), "定时器");
  EXPECT_EQ(param3->currentText(), "42");  // kept in the entry all along
  EXPECT_TRUE(Check("checkOrPrevious")->isVisible());
  EXPECT_EQ(Utf8(Check("checkHead")->text()), "附加条件");
}

TEST_F(EditorViewTest, SerialOnlyEditionChoosesTheSideWithOneCheckBox) {
  Instruction action;
  // Only the side is set, so the check box must take its tick and its caption from the entry and
  // not from a click.
  action.m_is_action = 1;
  auto& view = Open(action, Edition::SerialOnly);
  QCheckBox* side = Check("checkSide");
  EXPECT_FALSE(Find<QRadioButton>(view, "radioCondition")->isVisible());
  EXPECT_FALSE(Find<QRadioButton>(view, "radioAction")->isVisible());
  EXPECT_TRUE(side->isVisible());
  EXPECT_TRUE(side->isChecked());  // ticked for an action entry
  EXPECT_EQ(Utf8(side->text()), "输出结果");
  EXPECT_EQ(Combo("comboKind")->count(), 13);

  Click(side);
  EXPECT_FALSE(side->isChecked());
  EXPECT_EQ(Utf8(side->text()), "输入条件");
  EXPECT_EQ(Entry().m_is_action, 0);
  // The serial-only edition offers two conditions fewer than the full one (17 against 19), while
  // both list 13 actions.
  EXPECT_EQ(Combo("comboKind")->count(), 17);
  EXPECT_TRUE(Check("checkOrPrevious")->isVisible());
}

TEST_F(EditorViewTest, ExecReturnsAcceptedOnlyForOk) {
  Open();
  // exec() blocks in its own event loop, so the click is queued beforehand and runs once that loop
  // turns. With the view as context object, the timer is dropped if the view is destroyed first.
  QTimer::singleShot(0, m_view.get(), [this] { Click(Find<QPushButton>(*m_view, "buttonOk")); });
  EXPECT_EQ(m_view->exec(), QDialog::Accepted);
  EXPECT_EQ(m_logic->State().result, EditorResult::Ok);

  // Escape typed into a field, the close box and 取消 all cancel.
  const std::vector<std::function<void(ConditionActionDialogView&)>> cancels = {
      [](ConditionActionDialogView& v) { QTest::keyClick(Find<QComboBox>(v, "comboParam3"), Qt::Key_Escape); },
      [](ConditionActionDialogView& v) { v.close(); },
      [](ConditionActionDialogView& v) { Click(Find<QPushButton>(v, "buttonCancel")); },
  };
  for (std::size_t i = 0; i < cancels.size(); ++i) {
    Open();
    // The index is captured by value and the list by reference, which holds because exec() returns
    // before either goes out of scope. In the first way Escape is sent to a combo box, so it must
    // travel up from there to the dialog.
    QTimer::singleShot(0, m_view.get(), [this, &cancels, i] { cancels[i](*m_view); });
    EXPECT_EQ(m_view->exec(), QDialog::Rejected) << "way " << i;
    EXPECT_EQ(m_logic->State().result, EditorResult::Cancel) << "way " << i;
  }
}

TEST_F(EditorViewTest, RemoteKindsAskTheModuleAndShowItsReport) {
  auto& view = Open();
  ChooseFromList(Combo("comboKind"), 8);  // "无线遥控器"
  // Choosing the kind alone sends one request, before any field gets the focus. ASSERT, because
  // the next line reads element 0.
  ASSERT_EQ(m_remotes.requests.size(), 1u);
  EXPECT_EQ(m_remotes.requests[0], RemoteKind::Wireless);

  // Moving into parameter 3 or 4 asks again; the window coming back to the front (after
  // a message box) or a field's own list closing does not.
  const struct {
    const char* field;
    Qt::FocusReason reason;
    bool asks;
  } cases[] = {
      {"comboParam3", Qt::MouseFocusReason, true},         {"comboParam4", Qt::TabFocusReason, true},
      {"comboParam3", Qt::ActiveWindowFocusReason, false}, {"comboParam4", Qt::PopupFocusReason, false},
      {"comboRemark", Qt::MouseFocusReason, false},
  };
  for (const auto& c : cases) {
    // Each row compares with the count just before it, so the request made on choosing the kind
    // and those of earlier rows do not matter.
    const std::size_t before = m_remotes.requests.size();
    // A made-up event fixes the focus reason exactly, which moving the real focus could not do on
    // every platform.
    QFocusEvent focus(QEvent::FocusIn, c.reason);
    QApplication::sendEvent(Combo(c.field), &focus);
    // Queued work runs before the count is taken, so a request made with a delay is counted in its
    // own row and not in the next.
    QCoreApplication::processEvents();
    EXPECT_EQ(m_remotes.requests.size() - before, c.asks ? 1u : 0u) << c.field << " reason " << c.reason;
  }

  ASSERT_EQ(m_remotes.ReportWindow(), m_logic.get());
  // The first number goes to parameter 3 and the second to parameter 4, and the report changes the
  // entry as well as the display.
  m_remotes.ReportWindow()->OnModuleReport(2, 300);
  EXPECT_EQ(Combo("comboParam3")->currentText(), "2");
  EXPECT_EQ(Combo("comboParam4")->currentText(), "300");
  EXPECT_EQ(Entry().Value2(), 300u);

  Click(Find<QPushButton>(view, "buttonOk"));
  // Once the editor has closed it is no longer registered for reports, so a late one has no
  // finished editor to reach.
  EXPECT_EQ(m_remotes.ReportWindow(), nullptr);
}

}  // namespace
}  // namespace iom
