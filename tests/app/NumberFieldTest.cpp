// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include "app/NumberField.h"

namespace iom {
namespace {

// Feeds typed texts to CheckNumberField and compares the flag, the value and the exact message.
// Text that is no whole number gets one message, a number outside the bounds gets another that
// names them, and a refused text has the value 0.
TEST(NumberField, AcceptsOrGivesTheToolkitMessage) {
  const std::string not_number = "“请填入一个正整数。”";
  const std::string address_range = "“请填入一个在0和255之间的整数。”";
  struct Case {
    const char* text;
    std::uint32_t high;
    bool ok;
    std::uint32_t value;
    std::string message;
  };
  // The form is judged before the size: twenty nines are out of range although they overflow 64
  // bits, but with an x behind them they are no number.
  const Case cases[] = {
      {"0", 255, true, 0, ""},
      {"255", 255, true, 255, ""},
      {" 007\t", 255, true, 7, ""},
      {"+12", 255, true, 12, ""},
      {"65535", 65535, true, 65535, ""},
      {"256", 255, false, 0, address_range},
      {"65536", 65535, false, 0, "“请填入一个在0和65535之间的整数。”"},
      {"99999999999999999999", 255, false, 0, address_range},
      {"", 255, false, 0, not_number},
      {"   ", 255, false, 0, not_number},
      {"-1", 255, false, 0, not_number},
      {"12a", 255, false, 0, not_number},
      {"1 2", 255, false, 0, not_number},
      {"0x10", 255, false, 0, not_number},
      {"99999999999999999999x", 255, false, 0, not_number},
      {"１２", 255, false, 0, not_number},  // full-width digits
  };
  for (const Case& c : cases) {
    const NumberFieldResult r = CheckNumberField(c.text, 0, c.high);
    EXPECT_EQ(r.ok, c.ok) << c.text;
    EXPECT_EQ(r.value, c.value) << c.text;
    EXPECT_EQ(r.message, c.message) << c.text;
  }
  EXPECT_EQ(CheckNumberField("3", 5, 9).message, "“请填入一个在5和9之间的整数。”");
}

}  // namespace
}  // namespace iom
