// SPDX-License-Identifier: GPL-3.0-or-later
// The packet list window and the relay command generator on the offscreen platform.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimer>
#include <functional>
#include <memory>

#include "DialogTestKit.h"
#include "PacketListDialogView.h"
#include "RelayCommandDialogView.h"
#include "app/PacketListDialog.h"
#include "app/RelayCommandDialog.h"
#include "support/LinkFakes.h"

namespace iom {
namespace {

using test::ChooseFromList;
using test::Click;
using test::ClickRow;
using test::Find;
using test::Type;
using test::TypeInto;
using test::TypeOver;
using test::Utf8;

// Opens the relay generator's real window; `user` plays the user's part once it runs.
class RelayViewRunner : public DialogRunner {
 public:
  // Must be set before the wizard is used: calling an empty std::function throws.
  std::function<void(RelayCommandDialogView&)> user;

  bool RunRelay(RelayCommandDialog& dialog) override {
    RelayCommandDialogView view(dialog, nullptr);
    // exec() blocks in its own event loop, so the user's part is queued first and runs once that
    // loop turns. It has to close the window, or exec() would not return. Naming the view as
    // context drops the call if the view is gone.
    QTimer::singleShot(0, &view, [this, &view] { user(view); });
    return view.exec() == QDialog::Accepted;
  }
  bool RunEditor(ConditionActionDialog&) override { return false; }
  bool RunLinkSettings(LinkSettingsDialog&) override { return false; }
  bool RunAddress(AddressDialog&) override { return false; }
  void RunPacketList(PacketListDialog&) override {}
  void RunHelp(HelpDialog&) override {}
  void RunAbout(const AboutContent&) override {}
};

// What a user does in the generator to get the command for board 1, "查询", 0 0 0 1.
void GenerateQueryAndOk(RelayCommandDialogView& view) {
  ChooseFromList(Find<QComboBox>(view, "comboFunction"), 0);
  Click(Find<QPushButton>(view, "buttonGenerate"));
  // The last byte is the sum of the ones before it: 55 + 01 + 10 + 01 = 67 in hexadecimal.
  EXPECT_EQ(Find<QLineEdit>(view, "editOutput")->text(), "55 01 10 00 00 00 01 67");
  Click(Find<QPushButton>(view, "buttonOk"));
}

class PacketListViewTest : public testing::Test {
 protected:
  // The packets are filled in before the logic and the view are built, so that the list already
  // shows them when it first appears. The three widget pointers belong to the view and have to be
  // looked up again whenever it is replaced.
  void SetUp() override {
    Packets()[0].m_text = "hello";
    Packets()[0].m_is_hex = 0;
    Packets()[2].m_text = "0a ff ";  // as a read from the module leaves it
    Packets()[2].m_is_hex = 1;
    m_logic = std::make_unique<PacketListDialog>(Edition::Full, Packets(), m_rig.session, m_runner, Prompter());
    m_view = std::make_unique<PacketListDialogView>(*m_logic, nullptr);
    m_view->show();
    m_list = Find<QListWidget>(*m_view, "listPackets");
    m_edit = Find<QPlainTextEdit>(*m_view, "editPacket");
    m_hex = Find<QCheckBox>(*m_view, "checkHex");
  }
  PacketTable& Packets() { return m_rig.host.packets; }
  test::ScriptedPrompter& Prompter() { return m_rig.host.prompter; }
  std::string Row(int row) const { return Utf8(m_list->item(row)->text()); }
  void Press(const char* button) { Click(Find<QPushButton>(*m_view, button)); }
  // Scrolling comes first because a click at the position of a row outside the viewport would not
  // land on it; not all 32 rows need fit.
  void SelectRow(int row) {
    m_list->scrollToItem(m_list->item(row));
    ClickRow(m_list, row);
  }

  test::SessionRig m_rig;
  RelayViewRunner m_runner;
  std::unique_ptr<PacketListDialog> m_logic;
  std::unique_ptr<PacketListDialogView> m_view;
  QListWidget* m_list = nullptr;
  QPlainTextEdit* m_edit = nullptr;
  QCheckBox* m_hex = nullptr;
};

TEST_F(PacketListViewTest, EditsAndConfirmsAPacket) {
  EXPECT_EQ(Utf8(m_view->windowTitle()), "数据包列表：");
  ASSERT_EQ(m_list->count(), 32);
  EXPECT_EQ(Row(0), "01 字符串：hello");
  EXPECT_EQ(Row(2), "03 字节：0a ff ");
  // An empty packet shows just its two-digit number and a blank, without the word for its kind.
  EXPECT_EQ(Row(31), "32 ");
  EXPECT_TRUE(m_list->selectedItems().isEmpty());

  SelectRow(2);
  EXPECT_EQ(Utf8(m_edit->toPlainText()), "0a ff ");
  EXPECT_TRUE(m_hex->isChecked());

  // Moving to an empty packet must clear both the text and the check mark that row 2 had set, or
  // they would be confirmed into the wrong packet.
  SelectRow(1);
  EXPECT_EQ(m_edit->toPlainText(), "");
  EXPECT_FALSE(m_hex->isChecked());
  Type(m_edit, "开灯ON");
  Press("buttonConfirm");
  EXPECT_EQ(Packets()[1].m_text, "开灯ON");
  EXPECT_EQ(Packets()[1].m_is_hex, 0);
  EXPECT_EQ(Row(1), "02 字符串：开灯ON");
  EXPECT_EQ(m_list->currentRow(), 1);
  EXPECT_TRUE(m_list->item(1)->isSelected());
  EXPECT_TRUE(Prompter().shown.empty());

  // Toggling "16进制" changes nothing stored until it is confirmed.
  Click(m_hex);
  EXPECT_EQ(Packets()[1].m_is_hex, 0);
  EXPECT_EQ(Utf8(m_edit->toPlainText()), "开灯ON");
}

TEST_F(PacketListViewTest, APastedLineBreakIsStoredAsCrLfAndTypingGoesOn) {
  SelectRow(6);
  m_edit->insertPlainText(QStringLiteral("AT+RST\n"));  // pasted: the box holds LF
  Type(m_edit, "X");  // the cursor stays where typing left it
  EXPECT_EQ(m_edit->toPlainText(), QStringLiteral("AT+RST\nX"));
  Press("buttonConfirm");
  // The line feed in the box becomes two bytes when stored, so the 8 characters shown are kept as
  // 9 bytes.
  EXPECT_EQ(Packets()[6].m_text, "AT+RST\r\nX");
}

TEST_F(PacketListViewTest, RefusesMoreThanFiftyBytes) {
  SelectRow(4);
  // One byte over the limit of 50, so the refusal is tested right at the boundary.
  Type(m_edit, std::string(51, 'A'));
  Press("buttonConfirm");
  ASSERT_EQ(Prompter().shown.size(), 1u);
  EXPECT_EQ(Prompter().shown[0].text, "保存数据失败，数据不能超过50个字节！");
  EXPECT_EQ(Prompter().shown[0].caption, AppTitle(Edition::Full));
  EXPECT_EQ(Packets()[4].m_text, "");
  EXPECT_EQ(Utf8(m_edit->toPlainText()), std::string(51, 'A'));  // the text stays for mending

  // Removing one character leaves exactly 50 bytes, which is accepted. The message count staying
  // at 1 shows that the second confirm raised no new complaint.
  QTest::keyClick(m_edit, Qt::Key_Backspace);
  Press("buttonConfirm");
  EXPECT_EQ(Prompter().shown.size(), 1u);
  EXPECT_EQ(Packets()[4].m_text, std::string(50, 'A'));
}

TEST_F(PacketListViewTest, WizardAppendsTheGeneratedCommand) {
  SelectRow(5);
  // The trailing blank is typed on purpose: the generated command is put directly behind the
  // existing text, and the result has a single blank between AA and 55.
  Type(m_edit, "AA ");
  m_runner.user = GenerateQueryAndOk;
  Press("buttonWizard");
  EXPECT_EQ(m_edit->toPlainText(), "AA 55 01 10 00 00 00 01 67");
  EXPECT_TRUE(m_hex->isChecked());
  EXPECT_EQ(Packets()[5].m_text, "");  // not stored before it is confirmed
  Press("buttonConfirm");
  EXPECT_EQ(Packets()[5].m_text, "AA 55 01 10 00 00 00 01 67");
  EXPECT_EQ(Packets()[5].m_is_hex, 1);

  // Cancelled, the generator gives nothing.
  m_runner.user = [](RelayCommandDialogView& v) { Click(Find<QPushButton>(v, "buttonCancel")); };
  Press("buttonWizard");
  EXPECT_EQ(m_edit->toPlainText(), "AA 55 01 10 00 00 00 01 67");
}

TEST_F(PacketListViewTest, ReadFromTheModuleShowsTheNewRows) {
  // The first byte is 4, the size of the whole record with its two leading bytes, so two bytes of
  // content remain.
  m_rig.module.packets[6] = {4, 1, 0x07, 0x08};  // length, hex flag, bytes
  Press("buttonRead");
  // Pressing the button merely sends the request. The row still shows the empty packet number 7
  // until Pump() delivers the answers, and only then do the bytes 07 08 appear.
  EXPECT_EQ(Row(6), "07 ");
  m_rig.Pump();  // the module's answers arrive
  EXPECT_EQ(Row(6), "07 字节：07 08 ");
}

TEST_F(PacketListViewTest, EnterEscapeAndExitClose) {
  const std::vector<std::function<void()>> ways = {
      [this] { QTest::keyClick(m_edit, Qt::Key_Return); },
      [this] { QTest::keyClick(m_list, Qt::Key_Escape); },
      [this] { Press("buttonExit"); },
      [this] { m_view->close(); },
  };
  for (std::size_t i = 0; i < ways.size(); ++i) {
    // Each way closes the dialog, so the next one needs a new logic and view. The lambdas capture
    // this and not the widgets, so they reach the new m_edit and m_list. Packet 3 stays empty
    // throughout because closing does not store the typed text.
    SetUp();
    SelectRow(3);
    Type(m_edit, "x");
    ways[i]();
    EXPECT_FALSE(m_view->isVisible()) << "way " << i;
    EXPECT_TRUE(m_logic->State().closed) << "way " << i;
    EXPECT_EQ(m_edit->toPlainText(), "x") << "way " << i;  // Enter starts no new line
    EXPECT_EQ(Packets()[3].m_text, "") << "way " << i;
  }
}

class RelayViewTest : public testing::Test {
 protected:
  RelayViewTest() : m_view(m_logic, nullptr) { m_view.show(); }
  QLineEdit* Edit(const char* name) { return Find<QLineEdit>(m_view, name); }

  // Members are built in this order: the logic takes the prompter, and the view takes the logic.
  // Moving one up would hand over an object that does not exist yet.
  test::ScriptedPrompter m_prompter;
  RelayCommandDialog m_logic{Edition::Full, m_prompter};
  RelayCommandDialogView m_view;
};

TEST_F(RelayViewTest, StartsWithTheInitialFields) {
  EXPECT_EQ(Utf8(m_view.windowTitle()), "继电器指令生成");
  QComboBox* address = Find<QComboBox>(m_view, "comboAddress");
  EXPECT_EQ(address->count(), 256);
  EXPECT_EQ(address->currentIndex(), 1);
  EXPECT_EQ(address->currentText(), "1");
  QComboBox* function = Find<QComboBox>(m_view, "comboFunction");
  EXPECT_EQ(function->count(), 10);
  // No function is chosen at the start, so Generate has to ask for one and leave the output empty.
  EXPECT_EQ(function->currentText(), "");
  EXPECT_EQ(Edit("editData4")->text(), "1");
  EXPECT_EQ(Utf8(Find<QLabel>(m_view, "labelNote")->text()), "注意：生成的数据为十六进制数据");

  Click(Find<QPushButton>(m_view, "buttonGenerate"));  // no function chosen yet
  ASSERT_EQ(m_prompter.Texts(), std::vector<std::string>{"请选择功能码"});
  EXPECT_EQ(Edit("editOutput")->text(), "");
}

TEST_F(RelayViewTest, TypedFieldsReachTheCommand) {
  QComboBox* address = Find<QComboBox>(m_view, "comboAddress");
  TypeOver(address, "255");
  QComboBox* function = Find<QComboBox>(m_view, "comboFunction");
  TypeInto(function, "延时吸合某一路");
  for (const char* name : {"editData1", "editData2", "editData3", "editData4"}) TypeOver(Edit(name), "255");
  Click(Find<QPushButton>(m_view, "buttonGenerate"));
  // The bytes add up to 572 in hexadecimal, and the check byte keeps the low part, 72.
  EXPECT_EQ(Edit("editOutput")->text(), "55 FF 22 FF FF FF FF 72");

  // What the user types over the output is what the caller gets; a bad data field keeps
  // the dialog open with the toolkit's message.
  TypeOver(Edit("editOutput"), "01 02");
  TypeOver(Edit("editData2"), "256");
  Click(Find<QPushButton>(m_view, "buttonOk"));
  EXPECT_TRUE(m_view.isVisible());
  EXPECT_EQ(m_prompter.Texts().back(), "“请填入一个在0和255之间的整数。”");
  // The corrected field lets OK through, but the output is not generated again: the caller still
  // gets the typed "01 02", although the data fields now differ from it.
  TypeOver(Edit("editData2"), "7");
  Click(Find<QPushButton>(m_view, "buttonOk"));
  EXPECT_FALSE(m_view.isVisible());
  EXPECT_EQ(m_view.result(), QDialog::Accepted);
  EXPECT_EQ(m_logic.Output(), "01 02");
}

}  // namespace
}  // namespace iom
