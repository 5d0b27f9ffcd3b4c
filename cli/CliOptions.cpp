// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/CliOptions.h"

#include <cstdlib>
#include <map>
#include <string_view>

#include "batch/BatchOperation.h"
#include "link/ModuleAddresses.h"
#include "platform/CommandLine.h"

namespace iom::cli {
namespace {

// read and packets-read: the commands that save what they read into a file.
bool ReadsIntoFile(const std::string& command) {
  // A name that is no batch operation gives nullopt; the && below then answers false without
  // dereferencing it.
  const std::optional<batch::BatchOperation> operation = batch::BatchOperationNamed(command);
  return operation && batch::ReadsIntoFile(*operation);
}

// Number of positional arguments each command takes.
const std::map<std::string, std::size_t>& Commands() {
  // This is also the list of known commands: ParseCommandLine rejects a name that is missing here.
  // For read and packets-read the 1 is an upper limit, since they may come without OUTFILE when
  // --output-dir is given.
  static const std::map<std::string, std::size_t> commands = {
      {"show", 1},      {"packets", 1},       {"resave", 2},       {"relay", 6},
      {"write", 1},     {"read", 1},          {"packets-write", 1}, {"packets-read", 1},
      {"clock-set", 0}, {"clock-get", 0},     {"learn", 1},         {"compare", 1},
      {"scan", 0},      {"export", 1},        {"import-json", 1},
      {"station", 0},   {"line", 0},          {"spool", 0},
  };
  return commands;
}

// Adds up the modules named by the links. A link counts its own list, else the shared one, else 1.
// With --address 1,2 --port A --port B --address 5-7, A takes the shared two and B its own three,
// so the result is 5. Without a link the result is 0, even when an address list was given.
std::size_t TargetCount(const CliOptions& o) {
  std::size_t count = 0;
  for (const LinkArg& link : o.links) count += link.addresses ? link.addresses->size() : o.addresses ? o.addresses->size() : 1;
  return count;
}

// Checks what only some commands take, and how the targets are given.
bool CheckTargets(CliOptions& o, std::string* error) {
  auto fail = [error](const std::string& why) {
    *error = why;
    return false;
  };
  if (IsMqttCommand(o.command)) return true;  // CheckMqttOptions
  // These are the options that make a run a batch even for one module, and IsBatch tests the same
  // set. A command that cannot be a batch is refused below when one of them is present.
  const bool batch_options = o.targets_file || o.report || o.json || o.batch_id || o.output_dir || o.mqtt;
  // scan is settled here because its addresses are the ones to ask on one bus, not separate
  // targets: --addresses 1-20 would otherwise count as 20 modules. It returns before the plain
  // lan, port and address fields are filled, so its link has to be taken from `links`.
  if (o.command == "scan") {
    if (o.links.size() != 1 || o.targets_file) return fail("scan takes one link: --port P or --lan HOST:PORT");
    if (o.report || o.batch_id || o.output_dir) return fail("scan takes --addresses, --timeout MS and --json");
    // A list before the link and one after it are stored in different places, so TakeArgument
    // cannot see that there are two.
    if (o.links[0].addresses && o.addresses) return fail("--address given twice");
    return true;
  }
  // LinksGiven uses the file alone when there is one, so links or addresses beside it would be
  // dropped unnoticed.
  if (o.targets_file && (!o.links.empty() || o.addresses))
    return fail("--targets excludes --port, --lan and --address");
  if (!IsBatchCommand(o.command)) {
    if (batch_options) return fail(o.command + " takes no --targets, --report, --json, --batch or --output-dir");
    // Both tests are needed: two links are too many, and so is one link with a list such as 1,2.
    // No link at all passes, as the file commands need none.
    if (o.links.size() > 1 || TargetCount(o) > 1) return fail(o.command + " works on one module");
  }
  const bool reads = ReadsIntoFile(o.command);
  if (o.output_dir && !reads) return fail("--output-dir is for read and packets-read");
  if (reads) {
    if (o.output_dir && !o.args.empty()) return fail(o.command + " takes OUTFILE or --output-dir DIR, not both");
    // A targets file counts as several modules without being opened, so it calls for --output-dir
    // even if it names just one.
    const bool several = o.targets_file || TargetCount(o) > 1;
    if (several && !o.output_dir)
      return fail(o.command + " with several modules writes one file for each: give --output-dir DIR");
    // ParseCommandLine lets read and packets-read through with no argument; here, without
    // --output-dir, the file name becomes compulsory.
    if (!o.output_dir && o.args.size() != 1) return fail(o.command + " takes 1 argument(s)");
  }
  // The command line of a single module keeps its plain fields.
  if (o.links.size() == 1 && TargetCount(o) == 1) {
    (o.links[0].kind == LinkKind::Lan ? o.lan : o.port) = o.links[0].text;
    // Same precedence as in TargetCount. That count was 1, so a list that is present holds exactly
    // one address and front() is valid; with no list, `address` keeps its default of 1.
    const auto& list = o.links[0].addresses ? o.links[0].addresses : o.addresses;
    if (list) o.address = list->front();
  } else if (o.links.empty() && o.addresses && o.addresses->size() == 1) {
    // With no link TargetCount is 0 and the branch above is skipped; a lone --address 7 still sets
    // `address` to 7.
    o.address = o.addresses->front();
  }
  return true;
}

}  // namespace

// Whether a command may name several modules is decided by the batch operation's own rule, not by
// the table in Commands().
bool IsBatchCommand(const std::string& command) {
  const std::optional<batch::BatchOperation> operation = batch::BatchOperationNamed(command);
  return operation && batch::OnSeveralModules(*operation);
}

// The command is tested first, so the options alone never make a batch. One link can be enough:
// --port A --address 3 is a single command, while --port A --address 3,4 has a target count of 2
// and is a batch.
bool IsBatch(const CliOptions& o) {
  return IsBatchCommand(o.command) &&
         (o.targets_file || o.report || o.json || o.batch_id || o.output_dir || o.mqtt || o.links.size() > 1 ||
          TargetCount(o) > 1);
}

namespace {

// Every option, in the order of the usage text.
const CommandLine& CliCommandLine() {
  // The order matters beyond looks: UsageText prints this table in three slices, "targets" to
  // "force", "mqtt" to "send", and from "lan" on, so a new option belongs inside the slice of its
  // section. The names are matched again in TakeArgument, where an option without a branch is
  // accepted and has no effect. A null third field marks an option that takes no value.
  static const CommandLine line({
      {"targets", 0, "FILE",
       "the links from a file, one a line: port=COM3 address=1-8 or\n"
       "lan=10.0.0.20:8080 address=1 (# starts a comment)\n"},
      {"report", 0, "FILE", "append one JSON object per module to FILE (JSON Lines)\n"},
      {"json", 0, nullptr, "print those objects on stdout instead of the result table\n"},
      {"batch", 0, "ID", "an identifier of the run, kept in every report line\n"},
      {"output-dir", 0, "DIR", "read, packets-read: one file per module in DIR, named after it\n"},
      {"force", 0, nullptr, "replace files in --output-dir that are there already\n"},
      {"mqtt", 0, "URL",
       "also send each report line to an MQTT broker:\n"
       "mqtt://[user@]host[:port][/prefix] or mqtts://... (TLS)\n"},
      {"mqtt-ca", 0, "FILE", "mqtts: the CA certificate that signed the broker's\n"},
      {"mqtt-password-file", 0, "FILE",
       "the broker password, first line of FILE (else from\n"
       "$IOMCONF_MQTT_PASSWORD; never on the command line)\n"},
      {"station", 0, "NAME", "this station's name in the topics (default: host name)\n"},
      {"send", 0, nullptr, "spool: send what waits to the broker it was meant for\n"},
      {"lan", 0, "HOST:PORT", "reach the module over TCP\n"},
      {"port", 0, "COMn|DEVICE", "reach the module over a serial port (9600 8N1)\n"},
      {"address", 0, "N", "target module address 0-255 (default 1); a list: see above\n"},
      {"addresses", 0, "LIST", "the same; scan asks 1-255 unless given\n"},
      {"yes", 'y', nullptr, "answer the confirmation question with yes\n"},
      {"timeout", 0, "SECONDS",
       "give up when no good answer comes for that long (default 5);\n"
       "scan: MILLISECONDS each address is given (default 50: a few\n"
       "frame times at 9600 baud, 12.75 s for all 255 addresses)\n"},
      {"edition", 0, "serial", "use the serial-only edition's catalogue\n"},
      {"settings", 0, "FILE",
       "the settings file, for its [ports] section (default:\n"
       "./qv_pV2.ini when it exists, else ~/.config/iomconf/qv_pV2.ini)\n"},
      {"version", 0, nullptr, "print the program's name, version, edition and licence\n"},
      {"help", 'h', nullptr, "print this summary of the options\n"},
      {"no-verify", 0, nullptr, "write and packets-write do not read back what they wrote\n"},
      {"verify", 0, nullptr, "read back after writing (the default)\n"},
      {"trace", 0, "FILE", "write every frame sent and received to FILE (- for stderr)\n"},
      {"format", 0, "F", "export: pdf, html, csv, txt or json\n"},
      {"include", 0, "WHAT", "export: listing, packets or both (default both)\n"},
      {"output", 'o', "FILE", "export, import-json: the file to write (export: - for stdout)\n"},
      {"for-diff", 0, nullptr, "show: remarks and packet rows too, for version control\n"},
  });
  return line;
}

// The command rows typed by hand in UsageText start their descriptions after 30 characters too;
// changing this number alone would put the option rows out of line with them.
constexpr std::size_t kHelpColumn = 30;

}  // namespace

// Joins fixed text with the three slices of the option table, so option help is edited in
// CliCommandLine and command help here. Run prints the result on standard output for help, and on
// standard error after a bad command line.
std::string UsageText() {
  return "usage: iomconf-cli COMMAND [ARGS] [OPTIONS]\n"
         "\n"
         "Project files:\n"
         "  show FILE                   print the program listing and its size\n"
         "  packets FILE                print the 32 rows of the packet list\n"
         "  resave IN OUT               read IN and write it again to OUT(.qvl)\n"
         "  show --for-diff FILE        the listing with remarks, then the packet rows (for git diff)\n"
         "  export FILE --format F [--include listing|packets|both] [-o OUT]\n"
         "                              write FILE as pdf, html, csv, txt or json (default OUT: FILE's\n"
         "                              name with the format's extension; - for stdout)\n"
         "  import-json IN -o OUT       build the project file OUT(.qvl) from the JSON form IN\n"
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
         "  scan                        ask every address of a bus for its clock and print one row per\n"
         "                              module that answers: address, clock, round trip (exit 3: none)\n"
         "\n"
         "Many modules (write, read, compare, packets-write, packets-read, clock-set, clock-get):\n"
         "  --address 1,3,5-9           several modules on one bus, served one after the other; a list\n"
         "                              after a --port or --lan belongs to that link\n"
         "  --port/--lan given again    more links, served in parallel, e.g.\n"
         "                              --lan 10.0.0.20:8080 --address 2,5,9 --port COM3 --address 1\n" +
         CliCommandLine().Usage(kHelpColumn, "targets", "force") +
         "  One question is asked for the whole batch (--yes answers it). Ctrl+C lets every link\n"
         "  finish its current frame and reports the rest as interrupted.\n"
         "\n"
         "Many stations (an MQTT broker; see docs/mqtt.md):\n"
         "  station --mqtt URL (--port P|--lan H:P|--targets FILE)\n"
         "                              run the jobs sent to PREFIX/STATION/job and PREFIX/all/job\n"
         "  line --mqtt URL [--json]    show every station live; --json: their results, once each\n"
         "  spool [--send]              list the results that wait for their broker; send them\n" +
         CliCommandLine().Usage(kHelpColumn, "mqtt", "send") +
         "\n"
         "Options:\n" +
         CliCommandLine().Usage(kHelpColumn, "lan") +
         "\n"
         "Exit status: 0 done (a write verified, a compare found no difference), 1 failed (also:\n"
         "a read saved incomplete, the connection lost), 2 bad command line, 3 the module did not\n"
         "answer, or its answers could not be used (damaged, short), 4 the module holds something\n"
         "else (a verify or a compare found differences). A batch: 0 when every module succeeded,\n"
         "else the most severe of theirs (4 over 3 over 1).\n";
}

namespace {

// Takes one option or argument into `o`; false, with `error` set, for a bad one.
bool TakeArgument(CliOptions& o, const OptionSpec* declared, const std::string& v, std::string* error) {
  auto fail = [error](const std::string& why) {
    *error = why;
    return false;
  };
  // A null spec means a word that is no option. The first such word becomes the command and later
  // ones its arguments, so options may stand before, between or after them.
  if (declared == nullptr) {
    (o.command.empty() ? o.command : o.args.emplace_back()) = v;
    return true;
  }
  const std::string_view name = declared->name;
  // The option as the user writes it, for the error messages; `name` is the bare table name that
  // the branches compare.
  const std::string a = CommandLine::Spelling(*declared);
  if (name == "edition") {
    if (v == "serial") o.edition = Edition::SerialOnly;
    else if (v == "full") o.edition = Edition::Full;
    else return fail("unknown edition: " + v);
  } else if (name == "lan" || name == "port") {
    if (v.empty()) return fail(a + " takes " + (name == "lan" ? "HOST:PORT" : "COMn or a device path"));
    // The link starts without addresses. Being last in `links`, it receives the next --address, so
    // the order on the command line carries meaning.
    o.links.push_back(LinkArg{name == "lan" ? LinkKind::Lan : LinkKind::Serial, v, std::nullopt});
  } else if (name == "address" || name == "addresses") {
    std::string why;
    auto list = ParseAddressList(v, &why);
    if (!list) return fail(a + " takes addresses from 0 to 255, such as 1 or 1,3,5-9: " + why);
    // A list after a --port or --lan belongs to it; one before any is for every link.
    auto& slot = o.links.empty() ? o.addresses : o.links.back().addresses;
    // A filled slot is refused rather than extended: --port A --address 1 --address 2 fails, and
    // the way to name both is --address 1,2.
    if (slot) return fail(o.links.empty() ? "--address given twice" : "two --address lists for " + o.links.back().text);
    // With --address 1 --lan H:P --address 2,5 --port D, the 1 goes to the shared list and 2,5 to
    // H:P. D gets no list of its own and falls back to the shared 1.
    slot = std::move(list);
  } else if (name == "targets" || name == "report" || name == "batch" || name == "output-dir") {
    if (v.empty()) return fail(a + " takes a value");
    (name == "targets" ? o.targets_file : name == "report" ? o.report : name == "batch" ? o.batch_id : o.output_dir) = v;
  } else if (name == "format" || name == "include" || name == "output") {
    (name == "format" ? o.format : name == "include" ? o.include : o.output) = v;
  } else if (name == "mqtt" || name == "mqtt-ca" || name == "mqtt-password-file" || name == "station") {
    if (v.empty()) return fail(a + " takes a value");
    (name == "mqtt" ? o.mqtt : name == "mqtt-ca" ? o.mqtt_ca : name == "station" ? o.station : o.mqtt_password_file) = v;
  } else if (name == "send") {
    o.send = true;
  } else if (name == "for-diff") {
    o.for_diff = true;
  } else if (name == "json") {
    o.json = true;
  } else if (name == "force") {
    o.force = true;
  } else if (name == "timeout") {
    char* end = nullptr;
    double t = std::strtod(v.c_str(), &end);
    // strtod leaves `end` at the first character it did not use, so "5s" is refused. An empty
    // value parses as 0 and fails the test for a positive number. Writing it as !(t > 0) also
    // refuses NaN, for which t <= 0 would be false. 86400 itself is accepted.
    if (*end != '\0' || !(t > 0) || t > 86400) return fail("--timeout takes a number of seconds");
    o.timeout_seconds = t;
    // timeout_seconds has a default, so its value alone cannot tell whether the user gave one.
    // scan needs to know, because it has another default and reads the number as milliseconds.
    o.timeout_given = true;
  } else if (name == "settings") {
    o.settings = v;
  } else if (name == "version") {
    o.version = true;
  } else if (name == "help") {
    o.help = true;
  } else if (name == "yes") {
    o.yes = true;
  } else if (name == "verify" || name == "no-verify") {
    // Both spellings set one flag, so the later of --verify and --no-verify wins.
    o.verify = name == "verify";
  } else if (name == "trace") {
    if (v.empty()) return fail("--trace takes a file name or - for standard error");
    o.trace = v;
  }
  return true;
}

// Words the parser's complaint for CommandLine::Parse, which receives this function as a callback.
// `declared` is dereferenced only for the two faults about an option in the table; an unknown
// option leaves the switch and is named from `arg`, so `declared` may be null there.
std::string FaultText(OptionFault fault, const OptionSpec* declared, const std::string& arg) {
  switch (fault) {
    case OptionFault::Unknown:
      break;
    case OptionFault::MissingValue:
      return "missing value for " + CommandLine::Spelling(*declared);
    case OptionFault::UnexpectedValue:
      return CommandLine::Spelling(*declared) + " takes no value";
  }
  return "unknown option: " + arg;
}

}  // namespace

std::optional<CliOptions> ParseCommandLine(const std::vector<std::string>& argv, std::string* error) {
  CliOptions o;
  // The callback fills `o` by reference while Parse walks the arguments. If a later argument is
  // bad, the half-filled options are dropped with the nullopt.
  const auto take = [&o](const OptionSpec* declared, const std::string& value, std::string* why) {
    return TakeArgument(o, declared, value, why);
  };
  if (!CliCommandLine().Parse(argv, take, FaultText, error)) return std::nullopt;
  // Help and version need no command, so they leave before the checks below. Options returned here
  // are unchecked and their plain target fields unset, which is why Run answers both before it
  // uses anything else.
  if (o.version || o.help) return o;
  if (o.command.empty()) {
    *error = "missing command";
    return std::nullopt;
  }
  auto it = Commands().find(o.command);
  if (it == Commands().end()) {
    *error = "unknown command: " + o.command;
    return std::nullopt;
  }
  const bool reads = ReadsIntoFile(o.command);
  // "read" without arguments passes here and is judged in CheckTargets, which knows about
  // --output-dir. "read A B" fails here, since 2 is neither 1 nor 0.
  if (o.args.size() != it->second && !(reads && o.args.empty())) {
    *error = o.command + " takes " + std::to_string(it->second) + " argument(s)";
    return std::nullopt;
  }
  // Tested after the whole line has been read, because --edition may follow the --lan it forbids.
  // Links from a targets file are not in this list; LinksGiven hands the edition to the reader of
  // that file instead.
  for (const LinkArg& link : o.links) {
    if (link.kind == LinkKind::Lan && o.edition == Edition::SerialOnly) {
      *error = "the serial-only edition has no LAN link";
      return std::nullopt;
    }
  }
  // CheckTargets is the one check that also changes `o`, filling lan, port and address for a
  // single module. The first check that fails supplies the message.
  if (!CheckTargets(o, error)) return std::nullopt;
  if (!CheckExportOptions(o, error)) return std::nullopt;
  if (!CheckMqttOptions(o, error)) return std::nullopt;
  return o;
}

// Only the targets file can produce nullopt. A command line without links gives an empty vector,
// which is not an error here, so a caller has to treat the two cases separately.
std::optional<std::vector<LinkSpec>> LinksGiven(const CliOptions& options, std::string* error) {
  if (options.targets_file) return batch::ReadTargetsFile(*options.targets_file, options.edition, error);
  return LinksFromOptions(options);
}

std::vector<LinkSpec> LinksFromOptions(const CliOptions& options) {
  std::vector<LinkSpec> links;
  for (const LinkArg& arg : options.links) {
    LinkSpec given;
    given.kind = arg.kind;
    given.text = arg.text;
    // This has to follow the same precedence as TargetCount, or the number of modules checked
    // would differ from the number served. With --address 4,5 --port A --lan B --address 9, A gets
    // 4 and 5, and B gets 9. The shared list is copied into each link that lacks its own.
    given.addresses = arg.addresses ? *arg.addresses : options.addresses ? *options.addresses : std::vector<std::uint8_t>{1};
    links.push_back(std::move(given));
  }
  return links;
}

}  // namespace iom::cli
