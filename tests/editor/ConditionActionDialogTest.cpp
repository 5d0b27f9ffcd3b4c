// SPDX-License-Identifier: GPL-3.0-or-later
#include "editor/ConditionActionDialog.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "editor/ValueFields.h"
#include "platform/Gbk.h"
#include "support/FakeRemotes.h"
#include "support/ScriptedPrompter.h"

namespace iom {
namespace {

using test::FakeRemotes;

// Drives the condition and action editor dialog by calling its event handlers directly, then
// compares the entry it edits with the state it shows. A test opens a dialog on an entry,
// optionally with a kind already chosen, feeds it selections, typed text, focus events or module
// reports, and reads both sides back. The two can differ on purpose: a field may show text that
// was refused, and the entry may keep bytes that the chosen kind does not show. Requests to the
// module and message boxes go to fakes that record them.
class EditorTest : public testing::Test {
 protected:
  // The entry has to be in place before Start, which fills the fields from it. Opening again
  // destroys the previous dialog, so a reference returned by an earlier call must not be used
  // afterwards.
  ConditionActionDialog& Open(const Instruction& entry = Instruction{}, Edition edition = Edition::Full) {
    m_dialog = std::make_unique<ConditionActionDialog>(edition, &m_remotes, m_prompter);
    m_dialog->m_entry = entry;
    m_dialog->Start();
    return *m_dialog;
  }
  // An entry of the given side and kind, as the dialog stores it when the kind is chosen.
  ConditionActionDialog& OpenWithKind(bool action, int kind, Edition edition = Edition::Full) {
    Instruction entry;
    entry.m_is_action = action ? 1 : 0;
    auto& dialog = Open(entry, edition);
    // Kind codes count from 1 and list positions from 0, so kind 13 is position 12. The side is
    // set in the entry beforehand because the same code names a different kind on the other side.
    dialog.OnKindSelected(kind - 1);
    // Choosing a wireless or infrared kind may already send a request; dropping it here lets a
    // test count only those caused by its own events.
    m_remotes.requests.clear();
    return dialog;
  }
  const EditorState& State() const { return m_dialog->State(); }
  const Instruction& Entry() const { return m_dialog->m_entry; }

  // Members are destroyed in reverse order, so the dialog goes first. It has to: its destructor
  // still reaches into the remotes to clear the report window.
  test::ScriptedPrompter m_prompter;
  FakeRemotes m_remotes;
  std::unique_ptr<ConditionActionDialog> m_dialog;
};

// A run is one length byte and then that many data bytes. The bytes 2, 0A, FF give back 0A FF.
// Zero bytes inside the run are kept, unlike in the text field, which stops at the first one.
std::vector<std::uint8_t> StoredRun(const Instruction& entry) {
  const auto* data = entry.m_body.data() + kBodyRunData;
  return {data, data + entry.m_body[kBodyRunLength]};
}

// Converts each char to an unsigned byte, so GBK bytes above 0x7F compare equal to the stored
// ones.
std::vector<std::uint8_t> Bytes(const std::string& s) { return {s.begin(), s.end()}; }

// The count is of copies, not bytes: 101 copies of a Chinese character are 303 bytes in UTF-8 but
// 202 in GBK.
std::string Repeat(const std::string& s, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += s;
  return out;
}

TEST_F(EditorTest, NewEntryOpensOnTheConditionSideWithNothingChosen) {
  Open();
  const auto& s = State();
  EXPECT_FALSE(s.side_is_check_box);
  EXPECT_EQ(s.side, 0);
  EXPECT_EQ(s.head.caption, "附加条件");
  EXPECT_FALSE(s.head.checked);
  EXPECT_EQ(s.or_previous.caption, "与上条件逻辑");
  EXPECT_TRUE(s.or_previous.visible);
  EXPECT_FALSE(s.or_previous.checked);
  ASSERT_EQ(s.kind.items.size(), 19u);
  EXPECT_EQ(s.kind.items.front(), "外部输入");
  EXPECT_EQ(s.kind.items.back(), "公用模拟量");
  EXPECT_EQ(s.kind.selected, -1);
  EXPECT_EQ(s.kind.text, "");
  for (const ComboState* field : {&s.param1, &s.param2, &s.param3, &s.param4, &s.remark}) {
    EXPECT_TRUE(field->items.empty());
    EXPECT_EQ(field->text, "");
  }

  // OK accepts an entry with no kind chosen: no message appears and the entry still equals a
  // default one.
  m_dialog->OnOk();
  EXPECT_EQ(State().result, EditorResult::Ok);
  EXPECT_EQ(Entry(), Instruction{});
  EXPECT_TRUE(m_prompter.shown.empty());
  EXPECT_TRUE(m_remotes.requests.empty());

  // A closed dialog takes no more events.
  m_dialog->OnKindSelected(0);
  EXPECT_EQ(Entry(), Instruction{});
}

TEST_F(EditorTest, ModifiedEntryOpensWithEverythingShown) {
  Instruction entry;
  entry.m_is_action = 1;
  entry.m_head = 1;
  entry.m_body[kBodyKind] = 13;     // 操作联机modbus设备
  entry.m_body[kBodyParam1] = 101;  // 数据口2 功能码0
  entry.m_body[kBodyParam2] = 254;  // 地址253
  entry.SetValue1(40001);
  entry.SetValue2(7);
  entry.m_remark = "泵 1";
  Open(entry);

  const auto& s = State();
  EXPECT_EQ(s.side, 1);
  EXPECT_EQ(s.head.caption, "条件不满足时输出");
  EXPECT_TRUE(s.head.checked);
  EXPECT_FALSE(s.or_previous.visible);
  EXPECT_EQ(s.kind.items.size(), 13u);
  EXPECT_EQ(s.kind.selected, 12);
  EXPECT_EQ(s.kind.text, "操作联机modbus设备");
  EXPECT_EQ(s.param1.items.size(), 200u);
  // Option codes count from 1 too: code 101 is position 100 of 200, where the second data port
  // begins with function code 0. In the same way code 254 is the last of the 254 addresses, which
  // are named from 0.
  EXPECT_EQ(s.param1.selected, 100);
  EXPECT_EQ(s.param1.text, "数据口2 功能码0");
  EXPECT_EQ(s.param2.items.size(), 254u);
  EXPECT_EQ(s.param2.text, "地址253");
  EXPECT_EQ(s.param3.text, "40001");
  EXPECT_EQ(s.param4.text, "7");
  EXPECT_EQ(s.remark.text, "泵 1");

  // Opening and confirming without an edit must give back the same entry, so filling the fields
  // may not write anything to it.
  m_dialog->OnOk();
  EXPECT_EQ(Entry(), entry);
}

TEST_F(EditorTest, StoredValuesShowInTheValueFields) {
  struct Case {
    const char* what;
    bool action;
    int kind;
    std::vector<std::uint8_t> value_area;  // body 3 on
    std::string param3;
    std::string param4;
  };
  // Runs hold GBK while the fields show UTF-8. The length byte counts GBK bytes, so these two
  // characters make a run of 4.
  const std::string gbk_text = Utf8ToGbk("开灯");
  std::vector<std::uint8_t> text_run{static_cast<std::uint8_t>(gbk_text.size())};
  text_run.insert(text_run.end(), gbk_text.begin(), gbk_text.end());
  // Numbers are stored high byte first: 0, 0, 1, 0 is 256, and 0, 0, 1, 44 is 256 + 44 = 300. A
  // time of day leaves the first byte of the area out of what it shows. The switch state is an
  // option code, so 2 is the second option. The over-long run claims 255 bytes but shows 249, all
  // zero because nothing else was put in the body.
  const Case cases[] = {
      {"action timer value", true, 2, {0, 0, 1, 0}, "256", ""},
      {"action wireless values", true, 7, {0, 0, 0, 2, 0, 0, 1, 44}, "2", "300"},
      {"action string", true, 10, text_run, "开灯", ""},
      {"action string ends at a zero byte", true, 10, {3, 'A', 0, 'B'}, "A", ""},
      {"action hex data", true, 11, {2, 0x0A, 0xFF}, "0a ff", ""},
      {"condition time of day", false, 11, {0, 8, 30, 0}, "08时30分00秒", ""},
      {"condition infrared values", false, 10, {0, 0, 0, 5, 0, 0, 0, 6}, "5", "6"},
      {"condition switch state", false, 18, {2}, "闭合", ""},
      {"condition hex data", false, 17, {1, 0x05}, "05", ""},
      // A run length no editor writes (from a file) is shown only up to what an image holds.
      {"condition over-long run", false, 17, {255}, Repeat("00 ", 248) + "00", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Instruction entry;
    entry.m_is_action = c.action ? 1 : 0;
    entry.m_body[kBodyKind] = static_cast<std::uint8_t>(c.kind);
    entry.m_body[kBodyParam1] = 1;
    entry.m_body[kBodyParam2] = 1;
    std::copy(c.value_area.begin(), c.value_area.end(), entry.m_body.begin() + kBodyValue);
    Open(entry);
    EXPECT_EQ(State().param3.text, c.param3);
    EXPECT_EQ(State().param4.text, c.param4);
  }
}

TEST_F(EditorTest, ChoosingAKindStoresTheFirstOptions) {
  Instruction entry;
  entry.m_remark = "留着";
  entry.m_body[kBodyValue2] = 0x55;
  Open(entry);

  m_dialog->OnKindSelected(17);  // 联机开关量
  EXPECT_EQ(Entry().m_body[kBodyKind], 18);
  EXPECT_EQ(Entry().m_body[kBodyParam1], 1);
  EXPECT_EQ(Entry().m_body[kBodyParam2], 1);
  // This kind starts on its third option, not its first, while both parameters start at code 1.
  EXPECT_EQ(Entry().m_body[kBodyValue], 3);      // 断开到闭合
  EXPECT_EQ(Entry().m_body[kBodyValue2], 0x55);  // other value bytes stay
  const auto& s = State();
  EXPECT_EQ(s.kind.text, "联机开关量");
  EXPECT_EQ(s.param1.items.size(), 255u);
  EXPECT_EQ(s.param1.text, "地址 1");
  EXPECT_EQ(s.param2.text, "第1路");
  ASSERT_EQ(s.param3.items.size(), 5u);
  EXPECT_EQ(s.param3.text, "断开到闭合");
  EXPECT_EQ(s.remark.text, "留着");

  m_dialog->OnParam1Selected(9);
  m_dialog->OnParam2Selected(31);
  m_dialog->OnParam3Selected(4);
  EXPECT_EQ(Entry().m_body[kBodyParam1], 10);
  EXPECT_EQ(Entry().m_body[kBodyParam2], 32);
  EXPECT_EQ(Entry().m_body[kBodyValue], 5);
  EXPECT_EQ(State().param3.text, "状态翻转");

  // Another kind starts over with the first options and body 3 = 0; a selection
  // outside a list is no choice.
  m_dialog->OnKindSelected(4);  // 内部变量
  m_dialog->OnParam3Selected(0);
  m_dialog->OnParam1Selected(32);
  // The condition side has 19 kinds at positions 0 to 18, so 19 is just past the end and the kind
  // chosen before stays.
  m_dialog->OnKindSelected(19);
  EXPECT_EQ(Entry().m_body[kBodyKind], 5);
  EXPECT_EQ(Entry().m_body[kBodyParam1], 1);
  EXPECT_EQ(Entry().m_body[kBodyParam2], 1);
  EXPECT_EQ(Entry().m_body[kBodyValue], 0);
  EXPECT_TRUE(State().param3.items.empty());
  // A kind with a typed number shows a stored zero as "0"; an empty field means that the kind has
  // no such value.
  EXPECT_EQ(State().param3.text, "0");
}

// Only the side flag changes; the codes are read again from the other side's lists. Kind 3 is a
// timer as a condition and an intermediate relay as an action. The value 100 is hidden meanwhile
// but not erased, so it shows again on the way back.
TEST_F(EditorTest, SwitchingSidesKeepsTheCodes) {
  Instruction timer;
  timer.m_body[kBodyKind] = 3;  // 定时器
  timer.m_body[kBodyParam1] = 5;
  timer.m_body[kBodyParam2] = 2;
  timer.SetValue1(100);
  Open(timer);

  m_dialog->OnSideClicked(1);
  EXPECT_EQ(Entry().m_is_action, 1);
  EXPECT_EQ(Entry().m_body[kBodyKind], 3);
  EXPECT_EQ(Entry().m_body[kBodyParam1], 5);
  EXPECT_EQ(Entry().Value1(), 100u);
  const auto& s = State();
  EXPECT_EQ(s.side, 1);
  EXPECT_EQ(s.kind.text, "中间继电器");
  EXPECT_EQ(s.param1.text, "中间继电器5");
  EXPECT_EQ(s.param2.text, "闭合");
  EXPECT_EQ(s.param3.text, "");  // an intermediate relay has no value
  EXPECT_EQ(s.head.caption, "条件不满足时输出");
  EXPECT_FALSE(s.or_previous.visible);

  m_dialog->OnSideClicked(0);
  EXPECT_EQ(Entry().m_is_action, 0);
  EXPECT_EQ(State().kind.text, "定时器");
  EXPECT_EQ(State().param3.text, "100");
  EXPECT_EQ(State().head.caption, "附加条件");
  EXPECT_EQ(State().or_previous.caption, "与上条件逻辑");
  EXPECT_TRUE(State().or_previous.visible);
}

TEST_F(EditorTest, SwitchingSidesDropsAParameter4TheOtherSideLacks) {
  auto& dialog = OpenWithKind(true, 13);  // 操作联机modbus设备
  dialog.OnParam4Edited("300");
  dialog.OnSideClicked(0);  // condition kind 13: 日期 月设定, no parameter 4
  EXPECT_EQ(State().param4.text, "");
  // Only the field is emptied. The stored 300 stays in the entry, as it does for other values the
  // new side does not show.
  EXPECT_EQ(Entry().Value2(), 300u);
}

TEST_F(EditorTest, CheckBoxesSetTheFlags) {
  Open();
  m_dialog->OnHeadClicked(true);
  EXPECT_EQ(Entry().m_head, 1);
  m_dialog->OnOrPreviousClicked(true);
  EXPECT_EQ(Entry().m_or_previous, 1);
  // The caption names the logic only after a click. Until then, and again after a change of side,
  // it is the neutral one.
  EXPECT_EQ(State().or_previous.caption, "逻辑或");
  m_dialog->OnOrPreviousClicked(false);
  EXPECT_EQ(Entry().m_or_previous, 0);
  EXPECT_EQ(State().or_previous.caption, "逻辑与");
  m_dialog->OnHeadClicked(false);
  EXPECT_EQ(Entry().m_head, 0);

  // The flags survive the side switch and reach the caller through OK.
  m_dialog->OnOrPreviousClicked(true);
  // The action side hides the box for the logic with the previous condition, yet its flag has to
  // outlive the switch.
  m_dialog->OnSideClicked(1);
  m_dialog->OnHeadClicked(true);
  m_dialog->OnOk();
  EXPECT_EQ(Entry().m_head, 1);
  EXPECT_EQ(Entry().m_or_previous, 1);
  EXPECT_EQ(Entry().m_is_action, 1);
}

TEST_F(EditorTest, TimeOfDayKeepsItsLastValidValue) {
  auto& dialog = OpenWithKind(false, 11);  // 时间设定
  dialog.OnParam3Edited("12:30:05");
  EXPECT_EQ(Entry().m_body[kBodyHour], 12);
  EXPECT_EQ(Entry().m_body[kBodyMinute], 30);
  EXPECT_EQ(Entry().m_body[kBodySecond], 5);
  // Too short, one digit too many, empty, and full-width digits: each is refused whole. The second
  // text begins with a valid time, so a check of the beginning alone would let it through. The
  // full-width text takes 12 bytes in GBK, as many as a time written with 时, 分 and 秒.
  for (const char* text : {"12:30", "12:30:051", "", "１２３０４５"}) {
    dialog.OnParam3Edited(text);
    EXPECT_EQ(Entry().m_body[kBodySecond], 5) << text;
  }
  // The field keeps what was typed even when the entry did not take it.
  EXPECT_EQ(State().param3.text, "１２３０４５");
  dialog.OnParam3Edited("99时99分99秒");  // no range check
  EXPECT_EQ(Entry().m_body[kBodyHour], 99);
  EXPECT_EQ(Entry().m_body[kBodySecond], 99);
  EXPECT_TRUE(m_prompter.shown.empty());
}

TEST_F(EditorTest, TypedNumbers) {
  const struct {
    const char* text;
    std::uint32_t value;
  } cases[] = {
      {"100", 100},        {"  -1", 0xFFFFFFFFu}, {"+12abc", 12},        {"abc", 0}, {"", 0},
      {"- 5", 0},          {"4294967295", 0xFFFFFFFFu}, {"4294967296", 0}, {"-2147483648", 0x80000000u},
      {"\t 7 8", 7},       {"１２", 0},
  };
  // Leading blanks and one sign are skipped, and reading stops at the first character that is not
  // an ASCII digit, so "- 5" gives 0. Results are taken modulo 2^32: -1 becomes 0xFFFFFFFF and
  // 4294967296 becomes 0.
  for (const auto& c : cases) EXPECT_EQ(ReadTypedNumber(c.text), c.value) << c.text;

  auto& dialog = OpenWithKind(false, 9);  // 无线遥控器: two numbers
  dialog.OnParam3Edited("-1");
  dialog.OnParam4Edited("300");
  EXPECT_EQ(Entry().Value1(), 0xFFFFFFFFu);
  EXPECT_EQ(Entry().Value2(), 300u);

  // Kinds without such a value store nothing.
  const Instruction before = Entry();
  dialog.OnKindSelected(0);  // 外部输入
  // Taken after the choice, because choosing a kind itself writes the kind, the parameters and
  // body 3.
  const Instruction chosen = Entry();
  dialog.OnParam3Edited("12");
  dialog.OnParam4Edited("34");
  EXPECT_EQ(Entry(), chosen);
  EXPECT_EQ(Entry().Value2(), before.Value2());
}

// The limit counts GBK bytes. 101 Chinese characters are 202 bytes and are cut to 100; 199 letters
// and one such character are 201 bytes, and the whole character is dropped, leaving 199. The field
// itself goes on showing the full text.
TEST_F(EditorTest, TypedTextIsCutAt200BytesWithoutSplittingACharacter) {
  const struct {
    bool action;
    int kind;
    std::string typed;
    std::string stored;  // UTF-8
  } cases[] = {
      {true, 10, std::string(201, 'a'), std::string(200, 'a')},
      {true, 10, Repeat("中", 101), Repeat("中", 100)},
      {false, 16, std::string(199, 'a') + "中", std::string(199, 'a')},
      {false, 16, "AB", "AB"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.typed.substr(0, 6));
    auto& dialog = OpenWithKind(c.action, c.kind);
    dialog.OnParam3Edited(c.typed);
    EXPECT_EQ(StoredRun(Entry()), Bytes(Utf8ToGbk(c.stored)));
    EXPECT_EQ(State().param3.text, c.typed);
  }
}

TEST_F(EditorTest, HexDataKeepsItsLastValidValue) {
  auto& dialog = OpenWithKind(true, 11);  // 发送固定数据
  // A group may have one digit, so "2" is stored as 02, and letters count in either case.
  dialog.OnParam3Edited("11 2 aB");
  const std::vector<std::uint8_t> stored{0x11, 0x02, 0xAB};
  EXPECT_EQ(StoredRun(Entry()), stored);

  // Deleting all text keeps the data, without a box.
  dialog.OnParam3Edited("");
  EXPECT_EQ(StoredRun(Entry()), stored);
  EXPECT_TRUE(m_prompter.shown.empty());

  const struct {
    std::string text;
    std::string warning;
  } faults[] = {
      {"11 GG", "字符范围0-9或A-F不能有特殊字符"},
      {"112 33", "格式为：11 22 33 … AA BB CC … FF"},
      {"11 223", "格式为：11 22 33 … AA BB CC … FF, 中间要有空格"},
      // Valid, but more than the hex reader takes (254 characters).
      {Repeat("11 ", 84) + "11", kHexTooLongText},
  };
  for (const auto& f : faults) {
    // Cleared for each text, so that exactly one box is counted per refused edit. The last text is
    // 84 * 3 + 2 = 254 characters long.
    m_prompter.ClearShown();
    dialog.OnParam3Edited(f.text);
    ASSERT_EQ(m_prompter.shown.size(), 1u) << f.text;
    EXPECT_EQ(m_prompter.shown[0].text, f.warning);
    EXPECT_EQ(m_prompter.shown[0].caption, "警告：");
    EXPECT_EQ(StoredRun(Entry()), stored);
  }

  // The longest text the reader takes is stored in full; blanks alone store no bytes.
  dialog.OnParam3Edited(Repeat("1 ", 126) + "1");
  EXPECT_EQ(StoredRun(Entry()), std::vector<std::uint8_t>(127, 0x01));
  // Blanks are not the same as an empty field: they store a run of length 0, where empty text
  // leaves the old data in place.
  dialog.OnParam3Edited("   ");
  EXPECT_TRUE(StoredRun(Entry()).empty());
}

TEST_F(EditorTest, WirelessReportFillsAndStoresBothValues) {
  int changes = 0;
  auto& dialog = Open();
  dialog.SetChangedCallback([&] { ++changes; });
  dialog.OnKindSelected(8);  // 无线遥控器
  ASSERT_EQ(m_remotes.requests, std::vector<RemoteKind>{RemoteKind::Wireless});
  EXPECT_EQ(m_remotes.ReportWindow(), &dialog);

  // Choosing the kind may report changes as well. From here one report must cause a single
  // notification, although it fills two values.
  changes = 0;
  m_remotes.Deliver(2, 300);
  EXPECT_EQ(State().param3.text, "2");
  EXPECT_EQ(State().param4.text, "300");
  EXPECT_EQ(Entry().Value1(), 2u);
  EXPECT_EQ(Entry().Value2(), 300u);
  EXPECT_EQ(changes, 1);

  // After the kind has changed to one that learns nothing, a report is ignored.
  dialog.OnKindSelected(2);  // 定时器
  const Instruction timer = Entry();
  // Called directly, so the dialog itself has to turn the report away, whoever holds the report
  // window.
  dialog.OnModuleReport(7, 8);
  EXPECT_EQ(Entry(), timer);
  // With the high byte first, 2 is stored as 0, 0, 0, 2; zeroing body 3 clears a byte that was
  // already 0.
  EXPECT_EQ(State().param3.text, "2");  // only body 3 started afresh
}

TEST_F(EditorTest, FocusAsksAgainEachTime) {
  auto& dialog = OpenWithKind(true, 8);  // 红外发射
  dialog.OnParam3Focused();
  dialog.OnParam3Focused();
  dialog.OnParam4Focused();
  EXPECT_EQ(m_remotes.requests, std::vector<RemoteKind>(3, RemoteKind::Infrared));

  // The test goes by the text in the kind field, which the user may type.
  m_remotes.requests.clear();
  dialog.OnKindTextEdited("无线发射");
  dialog.OnParam3Focused();
  dialog.OnKindTextEdited("无线");
  dialog.OnParam3Focused();
  // Only the complete name led to a request; the shortened one matched no kind that learns, even
  // though the entry still holds the infrared kind.
  EXPECT_EQ(m_remotes.requests, std::vector<RemoteKind>{RemoteKind::Wireless});

  dialog.OnKindSelected(0);  // 输出状态变化
  EXPECT_EQ(m_remotes.requests.size(), 1u);
}

TEST_F(EditorTest, ClosingReleasesTheReportWindow) {
  for (const bool ok : {true, false}) {
    auto& dialog = OpenWithKind(false, 10);  // 红外遥控器
    dialog.OnParam3Focused();
    ASSERT_EQ(m_remotes.ReportWindow(), &dialog);
    ok ? dialog.OnOk() : dialog.OnCancel();
    EXPECT_EQ(m_remotes.ReportWindow(), nullptr);
    EXPECT_EQ(State().result, ok ? EditorResult::Ok : EditorResult::Cancel);
  }

  // Another window in the slot is left alone; a dialog that dies clears its own.
  struct OtherWindow : ReportReceiver {
    void OnModuleReport(std::uint32_t, std::uint32_t) override {}
  } other;
  Open();
  m_remotes.SetReportWindow(&other);
  m_dialog->OnOk();
  EXPECT_EQ(m_remotes.ReportWindow(), &other);
  // The dialog is already closed here, so this checks the destructor by itself. Without its
  // clean-up the remotes would keep a pointer to a destroyed window.
  m_remotes.SetReportWindow(m_dialog.get());
  m_dialog.reset();
  EXPECT_EQ(m_remotes.ReportWindow(), nullptr);
}

TEST_F(EditorTest, WithoutAModuleNothingIsRequested) {
  // Built by hand because the fixture's Open passes the fake remotes; here the pointer is null,
  // and choosing, focusing and closing must all cope with that.
  ConditionActionDialog dialog(Edition::Full, nullptr, m_prompter);
  dialog.Start();
  dialog.OnKindSelected(8);  // 无线遥控器
  dialog.OnParam3Focused();
  dialog.OnModuleReport(4, 5);  // still taken when it comes
  dialog.OnOk();
  EXPECT_EQ(dialog.State().result, EditorResult::Ok);
  EXPECT_EQ(dialog.m_entry.Value1(), 4u);
  EXPECT_TRUE(m_prompter.shown.empty());
}

TEST_F(EditorTest, SerialOnlyEditionUsesOneCheckBoxAndLearnsNoInfrared) {
  Open(Instruction{}, Edition::SerialOnly);
  EXPECT_TRUE(State().side_is_check_box);
  EXPECT_EQ(State().side_check_caption, "输入条件");
  EXPECT_EQ(State().kind.items.size(), 17u);

  m_dialog->OnSideClicked(1);
  EXPECT_EQ(State().side_check_caption, "输出结果");
  EXPECT_EQ(State().head.caption, "条件不满足时输出");
  EXPECT_FALSE(State().or_previous.visible);
  EXPECT_EQ(Entry().m_is_action, 1);

  Instruction action;
  action.m_is_action = 1;
  Open(action, Edition::SerialOnly);
  EXPECT_EQ(State().side, 1);
  EXPECT_EQ(State().side_check_caption, "输出结果");

  // Infrared kinds ask for nothing and take no report; their values are typed.
  for (const auto& [is_action, kind] : {std::pair{false, 10}, std::pair{true, 8}}) {
    auto& dialog = OpenWithKind(is_action, kind, Edition::SerialOnly);
    dialog.OnParam3Focused();
    dialog.OnParam3Edited("6");
    // Nothing was requested, so the dialog did not register itself. Setting the window by hand
    // makes the report reach it, and the typed 6 must survive.
    m_remotes.SetReportWindow(&dialog);
    m_remotes.Deliver(2, 300);
    EXPECT_TRUE(m_remotes.requests.empty());
    EXPECT_EQ(Entry().Value1(), 6u);
    EXPECT_EQ(State().param4.text, "0");
  }

  auto& dialog = OpenWithKind(false, 9, Edition::SerialOnly);  // 无线遥控器
  dialog.OnParam4Focused();
  EXPECT_EQ(m_remotes.requests, std::vector<RemoteKind>{RemoteKind::Wireless});
  m_remotes.Deliver(2, 300);
  EXPECT_EQ(Entry().Value2(), 300u);
}

// This edition lists 17 conditions, so kind 18 has no position and shows as -1 with empty fields.
// Selections and typed text then have nothing to apply to and must not alter the entry.
TEST_F(EditorTest, SerialOnlyEditionOpensAFullEditionSwitchCondition) {
  Instruction entry;
  entry.m_body[kBodyKind] = 18;
  entry.m_body[kBodyParam1] = 4;
  entry.m_body[kBodyValue] = 2;
  Open(entry, Edition::SerialOnly);
  EXPECT_EQ(State().kind.selected, -1);
  EXPECT_TRUE(State().param1.items.empty());
  EXPECT_TRUE(State().param3.items.empty());
  EXPECT_EQ(State().param3.text, "");
  m_dialog->OnParam3Selected(0);
  m_dialog->OnParam3Edited("5");
  m_dialog->OnOk();
  EXPECT_EQ(Entry(), entry);  // the codes come through untouched
}

}  // namespace
}  // namespace iom
