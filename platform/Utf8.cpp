// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/Utf8.h"

#include <clocale>
#include <cwchar>

#include <locale.h>

namespace iom {
namespace {

constexpr unsigned char kContinuationMask = 0xC0;
constexpr unsigned char kContinuation = 0x80;

// The C library's UTF-8 character rules, made once and used by the calling thread only
// while it measures (uselocale): the program's own locale is never changed.
locale_t Utf8Rules() {
  static const locale_t rules = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(nullptr));
  return rules;
}

class Utf8RulesInUse {
 public:
  Utf8RulesInUse() : m_before(Utf8Rules() ? uselocale(Utf8Rules()) : nullptr) {}
  ~Utf8RulesInUse() {
    if (m_before) uselocale(m_before);
  }
  Utf8RulesInUse(const Utf8RulesInUse&) = delete;
  Utf8RulesInUse& operator=(const Utf8RulesInUse&) = delete;

 private:
  locale_t m_before;
};

// Under the rules in use. Without a UTF-8 locale on the system (a stripped container),
// everything from U+1100 on counts as wide: too wide rather than cut short.
std::size_t Columns(char32_t code) {
  if (code == kNotUtf8) return 1;
  if (!Utf8Rules()) return code < 0x20 || (code >= 0x7F && code < 0xA0) ? 0 : code >= 0x1100 ? 2 : 1;
  const int width = wcwidth(static_cast<wchar_t>(code));
  return width < 0 ? 0 : static_cast<std::size_t>(width);
}

}  // namespace

Utf8Char DecodeUtf8(std::string_view text, std::size_t pos) {
  const auto lead = static_cast<unsigned char>(text[pos]);
  if (lead < 0x80) return {lead, 1, 1};
  // The lead byte gives the length, the bits it carries and the range the second byte
  // must be in (which keeps out overlong forms, surrogates and code points past U+10FFFF).
  std::size_t length = 0;
  char32_t code = 0;
  unsigned char low = kContinuation, high = 0xBF;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
    code = lead & 0x1F;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    code = lead & 0x0F;
    if (lead == 0xE0) low = 0xA0;
    if (lead == 0xED) high = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    code = lead & 0x07;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;
  } else {
    return {};
  }
  if (pos + length > text.size()) return {};
  bool in_range = true;
  for (std::size_t k = 1; k < length; ++k) {
    const auto b = static_cast<unsigned char>(text[pos + k]);
    if ((b & kContinuationMask) != kContinuation) return {};
    if (k == 1 && (b < low || b > high)) in_range = false;
    code = code << 6 | (b & 0x3F);
  }
  if (!in_range) return {kNotUtf8, 1, length};
  return {code, length, length};
}

std::size_t CharColumns(char32_t code) {
  const Utf8RulesInUse rules;
  return Columns(code);
}

std::size_t DisplayWidth(std::string_view text) {
  const Utf8RulesInUse rules;
  std::size_t width = 0;
  for (std::size_t i = 0; i < text.size();) {
    const Utf8Char c = DecodeUtf8(text, i);
    width += Columns(c.code);
    i += c.length;
  }
  return width;
}

std::string_view FitColumns(std::string_view text, std::size_t columns) {
  const Utf8RulesInUse rules;
  std::size_t used = 0;
  for (std::size_t i = 0; i < text.size();) {
    const Utf8Char c = DecodeUtf8(text, i);
    const std::size_t width = Columns(c.code);
    if (used + width > columns) return text.substr(0, i);
    used += width;
    i += c.length;
  }
  return text;
}

}  // namespace iom
