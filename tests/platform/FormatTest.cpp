// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/Format.h"

#include <gtest/gtest.h>

namespace iom {
namespace {

TEST(Format, MakesTheWholeTextAtAnyLength) {
  EXPECT_EQ(Format("参数：%u，%s", 7u, "开"), "参数：7，开");
  EXPECT_EQ(Format("%s", ""), "");
  // Past the buffer on the stack: nothing is cut.
  const std::string long_text(1000, 'x');
  EXPECT_EQ(Format("[%s] %05d", long_text.c_str(), 42), "[" + long_text + "] 00042");
}

}  // namespace
}  // namespace iom
