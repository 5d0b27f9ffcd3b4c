// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// JSON text through nlohmann::json: values are built as ordered_json (members keep the
// order they were added in) and written on one line (for JSON Lines) by JsonLine, whose
// output is valid JSON whatever bytes the strings hold (a file name, a module's bytes).
#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace iom::batch {

using Json = nlohmann::ordered_json;

// `text` made valid UTF-8: each byte that is not part of valid UTF-8 (a stray
// continuation byte, a cut sequence, an overlong form, a surrogate, a value above
// U+10FFFF) becomes U+FFFD on its own.
std::string ValidUtf8(std::string_view text);

// A number written with exactly `decimals` digits after the point (negative numbers,
// infinity and NaN become 0). A JSON number keeps no count of digits, so the value holds
// its digits as a binary value, which no parsed JSON text ever holds, and JsonLine
// writes them as they are.
Json JsonFixed(double value, int decimals);

// `value` as one line of JSON text: members in their order, no spaces, UTF-8 kept as
// it is (bytes that are no UTF-8 as by ValidUtf8), quotes, backslashes and every
// control character (DEL too) escaped.
std::string JsonLine(const Json& value);

// `text` as a JSON string, written as JsonLine writes it.
std::string JsonQuoted(std::string_view text);

// An object built member by member, for the report lines.
class JsonObject {
 public:
  JsonObject& Add(std::string_view key, std::string_view value);
  JsonObject& Add(std::string_view key, const char* value) { return Add(key, std::string_view(value)); }
  JsonObject& Add(std::string_view key, const std::string& value) { return Add(key, std::string_view(value)); }
  JsonObject& Add(std::string_view key, const std::optional<std::string>& value);  // null when empty
  JsonObject& Add(std::string_view key, std::int64_t value);
  JsonObject& Add(std::string_view key, int value) { return Add(key, std::int64_t{value}); }
  JsonObject& Add(std::string_view key, std::uint64_t value);
  JsonObject& Add(std::string_view key, bool value);
  JsonObject& Add(std::string_view key, Json value);
  // A number with `decimals` digits after the point (see JsonFixed).
  JsonObject& AddFixed(std::string_view key, double value, int decimals);
  // A number of seconds with millisecond precision.
  JsonObject& AddSeconds(std::string_view key, double seconds) { return AddFixed(key, seconds, 3); }
  JsonObject& AddNull(std::string_view key);
  // A value that is JSON text already (an object, an array).
  JsonObject& AddRaw(std::string_view key, std::string_view json);

  const Json& Value() const { return m_value; }
  std::string Text() const { return JsonLine(m_value); }

 private:
  Json m_value = Json::object();
};

// A JSON array of strings, or of numbers.
std::string JsonArray(const std::vector<std::string>& values);
std::string JsonArray(const std::vector<std::uint32_t>& values);

}  // namespace iom::batch
