#include "cli/CliOptions.h"

#include <cstdlib>
#include <map>

namespace iom::cli {
namespace {

// Number of positional arguments each command takes.
const std::map<std::string, std::size_t>& Commands() {
  static const std::map<std::string, std::size_t> commands = {
      {"show", 1},      {"packets", 1},       {"resave", 2},       {"relay", 6},
      {"write", 1},     {"read", 1},          {"packets-write", 1}, {"packets-read", 1},
      {"clock-set", 0}, {"clock-get", 0},     {"learn", 1},         {"compare", 1},
  };
  return commands;
}

bool ParseInt(const std::string& text, long low, long high, long* out) {
  if (text.empty()) return false;
  char* end = nullptr;
  long v = std::strtol(text.c_str(), &end, 10);
  if (*end != '\0' || v < low || v > high) return false;
  *out = v;
  return true;
}

}  // namespace

const char* UsageText() {
  return "usage: iomconf-cli COMMAND [ARGS] [OPTIONS]\n"
         "\n"
         "Project files:\n"
         "  show FILE                   print the program listing and its size\n"
         "  packets FILE                print the 32 rows of the packet list\n"
         "  resave IN OUT               read IN and write it again to OUT(.qvl)\n"
         "  relay ADDR FUNCTION D1 D2 D3 D4\n"
         "                              print a relay board command (FUNCTION: 查询, 关闭某一路, ...)\n"
         "Module (needs --lan or --port):\n"
         "  write FILE                  write the program of FILE to the module, then read it back\n"
         "                              and check that the module holds it (unless --no-verify)\n"
         "  read OUTFILE                read the module's program into OUTFILE (its packets are kept)\n"
         "  compare FILE                read the module and print how it differs from FILE (a unified\n"
         "                              diff: - the project's rows, + the module's; then the packets)\n"
         "  packets-write FILE          write the packet list of FILE to the module and check it\n"
         "  packets-read OUTFILE        read the module's packet list into OUTFILE (its program is kept)\n"
         "  clock-set                   set the module clock from this computer's clock\n"
         "  clock-get                   read the module clock\n"
         "  learn wireless|infrared     wait for a remote-control code received by the module\n"
         "\n"
         "Options:\n"
         "  --lan HOST:PORT             reach the module over TCP\n"
         "  --port COMn|DEVICE          reach the module over a serial port (9600 8N1)\n"
         "  --address N                 target module address 0-255 (default 1)\n"
         "  --yes                       answer the confirmation question with yes\n"
         "  --timeout SECONDS           give up when no good answer comes for that long (default 5)\n"
         "  --edition serial            use the serial-only edition's catalogue\n"
         "  --settings FILE             the settings file, for its [ports] section (default:\n"
         "                              ./qv_pV2.ini when it exists, else ~/.config/iomconf/qv_pV2.ini)\n"
         "  --version                   print the program's name, version and edition\n"
         "  --no-verify                 write and packets-write do not read back what they wrote\n"
         "  --verify                    read back after writing (the default)\n"
         "  --trace FILE                write every frame sent and received to FILE (- for stderr)\n"
         "\n"
         "Exit status: 0 done (a write verified, a compare found no difference), 1 failed (also:\n"
         "a read saved incomplete, the connection lost), 2 bad command line, 3 the module did not\n"
         "answer, or its answers could not be used (damaged, short), 4 the module holds something\n"
         "else (a verify or a compare found differences).\n";
}

std::optional<CliOptions> ParseCommandLine(const std::vector<std::string>& argv, std::string* error) {
  CliOptions o;
  for (std::size_t i = 0; i < argv.size(); ++i) {
    const std::string& a = argv[i];
    auto value = [&](std::string* out) {
      if (i + 1 >= argv.size()) {
        *error = "missing value for " + a;
        return false;
      }
      *out = argv[++i];
      return true;
    };
    std::string v;
    if (a == "--edition") {
      if (!value(&v)) return std::nullopt;
      if (v == "serial") o.edition = Edition::SerialOnly;
      else if (v == "full") o.edition = Edition::Full;
      else {
        *error = "unknown edition: " + v;
        return std::nullopt;
      }
    } else if (a == "--lan") {
      if (!value(&v)) return std::nullopt;
      o.lan = v;
    } else if (a == "--port") {
      if (!value(&v)) return std::nullopt;
      o.port = v;
    } else if (a == "--address") {
      long n = 0;
      if (!value(&v) || !ParseInt(v, 0, 255, &n)) {
        if (error->empty()) *error = "--address takes a number from 0 to 255";
        return std::nullopt;
      }
      o.address = static_cast<int>(n);
    } else if (a == "--timeout") {
      if (!value(&v)) return std::nullopt;
      char* end = nullptr;
      double t = std::strtod(v.c_str(), &end);
      if (*end != '\0' || !(t > 0) || t > 86400) {
        *error = "--timeout takes a number of seconds";
        return std::nullopt;
      }
      o.timeout_seconds = t;
    } else if (a == "--settings") {
      if (!value(&v)) return std::nullopt;
      o.settings = v;
    } else if (a == "--version") {
      o.version = true;
    } else if (a == "--yes" || a == "-y") {
      o.yes = true;
    } else if (a == "--verify" || a == "--no-verify") {
      o.verify = a == "--verify";
    } else if (a == "--trace") {
      if (!value(&v)) return std::nullopt;
      if (v.empty()) {
        *error = "--trace takes a file name or - for standard error";
        return std::nullopt;
      }
      o.trace = v;
    } else if (a.size() > 1 && a[0] == '-' && a != "-") {
      *error = "unknown option: " + a;
      return std::nullopt;
    } else if (o.command.empty()) {
      o.command = a;
    } else {
      o.args.push_back(a);
    }
  }
  if (o.version) return o;
  if (o.command.empty()) {
    *error = "missing command";
    return std::nullopt;
  }
  auto it = Commands().find(o.command);
  if (it == Commands().end()) {
    *error = "unknown command: " + o.command;
    return std::nullopt;
  }
  if (o.args.size() != it->second) {
    *error = o.command + " takes " + std::to_string(it->second) + " argument(s)";
    return std::nullopt;
  }
  if (o.lan && o.port) {
    *error = "--lan and --port exclude each other";
    return std::nullopt;
  }
  if (o.lan && o.edition == Edition::SerialOnly) {
    *error = "the serial-only edition has no LAN link";
    return std::nullopt;
  }
  return o;
}

}  // namespace iom::cli
