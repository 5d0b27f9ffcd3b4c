// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "model/InstructionList.h"
#include "model/Listing.h"

namespace iom {
namespace {

Instruction Condition(int p1, int p2, int head = 0, int or_prev = 0) {
  Instruction e;
  e.m_body = {1, static_cast<std::uint8_t>(p1), static_cast<std::uint8_t>(p2)};
  e.m_head = static_cast<std::uint8_t>(head);
  e.m_or_previous = static_cast<std::uint8_t>(or_prev);
  return e;
}

Instruction Action(int p1, int p2, int head = 0, int or_prev = 0) {
  Instruction e = Condition(p1, p2, head, or_prev);
  e.m_is_action = 1;
  return e;
}

InstructionList Program(std::vector<Instruction> entries) {
  InstructionList program;
  for (const Instruction& e : entries) program.Append(e);
  return program;
}

TEST(Listing, WorkedExample) {
  const Listing l = RenderListing(
      Program({Condition(1, 2), Condition(2, 2, 0, 1), Action(1, 2), Action(2, 1, 1)}), 1, Edition::Full);
  EXPECT_EQ(l.rows, (std::vector<std::string>{
                        "1   输入  第1路输入  闭合",
                        "     或者  第2路输入  闭合",
                        "     输出  输出1  闭合",
                        "     若条件不满足输出  输出2  断开",
                    }));
  EXPECT_EQ(l.size_label, "程序大小：20 字节");
  EXPECT_EQ(l.address_label, "目标地址：1");
}

// Rule numbers start at a leading action and at every condition that follows an action;
// a rule's first condition shows 输入 whatever its own flags say; an action's OR flag
// never shows; a head flag holding neither 0 nor 1 reads as the start of a condition run.
TEST(Listing, RuleNumbersAndJoins) {
  Instruction odd_head = Condition(6, 1);
  odd_head.m_head = 2;
  const Listing l = RenderListing(Program({
                                      Action(1, 1, 0, 1),
                                      Action(2, 1),
                                      Condition(1, 2, 1, 1),
                                      Condition(2, 2, 1, 0),
                                      Condition(3, 2, 1, 1),
                                      Condition(4, 2, 0, 0),
                                      Action(1, 2, 1, 1),
                                      Condition(5, 1, 0, 1),
                                      odd_head,
                                  }),
                                  5, Edition::Full);
  EXPECT_EQ(l.rows, (std::vector<std::string>{
                        "1   输出  输出1  断开",
                        "     输出  输出2  断开",
                        "2   输入  第1路输入  闭合",
                        "         附加条件：并且  第2路输入  闭合",
                        "         附加条件：或者  第3路输入  闭合",
                        "     并且  第4路输入  闭合",
                        "     若条件不满足输出  输出1  闭合",
                        "3   输入  第5路输入  断开",
                        "     输入  第6路输入  断开",
                    }));
  EXPECT_EQ(l.address_label, "目标地址：5");
}

TEST(Listing, ProgramSizeCountsImageBytes) {
  EXPECT_EQ(RenderListing(InstructionList{}, 1, Edition::Full).rows.size(), 0u);
  EXPECT_EQ(RenderListing(InstructionList{}, 1, Edition::Full).size_label, "程序大小：0 字节");

  Instruction text_run;  // a 3-byte string: image length 9
  text_run.m_is_action = 1;
  text_run.m_body = {10, 1, 5, 3, 'a', 'b', 'c'};
  Instruction switch_value;  // kind 18: 6 bytes in the full edition, none in the serial one
  switch_value.m_body = {18, 1, 1, 3};
  const InstructionList program = Program({Instruction{}, text_run, switch_value, Condition(1, 1)});
  EXPECT_EQ(RenderListing(program, 1, Edition::Full).size_label, "程序大小：20 字节");
  EXPECT_EQ(RenderListing(program, 1, Edition::SerialOnly).size_label, "程序大小：14 字节");
  EXPECT_EQ(ProgramSize(program, Edition::Full), 20u);
  EXPECT_EQ(AddressLabel(255), "目标地址：255");
}

}  // namespace
}  // namespace iom
