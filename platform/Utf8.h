// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// UTF-8 text one character at a time, and the columns a terminal gives it.
#include <cstddef>
#include <string_view>

namespace iom {

// A byte that starts no well-formed character: a stray continuation byte, a cut or
// overlong sequence, a surrogate, or a code point beyond U+10FFFF.
constexpr char32_t kNotUtf8 = 0xFFFFFFFF;

struct Utf8Char {
  char32_t code = kNotUtf8;
  std::size_t length = 1;  // bytes; 1 for a byte that is no UTF-8, which stands alone
  // For a byte that is no UTF-8: the bytes its lead announces when that many
  // continuation bytes follow (a surrogate, an overlong form: one bad character to a
  // converter), else 1. For a character, its length.
  std::size_t sequence = 1;
};

// The character that starts at text[pos] (pos < text.size()).
Utf8Char DecodeUtf8(std::string_view text, std::size_t pos);

// The columns a terminal gives a character: the C library's wcwidth under UTF-8 rules —
// 2 for wide ones (CJK, fullwidth forms), 0 for combining marks and other characters of
// no width, 1 for the rest ("…", "→"). A control character takes 0, a byte that is no
// UTF-8 1 (the terminal shows a replacement mark).
std::size_t CharColumns(char32_t code);
std::size_t DisplayWidth(std::string_view text);

// The longest start of `text` that fits in `columns`, never cut inside a character; a
// mark of no width stays with the character before it.
std::string_view FitColumns(std::string_view text, std::size_t columns);

}  // namespace iom
