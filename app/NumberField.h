// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Validation of a numeric dialog field (the target address, the TCP port, the relay
// data fields): the text must be an unsigned decimal number within the field's
// bounds, else the user is shown the dialog toolkit's own message.
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/Translate.h"

namespace iom {

constexpr const char* kNotANumberMessage = N_("“请填入一个正整数。”");
// %1 and %2 stand for the bounds.
constexpr const char* kOutOfRangeMessage = N_("“请填入一个在%1和%2之间的整数。”");

struct NumberFieldResult {
  bool ok = false;
  std::uint32_t value = 0;  // when ok
  std::string message;      // when not ok
};

// Blanks and tabs around the number are allowed, and one leading '+'; anything else
// that is not a digit makes the text "not a number". A number too large for 32 bits
// counts as out of range.
NumberFieldResult CheckNumberField(std::string_view text, std::uint32_t low, std::uint32_t high);

// The out-of-range message for the bounds.
std::string OutOfRangeMessage(std::uint32_t low, std::uint32_t high);

}  // namespace iom
