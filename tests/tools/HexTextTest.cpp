// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/ScriptedPrompter.h"
#include "tools/HexText.h"

namespace iom {
namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes Parse(const std::string& text) {
  std::uint8_t out[kMaxHexBytes];
  return Bytes(out, out + ParseHexBytes(text, out));
}

// n single-digit tokens "1 1 1 ...": 2n - 1 characters.
std::string Ones(int n) {
  std::string s = "1";
  for (int i = 1; i < n; ++i) s += " 1";
  return s;
}

TEST(HexText, Format) {
  const std::uint8_t bytes[] = {0x0A, 0xFF, 0x10, 0x05};
  EXPECT_EQ(FormatHexBytes(bytes, 3), "0a ff 10");
  EXPECT_EQ(FormatHexBytes(bytes + 3, 1), "05");
  EXPECT_EQ(FormatHexBytes(bytes, 1), "0a");
  EXPECT_EQ(FormatHexBytes(bytes, 0), "");
}

TEST(HexText, Parse) {
  struct Case {
    std::string text;
    Bytes bytes;
  };
  const Case cases[] = {
      {"  1 02   a ", {0x01, 0x02, 0x0A}},
      {"\t0A ff\r\n", {0x0A, 0xFF}},
      {"", {}},
      {"    ", {}},
      {"123 45", {0x23, 0x45}},          // the low eight bits of each number
      {"12345678 9", {0x78, 0x09}},
      {"0x1f -1 +2 zz 0x", {0x1F, 0xFF, 0x02, 0x00, 0x00}},
      {"11\t22 33", {0x11, 0x33}},       // only the space separates tokens
      {"1 0123456789 2", {}},            // a token of ten characters spoils the whole text
      {"1 012345678 2", {0x01, 0x78, 0x02}},
      {Ones(127), Bytes(127, 0x01)},     // 253 characters: read in full
      {"  " + Ones(127) + "  ", Bytes(127, 0x01)},
      {"1" + Ones(127), {}},             // 254 characters
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("text: \"" + c.text + "\"");
    EXPECT_EQ(Parse(c.text), c.bytes);
  }
}

TEST(HexText, Count) {
  EXPECT_EQ(CountHexBytes("11 22 33"), 3u);
  EXPECT_EQ(CountHexBytes("11" + std::string(1998, ' ')), 1u);
  EXPECT_EQ(CountHexBytes("11" + std::string(1999, ' ')), 0u) << "over 2000 characters";
  // Lengths count the text in the module's code page, where a Chinese character takes
  // two bytes: 252 characters there (254 in UTF-8) are still read.
  EXPECT_EQ(CountHexBytes(Ones(124) + " 好好"), 125u);
  EXPECT_EQ(CountHexBytes(Ones(124) + " 好好好"), 0u);
}

TEST(HexText, Checks) {
  const std::string kRange = "字符范围0-9或A-F不能有特殊字符";
  const std::string kFormat = "格式为：11 22 33 … AA BB CC … FF";
  const std::string kSpaces = "格式为：11 22 33 … AA BB CC … FF, 中间要有空格";
  struct Case {
    std::string text;
    std::string warning;  // "" when the text is accepted, or refused without a box
    bool ok;
  };
  const Case cases[] = {
      {"AA BB CC", "", true},
      {" a  0 ff ", "", true},
      {"", "", false},
      {"AABB", kSpaces, false},
      {"AAB CC", kFormat, false},
      {"AAB CCD", kFormat, false},
      {"AA BBC", kSpaces, false},
      {"AA GG", kRange, false},
      {"AAB GG", kRange, false},  // characters are checked before token lengths
      {"AA\tBB", kRange, false},
      {"AA\nBB", kRange, false},
      {"AA 你好", kRange, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("text: \"" + c.text + "\"");
    EXPECT_EQ(IsHexText(c.text), c.ok);
    test::ScriptedPrompter prompter;
    EXPECT_EQ(CheckHexText(c.text, prompter), c.ok);
    if (c.warning.empty()) {
      EXPECT_TRUE(prompter.shown.empty());
    } else {
      ASSERT_EQ(prompter.shown.size(), 1u);
      EXPECT_EQ(prompter.shown[0].text, c.warning);
      EXPECT_EQ(prompter.shown[0].caption, "警告：");
      EXPECT_EQ(prompter.shown[0].buttons, MsgButtons::Ok);
    }
  }
}

TEST(HexText, ByteToHex) {
  EXPECT_EQ(ByteToHex(0), "00");
  EXPECT_EQ(ByteToHex(0x0A), "0A");
  EXPECT_EQ(ByteToHex(0x55), "55");
  EXPECT_EQ(ByteToHex(255), "FF");
  EXPECT_EQ(ByteToHex(0x1AB), "AB") << "only the low eight bits count";
}

}  // namespace
}  // namespace iom
