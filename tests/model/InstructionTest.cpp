#include <gtest/gtest.h>

#include <vector>

#include "model/Instruction.h"
#include "model/InstructionList.h"
#include "model/Listing.h"

namespace iom {
namespace {

Instruction Make(int is_action, std::vector<std::uint8_t> body, int head = 0, int or_prev = 0) {
  Instruction e;
  e.m_is_action = static_cast<std::uint8_t>(is_action);
  e.m_head = static_cast<std::uint8_t>(head);
  e.m_or_previous = static_cast<std::uint8_t>(or_prev);
  for (std::size_t i = 0; i < body.size(); ++i) e.m_body[i] = body[i];
  return e;
}

std::vector<std::uint8_t> Image(const Instruction& e, Edition ed = Edition::Full) {
  std::vector<std::uint8_t> image;
  for (int j = 0; j < e.ImageLength(ed); ++j) image.push_back(e.ImageByte(static_cast<std::uint8_t>(j), ed));
  return image;
}

TEST(Instruction, WorkedImages) {
  EXPECT_EQ(Image(Make(0, {1, 3, 2}, 0, 1)), (std::vector<std::uint8_t>{5, 0x20, 1, 3, 2}));
  EXPECT_EQ(Image(Make(1, {2, 1, 1, 0, 0, 0, 100})), (std::vector<std::uint8_t>{9, 0x80, 2, 1, 1, 0, 0, 0, 100}));
  EXPECT_EQ(Image(Make(1, {10, 1, 5, 2, 0x41, 0x42})),
            (std::vector<std::uint8_t>{8, 0x80, 10, 1, 5, 2, 0x41, 0x42}));
}

TEST(Listing, WorkedExample) {
  InstructionList program;
  program.Append(Make(0, {1, 1, 2}));
  program.Append(Make(0, {1, 2, 2}, 0, 1));
  program.Append(Make(1, {1, 1, 2}));
  program.Append(Make(1, {1, 2, 1}, 1));
  Listing l = RenderListing(program, 1, Edition::Full);
  ASSERT_EQ(l.rows.size(), 4u);
  EXPECT_EQ(l.rows[0], "1   输入  第1路输入  闭合");
  EXPECT_EQ(l.rows[1], "     或者  第2路输入  闭合");
  EXPECT_EQ(l.rows[2], "     输出  输出1  闭合");
  EXPECT_EQ(l.rows[3], "     若条件不满足输出  输出2  断开");
  EXPECT_EQ(l.size_label, "程序大小：20 字节");
  EXPECT_EQ(l.address_label, "目标地址：1");
}

}  // namespace
}  // namespace iom
