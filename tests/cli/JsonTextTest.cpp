/*
 * Pins the exact JSON text that JsonQuoted, JsonObject and JsonArray give, byte for byte, so a
 * change in escaping, number format, spacing or key order fails here.
 */
#include "cli/JsonText.h"

#include <gtest/gtest.h>

namespace iom::cli {
namespace {

TEST(JsonText, QuotesAnyBytesAsValidJson) {
  // Each byte that fits no valid sequence becomes one U+FFFD of its own: a cut E6 A8 gives two,
  // while in C4 A3 BF E9 the leading pair is valid UTF-8 and stays.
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
  // The largest 64-bit value must keep all its digits, which a detour through double would lose.
  o.Add("s", "x\ny").Add("n", std::int64_t{-3}).Add("u", std::uint64_t{18446744073709551615u}).Add("b", true);
  // An empty optional still writes its key, with null.
  o.Add("none", std::optional<std::string>{}).AddSeconds("t", 1.23456).AddRaw("a", JsonArray(std::vector<std::string>{"p", "q"}));
  o.AddRaw("e", JsonArray(std::vector<std::uint32_t>{3, 7}));
  EXPECT_EQ(o.Text(),
            "{\"s\":\"x\\ny\",\"n\":-3,\"u\":18446744073709551615,\"b\":true,\"none\":null,\"t\":1.235,"
            "\"a\":[\"p\",\"q\"],\"e\":[3,7]}");
}

}  // namespace
}  // namespace iom::cli
