// SPDX-License-Identifier: GPL-3.0-or-later
// The find bar: what a search finds from the selected row, forward and back, wrapping
// round, and what the bar says when nothing is found.
#include <gtest/gtest.h>

#include "app/FindBar.h"
#include "support/MainWindowFixture.h"

namespace iom {
namespace {

TEST(FindBar, SearchesTheEntriesTextsFromTheSelectionRound) {
  InstructionList program;
  for (const char* remark : {"pump on", "", "Pump off", "fan"}) {
    Instruction e;
    e.m_body = {1, 1, 1};  // 第1路输入  断开
    e.m_remark = remark;
    program.Append(e);
  }
  struct Case {
    const char* text;
    int selected;
    bool forward;
    int found;  // -1: none
  } cases[] = {
      {"pump", -1, true, 0},   {"pump", 0, true, 2},  {"PUMP", 2, true, 0},  // ASCII case ignored, wrapping
      {"pump", -1, false, 2},  {"pump", 2, false, 0}, {"pump", 0, false, 2},
      {"fan", 3, true, 3},     // only the selected row: found again
      {"第1路", 1, true, 2},   // the instruction text too
      {"输入  第1路", 0, true, -1},  // not the join word in front of it
      {"nothing", 1, true, -1}, {"", 1, true, -1},
  };
  for (const Case& c : cases) {
    FindBar bar;
    bar.SetText(c.text);
    const std::optional<std::size_t> row = bar.Find(program, Edition::Full, c.selected, c.forward);
    EXPECT_EQ(row ? static_cast<int>(*row) : -1, c.found) << c.text << " " << c.selected << " " << c.forward;
    EXPECT_EQ(bar.State().status, c.found < 0 && *c.text != '\0' ? "未找到" : "") << c.text;
  }
  FindBar bar;
  bar.SetText("x");
  EXPECT_FALSE(bar.Find(InstructionList(), Edition::Full, -1, true));
  EXPECT_EQ(bar.State().status, "未找到");
}

class MainWindowFind : public test::MainWindowFixture {};

TEST_F(MainWindowFind, FindSelectsTheRowAndEscapeClosesTheBarFirst) {
  SetProgram("ABCAB", -1);
  main.OnCommand(kCmdFindNext);  // nothing typed yet: the bar opens
  EXPECT_TRUE(main.Find().open);
  main.OnFindTextEdited("B");
  main.OnFind(true);
  EXPECT_EQ(main.SelectedRow(), 1);
  main.OnCommand(kCmdFindNext);
  EXPECT_EQ(main.SelectedRow(), 4);
  main.OnCommand(kCmdFindNext);
  EXPECT_EQ(main.SelectedRow(), 1);
  main.OnCommand(kCmdFindPrevious);
  EXPECT_EQ(main.SelectedRow(), 4);
  main.OnFindTextEdited("Z");
  main.OnCommand(kCmdFindNext);
  EXPECT_EQ(main.SelectedRow(), 4);
  EXPECT_EQ(main.Find().status, "未找到");
  EXPECT_TRUE(prompter.shown.empty());  // said in the bar, not in a box

  main.OnKey(Key::Escape);
  EXPECT_FALSE(main.Find().open);
  EXPECT_FALSE(main.IsShutDown());
  main.OnKey(Key::Escape);
  EXPECT_TRUE(main.IsShutDown());
}

}  // namespace
}  // namespace iom
