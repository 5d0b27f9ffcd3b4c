/*
 * Builds JSON as plain text, without a document tree. Everything textual goes through JsonQuoted,
 * which walks the bytes once and copies, escapes or replaces them. The object builder appends
 * finished "key":value pieces to one string, with Key placing the comma and the quoted key before
 * the value follows, and the braces are added when the text is asked for. Keys are not compared,
 * so adding one twice writes it twice.
 */
#include "cli/JsonText.h"

#include <cstdio>

namespace iom::cli {
namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";  // U+FFFD in UTF-8

// The length of the valid UTF-8 sequence at the start of `s`, or 0 when there is none
// (a stray continuation byte, a cut sequence, an overlong form, a surrogate, or a
// value above U+10FFFF).
std::size_t Utf8SequenceLength(std::string_view s) {
  // Reads the first byte unchecked, so `s` must not be empty. JsonQuoted calls this for bytes from
  // 0x80 up; ASCII would give 0.
  const auto b0 = static_cast<unsigned char>(s[0]);
  std::size_t n = 0;
  unsigned char low = 0x80, high = 0xBF;  // the allowed range of the second byte
  // C0 and C1 are left out because they could only start overlong forms of ASCII.
  if (b0 >= 0xC2 && b0 <= 0xDF) n = 2;
  else if (b0 >= 0xE0 && b0 <= 0xEF) {
    n = 3;
    // E0 followed by less than A0 would be an overlong form, and ED followed by more than 9F a
    // surrogate. The limits for F0 and F4 below likewise shut out overlong forms and values above
    // U+10FFFF.
    if (b0 == 0xE0) low = 0xA0;
    if (b0 == 0xED) high = 0x9F;
  } else if (b0 >= 0xF0 && b0 <= 0xF4) {
    n = 4;
    if (b0 == 0xF0) low = 0x90;
    if (b0 == 0xF4) high = 0x8F;
  } else {
    return 0;
  }
  if (s.size() < n) return 0;
  const auto b1 = static_cast<unsigned char>(s[1]);
  if (b1 < low || b1 > high) return 0;
  for (std::size_t i = 2; i < n; ++i) {
    const auto b = static_cast<unsigned char>(s[i]);
    if (b < 0x80 || b > 0xBF) return 0;
  }
  return n;
}

}  // namespace

std::string JsonQuoted(std::string_view text) {
  std::string out;
  out.reserve(text.size() + 2);
  out += '"';
  while (!text.empty()) {
    const auto c = static_cast<unsigned char>(text[0]);
    if (c >= 0x80) {
      const std::size_t n = Utf8SequenceLength(text);
      if (n == 0) {
        out += kReplacement;
        // Drops one byte, not the whole broken sequence, so that a good character after it
        // survives: E2 82 41 gives two replacement characters and then "A".
        text.remove_prefix(1);
      } else {
        out.append(text.substr(0, n));
        text.remove_prefix(n);
      }
      continue;
    }
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\b': out += "\\b"; break;
      case '\f': out += "\\f"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default:
        if (c < 0x20 || c == 0x7F) {
          char escaped[8];
          std::snprintf(escaped, sizeof escaped, "\\u%04x", c);
          out += escaped;
        } else {
          out += static_cast<char>(c);
        }
    }
    text.remove_prefix(1);
  }
  out += '"';
  return out;
}

// Must be followed by exactly one value. The comma depends on m_members being non-empty, so the
// first member gets none.
void JsonObject::Key(std::string_view key) {
  if (!m_members.empty()) m_members += ',';
  m_members += JsonQuoted(key);
  m_members += ':';
}

JsonObject& JsonObject::Add(std::string_view key, std::string_view value) {
  Key(key);
  m_members += JsonQuoted(value);
  return *this;
}

JsonObject& JsonObject::Add(std::string_view key, const std::optional<std::string>& value) {
  if (!value) return AddNull(key);
  return Add(key, std::string_view(*value));
}

JsonObject& JsonObject::Add(std::string_view key, std::int64_t value) {
  Key(key);
  m_members += std::to_string(value);
  return *this;
}

JsonObject& JsonObject::Add(std::string_view key, std::uint64_t value) {
  Key(key);
  m_members += std::to_string(value);
  return *this;
}

JsonObject& JsonObject::Add(std::string_view key, bool value) {
  Key(key);
  m_members += value ? "true" : "false";
  return *this;
}

JsonObject& JsonObject::AddFixed(std::string_view key, double value, int decimals) {
  Key(key);
  char text[64];
  std::snprintf(text, sizeof text, "%.*f", decimals, value < 0 ? 0.0 : value);
  m_members += text;
  return *this;
}

JsonObject& JsonObject::AddNull(std::string_view key) {
  Key(key);
  m_members += "null";
  return *this;
}

// The text goes in unquoted and unchecked; the object is valid JSON only if `json` is.
JsonObject& JsonObject::AddRaw(std::string_view key, std::string_view json) {
  Key(key);
  m_members += json;
  return *this;
}

std::string JsonArray(const std::vector<std::string>& values) {
  std::string text = "[";
  for (std::size_t i = 0; i < values.size(); ++i) text += (i ? "," : "") + JsonQuoted(values[i]);
  return text + "]";
}

std::string JsonArray(const std::vector<std::uint32_t>& values) {
  std::string text = "[";
  for (std::size_t i = 0; i < values.size(); ++i) text += (i ? "," : "") + std::to_string(values[i]);
  return text + "]";
}

}  // namespace iom::cli
