#include "StartArguments.h"

#include <array>
#include <filesystem>
#include <string_view>

namespace iom::gui {
namespace {

constexpr const char* kLanOption = "--lan";
constexpr const char* kSettingsOption = "--settings";
constexpr const char* kEndOfOptions = "--";
constexpr int kMaxTcpPort = 65535;

// "HOST:PORT": HOST not empty, PORT decimal digits 0 to 65535.
bool ParseLanValue(const std::string& value, MainOptions& options) {
  const auto colon = value.rfind(':');
  if (colon == std::string::npos || colon == 0 || colon + 1 == value.size()) return false;
  const std::string port_text = value.substr(colon + 1);
  if (port_text.size() > 5) return false;
  int port = 0;
  for (const char c : port_text) {
    if (c < '0' || c > '9') return false;
    port = port * 10 + (c - '0');
  }
  if (port > kMaxTcpPort) return false;
  options.lan_address = value.substr(0, colon);
  options.tcp_port = port;
  return true;
}

// Matches "--name VALUE" and "--name=VALUE"; the value is taken and `i` moved past it.
// Returns false when `arg` is another argument; sets `error` when the value is missing.
bool TakeValue(const std::vector<std::string>& args, std::size_t& i, const std::string& name, std::string& value,
               std::string& error) {
  const std::string& arg = args[i];
  if (arg.rfind(name + "=", 0) == 0) {
    value = arg.substr(name.size() + 1);
    return true;
  }
  if (arg != name) return false;
  if (i + 1 == args.size()) {
    error = name + (name == kLanOption ? " needs HOST:PORT" : " needs a file");
    return true;
  }
  value = args[++i];
  return true;
}

// The options the toolkit takes out of the command line (QGuiApplication, QApplication
// and the X11 platform), by whether the next argument is their value.
constexpr std::array<std::string_view, 16> kToolkitOptionsWithValue = {
    "platform", "platformpluginpath", "platformtheme", "plugin",   "qwindowgeometry", "qwindowicon",
    "qwindowtitle", "geometry",   "title",         "icon",     "session",         "display",
    "name",     "visual",             "style",         "stylesheet"};
constexpr std::array<std::string_view, 7> kToolkitFlags = {"reverse", "testability", "widgetcount", "dograb",
                                                          "nograb",  "qdebug",      "qdevel"};
constexpr std::array<std::string_view, 3> kToolkitOptionsWithEquals = {"style=", "stylesheet=", "qmljsdebugger="};

template <std::size_t N>
bool IsOneOf(std::string_view word, const std::array<std::string_view, N>& names) {
  for (const std::string_view name : names) {
    if (word == name) return true;
  }
  return false;
}

}  // namespace

std::vector<std::string> WithoutToolkitOptions(const std::vector<std::string>& args) {
  std::vector<std::string> ours;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (arg == kEndOfOptions) {
      ours.insert(ours.end(), args.begin() + static_cast<std::ptrdiff_t>(i), args.end());
      break;
    }
    // "-name" and "--name" alike; our own options all have two dashes and other names.
    std::string_view word(arg);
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
    if (!toolkit) ours.push_back(arg);
    else if (takes_value) ++i;  // its value, when there is one
  }
  return ours;
}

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
  bool options_ended = false;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    std::string value;
    if (!options_ended && arg == kEndOfOptions) {
      options_ended = true;
    } else if (!options_ended && HasLanLink(options.edition) && TakeValue(args, i, kLanOption, value, result.error)) {
      if (!result.error.empty()) return result;
      if (!ParseLanValue(value, options)) {
        result.error = "--lan needs HOST:PORT with a port from 0 to 65535, not '" + value + "'";
        return result;
      }
    } else if (!options_ended && TakeValue(args, i, kSettingsOption, value, result.error)) {
      if (!result.error.empty()) return result;
      result.settings = value;
    } else if (!options_ended && arg.size() > 1 && arg[0] == '-') {
      result.error = "unknown argument '" + arg + "'";
      return result;
    } else if (options.open_file) {
      result.error = "only one project file can be opened, not also '" + arg + "'";
      return result;
    } else if (arg.empty()) {
      result.error = "the project file name is empty";
      return result;
    } else {
      options.open_file = (std::filesystem::path(current_directory) / arg).lexically_normal().string();
    }
  }
  return result;
}

std::string StartUsage(Edition edition) {
  const bool lan = HasLanLink(edition);
  std::string usage = std::string("usage: ") + AppTitle(edition) + (lan ? " [--lan HOST:PORT]" : "") +
                      " [--settings FILE] [FILE.qvl]\n";
  if (lan) {
    usage +=
        "  --lan HOST:PORT  start with this module address and TCP port in the link settings\n"
        "                   (nothing is connected until you press 连接)\n";
  }
  usage +=
      "  --settings FILE  keep the settings in FILE (default: ./qv_pV2.ini when it exists,\n"
      "                   else ~/.config/iomconf/qv_pV2.ini)\n"
      "  FILE.qvl         open this project at start-up in place of the last one\n"
      "  --version        print the program's name, version, edition and licence\n"
      "  -h, --help       print this summary of the options\n"
      "The toolkit's own options (-platform NAME, -style NAME, -reverse …) are taken too.\n";
  return usage;
}

}  // namespace iom::gui
