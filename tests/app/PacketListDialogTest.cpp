// SPDX-License-Identifier: GPL-3.0-or-later
// The packet list dialog's logic: rows, editing within the 50-byte limit, the wizard,
// and a read from the module that refreshes the list.
#include <gtest/gtest.h>

#include "app/PacketListDialog.h"
#include "app/RelayCommandDialog.h"
#include "support/LinkFakes.h"
#include "support/ScriptedDialogs.h"

namespace iom {
namespace {

class PacketListDialogTest : public ::testing::Test {
 protected:
  PacketListDialogTest() : dialog(Edition::Full, rig.host.packets, rig.session, dialogs, rig.host.prompter) {}

  void Type(int row, const std::string& text, bool hex) {
    dialog.OnSelectionChanged(row);
    dialog.OnHexClicked(hex);
    dialog.OnTextEdited(text);
  }

  test::SessionRig rig;
  test::ScriptedDialogs dialogs;
  PacketListDialog dialog;
};

TEST_F(PacketListDialogTest, ALineBreakIsStoredAndCountedAsCrLf) {
  Type(0, "AT+RST\n", false);  // the text box gives LF
  dialog.OnConfirm();
  EXPECT_EQ(rig.host.packets[0].m_text, "AT+RST\r\n");
  // 48 characters and a line break: 50 bytes with CR LF, stored; one more is refused.
  Type(1, std::string(48, 'x') + "\n", false);
  dialog.OnConfirm();
  EXPECT_EQ(rig.host.packets[1].m_text, std::string(48, 'x') + "\r\n");
  Type(2, std::string(49, 'x') + "\n", false);
  dialog.OnConfirm();
  EXPECT_EQ(rig.host.packets[2].m_text, "");
  EXPECT_EQ(rig.host.prompter.Texts().back(), PacketListDialog::kTooLong);
}

TEST_F(PacketListDialogTest, RowsShowNumberKindAndText) {
  PacketTable& p = rig.host.packets;
  p[2].m_text = "0a ff ";
  p[2].m_is_hex = 1;
  p[3].m_text = "abc";
  p[4].m_text = "x";
  p[4].m_is_hex = 7;  // neither hex nor string: no prefix
  p[5].SetStringBytes("AT\r\n");  // one line: a line break shows as a mark
  p[6].SetStringBytes(std::string("\0A\r", 3));
  p[7].SetStringBytes("?\xFF");    // a byte that is no GBK
  dialog.Refresh();
  const auto& rows = dialog.State().rows;
  ASSERT_EQ(rows.size(), 32u);
  EXPECT_EQ(rows[0], "01 ");
  EXPECT_EQ(rows[2], "03 字节：0a ff ");
  EXPECT_EQ(rows[3], "04 字符串：abc");
  EXPECT_EQ(rows[4], "05 x");
  EXPECT_EQ(rows[5], "06 字符串：AT↵");
  EXPECT_EQ(rows[6], "07 字符串：␀A↵");
  EXPECT_EQ(rows[7], "08 字符串：?\xEF\xBF\xBD");
  EXPECT_EQ(rows[31], "32 ");
}

TEST_F(PacketListDialogTest, ConfirmKeepsTheFiftyByteLimit) {
  struct Case {
    std::string text;
    bool hex;
    bool stored;
  } cases[] = {
      {std::string(50, 'a'), false, true},
      {std::string(51, 'a'), false, false},
      {[] { std::string s; for (int i = 0; i < 25; ++i) s += "中"; return s; }(), false, true},
      {[] { std::string s; for (int i = 0; i < 26; ++i) s += "中"; return s; }(), false, false},
      {[] { std::string s = "01"; for (int i = 1; i < 50; ++i) s += " 01"; return s; }(), true, true},
      {[] { std::string s = "01"; for (int i = 1; i < 51; ++i) s += " 01"; return s; }(), true, false},
      {std::string(254, '1'), true, false},  // too long to be read as hex at all
      {"zz", true, true},                    // bad hex is stored as typed
  };
  for (const Case& c : cases) {
    rig.host.packets[0].Clear();
    rig.host.prompter.ClearShown();
    Type(0, c.text, c.hex);
    rig.host.prompter.ClearShown();  // the hex warnings while typing are not the point here
    dialog.OnConfirm();
    EXPECT_EQ(rig.host.packets[0].m_text == c.text, c.stored) << c.text;
    if (!c.stored) {
      ASSERT_EQ(rig.host.prompter.Texts(), std::vector<std::string>{PacketListDialog::kTooLong});
      EXPECT_EQ(rig.host.prompter.shown[0].caption, "iomconf");
    } else {
      EXPECT_EQ(dialog.State().selected, 0);
      EXPECT_EQ(rig.host.packets[0].m_is_hex, c.hex ? 1 : 0);
    }
  }
}

TEST_F(PacketListDialogTest, ConfirmNeedsARowAndNeverStoresWhatTheUserDidNotSee) {
  rig.host.packets[5].m_text = "keep";
  dialog.OnTextEdited("typed");
  dialog.OnConfirm();  // no row selected: nothing happens
  EXPECT_EQ(rig.host.packets[5].m_text, "keep");

  Type(5, "new", false);
  dialog.OnConfirm();
  dialog.Refresh();
  dialog.OnSelectionChanged(5);
  dialog.OnConfirm();  // right after a refresh: stores what the box shows
  EXPECT_EQ(rig.host.packets[5].m_text, "new");
}

TEST_F(PacketListDialogTest, HexBoxChangesOnlyTheInterpretationUntilConfirmed) {
  rig.host.packets[1].m_text = "12";
  dialog.OnSelectionChanged(1);
  dialog.OnHexClicked(true);
  EXPECT_EQ(rig.host.packets[1].m_is_hex, 0);
  EXPECT_EQ(dialog.State().edit_text, "12");
  dialog.OnConfirm();
  EXPECT_EQ(rig.host.packets[1].m_is_hex, 1);
  EXPECT_EQ(rig.host.packets[1].m_text, "12");
}

TEST_F(PacketListDialogTest, WizardAppendsTheGeneratedCommand) {
  dialogs.relay = [](RelayCommandDialog& relay) {
    relay.controls.function_text = "查询";
    relay.OnGenerate();
    return relay.OnOk();
  };
  Type(0, "01", true);
  rig.host.prompter.ClearShown();
  dialog.OnWizard();
  EXPECT_EQ(dialog.State().edit_text, "0155 01 10 00 00 00 01 67");
  EXPECT_TRUE(dialog.State().hex_checked);
  // The old token and the first new one joined: the hex check warns.
  EXPECT_EQ(rig.host.prompter.Texts(), std::vector<std::string>{"格式为：11 22 33 … AA BB CC … FF"});
  EXPECT_EQ(rig.host.packets[0].m_text, "");  // the table changes only on confirm

  dialogs.relay = [](RelayCommandDialog&) { return true; };  // OK with an empty output
  dialog.OnWizard();
  EXPECT_EQ(dialog.State().edit_text, "0155 01 10 00 00 00 01 67");
}

TEST_F(PacketListDialogTest, ReadFromModuleRefreshesTheListWhenDone) {
  rig.module.packets[0] = {5, 1, 1, 2, 3};
  const std::string gbk_ab = "\xB0\xA1";  // 啊
  rig.module.packets[1] = {4, 0, static_cast<std::uint8_t>(gbk_ab[0]), static_cast<std::uint8_t>(gbk_ab[1])};
  int changes = 0;  // the view is told once, when the rows are rebuilt
  dialog.SetChangedCallback([&changes] { ++changes; });
  dialog.OnReadFromModule();
  rig.Pump();
  EXPECT_EQ(changes, 1);
  EXPECT_EQ(dialog.State().rows[0], "01 字节：01 02 03 ");
  EXPECT_EQ(dialog.State().rows[1], "02 字符串：啊");
  EXPECT_EQ(rig.host.prompter.Texts().back(), "全部数据已读取完毕！");
}

TEST(RelayCommandDialogTest, GeneratesAndValidates) {
  test::ScriptedPrompter prompter;
  RelayCommandDialog relay(Edition::Full, prompter);
  relay.OnGenerate();  // no function chosen
  EXPECT_EQ(prompter.Texts(), std::vector<std::string>{"请选择功能码"});
  EXPECT_EQ(relay.Output(), "");

  relay.controls.function_text = "查询";
  relay.OnGenerate();
  EXPECT_EQ(relay.Output(), "55 01 10 00 00 00 01 67");

  relay.controls.address_selection = 255;
  relay.controls.function_text = "延时吸合某一路";
  relay.controls.data = {"255", "255", "255", "255"};
  relay.OnGenerate();
  EXPECT_EQ(relay.Output(), "55 FF 22 FF FF FF FF 72");

  // A bad data field stops the reading: it and the fields read after it keep their values.
  prompter.ClearShown();
  relay.controls.data = {"1", "2", "300", "4"};
  relay.OnGenerate();
  EXPECT_EQ(prompter.Texts(), std::vector<std::string>{"“请填入一个在0和255之间的整数。”"});
  EXPECT_EQ(relay.Output(), "55 FF 22 FF FF FF FF 72");
  EXPECT_EQ(relay.controls.data[2], "255");  // written back from the value kept
  EXPECT_FALSE([&] {
    relay.controls.data[0] = "x";
    return relay.OnOk();
  }());

  relay.controls.output = "edited";  // what the user types after generating is the result
  relay.controls.data = {"0", "0", "0", "1"};
  EXPECT_TRUE(relay.OnOk());
  EXPECT_EQ(relay.Output(), "edited");
}

}  // namespace
}  // namespace iom
