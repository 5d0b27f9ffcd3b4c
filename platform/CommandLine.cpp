// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/CommandLine.h"

#include <getopt.h>

#include <mutex>

namespace iom {
namespace {

// getopt_long's value for an option without a letter: this plus its index.
constexpr int kNoLetter = 0x100;

// getopt_long keeps where it is in globals (optind, optarg).
std::mutex g_getopt_mutex;

// True when `arg` names the option in full: "--name" or "--name=…".
bool NamesInFull(const std::string& arg, const OptionSpec& spec) {
  const std::string full = CommandLine::Spelling(spec);
  return arg == full || arg.rfind(full + "=", 0) == 0;
}

}  // namespace

std::string CommandLine::Spelling(const OptionSpec& spec) { return std::string("--") + spec.name; }

bool CommandLine::Parse(const std::vector<std::string>& args, const Handler& handler, const FaultText& fault_text,
                        std::string* error) const {
  std::vector<std::string> words{"program"};
  words.insert(words.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);
  const int argc = static_cast<int>(words.size());

  // '-': every other argument is handed back in its place; ':': a missing value is told
  // apart from an unknown option.
  std::string letters = "-:";
  std::vector<option> longs;
  for (std::size_t i = 0; i < m_options.size(); ++i) {
    const OptionSpec& spec = m_options[i];
    const int value = spec.letter != 0 ? spec.letter : kNoLetter + static_cast<int>(i);
    longs.push_back(option{spec.name, spec.value ? required_argument : no_argument, nullptr, value});
    if (spec.letter != 0) letters += std::string(1, spec.letter) + (spec.value ? ":" : "");
  }
  longs.push_back(option{nullptr, 0, nullptr, 0});
  auto spec_of = [this](int value) -> const OptionSpec* {
    if (value >= kNoLetter && value < kNoLetter + static_cast<int>(m_options.size()))
      return &m_options[static_cast<std::size_t>(value - kNoLetter)];
    for (const OptionSpec& spec : m_options) {
      if (value != 0 && spec.letter == value) return &spec;
    }
    return nullptr;
  };
  auto fail = [&](OptionFault fault, const OptionSpec* spec, const std::string& arg) {
    *error = fault_text(fault, spec, arg);
    return false;
  };

  std::lock_guard lock(g_getopt_mutex);
  optind = 0;  // start afresh
  opterr = 0;  // the faults are ours to tell
  for (;;) {
    const int at = optind == 0 ? 1 : optind;  // the argument getopt_long is about to read
    const std::string arg = at < argc ? words[static_cast<std::size_t>(at)] : std::string();
    const int c = getopt_long(argc, argv.data(), letters.c_str(), longs.data(), nullptr);
    if (c == -1) break;
    if (c == 1) {
      if (!handler(nullptr, optarg, error)) return false;
      continue;
    }
    const bool long_form = arg.rfind("--", 0) == 0;
    const OptionSpec* spec = spec_of(c == '?' || c == ':' ? optopt : c);
    // getopt_long also takes an unambiguous prefix of a name; we take names in full.
    if (spec == nullptr || (long_form && !NamesInFull(arg, *spec))) return fail(OptionFault::Unknown, nullptr, arg);
    if (c == ':') return fail(OptionFault::MissingValue, spec, arg);
    if (c == '?') return fail(OptionFault::UnexpectedValue, spec, arg);
    if (!handler(spec, spec->value ? optarg : "", error)) return false;
  }
  for (int i = optind; i < argc; ++i) {  // after "--"
    if (!handler(nullptr, words[static_cast<std::size_t>(i)], error)) return false;
  }
  return true;
}

std::string CommandLine::Usage(std::size_t column, const char* first, const char* last) const {
  std::string usage;
  bool listing = first == nullptr;
  for (const OptionSpec& spec : m_options) {
    if (!listing && std::string(spec.name) == first) listing = true;
    if (!listing) continue;
    if (*spec.help != '\0') {
      std::string line = "  ";
      if (spec.letter != 0) line += std::string("-") + spec.letter + ", ";
      line += Spelling(spec);
      if (spec.value) line += std::string(" ") + spec.value;
      line += line.size() + 2 <= column ? std::string(column - line.size(), ' ') : std::string(2, ' ');
      for (const char c : std::string(spec.help)) {
        if (line.empty()) line.assign(column, ' ');
        line += c;
        if (c == '\n') {
          usage += line;
          line.clear();
        }
      }
      usage += line;
    }
    if (last != nullptr && std::string(spec.name) == last) break;
  }
  return usage;
}

}  // namespace iom
