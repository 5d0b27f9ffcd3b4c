// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Where a station's messages go: mqtt://[user@]host[:port][/prefix] (port 1883), or
// mqtts://... for TLS (port 8883, with a CA file to check the broker). The password
// never appears in the URL: it comes from a file or from the environment
// (IOMCONF_MQTT_PASSWORD), so that it shows in no process list, shell history or log.
//
// Topics: PREFIX/STATION/result, progress, status and job, and PREFIX/all/job for
// every station at once ("STATION/..." when the URL names no prefix).
#include <cstddef>
#include <optional>
#include <string>

namespace iom::mqtt {

constexpr const char* kPasswordVariable = "IOMCONF_MQTT_PASSWORD";
// The station name that jobs for every station are sent to.
constexpr const char* kAllStations = "all";

struct MqttUrl {
  bool tls = false;
  std::string user;    // "" for none
  std::string host;    // without the brackets of an IPv6 address
  int port = 1883;
  std::string prefix;  // "" or "a/b", no slash at either end

  // The URL again, in one spelling for one broker: scheme, user, host, port, prefix.
  std::string Text() const;
  // PREFIX/STATION/LEAF.
  std::string Topic(const std::string& station, const std::string& leaf) const;
  // PREFIX/ (or "" without a prefix), the start of every topic.
  std::string TopicStart() const;
};

// Parses a URL; nullopt with `error` saying why.
std::optional<MqttUrl> ParseMqttUrl(const std::string& text, std::string* error);

// Whether `name` can be a station's name (a topic level): not empty, no '/', '+', '#'
// nor NUL, and not "all". "" when it can, else why not.
std::string StationNameProblem(const std::string& name);

// The longest password MQTT can carry (its length is a 16-bit number).
constexpr std::size_t kMaxPasswordBytes = 65535;

// The password: the first line of `file` when given, else $IOMCONF_MQTT_PASSWORD,
// else none. False, with `error`, for a file that cannot be read or whose first line is
// longer than kMaxPasswordBytes (only that much of it is ever read).
bool ReadMqttPassword(const std::optional<std::string>& file, std::optional<std::string>* password,
                      std::string* error);

}  // namespace iom::mqtt
