// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// One command-line convention for every program: long options as "--name value" or
// "--name=value", a few one-letter ones ("-y"), "--" ends the options, and the usage
// lines are made from the same table the parser reads. Parsing is glibc's getopt_long,
// with two rules of ours on top: a long option is taken only by its full name (getopt
// would also take any unambiguous prefix, so a misspelt option could silently become
// another), and options and arguments reach the caller in the order they were given
// (a list after --port belongs to that port). Every program also takes "--lang zh|en":
// the table gets it at its end, and Parse chooses the language itself.
#include <functional>
#include <string>
#include <vector>

namespace iom {

struct OptionSpec {
  const char* name;             // without the dashes: "lan"
  char letter = 0;              // a one-letter form ("-y"), or 0
  const char* value = nullptr;  // the value's name in the usage ("HOST:PORT"); nullptr: a flag
  const char* help = "";        // the usage's description; lines end with '\n'; "": not listed
};

// What went wrong with an option before its value reached the caller.
enum class OptionFault { Unknown, MissingValue, UnexpectedValue };

class CommandLine {
 public:
  explicit CommandLine(std::vector<OptionSpec> options);

  // Called for each option (with its value; "" for a flag) and for each other argument
  // (declared == nullptr), in command-line order. Returns false, with `error` set, to stop.
  using Handler = std::function<bool(const OptionSpec* declared, const std::string& value, std::string* error)>;
  // Says what a fault is, in the program's words; declared is null for an unknown option.
  using FaultText = std::function<std::string(OptionFault fault, const OptionSpec* declared, const std::string& arg)>;

  // Reads the arguments after the program name. Returns false with `error` set when an
  // option is unknown, misses its value or has one it does not take, or when the
  // handler refused something.
  bool Parse(const std::vector<std::string>& args, const Handler& handler, const FaultText& fault_text,
             std::string* error) const;

  // The usage lines of the options from `first` to `last` (names of options, inclusive;
  // nullptr: from the first, to the last): two spaces, "--name VALUE" ("-y, --name" for
  // one with a letter), the description from `column` on (after two spaces when the
  // label reaches it), its further lines indented to `column`.
  std::string Usage(std::size_t column, const char* first = nullptr, const char* last = nullptr) const;

  // "--name" of an option, as the user writes it.
  static std::string Spelling(const OptionSpec& declared);

 private:
  std::vector<OptionSpec> m_options;
};

}  // namespace iom
