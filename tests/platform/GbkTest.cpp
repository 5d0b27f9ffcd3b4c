// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <string>

#include "platform/Gbk.h"

namespace iom {
namespace {

const std::string kReplacement = "\xEF\xBF\xBD";  // U+FFFD

// Texts and their bytes in the module's code page. Characters the code page lacks take
// their four-byte GB18030 form, so every one of them comes back.
TEST(Gbk, EncodesAndRoundTrips) {
  struct Case {
    std::string utf8;
    std::string gbk;
  };
  const Case cases[] = {
      {"", ""},
      {"abc 123", "abc 123"},
      {"你好", "\xC4\xE3\xBA\xC3"},
      {"€", "\x80"},                    // the euro sign is the single byte 0x80
      {"乚", "\x81\x5D"},               // second byte is ']'
      {"备注:", "\xB1\xB8\xD7\xA2:"},
      {"😀", "\x94\x39\xFC\x36"},       // outside the code page: GB18030
      {"\xC2\x80", "\x81\x30\x81\x30"},  // U+0080, also outside
      {"a😀乚€b", "a\x94\x39\xFC\x36\x81\x5D\x80"
                  "b"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("text: " + c.utf8);
    EXPECT_EQ(Utf8ToGbk(c.utf8), c.gbk);
    EXPECT_EQ(GbkToUtf8(c.gbk), c.utf8);
    EXPECT_EQ(GbkLength(c.utf8), c.gbk.size());
  }
}

// Every code point of the Basic Multilingual Plane, and some beyond it, survives the
// trip to the code page and back, whichever form it takes. Left out: the surrogates,
// and the private-use area, a few of whose points GB18030 no longer encodes.
TEST(Gbk, EveryCharacterRoundTrips) {
  auto utf8_of = [](char32_t c) {
    std::string s;
    if (c < 0x80) {
      s += static_cast<char>(c);
    } else if (c < 0x800) {
      s += static_cast<char>(0xC0 | (c >> 6));
      s += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
      s += static_cast<char>(0xE0 | (c >> 12));
      s += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      s += static_cast<char>(0x80 | (c & 0x3F));
    } else {
      s += static_cast<char>(0xF0 | (c >> 18));
      s += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
      s += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      s += static_cast<char>(0x80 | (c & 0x3F));
    }
    return s;
  };
  std::string all;
  for (char32_t c = 1; c < 0x10000; ++c)
    if (c < 0xD800 || c > 0xF8FF) all += utf8_of(c);
  for (char32_t c = 0x10000; c < 0x30000; c += 97) all += utf8_of(c);
  EXPECT_EQ(GbkToUtf8(Utf8ToGbk(all)), all);
}

// Bytes that are no character decode to escapes: shown as U+FFFD, encoded back to the
// very bytes they came as.
TEST(Gbk, DecodingKeepsBytesThatAreNoCharacter) {
  struct Case {
    std::string gbk;
    std::string shown;
  };
  const Case cases[] = {
      {"\xFF", kReplacement},
      {"ab\xFF", "ab" + kReplacement},
      {"?\xFF", "?" + kReplacement},
      {"\x80\xFF", "€" + kReplacement},
      {"A\x81", "A" + kReplacement},                              // lead byte at the end
      {"\x81 A", kReplacement + " A"},                            // lead byte without its second byte
      {"\x81\x20\xFF", kReplacement + " " + kReplacement},
      {"\x81\x30\x81", kReplacement + "0" + kReplacement},        // cut four-byte sequence
      {"\xA2\xE3", kReplacement + kReplacement},                  // GB18030's other form of the euro sign
      {std::string("\xC4\xE3\x00\xBA\xC3", 5), std::string("你\0好", 7)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.gbk));
    const std::string text = GbkToUtf8(c.gbk);
    EXPECT_EQ(ShownText(text), c.shown);
    EXPECT_EQ(Utf8ToGbk(text), c.gbk);
    EXPECT_EQ(GbkLength(text), c.gbk.size());
    EXPECT_EQ(HasRawBytes(text), ShownText(text) != text);
  }
  // A text with no such bytes is shown as it is.
  EXPECT_EQ(ShownText("你好 €"), "你好 €");
  EXPECT_FALSE(HasRawBytes("\xED\x9F\xBF"));  // U+D7FF, a character
}

// Whatever the bytes, decoding and encoding again gives them back: every one- and
// two-byte sequence, a sweep of four-byte ones, and random runs.
TEST(Gbk, EveryByteSequenceRoundTrips) {
  auto round_trips = [](const std::string& bytes) { return Utf8ToGbk(GbkToUtf8(bytes)) == bytes; };
  for (int a = 0; a < 256; ++a) {
    const std::string one(1, static_cast<char>(a));
    ASSERT_TRUE(round_trips(one)) << a;
    for (int b = 0; b < 256; ++b) ASSERT_TRUE(round_trips(one + static_cast<char>(b))) << a << " " << b;
  }
  for (int a = 0x81; a <= 0xFE; a += 3)
    for (int b = 0x30; b <= 0x39; ++b)
      for (int c = 0x81; c <= 0xFE; c += 5)
        for (int d = 0x30; d <= 0x39; ++d) {
          const std::string four{static_cast<char>(a), static_cast<char>(b), static_cast<char>(c), static_cast<char>(d)};
          ASSERT_TRUE(round_trips(four)) << testing::PrintToString(four);
        }
  // Four-byte sequences that decode to a character whose own form is another one.
  for (const char* odd : {"\x95\x32\x90\x31", "\x96\x30\xBA\x35", "\xD3\x36\x95\x38"})
    EXPECT_TRUE(round_trips(odd)) << testing::PrintToString(std::string(odd));
  std::uint64_t seed = 0x9E3779B97F4A7C15u;
  for (int run = 0; run < 2000; ++run) {
    std::string bytes(static_cast<std::size_t>(run % 40), '\0');
    for (char& c : bytes) {
      seed ^= seed << 13;
      seed ^= seed >> 7;
      seed ^= seed << 17;
      c = static_cast<char>(seed >> 40);
    }
    ASSERT_TRUE(round_trips(bytes)) << testing::PrintToString(bytes);
  }
}

TEST(Gbk, BrokenUtf8BecomesQuestionMarks) {
  // A broken sequence costs one '?' per bad byte and never the characters after it.
  EXPECT_EQ(Utf8ToGbk("\xE4" "AB"), "?AB");
  EXPECT_EQ(Utf8ToGbk("\xE4\xBD" "A你"), "??A\xC4\xE3");
  EXPECT_EQ(Utf8ToGbk("x\xFF"), "x?");
  EXPECT_EQ(Utf8ToGbk("\xED\xA0\x80"), "?") << "an encoded surrogate";
  EXPECT_EQ(Utf8ToGbk("\xED\xB3\xBF"), "\xFF") << "an escape";
}

TEST(Gbk, LimitedEncodingNeverSplitsACharacter) {
  struct Case {
    std::string utf8;
    std::size_t limit;
    std::string gbk;
  };
  const Case cases[] = {
      {"A乚乚", 5, "A\x81\x5D\x81\x5D"},
      {"A乚乚", 4, "A\x81\x5D"},
      {"A乚乚", 2, "A"},
      {"A😀", 4, "A"},
      {"A😀", 5, "A\x94\x39\xFC\x36"},
      {"€€", 1, "\x80"},
      {"你", 0, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.utf8 << " in " << c.limit);
    EXPECT_EQ(Utf8ToGbkLimited(c.utf8, c.limit), c.gbk);
  }
}

TEST(Gbk, CharacterLengths) {
  const std::string text = "A\x80\x81\x5D\x94\x39\xFC\x36\xFF\x81";
  const std::size_t expected[] = {1, 1, 2, 0, 4, 0, 0, 0, 1, 1};
  for (std::size_t pos = 0; pos < text.size(); ++pos) {
    if (expected[pos] != 0) {
      EXPECT_EQ(GbkCharLength(text, pos), expected[pos]) << "at " << pos;
    }
  }
  EXPECT_EQ(GbkCharLength(text, text.size()), 0u);
}

}  // namespace
}  // namespace iom
