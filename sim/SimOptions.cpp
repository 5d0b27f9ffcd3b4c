// SPDX-License-Identifier: GPL-3.0-or-later
#include "sim/SimOptions.h"

#include <charconv>
#include <functional>
#include <string_view>

#include "link/ModuleAddresses.h"
#include "platform/CommandLine.h"

namespace iom {

namespace {

// The limits here are repeated as text in the option table below, so a change must be made in both
// places.
constexpr unsigned kMaxDelayMs = 3600 * 1000;
constexpr unsigned kMinBaud = 50;
constexpr unsigned kMaxBaud = 4000000;

// Accepts plain decimal digits only for the unsigned types used here. The whole text must be
// consumed, so "12x", " 12", "+12" and "-1" give nothing, as does a number too large for T, such
// as 70000 for a 16-bit type.
template <typename T>
std::optional<T> Number(const std::string& text, T low, T high) {
  T value{};
  const char* end = text.data() + text.size();
  const auto [ptr, ec] = std::from_chars(text.data(), end, value);
  if (text.empty() || ec != std::errc() || ptr != end || value < low || value > high) return std::nullopt;
  return value;
}

using Setter = std::function<bool(const std::string& value, SimOptions& o)>;

// An option, what its value must be (for the message on a bad one) and how it is stored;
// a setter returns false for a bad value.
struct SimOption {
  OptionSpec declared;
  // Completes the message "--tcp needs ..., not 'x'"; it is empty for options that take no value.
  const char* needs;
  Setter set;
};

// A bad value leaves 0 in the field, but the false result makes the whole parse fail, so that 0 is
// not used.
bool SetCount(const std::string& v, unsigned& field) {
  const auto n = Number<unsigned>(v, 0, 1000000);
  field = n.value_or(0);
  return n.has_value();
}

// The single table behind parsing, error messages and the usage text: a new option needs just an
// entry here and a field to store into. It is built on first use and not changed afterwards.
const std::vector<SimOption>& Options() {
  static const std::vector<SimOption> options{
      {{"tcp", 0, "PORT", "listen on 127.0.0.1:PORT (0: any free port); prints \"tcp PORT\"\n"},
       "a port number 0 to 65535",
       [](const std::string& v, SimOptions& o) {
         // The optional tells "--tcp 0", which asks for any free port, from no --tcp at all;
         // testing the number itself would confuse the two.
         o.m_tcp_port = Number<std::uint16_t>(v, 0, 65535);
         return o.m_tcp_port.has_value();
       }},
      {{"pty", 0, nullptr, "open a pseudo-terminal; prints \"pty PATH\", the side to open\n"}, "",
       [](const std::string&, SimOptions& o) { return o.m_pty = true; }},
      {{"link", 0, "PATH", "make PATH a symbolic link to the pseudo-terminal (removed on exit)\n"}, "a path",
       [](const std::string& v, SimOptions& o) {
         // An empty path is refused because ParseSimOptions takes an empty m_link to mean that no
         // link was asked for.
         o.m_link = v;
         return !v.empty();
       }},
      {{"address", 0, "LIST",
        "the address of the module, 0 to 255 (default 1); a list such as\n"
        "1,2,5-8 simulates several modules behind the one link, each with\n"
        "its own program, packets and clock, each answering its address\n"},
       "addresses 0 to 255, such as 1 or 1,2,5-8",
       [](const std::string& v, SimOptions& o) {
         // The field is assigned only on success, so a bad list leaves the addresses as they were.
         const auto list = ParseAddressList(v);
         if (list) o.m_addresses = *list;
         return list.has_value();
       }},
      {{"state", 0, "FILE",
        "load the module's memory from FILE and save it after every change\n"
        "(several modules share the file, each line naming its module)\n"},
       "a file",
       [](const std::string& v, SimOptions& o) {
         o.m_state = v;
         return !v.empty();
       }},
      {{"verbose", 0, nullptr,
        "log every frame on stderr as iomconf-cli --trace does: the time, the\n"
        "direction, the bytes in hex, and what they mean\n"},
       "", [](const std::string&, SimOptions& o) { return o.m_verbose = true; }},
      {{"remote", 0, "P:C",
        "answer remote report queries with parameter P and code C;\n"
        "without it, ask on the terminal (or never answer without one)\n"},
       "PARAM:CODE, two numbers 0 to 4294967295",
       [](const std::string& v, SimOptions& o) {
         o.m_remote = ParseRemoteReport(v);
         return o.m_remote.has_value();
       }},
      {{"drop", 0, "N", "do not answer every Nth frame\n"}, "a count",
       [](const std::string& v, SimOptions& o) { return SetCount(v, o.m_drop); }},
      {{"corrupt", 0, "N", "send every Nth answer with a bad CRC\n"}, "a count",
       [](const std::string& v, SimOptions& o) { return SetCount(v, o.m_corrupt); }},
      {{"delay", 0, "MS", "wait MS milliseconds before each answer\n"}, "milliseconds, at most 3600000",
       [](const std::string& v, SimOptions& o) {
         const auto n = Number<unsigned>(v, 0, kMaxDelayMs);
         o.m_delay_ms = n.value_or(0);
         return n.has_value();
       }},
      {{"repeat", 0, "N[,N...]",
        "send the Nth answer twice, as a module or a bridge that repeats\n"
        "itself would (a list: each of them)\n"},
       "counts 0 to 1000000, such as 9 or 9,30",
       [](const std::string& v, SimOptions& o) {
         // Starting from an empty set means that a repeated option replaces the earlier list
         // instead of adding to it.
         o.m_repeat.clear();
         std::size_t start = 0;
         for (;;) {
           const std::size_t comma = v.find(',', start);
           // For "9,30" the first round takes "9" and the second "30". In the last round comma is
           // npos, and substr cuts the oversized count at the end of the text. An empty item, as
           // in "9,", is refused by Number.
           const auto n = Number<unsigned>(v.substr(start, comma - start), 0, 1000000);
           if (!n) return false;
           if (*n != 0) o.m_repeat.insert(*n);  // 0: none
           if (comma == std::string::npos) return true;
           start = comma + 1;
         }
       }},
      {{"hold-after", 0, "N",
        "answer N frames, then go on taking frames but hold their answers\n"
        "back until SIGUSR1 sends them all, in order (a module that\n"
        "answers late); answers flow as usual after that\n"},
       "a count",
       [](const std::string& v, SimOptions& o) {
         // Stored as an optional, so that 0, which holds back answers from the start, differs from
         // the option not being given.
         o.m_hold_after = Number<unsigned>(v, 0, 1000000);
         return o.m_hold_after.has_value();
       }},
      {{"alter-record", 0, "K[:B]",
        "store program record K with byte B (default: the last byte a\n"
        "read of it returns) increased by 1, so that a read-back differs\n"
        "(in every module simulated)\n"},
       "RECORD or RECORD:BYTE (0 to 65535, 0 to 254)",
       [](const std::string& v, SimOptions& o) {
         o.m_alter = ParseRecordAlteration(v);
         return o.m_alter.has_value();
       }},
      {{"baud", 0, "RATE",
        "behave as a serial line of RATE baud (8N1): answers start after the\n"
        "request would have arrived and leave at that rate\n"},
       "a rate 50 to 4000000",
       [](const std::string& v, SimOptions& o) {
         // The lower limit refuses 0, so a rate given by the user cannot be mistaken for the 0
         // that stands for a bad value here.
         const auto n = Number<unsigned>(v, kMinBaud, kMaxBaud);
         o.m_baud = n.value_or(0);
         return n.has_value();
       }},
      {{"version", 0, nullptr, "print the program's name, version and licence\n"}, "",
       [](const std::string&, SimOptions& o) { return o.m_version = true; }},
      {{"help", 'h', nullptr, "show this help\n"}, "",
       [](const std::string&, SimOptions& o) { return o.m_help = true; }},
  };
  return options;
}

// Derives the parser's declarations from the table once, so that both list the same options in the
// same order.
const CommandLine& SimCommandLine() {
  static const CommandLine line = [] {
    std::vector<OptionSpec> declared_list;
    for (const SimOption& option : Options()) declared_list.push_back(option.declared);
    return CommandLine(declared_list);
  }();
  return line;
}

}  // namespace

// Splits at the first colon: "5:70000" gives parameter 5 and code 70000. Both numbers are
// required, and "1:2:3" fails because "2:3" is not a number.
std::optional<RemoteReport> ParseRemoteReport(const std::string& text) {
  const std::size_t colon = text.find(':');
  if (colon == std::string::npos) return std::nullopt;
  const auto param = Number<std::uint32_t>(text.substr(0, colon), 0, UINT32_MAX);
  const auto code = Number<std::uint32_t>(text.substr(colon + 1), 0, UINT32_MAX);
  if (!param || !code) return std::nullopt;
  return RemoteReport{*param, *code};
}

std::optional<RecordAlteration> ParseRecordAlteration(const std::string& text) {
  const std::size_t colon = text.find(':');
  // Without a colon, npos makes substr return the whole text: "12" is record 12 with no offset,
  // while "12:3" is record 12, byte 3. "12:" is refused because the part after the colon is empty.
  const auto record = Number<std::uint16_t>(text.substr(0, colon), 0, 65535);
  if (!record) return std::nullopt;
  RecordAlteration alteration{*record, std::nullopt};
  if (colon != std::string::npos) {
    const auto offset = Number<std::size_t>(text.substr(colon + 1), 0, 254);
    if (!offset) return std::nullopt;
    alteration.m_offset = *offset;
  }
  return alteration;
}

// Collects the values in a local SimOptions through the `take` callback and returns it only if
// every step succeeds. Rules that concern several options are checked after parsing, so the order
// of the arguments does not matter.
std::optional<SimOptions> ParseSimOptions(const std::vector<std::string>& args, std::string* error) {
  SimOptions o;
  std::string why;
  // The returned nullopt converts to the function's empty result, so setting the message and
  // leaving fit in one statement.
  auto fail = [error](const std::string& text) {
    if (error) *error = text;
    return std::nullopt;
  };
  const auto take = [&o](const OptionSpec* declared, const std::string& value, std::string* message) {
    if (declared == nullptr) {
      *message = "unknown option '" + value + "'";
      return false;
    }
    for (const SimOption& option : Options()) {
      // The setter runs only for the entry whose name matches. Success continues the loop too, but
      // the remaining names differ, so control reaches the return of true. Comparing as
      // string_view compares the text of the names, not their pointers.
      if (std::string_view(option.declared.name) != declared->name || option.set(value, o)) continue;
      *message = CommandLine::Spelling(*declared) + " needs " + option.needs + ", not '" + value + "'";
      return false;
    }
    return true;
  };
  const auto fault_text = [](OptionFault fault, const OptionSpec* declared, const std::string& arg) {
    // Must stay first: the lines after it dereference `declared`, which this case does not need.
    if (fault == OptionFault::Unknown) return "unknown option '" + arg + "'";
    const std::string name = CommandLine::Spelling(*declared);
    if (fault == OptionFault::UnexpectedValue) return name + " takes no value";
    for (const SimOption& option : Options()) {
      if (std::string_view(option.declared.name) == declared->name) return name + " needs " + option.needs;
    }
    return name + " needs a value";
  };
  if (!SimCommandLine().Parse(args, take, fault_text, &why)) return fail(why);
  // Help and version skip the checks below, so "--help" works without naming a port or a
  // pseudo-terminal.
  if (o.m_help || o.m_version) return o;
  if (!o.m_tcp_port && !o.m_pty) return fail("give --tcp PORT, --pty or both");
  if (!o.m_link.empty() && !o.m_pty) return fail("--link needs --pty");
  return o;
}

std::string SimUsage() {
  // The option list comes from the same table as the parser; the synopsis line is fixed text and
  // has to be kept in step by hand.
  return "usage: iomsim [--tcp PORT] [--pty [--link PATH]] [options]\n"
         "Simulates an I/O controller module on a loopback TCP port, a pseudo-terminal or both.\n"
         "\n" +
         SimCommandLine().Usage(20);
}

}  // namespace iom
