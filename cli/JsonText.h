#pragma once
// Writing JSON text: strings quoted for any bytes they hold, and objects built member
// by member in the order given, on one line (for JSON Lines).
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace iom::cli {

// `text` as a JSON string: quotes, backslashes and every control character escaped,
// UTF-8 kept as it is; a byte that is not part of valid UTF-8 becomes U+FFFD, so that
// the result is valid JSON whatever the text held (a file name, a module's bytes).
std::string JsonQuoted(std::string_view text);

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
  // A number with `decimals` digits after the point (negative numbers become 0).
  JsonObject& AddFixed(std::string_view key, double value, int decimals);
  // A number of seconds with millisecond precision.
  JsonObject& AddSeconds(std::string_view key, double seconds) { return AddFixed(key, seconds, 3); }
  JsonObject& AddNull(std::string_view key);
  // A value that is JSON text already (an object, an array).
  JsonObject& AddRaw(std::string_view key, std::string_view json);

  std::string Text() const { return "{" + m_members + "}"; }

 private:
  void Key(std::string_view key);
  std::string m_members;
};

// A JSON array of strings, or of numbers.
std::string JsonArray(const std::vector<std::string>& values);
std::string JsonArray(const std::vector<std::uint32_t>& values);

}  // namespace iom::cli
