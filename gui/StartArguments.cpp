#include "StartArguments.h"

namespace iom::gui {
namespace {

constexpr const char* kLanOption = "--lan";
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

}  // namespace

StartArguments ParseStartArguments(const std::vector<std::string>& args, MainOptions& options) {
  StartArguments result;
  const std::string prefix = std::string(kLanOption) + "=";
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if ((arg == kLanOption || arg.rfind(prefix, 0) == 0) && HasLanLink(options.edition)) {
      std::string value;
      if (arg == kLanOption) {
        if (i + 1 == args.size()) {
          result.error = "--lan needs HOST:PORT";
          return result;
        }
        value = args[++i];
      } else {
        value = arg.substr(prefix.size());
      }
      if (!ParseLanValue(value, options)) {
        result.error = "--lan needs HOST:PORT with a port from 0 to 65535, not '" + value + "'";
        return result;
      }
    } else {
      result.error = "unknown argument '" + arg + "'";
      return result;
    }
  }
  return result;
}

std::string StartUsage(Edition edition) {
  const std::string usage = std::string("usage: ") + AppTitle(edition);
  if (!HasLanLink(edition)) return usage + "\n";
  return usage +
         " [--lan HOST:PORT]\n"
         "  --lan HOST:PORT  start with this module address and TCP port in the link settings\n"
         "                   (nothing is connected until you press 连接)\n";
}

}  // namespace iom::gui
