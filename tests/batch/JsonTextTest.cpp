// SPDX-License-Identifier: GPL-3.0-or-later
#include "batch/JsonText.h"

#include <gtest/gtest.h>

#include <cmath>

namespace iom::batch {
namespace {

TEST(JsonText, QuotesAnyBytesAsValidJson) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"plain", "\"plain\""},
      {"a\"b\\c/", "\"a\\\"b\\\\c/\""},
      {"\b\f\n\r\t", "\"\\b\\f\\n\\r\\t\""},
      {std::string("\x00\x01\x1f\x7f", 4), "\"\\u0000\\u0001\\u001f\\u007f\""},
      {"模块 ✓ 😀", "\"模块 ✓ 😀\""},
      // Bytes that are no UTF-8: a stray continuation byte, a cut sequence, GBK, an
      // overlong slash, a surrogate, a value past U+10FFFF.
      {"\x80", "\"\xEF\xBF\xBD\""},
      {"a\xE6\xA8", "\"a\xEF\xBF\xBD\xEF\xBF\xBD\""},
      {"\xC4\xA3\xBF\xE9", "\"\xC4\xA3\xEF\xBF\xBD\xEF\xBF\xBD\""},
      {"\xC0\xAF", "\"\xEF\xBF\xBD\xEF\xBF\xBD\""},
      {"\xED\xA0\x80", "\"\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\""},
      {"\xF4\x90\x80\x80", "\"\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\""},
  };
  for (const auto& [text, json] : cases) EXPECT_EQ(JsonQuoted(text), json) << json;
}

TEST(JsonText, ObjectsKeepTheirOrderOnOneLine) {
  JsonObject o;
  o.Add("s", "x\ny").Add("n", std::int64_t{-3}).Add("u", std::uint64_t{18446744073709551615u}).Add("b", true);
  o.Add("none", std::optional<std::string>{}).AddSeconds("t", 1.23456).AddRaw("a", JsonArray(std::vector<std::string>{"p", "q"}));
  o.AddRaw("e", JsonArray(std::vector<std::uint32_t>{3, 7}));
  EXPECT_EQ(o.Text(),
            "{\"s\":\"x\\ny\",\"n\":-3,\"u\":18446744073709551615,\"b\":true,\"none\":null,\"t\":1.235,"
            "\"a\":[\"p\",\"q\"],\"e\":[3,7]}");
}

// Whatever bytes the texts hold, a line is one line of JSON that a reader parses back
// to them: the same text where it was UTF-8, U+FFFD for each byte that was not.
TEST(JsonText, EveryLineParsesBackToItsTexts) {
  std::string every_byte;
  for (int i = 0; i < 1 << 20; ++i) every_byte += static_cast<char>(i * 7 % 256);
  std::string controls;
  for (char c = 0; c < 0x20; ++c) controls += c;
  const std::vector<std::pair<std::string, std::string>> cases = {
      {controls + "\x7f", controls + "\x7f"},
      {"\"q\" \\ / \u2028", "\"q\" \\ / \u2028"},
      {"\xC4\xA3\xBF\xE9.qvl", "\xC4\xA3\xEF\xBF\xBD\xEF\xBF\xBD.qvl"},  // a GBK name: not all of it UTF-8
      {"ab\xED\xB2\x80", "ab\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},     // a byte carried from GBK text
      {every_byte, ValidUtf8(every_byte)},
  };
  for (const auto& [text, parsed] : cases) {
    JsonObject o;
    o.Add(text, text).AddRaw("list", JsonArray(std::vector<std::string>{text, "x"})).AddSeconds("t", 2);
    const std::string line = o.Text();
    EXPECT_EQ(line.find_first_of(std::string("\n\x7f\0", 3)), std::string::npos);
    const Json back = Json::parse(line);
    ASSERT_EQ(back.size(), 3u);
    EXPECT_EQ(back.begin().key(), parsed);
    EXPECT_EQ(back.begin().value(), parsed);
    EXPECT_EQ(back["list"], Json::array({parsed, "x"}));
    EXPECT_EQ(back["t"], 2.0);
  }
  // Numbers without a JSON form are written as 0.
  EXPECT_EQ(JsonLine(Json::array({JsonFixed(-1, 1), JsonFixed(NAN, 1), JsonFixed(INFINITY, 3), JsonFixed(0.05, 1)})),
            "[0.0,0.0,0.000,0.1]");
}

}  // namespace
}  // namespace iom::batch
