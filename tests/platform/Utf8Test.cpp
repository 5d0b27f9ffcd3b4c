// SPDX-License-Identifier: GPL-3.0-or-later
// One UTF-8 decoder and one display width for every text a terminal shows.
#include "platform/Utf8.h"

#include <gtest/gtest.h>
#include <locale.h>

#include <cwchar>

namespace iom {
namespace {

TEST(Utf8, DecodesCharactersAndRefusesWhatIsNoUtf8) {
  struct Case {
    std::string text;
    char32_t code;
    std::size_t length;
    std::size_t sequence;  // what a converter takes as one bad character
  };
  const Case cases[] = {
      {"A", U'A', 1, 1},
      {"é", 0xE9, 2, 2},
      {"…", 0x2026, 3, 3},
      {"中", 0x4E2D, 3, 3},
      {"😀", 0x1F600, 4, 4},
      {"\xF4\x8F\xBF\xBF", 0x10FFFF, 4, 4},
      {"\x80", kNotUtf8, 1, 1},              // a continuation byte alone
      {"\xC0\xAF", kNotUtf8, 1, 1},          // overlong '/'
      {"\xE0\x80\xAF", kNotUtf8, 1, 3},      // overlong '/'
      {"\xED\xA0\x80", kNotUtf8, 1, 3},      // a surrogate
      {"\xF4\x90\x80\x80", kNotUtf8, 1, 4},  // past U+10FFFF
      {"\xE4\xB8", kNotUtf8, 1, 1},          // cut short
      {"\xE4" "A", kNotUtf8, 1, 1},          // the next character is not swallowed
      {"\xFF", kNotUtf8, 1, 1},
  };
  for (const Case& c : cases) {
    const Utf8Char decoded = DecodeUtf8(c.text, 0);
    EXPECT_EQ(decoded.code, c.code) << ::testing::PrintToString(c.text);
    EXPECT_EQ(decoded.length, c.length) << ::testing::PrintToString(c.text);
    EXPECT_EQ(decoded.sequence, c.sequence) << ::testing::PrintToString(c.text);
  }
}

// The width is the C library's wcwidth under UTF-8 rules, whatever the program's locale.
TEST(Utf8, WidthIsTheCLibrarysWcwidth) {
  const char32_t table[] = {
      U'A',   U' ',    0xE9,    0x2026 /* … */, 0x2192 /* → */, 0x00B7, 0x0301 /* combining acute */,
      0x0308, 0x20DD,  0x200B,  0x4E2D /* 中 */, 0x3000,        0xFF21 /* Ａ */, 0xFF01, 0xFF61 /* ｡ half */,
      0xAC00, 0x1F600, 0x3042,  0x2E80,         0x1100,         0x0410,
  };
  const locale_t utf8 = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(nullptr));
  ASSERT_NE(utf8, static_cast<locale_t>(nullptr)) << "no C.UTF-8 locale";
  const locale_t before = uselocale(utf8);
  std::vector<int> expected;
  for (const char32_t c : table) expected.push_back(wcwidth(static_cast<wchar_t>(c)));
  uselocale(before);
  freelocale(utf8);
  for (std::size_t i = 0; i < std::size(table); ++i) {
    ASSERT_GE(expected[i], 0);
    EXPECT_EQ(CharColumns(table[i]), static_cast<std::size_t>(expected[i])) << std::hex << unsigned(table[i]);
  }
  // The cases the progress lines got wrong, in the plain words of a terminal.
  EXPECT_EQ(DisplayWidth("写入…→完成"), 2 + 2 + 1 + 1 + 2 + 2u);
  EXPECT_EQ(DisplayWidth("e\xCC\x81"), 1u);  // e and a combining acute
  EXPECT_EQ(DisplayWidth("ＡＢ\x80"), 5u);   // fullwidth letters, a byte that is no UTF-8
}

TEST(Utf8, FitsTextToColumnsWithoutCuttingACharacter) {
  EXPECT_EQ(FitColumns("ab中cd", 3), "ab");
  EXPECT_EQ(FitColumns("ab中cd", 4), "ab中");
  EXPECT_EQ(FitColumns("a…→b", 3), "a…→");
  EXPECT_EQ(FitColumns("ae\xCC\x81x", 2), "ae\xCC\x81");  // the mark stays with its letter
  EXPECT_EQ(FitColumns("", 5), "");
}

}  // namespace
}  // namespace iom
