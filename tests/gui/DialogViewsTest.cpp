// SPDX-License-Identifier: GPL-3.0-or-later
// The dialogs of the main window on real widgets: the address dialog, the message
// boxes, and the link settings dialog connecting to the module simulator.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <algorithm>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>

#include "AddressDialogView.h"
#include "LinkSettingsDialogView.h"
#include "GuiTestSupport.h"
#include "MainWindowRig.h"
#include "MainWindowView.h"
#include "QtDialogRunner.h"
#include "QtInvoker.h"
#include "QtPrompter.h"
#include "StartArguments.h"
#include "app/MainWindow.h"
#include "app/NumberField.h"
#include "support/IomsimProcess.h"
#include "support/ScriptedPrompter.h"
#include "support/TempDir.h"

namespace iom {
namespace {

using gui::AddressDialogView;
using gui::LinkSettingsDialogView;

// The main window logic with the real dialogs and scripted message boxes.
class DialogViewsTest : public ::testing::Test, protected test::MainWindowRig {
 protected:

  // Selects the field's text and types `text` over it, key by key.
  static void TypeOver(QLineEdit* edit, const char* text) {
    // The keys go to the widget as events, so whatever the dialog does per keystroke runs for each
    // character, which a plain setText() of the whole string would not show. With the old text
    // selected, the first key replaces it. The text is read as Latin-1, enough for the digits and
    // dots typed here.
    edit->setFocus();
    edit->selectAll();
    QTest::keyClicks(edit, QString::fromLatin1(text));
  }

  // Counts whole-string matches among the message texts recorded by the scripted prompter, so a
  // message that differs by one character counts as 0. The tests rely on exact counts to catch a
  // message shown twice as well as one not shown.
  std::size_t Count(const std::string& text) const {
    const auto texts = prompter.Texts();
    return static_cast<std::size_t>(std::count(texts.begin(), texts.end(), text));
  }

};

TEST_F(DialogViewsTest, AddressDialogRefuses256AsTypedAndOnOkThenTakes255) {
  Open();
  // Starts at the failing value: if the dialog does not open and the steps below do not run, the
  // expectation after the command still fails.
  bool closed_by_256 = true;
  // The steps are registered before the command that opens the dialog, because the command returns
  // only when they have run; the checks after it read what they left behind.
  test::WhenDialogOpens<AddressDialogView>([&](AddressDialogView& d) {
    EXPECT_EQ(d.windowTitle(), "Dialog");
    QLineEdit* field = d.findChild<QLineEdit*>("editAddress");
    // The prefixes 2 and 25 lie within 0 to 255, so the range message comes only with the third
    // key. The click on OK with 256 still in the field brings the second one.
    TypeOver(field, "256");
    QTest::mouseClick(d.findChild<QPushButton*>("buttonOk"), Qt::LeftButton);
    closed_by_256 = !d.isVisible();
    // The refused text is still in the field: Backspace turns 256 into 25, and the 5 makes it 255,
    // the highest address accepted. Now OK closes the dialog.
    QTest::keyClick(field, Qt::Key_Backspace);
    QTest::keyClicks(field, "5");
    QTest::mouseClick(d.findChild<QPushButton*>("buttonOk"), Qt::LeftButton);
  });
  logic->OnCommand(kCmdSetAddress);

  EXPECT_FALSE(closed_by_256);
  EXPECT_EQ(Count(OutOfRangeMessage(0, 255)), 2u);  // once as typed, once on OK
  EXPECT_EQ(view->AddressLabel()->text(), QString::fromUtf8("目标地址：255"));
}

TEST_F(DialogViewsTest, QuestionBoxShowsChineseButtonsAndAnswersWhatWasClicked) {
  gui::QtPrompter real;
  // Ok is not an answer this box offers, so a No at the end can only come from Show().
  MsgAnswer answer = MsgAnswer::Ok;
  QString shown_text, shown_caption;
  QStringList buttons;
  test::WhenDialogOpens<QMessageBox>([&](QMessageBox& box) {
    shown_text = box.text();
    shown_caption = box.windowTitle();
    // All captions are collected before anything is clicked, since the click ends the box.
    for (QAbstractButton* b : box.buttons()) buttons << b->text();
    for (QAbstractButton* b : box.buttons()) {
      if (b->text() == QString::fromUtf8("否")) b->click();
    }
  });
  // The text ends in a piece of markup on purpose: it has to reach the box unchanged, neither
  // stripped nor escaped, as the comparison below requires.
  answer = real.Show(MessageSpec{"确认要删除本条信息吗？<b>", "警告", MsgButtons::YesNo, MsgIcon::Question});

  EXPECT_EQ(answer, MsgAnswer::No);
  EXPECT_EQ(shown_text, QString::fromUtf8("确认要删除本条信息吗？<b>"));
  EXPECT_EQ(shown_caption, QString::fromUtf8("警告"));
  // The order of buttons in a message box depends on the platform style, so the captions are
  // sorted first. QString sorts by code unit, which puts 否 (U+5426) before 是 (U+662F).
  buttons.sort();
  EXPECT_EQ(buttons, QStringList({QString::fromUtf8("否"), QString::fromUtf8("是")}));
}

// 保存 / 不保存 / 取消, each answering what it says; 保存 is the default button unless
// the logic names another, and Enter presses the default; Esc cancels.
TEST_F(DialogViewsTest, SaveQuestionHasThreeButtons) {
  gui::QtPrompter real;
  struct Case {
    const char* what;
    // Left empty, the choice is the prompter's own; the rows without a value expect 保存 as the
    // default button.
    std::optional<MsgAnswer> default_answer;  // as the logic asks
    const char* clicked;                      // a button's text, or none for the key
    // Sent only when no button text is given; the rows that click carry Key_unknown, which is not
    // used.
    Qt::Key key;
    MsgAnswer expected;
    const char* default_button;
  };
  // The last two rows name a default other than 保存, and Enter must then give that answer. This
  // shows that Enter follows the default button and is not tied to saving.
  const Case cases[] = {{"保存", {}, "保存", Qt::Key_unknown, MsgAnswer::Save, "保存"},
                        {"不保存", {}, "不保存", Qt::Key_unknown, MsgAnswer::Discard, "保存"},
                        {"取消", {}, "取消", Qt::Key_unknown, MsgAnswer::Cancel, "保存"},
                        {"Enter", {}, nullptr, Qt::Key_Return, MsgAnswer::Save, "保存"},
                        {"Esc", {}, nullptr, Qt::Key_Escape, MsgAnswer::Cancel, "保存"},
                        {"Enter, 取消 named", MsgAnswer::Cancel, nullptr, Qt::Key_Return, MsgAnswer::Cancel, "取消"},
                        {"Enter, 不保存 named", MsgAnswer::Discard, nullptr, Qt::Key_Return, MsgAnswer::Discard, "不保存"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const MessageSpec question{"当前工程已修改，是否保存？", "iomconf", MsgButtons::SaveDiscardCancel, MsgIcon::Question,
                               c.default_answer};
    QStringList buttons;
    QString default_button;
    test::WhenDialogOpens<QMessageBox>([&](QMessageBox& box) {
      for (QAbstractButton* b : box.buttons()) buttons << b->text();
      // A box without a default button leaves the string empty, which matches none of the expected
      // captions, so the comparison at the end of the loop fails.
      if (box.defaultButton() != nullptr) default_button = box.defaultButton()->text();
      // The key goes to the box itself and not to one of its buttons, so the dialog's own handling
      // of Enter and Esc decides the answer.
      if (c.clicked == nullptr) QTest::keyClick(&box, c.key);
      for (QAbstractButton* b : box.buttons())
        if (c.clicked != nullptr && b->text() == QString::fromUtf8(c.clicked)) b->click();
    });
    EXPECT_EQ(real.Show(question), c.expected);
    buttons.sort();
    EXPECT_EQ(buttons, QStringList({QString::fromUtf8("不保存"), QString::fromUtf8("保存"), QString::fromUtf8("取消")}));
    EXPECT_EQ(default_button.toStdString(), c.default_button);
  }
}

TEST_F(DialogViewsTest, LinkSettingsConnectToTheSimulatorAndTheProgramIsWrittenAndReadBack) {
  test::IomsimProcess sim;
  // Port 0 lets the system pick a free port, so parallel runs do not collide; the number actually
  // in use is read from TcpPort() further down.
  ASSERT_TRUE(sim.Start({"--tcp", "0"})) << sim.Stderr();
  Open();
  // The scripted answer to the file question must be in place before the open command asks it.
  prompter.open_paths = {std::string(IOM_SAMPLES_DIR) + "/windows-profile-four-entries.qvl"};
  logic->OnCommand(kCmdOpen);
  // A copy and not a reference: the document is emptied and filled again later, and the result is
  // compared with this state.
  const InstructionList written = logic->Document().Program();
  ASSERT_EQ(written.Count(), 4u);

  test::WhenDialogOpens<LinkSettingsDialogView>([&](LinkSettingsDialogView& d) {
    EXPECT_EQ(d.windowTitle(), QString::fromUtf8("端口设置"));
    EXPECT_EQ(d.findChild<QComboBox*>("comboPort")->count(), 255);
    QTest::mouseClick(d.findChild<QRadioButton*>("radioLan"), Qt::LeftButton);
    TypeOver(d.findChild<QLineEdit*>("editIp"), "127.0.0.1");
    // The temporary string lives until the end of the full expression, so the pointer from c_str()
    // stays valid during the whole call.
    TypeOver(d.findChild<QLineEdit*>("editTcpPort"), std::to_string(sim.TcpPort()).c_str());
    QTest::mouseClick(d.findChild<QPushButton*>("buttonConnect"), Qt::LeftButton);
  });
  // This button opens the link settings, where the steps registered above run. The success message
  // is already recorded when the click returns, so it is checked without waiting. Without a link
  // the later steps make no sense, hence the ASSERT.
  QTest::mouseClick(view->Button(1021), Qt::LeftButton);
  ASSERT_EQ(Count("建立连接成功"), 1u) << ::testing::PrintToString(prompter.Texts());

  QTest::mouseClick(view->Button(1008), Qt::LeftButton);  // 写入; the question is answered Yes
  // Writing continues after the click has returned, so the test polls for the final message. Its
  // text includes the verified count, 4, the same as the entries loaded from the sample.
  ASSERT_TRUE(test::WaitUntil([&] { return Count("全部数据已写入！\n校验通过：模块中的 4 条程序与写入时的程序一致。") == 1; }))
      << ::testing::PrintToString(prompter.Texts());

  // Emptying the document first makes sure that the four rows seen at the end come from the module
  // and are not left over from the file.
  logic->OnCommand(kCmdNew);
  ASSERT_EQ(view->ProgramList()->model()->rowCount(), 0);
  QTest::mouseClick(view->Button(1007), Qt::LeftButton);  // 读取
  ASSERT_TRUE(test::WaitUntil([&] { return Count("全部数据已读取完毕！") == 1; }))
      << ::testing::PrintToString(prompter.Texts());
  EXPECT_EQ(logic->Document().Program(), written);
  EXPECT_EQ(view->ProgramList()->model()->rowCount(), 4);
}

TEST(StartArguments, LanOptionOnlySetsTheStartDefaults) {
  struct Case {
    std::vector<std::string> args;
    bool ok;
    std::string address;
    int port;
    Edition edition = Edition::Full;
  };
  // The rows stand on both sides of each limit: port 65535 is taken and 65536 refused, 0 is
  // allowed, and "8o" ends in a letter. The last row repeats the first one's arguments, which the
  // serial-only edition refuses.
  const Case cases[] = {
      {{"--lan", "127.0.0.1:5000"}, true, "127.0.0.1", 5000},
      {{"--lan=192.168.1.20:0"}, true, "192.168.1.20", 0},
      {{"--lan", "h:65535"}, true, "h", 65535},
      {{"--lan", "h:65536"}, false, "", 0},
      {{"--lan", ":80"}, false, "", 0},
      {{"--lan", "host:"}, false, "", 0},
      {{"--lan", "host:8o"}, false, "", 0},
      {{"--lan"}, false, "", 0},
      {{"--connect"}, false, "", 0},
      {{"--lan", "127.0.0.1:5000"}, false, "", 0, Edition::SerialOnly},
  };
  for (const Case& c : cases) {
    // New options for each row, so an address or port accepted earlier cannot make a later row
    // pass.
    MainOptions options;
    options.edition = c.edition;
    const gui::StartArguments parsed = gui::ParseStartArguments(c.args, options);
    EXPECT_EQ(parsed.error.empty(), c.ok) << c.args.back();
    // For a refused command line only the error is checked; the address and port in those rows are
    // fillers.
    if (!c.ok) continue;
    EXPECT_EQ(options.lan_address, c.address);
    EXPECT_EQ(options.tcp_port, c.port);
  }
}

TEST(StartArguments, ProjectFileSettingsFileAndRequests) {
  struct Case {
    std::vector<std::string> args;
    std::string error;  // a part of it; "" when accepted
    std::optional<std::string> open_file;
    std::optional<std::string> settings;
  };
  // Relative project paths are resolved against /work and tidied: "../p/./demo.qvl" becomes
  // /p/demo.qvl. The settings path is kept as given, so "s.ini" stays relative. After "--" a
  // leading dash is part of a file name.
  const Case cases[] = {
      {{"demo.qvl"}, "", "/work/demo.qvl", {}},
      {{"../p/./demo.qvl", "--settings", "s.ini"}, "", "/p/demo.qvl", "s.ini"},
      {{"--settings=/etc/x.ini", "/abs/a.qvl"}, "", "/abs/a.qvl", "/etc/x.ini"},
      {{"--", "-odd.qvl"}, "", "/work/-odd.qvl", {}},
      {{"a.qvl", "b.qvl"}, "only one project file", {}, {}},
      {{"--settings"}, "--settings needs a file", {}, {}},
      {{"-odd.qvl"}, "unknown argument", {}, {}},
  };
  for (const Case& c : cases) {
    MainOptions options;
    for (Edition edition : {Edition::Full, Edition::SerialOnly}) {
      // Parsing writes the project file into the options, so they are reset for each edition;
      // otherwise the second pass could succeed on the first one's result.
      options = MainOptions{};
      options.edition = edition;
      const gui::StartArguments parsed = gui::ParseStartArguments(c.args, options, "/work");
      // Searching for an empty string succeeds at position 0 in any text, so this line proves
      // nothing for accepted rows. The separate comparison with "" below covers them.
      EXPECT_NE(parsed.error.find(c.error), std::string::npos) << c.args.front() << ": " << parsed.error;
      if (!c.error.empty()) continue;
      EXPECT_EQ(parsed.error, "");
      EXPECT_EQ(options.open_file, c.open_file) << c.args.front();
      EXPECT_EQ(parsed.settings, c.settings) << c.args.front();
    }
  }
  using gui::StartRequest;
  // The request is found even behind a project file, but after "--" the same word is only a file
  // name and the program runs normally.
  EXPECT_EQ(gui::FindStartRequest({"a.qvl", "--version"}), StartRequest::Version);
  EXPECT_EQ(gui::FindStartRequest({"-h"}), StartRequest::Help);
  EXPECT_EQ(gui::FindStartRequest({"--", "--version"}), StartRequest::Run);
}

// Our arguments are checked before the toolkit takes its own out of the command line.
TEST(StartArguments, ToolkitOptionsAreLeftToTheToolkit) {
  using Args = std::vector<std::string>;
  // Options that take a value swallow the next argument, flags such as -reverse do not, and a
  // value option at the very end goes alone. Names must match in full: -styles stays, as does
  // -reverse=1, a flag given a value. From "--" on, nothing is removed.
  const std::pair<Args, Args> cases[] = {
      {{"-platform", "offscreen", "a.qvl"}, {"a.qvl"}},
      {{"--style", "fusion", "-reverse", "--settings", "s.ini"}, {"--settings", "s.ini"}},
      {{"-style=fusion", "-qmljsdebugger=port:1", "--widgetcount", "-display", ":1"}, {}},
      {{"-stylesheet", "x.qss", "--bogus", "-platform"}, {"--bogus"}},
      {{"--lan", "h:1", "-styles", "-reverse=1"}, {"--lan", "h:1", "-styles", "-reverse=1"}},
      {{"--", "-reverse", "-style", "b.qvl"}, {"--", "-reverse", "-style", "b.qvl"}},
  };
  for (const auto& [args, ours] : cases) EXPECT_EQ(gui::WithoutToolkitOptions(args), ours) << args.front();
}

}  // namespace
}  // namespace iom
