// SPDX-License-Identifier: GPL-3.0-or-later
#include "StartArguments.h"

#include <array>
#include <filesystem>
#include <string_view>

#include "link/LanLink.h"
#include "platform/CommandLine.h"

namespace iom::gui {
namespace {

// Turns the command line into start-up options, and writes the help text from the same option
// table that the parser uses. FindStartRequest has to come first, because ParseStartArguments
// accepts --help and --version without acting on them. WithoutToolkitOptions then takes out what
// belongs to Qt, and ParseStartArguments reads the rest into MainOptions, with the settings file
// or an error text in its result. All three stop looking for options at `--`.
constexpr const char* kEndOfOptions = "--";

// Sets host and port together or not at all: a value that does not parse leaves the defaults in
// `options` as they were.
bool ParseLanValue(const std::string& value, MainOptions& options) {
  const std::optional<HostPort> parsed = ParseHostPort(value);
  if (!parsed) return false;
  options.lan_address = parsed->host;
  options.tcp_port = parsed->port;
  return true;
}

// Our options; the serial-only edition has no LAN link and takes no --lan.
CommandLine StartCommandLine(Edition edition) {
  std::vector<OptionSpec> options;
  if (HasLanLink(edition)) {
    options.push_back({"lan", 0, "HOST:PORT",
                       "start with this module address and TCP port in the link settings\n"
                       "(nothing is connected until you press 连接)\n"});
  }
  options.push_back({"settings", 0, "FILE",
                     "keep the settings in FILE (default: ./qv_pV2.ini when it exists,\n"
                     "else ~/.config/iomconf/qv_pV2.ini)\n"});
  options.push_back({"version", 0, nullptr, "print the program's name, version, edition and licence\n"});
  options.push_back({"help", 'h', nullptr, "print this summary of the options\n"});
  return CommandLine(std::move(options));
}

// The FILE.qvl line in StartUsage is spaced by hand to this column: 2 spaces, 8 characters and 9
// spaces make 19. Change both together.
constexpr std::size_t kHelpColumn = 19;

// The options the toolkit takes out of the command line (QGuiApplication, QApplication
// and the X11 platform), by whether the next argument is their value.
constexpr std::array<std::string_view, 16> kToolkitOptionsWithValue = {
    "platform", "platformpluginpath", "platformtheme", "plugin",   "qwindowgeometry", "qwindowicon",
    "qwindowtitle", "geometry",   "title",         "icon",     "session",         "display",
    "name",     "visual",             "style",         "stylesheet"};
// These stand alone: the argument after one of them may be ours and must not be skipped.
constexpr std::array<std::string_view, 7> kToolkitFlags = {"reverse", "testability", "widgetcount", "dograb",
                                                          "nograb",  "qdebug",      "qdevel"};
// The names keep their '=' because the word is compared up to and including it: "style=fusion" is
// looked up as "style=". Other joined forms, such as "platform=xcb", match nothing here and stay
// among our arguments.
constexpr std::array<std::string_view, 3> kToolkitOptionsWithEquals = {"style=", "stylesheet=", "qmljsdebugger="};

template <std::size_t N>
bool IsOneOf(std::string_view word, const std::array<std::string_view, N>& names) {
  for (const std::string_view name : names) {
    if (word == name) return true;
  }
  return false;
}

}  // namespace

// For example, {"-style", "fusion", "a.qvl"} becomes {"a.qvl"}: the option matches, its value is
// skipped, and the last word has no dash.
std::vector<std::string> WithoutToolkitOptions(const std::vector<std::string>& args) {
  std::vector<std::string> ours;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (arg == kEndOfOptions) {
      // The `--` is copied along with what follows, so that the later parse still sees where the
      // options end.
      ours.insert(ours.end(), args.begin() + static_cast<std::ptrdiff_t>(i), args.end());
      break;
    }
    // "-name" and "--name" alike; our own options all have two dashes and other names.
    std::string_view word(arg);
    // Two dashes are tested first; otherwise "--style" would lose only one and "-style" would
    // match no name.
    if (word.rfind("--", 0) == 0) word.remove_prefix(2);
    else if (word.rfind('-', 0) == 0) word.remove_prefix(1);
    else {
      ours.push_back(arg);
      continue;
    }
    const bool takes_value = IsOneOf(word, kToolkitOptionsWithValue);
    const std::size_t equals = word.find('=');
    const bool toolkit = takes_value || IsOneOf(word, kToolkitFlags) ||
                         (equals != std::string_view::npos &&
                          IsOneOf(word.substr(0, equals + 1), kToolkitOptionsWithEquals));
    // When the option is the last argument, the extra step moves i past the end and the loop
    // simply stops.
    if (!toolkit) ours.push_back(arg);
    else if (takes_value) ++i;  // its value, when there is one
  }
  return ours;
}

// The first match wins, so "--version --help" asks for the version. Only whole words count, and
// the scan does not tell values from options.
StartRequest FindStartRequest(const std::vector<std::string>& args) {
  for (const std::string& arg : args) {
    if (arg == kEndOfOptions) break;
    if (arg == "--help" || arg == "-h") return StartRequest::Help;
    if (arg == "--version") return StartRequest::Version;
  }
  return StartRequest::Run;
}

StartArguments ParseStartArguments(const std::vector<std::string>& args, MainOptions& options,
                                   const std::string& current_directory) {
  StartArguments result;
  // Called for each argument, with no declaration for a plain file name. A refusal does not undo
  // earlier arguments: "a.qvl b.qvl" fails at b.qvl with open_file already set from a.qvl.
  const auto take = [&](const OptionSpec* declared, const std::string& value, std::string* error) {
    if (declared == nullptr) {
      if (options.open_file) {
        *error = "only one project file can be opened, not also '" + value + "'";
        return false;
      }
      if (value.empty()) {
        *error = "the project file name is empty";
        return false;
      }
      // Works on the text alone, so the file need not exist: "/home/u" and "../a.qvl" give
      // "/home/a.qvl". An absolute value replaces the directory. With the default "." a relative
      // name stays relative, so the caller must pass the full directory to get a full path.
      options.open_file = (std::filesystem::path(current_directory) / value).lexically_normal().string();
    } else if (declared->name == std::string_view("lan")) {
      if (!ParseLanValue(value, options)) {
        *error = "--lan needs HOST:PORT with a port from 0 to 65535, not '" + value + "'";
        return false;
      }
    } else if (declared->name == std::string_view("settings")) {
      result.settings = value;
    }  // --help and --version are answered before (FindStartRequest)
    return true;
  };
  const auto fault_text = [](OptionFault fault, const OptionSpec* declared, const std::string& arg) -> std::string {
    // Tested before `declared` is dereferenced, since an unknown argument has no declaration to
    // name.
    if (fault == OptionFault::Unknown) return "unknown argument '" + arg + "'";
    const std::string name = CommandLine::Spelling(*declared);
    if (fault == OptionFault::UnexpectedValue) return name + " takes no value";
    return name + (declared->name == std::string_view("lan") ? " needs HOST:PORT" : " needs a file");
  };
  StartCommandLine(options.edition).Parse(args, take, fault_text, &result.error);
  return result;
}

std::string StartUsage(Edition edition) {
  const CommandLine line = StartCommandLine(edition);
  // The option list is written in two parts so that the FILE.qvl line can stand between them;
  // "settings" and "version" must match names in StartCommandLine.
  return std::string("usage: ") + AppTitle(edition) + (HasLanLink(edition) ? " [--lan HOST:PORT]" : "") +
         " [--settings FILE] [FILE.qvl]\n" + line.Usage(kHelpColumn, nullptr, "settings") +
         "  FILE.qvl         open this project at start-up in place of the last one\n" +
         line.Usage(kHelpColumn, "version") +
         "The toolkit's own options (-platform NAME, -style NAME, -reverse …) are taken too.\n";
}

}  // namespace iom::gui
