// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/NumberField.h"
#include "platform/Translate.h"

namespace iom {

namespace {

// Checks the text of a number field against an inclusive range and returns either the value or a
// message for the user. Blanks around the text are dropped, then the digits are added up in 64
// bits.
bool IsBlank(char c) { return c == ' ' || c == '\t'; }

void ReplaceFirst(std::string& text, std::string_view what, const std::string& with) {
  const auto at = text.find(what);
  if (at != std::string::npos) text.replace(at, what.size(), with);
}

}  // namespace

std::string OutOfRangeMessage(std::uint32_t low, std::uint32_t high) {
  std::string message = Tr(kOutOfRangeMessage);
  ReplaceFirst(message, "%1", std::to_string(low));
  ReplaceFirst(message, "%2", std::to_string(high));
  return message;
}

NumberFieldResult CheckNumberField(std::string_view text, std::uint32_t low, std::uint32_t high) {
  NumberFieldResult result;
  while (!text.empty() && IsBlank(text.front())) text.remove_prefix(1);
  while (!text.empty() && IsBlank(text.back())) text.remove_suffix(1);
  // One plus is accepted: "+5" gives 5, while "+" alone or "+ 5" is not a number.
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  if (text.empty()) {
    result.message = Tr(kNotANumberMessage);
    return result;
  }
  std::uint64_t value = 0;
  bool too_large = false;
  for (const char c : text) {
    if (c < '0' || c > '9') {
      result.message = Tr(kNotANumberMessage);
      return result;
    }
    value = value * 10 + static_cast<std::uint64_t>(c - '0');
    if (value > UINT32_MAX) {
      too_large = true;
      // Holding the value at the limit also keeps the next step, at most 4294967295 * 10 + 9, far
      // inside 64 bits.
      value = UINT32_MAX;  // keep scanning: a later non-digit still makes it "not a number"
    }
  }
  // The flag is needed when high is UINT32_MAX: 4294967296 was cut to 4294967295 and would
  // otherwise pass.
  if (too_large || value < low || value > high) {
    result.message = OutOfRangeMessage(low, high);
    return result;
  }
  result.ok = true;
  result.value = static_cast<std::uint32_t>(value);
  return result;
}

}  // namespace iom
