// SPDX-License-Identifier: GPL-3.0-or-later
// The question on a terminal: the answer is the first character of the line typed; a
// line longer than anyone types is no answer.
#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "cli/TerminalPrompter.h"

namespace iom {
namespace {

TEST(TerminalPrompter, TheAnswerIsTheFirstCharacterOfAShortLine) {
  const std::pair<std::string, bool> cases[] = {
      {"y\n", true},  {"Yes\nn\n", true}, {"y", true},   {"n\n", false}, {"\ny\n", false},
      {"", false},    {std::string(4096, 'y') + "\n", true},
      {std::string(4097, 'y') + "\n", false},  // no line a person types
      {std::string(1 << 20, 'y'), false},
  };
  for (const auto& [typed, yes] : cases) {
    SCOPED_TRACE(typed.substr(0, 10));
    std::ostringstream out;
    std::istringstream in(typed);
    cli::TerminalPrompter prompter(out, in, false);
    EXPECT_EQ(prompter.AskYesNo("继续吗？", "警告"), yes);
    EXPECT_NE(out.str().find("[y/n]"), std::string::npos);
  }
}

}  // namespace
}  // namespace iom
