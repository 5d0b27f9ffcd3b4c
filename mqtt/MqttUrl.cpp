// SPDX-License-Identifier: GPL-3.0-or-later
#include "mqtt/MqttUrl.h"

#include <cstdlib>
#include <fstream>

namespace iom::mqtt {
namespace {

// Takes the broker URL apart and puts it together again, as one uniform URL and as topic names.
// ParseMqttUrl cuts from the outside in: scheme, path, user, then host and port, so each step sees
// only what the earlier ones left. One character test serves both prefix and station names,
// because + and # are wildcards in MQTT and a topic published to may not hold them. No state is
// kept between calls.
bool BadLevelCharacter(char c) { return c == '+' || c == '#' || c == '\0'; }

}  // namespace

std::string MqttUrl::Text() const {
  std::string text = tls ? "mqtts://" : "mqtt://";
  if (!user.empty()) text += user + "@";
  // A colon in a parsed host comes only from a bracketed IPv6 address, so the brackets go back on;
  // without them the port would run into the address.
  text += host.find(':') != std::string::npos ? "[" + host + "]" : host;
  text += ":" + std::to_string(port);
  if (!prefix.empty()) text += "/" + prefix;
  return text;
}

std::string MqttUrl::TopicStart() const { return prefix.empty() ? "" : prefix + "/"; }

std::string MqttUrl::Topic(const std::string& station, const std::string& leaf) const {
  return TopicStart() + station + "/" + leaf;
}

std::optional<MqttUrl> ParseMqttUrl(const std::string& text, std::string* error) {
  auto fail = [&](const std::string& why) {
    *error = "--mqtt " + text + ": " + why;
    return std::nullopt;
  };
  MqttUrl url;
  std::string rest;
  if (text.rfind("mqtt://", 0) == 0) {
    rest = text.substr(7);
  } else if (text.rfind("mqtts://", 0) == 0) {
    url.tls = true;
    url.port = 8883;
    rest = text.substr(8);
  } else {
    const auto colon = text.find("://");
    if (colon != std::string::npos) return fail("unknown scheme " + text.substr(0, colon) + " (mqtt:// or mqtts://)");
    return fail("not a URL: give mqtt://[user@]host[:port][/prefix]");
  }
  const auto slash = rest.find('/');
  std::string authority = rest.substr(0, slash);
  std::string path = slash == std::string::npos ? "" : rest.substr(slash + 1);
  // The last @ ends the user name, so a@b@host gives the user a@b. The path is already cut off, so
  // an @ in the prefix does not count.
  const auto at = authority.rfind('@');
  if (at != std::string::npos) {
    url.user = authority.substr(0, at);
    authority = authority.substr(at + 1);
    if (url.user.find(':') != std::string::npos)
      return fail("a password does not go into the URL: use --mqtt-password-file FILE or " +
                  std::string(kPasswordVariable));
    if (url.user.empty()) return fail("empty user name before @");
  }
  std::string port_text;
  if (!authority.empty() && authority.front() == '[') {
    const auto close = authority.find(']');
    if (close == std::string::npos) return fail("an IPv6 address without its closing ]");
    url.host = authority.substr(1, close - 1);
    const std::string after = authority.substr(close + 1);
    if (!after.empty()) {
      if (after.front() != ':') return fail("unexpected text after the address");
      port_text = after.substr(1);
      if (port_text.empty()) return fail("no port after the colon");
    }
  } else {
    // An IPv6 address needs its brackets: fe80::1 would give the host fe80 and the port text ":1",
    // which the number check below refuses.
    const auto colon = authority.find(':');
    url.host = authority.substr(0, colon);
    if (colon != std::string::npos) {
      port_text = authority.substr(colon + 1);
      if (port_text.empty()) return fail("no port after the colon");
    }
  }
  if (url.host.empty()) return fail("no host name");
  if (!port_text.empty()) {
    char* end = nullptr;
    const long port = std::strtol(port_text.c_str(), &end, 10);
    // For 80x, strtol leaves `end` at the x. A number too large for a long comes back as LONG_MAX
    // or LONG_MIN and fails the range. The signs are tested apart because strtol would accept +80.
    if (*end != '\0' || port < 1 || port > 65535 || port_text.front() == '-' || port_text.front() == '+')
      return fail("the port is a number from 1 to 65535");
    url.port = static_cast<int>(port);
  }
  while (!path.empty() && path.back() == '/') path.pop_back();
  for (char c : path)
    if (BadLevelCharacter(c)) return fail("the topic prefix may not hold +, # or NUL");
  // Trailing slashes are gone by now, so a/b/ passes as a/b, while /a and a//b are refused.
  if (path.find("//") != std::string::npos || (!path.empty() && path.front() == '/'))
    return fail("the topic prefix has an empty level");
  url.prefix = path;
  return url;
}

std::string StationNameProblem(const std::string& name) {
  if (name.empty()) return "a station needs a name";
  if (name == kAllStations) return "\"all\" is the name jobs for every station go to";
  for (char c : name)
    if (c == '/' || BadLevelCharacter(c)) return "a station name may not hold /, +, # or NUL";
  return "";
}

bool ReadMqttPassword(const std::optional<std::string>& file, std::optional<std::string>* password,
                      std::string* error) {
  password->reset();
  if (file) {
    // Only the first line is read, and no more of it than a password takes: the file
    // may be a pipe (<(pass show broker)) or a file that is no password file at all.
    std::ifstream in(*file, std::ios::binary);
    std::string line;
    char c = 0;
    while (line.size() <= kMaxPasswordBytes && in.get(c) && c != '\n') line += c;
    // Reaching the end is no failure: an empty file, or a line without a newline, ends with eof
    // set. A file that did not open has only the fail bit.
    if (!in && !in.eof()) {
      *error = "--mqtt-password-file " + *file + ": cannot be read";
      return false;
    }
    if (line.size() > kMaxPasswordBytes) {
      *error = "--mqtt-password-file " + *file + ": the first line is longer than " +
               std::to_string(kMaxPasswordBytes) + " bytes (no password)";
      return false;
    }
    if (!line.empty() && line.back() == '\r') line.pop_back();
    *password = line;
    return true;
  }
  // Asked only when no file was given. An empty variable counts as no password, while an empty
  // file gives one that is set but empty.
  if (const char* value = std::getenv(kPasswordVariable); value != nullptr && *value != '\0') *password = value;
  return true;
}

}  // namespace iom::mqtt
