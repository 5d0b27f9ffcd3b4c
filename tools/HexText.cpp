// SPDX-License-Identifier: GPL-3.0-or-later
#include "tools/HexText.h"

#include <algorithm>

#include "platform/Gbk.h"
#include "platform/Prompter.h"
#include "platform/Translate.h"

namespace iom {
namespace {

// Reads and writes hex text such as "11 22 ff" at two levels of strictness. FindHexFault allows
// only digits and spaces, with at most two digits a token, and IsHexText and CheckHexText rest on
// it. ParseHexBytes and HexTokenBytes read loosely through ReadHexToken, which turns a malformed
// token into some byte instead of refusing it. A caller that wants bad text refused must therefore
// check it before parsing.
constexpr const char* kWarningCaption = N_("警告：");

bool IsWhite(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

// Strips tabs and line breaks too, although only a space separates tokens: "11\t22" stays one
// token and reads as 11.
std::string_view Trim(std::string_view s) {
  while (!s.empty() && IsWhite(s.front())) s.remove_prefix(1);
  while (!s.empty() && IsWhite(s.back())) s.remove_suffix(1);
  return s;
}

// Reads a token as an unsigned base-16 number: optional sign, optional 0x prefix,
// digits up to the first non-digit; no digits give 0.
std::uint8_t ReadHexToken(std::string_view t) {
  std::size_t i = 0;
  bool negative = false;
  if (i < t.size() && (t[i] == '+' || t[i] == '-')) negative = t[i++] == '-';
  // The prefix is skipped only when a hex digit follows; a bare "0x" reads its 0 and stops at the
  // x.
  if (i + 1 < t.size() && t[i] == '0' && (t[i + 1] == 'x' || t[i + 1] == 'X') && i + 2 < t.size() &&
      HexDigitValue(t[i + 2]) >= 0)
    i += 2;
  unsigned long value = 0;
  for (; i < t.size() && HexDigitValue(t[i]) >= 0; ++i)
    value = value * 16 + static_cast<unsigned>(HexDigitValue(t[i]));
  // Unsigned wraparound: "-1" ends up as FF.
  if (negative) value = 0ul - value;
  return static_cast<std::uint8_t>(value & 0xFF);
}

enum class HexFault { None, Empty, Character, TokenTooLong, LastTokenTooLong };

HexFault FindHexFault(std::string_view text) {
  if (text.empty()) return HexFault::Empty;
  // All characters are checked before any length, so "AAB GG" is a Character fault.
  for (char c : text)
    if (c != ' ' && HexDigitValue(c) < 0) return HexFault::Character;
  int count = 0;
  for (char c : text) {
    if (c == ' ') {
      // A token is judged at the space after it. The last one may have no such space and is judged
      // after the loop, so "AAB CC" and "AABB" give different faults.
      if (count > 2) return HexFault::TokenTooLong;
      count = 0;
    } else {
      ++count;
    }
  }
  return count > 2 ? HexFault::LastTokenTooLong : HexFault::None;
}

}  // namespace

std::string FormatHexBytes(const std::uint8_t* bytes, std::size_t count) {
  static const char kDigits[] = "0123456789abcdef";
  std::string text;
  text.reserve(count * 3);
  for (std::size_t i = 0; i < count; ++i) {
    if (i > 0) text += ' ';
    text += kDigits[bytes[i] >> 4];
    text += kDigits[bytes[i] & 0x0F];
  }
  return text;
}

std::size_t ParseHexBytes(std::string_view text, std::uint8_t* out) {
  // Lengths count the characters of the text as the module's code page writes it, where
  // a Chinese character takes two bytes; no hex digit is ever outside ASCII.
  const std::string gbk = Utf8ToGbk(text);
  // With a space at both ends, each token starts after a space and ends at one, so the find below
  // always succeeds.
  std::string padded = " ";
  padded += Trim(gbk);
  padded += ' ';
  // The 2 stands for the added spaces. The limit also bounds the writes to out: 253 characters
  // hold at most 127 tokens, and the caller's buffer must have room for them.
  if (padded.size() > kMaxHexTextLength + 2) return 0;
  std::size_t count = 0;
  for (std::size_t i = 0; i + 1 < padded.size(); ++i) {
    if (padded[i] != ' ' || padded[i + 1] == ' ') continue;
    std::size_t end = padded.find(' ', i + 1);
    std::string_view token = Trim(std::string_view(padded).substr(i + 1, end - (i + 1)));
    // One such token voids the whole text, though out may already hold the bytes of earlier
    // tokens.
    if (token.size() >= 10) return 0;
    out[count++] = ReadHexToken(token);
    // The loop's increment then lands on the closing space, which may also open the next token.
    i = end - 1;
  }
  return count;
}

std::string HexTokenBytes(std::string_view text) {
  // Tokens as ParseHexBytes cuts them: between spaces, each trimmed.
  text = Trim(text);
  std::string bytes;
  for (std::size_t i = 0; i < text.size();) {
    if (text[i] == ' ') {
      ++i;
      continue;
    }
    // The last token has no space after it; min turns npos into the text's size.
    const std::size_t end = std::min(text.find(' ', i), text.size());
    bytes.push_back(static_cast<char>(ReadHexToken(Trim(text.substr(i, end - i)))));
    i = end;
  }
  return bytes;
}

std::size_t CountHexBytes(std::string_view text) {
  // This limit counts outer spaces, which ParseHexBytes trims: "11" with 1998 spaces gives 1, with
  // 1999 it gives 0.
  if (GbkLength(text) > 2000) return 0;
  std::uint8_t scratch[kMaxHexBytes + 1];
  return ParseHexBytes(text, scratch);
}

bool IsHexText(std::string_view text) { return FindHexFault(text) == HexFault::None; }

bool CheckHexText(std::string_view text, Prompter& prompter) {
  switch (FindHexFault(text)) {
    case HexFault::None:
      return true;
    // Empty text is refused without a box.
    case HexFault::Empty:
      return false;
    case HexFault::Character:
      prompter.Message(Tr("字符范围0-9或A-F不能有特殊字符"), Tr(kWarningCaption), MsgButtons::Ok, MsgIcon::Warning);
      return false;
    case HexFault::TokenTooLong:
      prompter.Message(Tr("格式为：11 22 33 … AA BB CC … FF"), Tr(kWarningCaption), MsgButtons::Ok, MsgIcon::Warning);
      return false;
    case HexFault::LastTokenTooLong:
      prompter.Message(Tr("格式为：11 22 33 … AA BB CC … FF, 中间要有空格"), Tr(kWarningCaption), MsgButtons::Ok,
                       MsgIcon::Warning);
      return false;
  }
  return false;
}

// Gives -1 for a character that is no hex digit, so callers test the sign and not for zero.
int HexDigitValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

std::string ByteToHex(unsigned value) {
  static const char kDigits[] = "0123456789ABCDEF";
  // The masks drop higher bits: 0x1AB gives "AB".
  return {kDigits[(value >> 4) & 0x0F], kDigits[value & 0x0F]};
}

}  // namespace iom
