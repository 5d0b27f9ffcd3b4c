// SPDX-License-Identifier: GPL-3.0-or-later
#include "batch/JsonText.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace iom::batch {
namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";  // U+FFFD in UTF-8

// The subtype of the binary values that hold a number's digits (JsonFixed).
constexpr std::uint8_t kDigitsSubtype = 'F';

// The length of the valid UTF-8 sequence at the start of `s`, or 0 when there is none
// (a stray continuation byte, a cut sequence, an overlong form, a surrogate, or a
// value above U+10FFFF).
std::size_t Utf8SequenceLength(std::string_view s) {
  const auto b0 = static_cast<unsigned char>(s[0]);
  std::size_t n = 0;
  unsigned char low = 0x80, high = 0xBF;  // the allowed range of the second byte
  if (b0 >= 0xC2 && b0 <= 0xDF) n = 2;
  else if (b0 >= 0xE0 && b0 <= 0xEF) {
    n = 3;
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

void WriteString(std::string_view text, std::string& out) {
  // The library escapes quotes, backslashes and the control characters below 0x20;
  // DEL is a control character too, and is written escaped so that no line holds it raw.
  // Raw DEL can only stand inside a string here: every other byte of the text is JSON's.
  for (const char c : Json(ValidUtf8(text)).dump(-1, ' ', false, Json::error_handler_t::strict)) {
    if (c == '\x7F') out += "\\u007f";
    else out += c;
  }
}

void Write(const Json& value, std::string& out) {
  switch (value.type()) {
    case Json::value_t::object: {
      out += '{';
      for (auto it = value.begin(); it != value.end(); ++it) {
        if (it != value.begin()) out += ',';
        WriteString(it.key(), out);
        out += ':';
        Write(it.value(), out);
      }
      out += '}';
      return;
    }
    case Json::value_t::array: {
      out += '[';
      for (auto it = value.begin(); it != value.end(); ++it) {
        if (it != value.begin()) out += ',';
        Write(*it, out);
      }
      out += ']';
      return;
    }
    case Json::value_t::string:
      WriteString(value.get_ref<const std::string&>(), out);
      return;
    case Json::value_t::binary: {
      const auto& binary = value.get_binary();
      if (binary.has_subtype() && binary.subtype() == kDigitsSubtype) {
        out.append(binary.begin(), binary.end());
        return;
      }
      break;
    }
    default:
      break;
  }
  out += value.dump();
}

}  // namespace

std::string ValidUtf8(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  while (!text.empty()) {
    if (static_cast<unsigned char>(text[0]) < 0x80) {
      out += text[0];
      text.remove_prefix(1);
      continue;
    }
    const std::size_t n = Utf8SequenceLength(text);
    if (n == 0) {
      out += kReplacement;
      text.remove_prefix(1);
    } else {
      out.append(text.substr(0, n));
      text.remove_prefix(n);
    }
  }
  return out;
}

Json JsonFixed(double value, int decimals) {
  char text[64];
  // Neither infinity nor NaN has a JSON form: 0, like a negative number.
  const int n = std::snprintf(text, sizeof text, "%.*f", decimals, std::isfinite(value) && value > 0 ? value : 0.0);
  return Json::binary(Json::binary_t::container_type(text, text + std::max(n, 0)), kDigitsSubtype);
}

std::string JsonLine(const Json& value) {
  std::string out;
  Write(value, out);
  return out;
}

std::string JsonQuoted(std::string_view text) {
  std::string out;
  WriteString(text, out);
  return out;
}

JsonObject& JsonObject::Add(std::string_view key, Json value) {
  m_value[std::string(key)] = std::move(value);
  return *this;
}

JsonObject& JsonObject::Add(std::string_view key, std::string_view value) { return Add(key, Json(std::string(value))); }

JsonObject& JsonObject::Add(std::string_view key, const std::optional<std::string>& value) {
  return value ? Add(key, Json(*value)) : AddNull(key);
}

JsonObject& JsonObject::Add(std::string_view key, std::int64_t value) { return Add(key, Json(value)); }

JsonObject& JsonObject::Add(std::string_view key, std::uint64_t value) { return Add(key, Json(value)); }

JsonObject& JsonObject::Add(std::string_view key, bool value) { return Add(key, Json(value)); }

JsonObject& JsonObject::AddFixed(std::string_view key, double value, int decimals) {
  return Add(key, JsonFixed(value, decimals));
}

JsonObject& JsonObject::AddNull(std::string_view key) { return Add(key, Json(nullptr)); }

JsonObject& JsonObject::AddRaw(std::string_view key, std::string_view json) {
  // Text that is no JSON is a fault of the caller's: written as null rather than as a
  // line no reader can parse.
  Json value = Json::parse(json, nullptr, false);
  return Add(key, value.is_discarded() ? Json(nullptr) : std::move(value));
}

std::string JsonArray(const std::vector<std::string>& values) {
  Json array = Json::array();
  for (const auto& value : values) array.push_back(ValidUtf8(value));
  return JsonLine(array);
}

std::string JsonArray(const std::vector<std::uint32_t>& values) { return JsonLine(Json(values)); }

}  // namespace iom::batch
