#include "sim/SimOptions.h"

#include <charconv>
#include <functional>
#include <map>

#include "link/ModuleAddresses.h"

namespace iom {

namespace {

constexpr unsigned kMaxDelayMs = 3600 * 1000;
constexpr unsigned kMinBaud = 50;
constexpr unsigned kMaxBaud = 4000000;

template <typename T>
std::optional<T> Number(const std::string& text, T low, T high) {
  T value{};
  const char* end = text.data() + text.size();
  const auto [ptr, ec] = std::from_chars(text.data(), end, value);
  if (text.empty() || ec != std::errc() || ptr != end || value < low || value > high) return std::nullopt;
  return value;
}

using Setter = std::function<bool(const std::string& value, SimOptions& o)>;

// Options that take a value, with how each is stored; false means a bad value.
const std::map<std::string, std::pair<const char*, Setter>>& ValueOptions() {
  static const std::map<std::string, std::pair<const char*, Setter>> options{
      {"--tcp", {"a port number 0 to 65535", [](const std::string& v, SimOptions& o) {
                   o.m_tcp_port = Number<std::uint16_t>(v, 0, 65535);
                   return o.m_tcp_port.has_value();
                 }}},
      {"--link", {"a path", [](const std::string& v, SimOptions& o) {
                    o.m_link = v;
                    return !v.empty();
                  }}},
      {"--address", {"addresses 0 to 255, such as 1 or 1,2,5-8", [](const std::string& v, SimOptions& o) {
                       const auto list = ParseAddressList(v);
                       if (list) o.m_addresses = *list;
                       return list.has_value();
                     }}},
      {"--state", {"a file", [](const std::string& v, SimOptions& o) {
                     o.m_state = v;
                     return !v.empty();
                   }}},
      {"--remote", {"PARAM:CODE, two numbers 0 to 4294967295", [](const std::string& v, SimOptions& o) {
                      o.m_remote = ParseRemoteReport(v);
                      return o.m_remote.has_value();
                    }}},
      {"--drop", {"a count", [](const std::string& v, SimOptions& o) {
                    const auto n = Number<unsigned>(v, 0, 1000000);
                    o.m_drop = n.value_or(0);
                    return n.has_value();
                  }}},
      {"--corrupt", {"a count", [](const std::string& v, SimOptions& o) {
                       const auto n = Number<unsigned>(v, 0, 1000000);
                       o.m_corrupt = n.value_or(0);
                       return n.has_value();
                     }}},
      {"--delay", {"milliseconds, at most 3600000", [](const std::string& v, SimOptions& o) {
                     const auto n = Number<unsigned>(v, 0, kMaxDelayMs);
                     o.m_delay_ms = n.value_or(0);
                     return n.has_value();
                   }}},
      {"--alter-record", {"RECORD or RECORD:BYTE (0 to 65535, 0 to 254)", [](const std::string& v, SimOptions& o) {
                            o.m_alter = ParseRecordAlteration(v);
                            return o.m_alter.has_value();
                          }}},
      {"--repeat", {"a count", [](const std::string& v, SimOptions& o) {
                      const auto n = Number<unsigned>(v, 0, 1000000);
                      o.m_repeat = n.value_or(0);
                      return n.has_value();
                    }}},
      {"--hold-after", {"a count", [](const std::string& v, SimOptions& o) {
                          o.m_hold_after = Number<unsigned>(v, 0, 1000000);
                          return o.m_hold_after.has_value();
                        }}},
      {"--baud", {"a rate 50 to 4000000", [](const std::string& v, SimOptions& o) {
                    const auto n = Number<unsigned>(v, kMinBaud, kMaxBaud);
                    o.m_baud = n.value_or(0);
                    return n.has_value();
                  }}},
  };
  return options;
}

}  // namespace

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

std::optional<SimOptions> ParseSimOptions(const std::vector<std::string>& args, std::string* error) {
  SimOptions o;
  auto fail = [error](const std::string& why) {
    if (error) *error = why;
    return std::nullopt;
  };
  for (std::size_t i = 0; i < args.size(); ++i) {
    std::string name = args[i];
    std::optional<std::string> value;
    const std::size_t eq = name.find('=');
    if (name.rfind("--", 0) == 0 && eq != std::string::npos) {
      value = name.substr(eq + 1);
      name.resize(eq);
    }
    if (name == "--help" || name == "-h") {
      if (value) return fail("--help takes no value");
      o.m_help = true;
    } else if (name == "--version") {
      if (value) return fail("--version takes no value");
      o.m_version = true;
    } else if (name == "--pty" || name == "--verbose") {
      if (value) return fail(name + " takes no value");
      (name == "--pty" ? o.m_pty : o.m_verbose) = true;
    } else if (const auto it = ValueOptions().find(name); it != ValueOptions().end()) {
      if (!value) {
        if (i + 1 >= args.size()) return fail(name + " needs " + it->second.first);
        value = args[++i];
      }
      if (!it->second.second(*value, o)) return fail(name + " needs " + it->second.first + ", not '" + *value + "'");
    } else {
      return fail("unknown option '" + args[i] + "'");
    }
  }
  if (o.m_help || o.m_version) return o;
  if (!o.m_tcp_port && !o.m_pty) return fail("give --tcp PORT, --pty or both");
  if (!o.m_link.empty() && !o.m_pty) return fail("--link needs --pty");
  return o;
}

std::string SimUsage() {
  return "usage: iomsim [--tcp PORT] [--pty [--link PATH]] [options]\n"
         "Simulates an I/O controller module on a loopback TCP port, a pseudo-terminal or both.\n"
         "\n"
         "  --tcp PORT        listen on 127.0.0.1:PORT (0: any free port); prints \"tcp PORT\"\n"
         "  --pty             open a pseudo-terminal; prints \"pty PATH\", the side to open\n"
         "  --link PATH       make PATH a symbolic link to the pseudo-terminal (removed on exit)\n"
         "  --address LIST    the address of the module, 0 to 255 (default 1); a list such as\n"
         "                    1,2,5-8 simulates several modules behind the one link, each with\n"
         "                    its own program, packets and clock, each answering its address\n"
         "  --state FILE      load the module's memory from FILE and save it after every change\n"
         "                    (several modules share the file, each line naming its module)\n"
         "  --verbose         log every frame on stderr as iomconf-cli --trace does: the time, the\n"
         "                    direction, the bytes in hex, and what they mean\n"
         "  --remote P:C      answer remote report queries with parameter P and code C;\n"
         "                    without it, ask on the terminal (or never answer without one)\n"
         "  --drop N          do not answer every Nth frame\n"
         "  --corrupt N       send every Nth answer with a bad CRC\n"
         "  --delay MS        wait MS milliseconds before each answer\n"
         "  --repeat N        send the Nth answer twice, as a module or a bridge that repeats\n"
         "                    itself would\n"
         "  --hold-after N    answer N frames, then go on taking frames but hold their answers\n"
         "                    back until SIGUSR1 sends them all, in order (a module that\n"
         "                    answers late); answers flow as usual after that\n"
         "  --alter-record K[:B]  store program record K with byte B (default: the last byte a\n"
         "                    read of it returns) increased by 1, so that a read-back differs\n"
         "                    (in every module simulated)\n"
         "  --baud RATE       behave as a serial line of RATE baud (8N1): answers start after the\n"
         "                    request would have arrived and leave at that rate\n"
         "  --version         print the program's name, version and licence\n"
         "  -h, --help        show this help\n";
}

}  // namespace iom
