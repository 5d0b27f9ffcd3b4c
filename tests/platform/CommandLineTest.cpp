// SPDX-License-Identifier: GPL-3.0-or-later
// The command-line convention every program shares: --name value and --name=value,
// options and arguments in their order, names in full, and usage lines from the table.
#include "platform/CommandLine.h"

#include <gtest/gtest.h>

namespace iom {
namespace {

const CommandLine& Line() {
  static const CommandLine line({
      {"port", 0, "P", "the port\n"},
      {"verify", 0, nullptr, "check\nwhat was written\n"},
      {"yes", 'y', nullptr, "say yes\n"},
      {"alter-record", 0, "K[:B]", "change a record\n"},
      {"hidden", 0, "X"},
  });
  return line;
}

// "name=value" for each option, the argument itself for others; or "fault:…".
std::vector<std::string> Items(const std::vector<std::string>& args) {
  std::vector<std::string> items;
  std::string error;
  const auto take = [&items](const OptionSpec* declared, const std::string& value, std::string*) {
    items.push_back(declared ? std::string(declared->name) + "=" + value : value);
    return true;
  };
  const auto fault_text = [](OptionFault fault, const OptionSpec* declared, const std::string& arg) {
    const char* kinds[] = {"unknown", "missing", "unexpected"};
    return std::string("fault:") + kinds[static_cast<int>(fault)] + ":" + (declared ? declared->name : "") + ":" + arg;
  };
  if (!Line().Parse(args, take, fault_text, &error)) return {error};
  return items;
}

TEST(CommandLine, TakesBothFormsInOrder) {
  using Items_ = std::vector<std::string>;
  const std::pair<Items_, Items_> cases[] = {
      {{"write", "--port", "COM3", "a", "--port=-", "-y", "--yes", "--hidden="},
       {"write", "port=COM3", "a", "port=-", "yes=", "yes=", "hidden="}},
      {{"--port", "--verify", "-", "--", "--port", "-y"}, {"port=--verify", "-", "--port", "-y"}},
      {{"--port=a=b", ""}, {"port=a=b", ""}},
      // Faults, and getopt's unambiguous prefixes, which we refuse.
      {{"--ver"}, {"fault:unknown::--ver"}},
      {{"--port=1", "--verif=1"}, {"fault:unknown::--verif=1"}},
      {{"-x"}, {"fault:unknown::-x"}},
      {{"-yes"}, {"fault:unknown::-yes"}},
      {{"--bogus", "x"}, {"fault:unknown::--bogus"}},
      {{"a", "--port"}, {"fault:missing:port:--port"}},
      {{"--verify=no"}, {"fault:unexpected:verify:--verify=no"}},
  };
  for (const auto& [args, items] : cases) EXPECT_EQ(Items(args), items) << ::testing::PrintToString(args);
  // It starts afresh each time.
  EXPECT_EQ(Items({"-y"}), Items_{"yes="});
}

TEST(CommandLine, UsageLinesComeFromTheTable) {
  EXPECT_EQ(Line().Usage(16),
            "  --port P      the port\n"
            "  --verify      check\n"
            "                what was written\n"
            "  -y, --yes     say yes\n"
            "  --alter-record K[:B]  change a record\n"
            // every program's table ends with the language
            "  --lang zh|en  the language of the texts: zh (中文) or en (English)\n");
  EXPECT_EQ(Line().Usage(12, "verify", "yes"),
            "  --verify  check\n"
            "            what was written\n"
            "  -y, --yes  say yes\n");
}

}  // namespace
}  // namespace iom
