// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Byte runs as spaced two-digit hex text ("11 22 33 AA").
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace iom {

class Prompter;

// The most bytes ParseHexBytes can produce: a padded text under 256 characters.
constexpr std::size_t kMaxHexBytes = 127;
// The longest text ParseHexBytes reads, in characters once trimmed: a longer one gives
// no bytes at all (84 bytes written as two digits and a space each take 251).
constexpr std::size_t kMaxHexTextLength = 253;

// Bytes -> lower-case hex text separated by single spaces, no trailing space.
std::string FormatHexBytes(const std::uint8_t* bytes, std::size_t count);

// Hex text -> bytes into out (at least kMaxHexBytes). Returns the count, 0 for a text
// that is too long (over 253 characters once trimmed) or holds a token of ten or more
// characters. Lengths count the text in GBK, where a Chinese character takes two.
std::size_t ParseHexBytes(std::string_view text, std::uint8_t* out);

// The bytes a hex text names as a person reads it: one byte for each token (read as
// ParseHexBytes reads one), however long the text. ParseHexBytes gives the same bytes for
// a text it takes, and none for a text over kMaxHexTextLength characters.
std::string HexTokenBytes(std::string_view text);

// Number of bytes a hex text encodes (0 for a text over 2000 characters in GBK).
std::size_t CountHexBytes(std::string_view text);

// Silent check: non-empty, only 0-9 A-F a-f and spaces, tokens of at most two digits.
bool IsHexText(std::string_view text);

// The same check with a warning box (caption "警告：") for the first fault found.
// An empty text fails without a box.
bool CheckHexText(std::string_view text, Prompter& prompter);

// One byte -> two upper-case hex digits.
std::string ByteToHex(unsigned value);

// The value of one hex digit (0-9, a-f, A-F), or -1 for any other character.
int HexDigitValue(char c);

}  // namespace iom
