// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/CommandLine.h"

#include <getopt.h>

#include <mutex>
#include <string_view>

#include "platform/Translate.h"

namespace iom {
namespace {

// getopt_long's value for an option without a letter: this plus its index.
constexpr int kNoLetter = 0x100;

// getopt_long keeps where it is in globals (optind, optarg).
std::mutex g_getopt_mutex;

// True when `arg` names the option in full: "--name" or "--name=…".
bool NamesInFull(const std::string& arg, const OptionSpec& declared) {
  // The "=" belongs to the comparison: without it, --language would pass for an option named lang.
  const std::string full = CommandLine::Spelling(declared);
  return arg == full || arg.rfind(full + "=", 0) == 0;
}

constexpr std::string_view kLanguageOption = "lang";

}  // namespace

CommandLine::CommandLine(std::vector<OptionSpec> options) : m_options(std::move(options)) {
  // A caller that declares its own "lang" keeps its place and help text; otherwise the option is
  // added at the end. Either way Parse handles it itself.
  for (const OptionSpec& declared : m_options) {
    if (declared.name == kLanguageOption) return;
  }
  m_options.push_back({"lang", 0, "zh|en", LanguageOptionHelp()});
}

std::string CommandLine::Spelling(const OptionSpec& declared) { return std::string("--") + declared.name; }

// Translates the declared options into getopt_long's tables, then walks the arguments in order and
// hands each to `handler`: an option with its declaration, a plain argument with null. It stops at
// the first fault or the first false from the handler, so earlier arguments have already taken
// effect by then.
bool CommandLine::Parse(const std::vector<std::string>& args, const Handler& handler, const FaultText& fault_text,
                        std::string* error) const {
  std::vector<std::string> words{"program"};
  words.insert(words.end(), args.begin(), args.end());
  std::vector<char*> argv;
  // argv points into the strings of `words`, which must not grow or change from here on. The
  // leading "program" fills the place getopt_long skips as the program's name.
  for (std::string& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);
  const int argc = static_cast<int>(words.size());

  // '-': every other argument is handed back in its place; ':': a missing value is told
  // apart from an unknown option.
  std::string letters = "-:";
  std::vector<option> longs;
  for (std::size_t i = 0; i < m_options.size(); ++i) {
    const OptionSpec& declared = m_options[i];
    // A letter fits in a byte, so values from 0x100 up cannot clash with one: the option at index
    // 2 without a letter gets 0x102, and spec_of subtracts to find it again.
    const int value = declared.letter != 0 ? declared.letter : kNoLetter + static_cast<int>(i);
    longs.push_back(option{declared.name, declared.value ? required_argument : no_argument, nullptr, value});
    if (declared.letter != 0) letters += std::string(1, declared.letter) + (declared.value ? ":" : "");
  }
  longs.push_back(option{nullptr, 0, nullptr, 0});
  auto spec_of = [this](int value) -> const OptionSpec* {
    if (value >= kNoLetter && value < kNoLetter + static_cast<int>(m_options.size()))
      return &m_options[static_cast<std::size_t>(value - kNoLetter)];
    for (const OptionSpec& declared : m_options) {
      // Options without a letter hold 0 here, and getopt_long leaves optopt at 0 for an unknown
      // long name; without the test for 0, that name would match the first of them.
      if (value != 0 && declared.letter == value) return &declared;
    }
    return nullptr;
  };
  auto fail = [&](OptionFault fault, const OptionSpec* declared, const std::string& arg) {
    *error = fault_text(fault, declared, arg);
    return false;
  };

  // Held until Parse returns, handler calls included, so a handler must not call Parse: the mutex
  // is not recursive.
  std::lock_guard lock(g_getopt_mutex);
  optind = 0;  // start afresh
  opterr = 0;  // the faults are ours to tell
  for (;;) {
    // In a group such as -ab, optind stays put until the last letter is read, so both letters
    // report the fault with the whole "-ab".
    const int at = optind == 0 ? 1 : optind;  // the argument getopt_long is about to read
    const std::string arg = at < argc ? words[static_cast<std::size_t>(at)] : std::string();
    const int c = getopt_long(argc, argv.data(), letters.c_str(), longs.data(), nullptr);
    if (c == -1) break;
    // 1 is the code for a plain argument, a result of the leading '-' in `letters`.
    if (c == 1) {
      if (!handler(nullptr, optarg, error)) return false;
      continue;
    }
    const bool long_form = arg.rfind("--", 0) == 0;
    // On a fault, c is only '?' or ':', and optopt holds the option concerned.
    const OptionSpec* declared = spec_of(c == '?' || c == ':' ? optopt : c);
    // getopt_long also takes an unambiguous prefix of a name; we take names in full.
    if (declared == nullptr || (long_form && !NamesInFull(arg, *declared))) return fail(OptionFault::Unknown, nullptr, arg);
    // Comes after the check of the full name, so a shortened name without its value is reported as
    // unknown, not as missing a value.
    if (c == ':') return fail(OptionFault::MissingValue, declared, arg);
    if (c == '?') return fail(OptionFault::UnexpectedValue, declared, arg);
    if (declared->name == kLanguageOption) {
      Language language;
      if (!LanguageNamed(optarg, &language)) {
        *error = UnknownLanguageText(optarg);
        return false;
      }
      ChooseLanguage(language, LanguageSource::CommandLine);
      continue;
    }
    if (!handler(declared, declared->value ? optarg : "", error)) return false;
  }
  // What follows "--" is passed on as plain arguments, even when it starts with a dash.
  for (int i = optind; i < argc; ++i) {  // after "--"
    if (!handler(nullptr, words[static_cast<std::size_t>(i)], error)) return false;
  }
  return true;
}

// Lists the options from `first` to `last`, both included, in the order declared; null leaves that
// end open.
std::string CommandLine::Usage(std::size_t column, const char* first, const char* last) const {
  std::string usage;
  bool listing = first == nullptr;
  for (const OptionSpec& declared : m_options) {
    if (!listing && std::string(declared.name) == first) listing = true;
    if (!listing) continue;
    if (*declared.help != '\0') {
      std::string line = "  ";
      if (declared.letter != 0) line += std::string("-") + declared.letter + ", ";
      line += Spelling(declared);
      if (declared.value) line += std::string(" ") + declared.value;
      // With column 24, "  -o, --out FILE" has 16 characters and gets 8 spaces. At 23 characters,
      // fewer than two would remain, so two are added and the help starts further right.
      line += line.size() + 2 <= column ? std::string(column - line.size(), ' ') : std::string(2, ' ');
      for (const char c : std::string(declared.help)) {
        // The indent is added only when another character follows, so a help text ending in a
        // newline leaves no stray spaces.
        if (line.empty()) line.assign(column, ' ');
        line += c;
        if (c == '\n') {
          usage += line;
          line.clear();
        }
      }
      usage += line;
    }
    // Tested outside the help check, so an option with empty help, which is not listed, can still
    // end the range.
    if (last != nullptr && std::string(declared.name) == last) break;
  }
  return usage;
}

}  // namespace iom
