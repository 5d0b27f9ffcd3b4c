// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/MqttSink.h"

#include <unistd.h>

#include <nlohmann/json.hpp>
#include <ostream>

#include "batch/BatchReport.h"
#include "mqtt/Spool.h"

namespace iom::cli {

// Turns the command's MQTT options into client settings and passes a batch's report lines and
// progress on to a ResultPublisher. Begin starts the publisher when the sink was made for a batch
// of its own. Result then puts the id into each line, keeps a copy and publishes it, while
// Progress sends a target's state when its phase or done count has changed. Both build the id with
// ResultId, so a target's progress and its result carry the same one.
std::string StationName(const CliOptions& o) { return o.station ? *o.station : batch::HostName(); }

std::optional<mqtt::MqttClientOptions> MqttOptions(const CliOptions& o, const std::string& client_id,
                                                   std::string* error) {
  const auto url = mqtt::ParseMqttUrl(o.mqtt.value_or(""), error);
  if (!url) return std::nullopt;
  mqtt::MqttClientOptions c;
  c.url = *url;
  c.ca_file = o.mqtt_ca;
  c.client_id = client_id;
  if (!mqtt::ReadMqttPassword(o.mqtt_password_file, &c.password, error)) return std::nullopt;
  if (c.password && c.url.user.empty()) {
    *error = "a broker password needs a user name in the URL (mqtt://USER@host)";
    return std::nullopt;
  }
  return c;
}

std::string ResultId(const std::string& station, const std::string& batch, const std::string& target) {
  return station + "/" + batch + "/" + target;
}

// Builds a new object because ordered_json keeps the order of insertion: {"target":"a","id":"x"}
// with id s/b/a becomes {"id":"s/b/a","target":"a"}. A line that is not a JSON object yields an
// object with the id alone.
std::string WithId(const std::string& id, const std::string& line) {
  const auto parsed = nlohmann::ordered_json::parse(line, nullptr, false);
  nlohmann::ordered_json j;
  j["id"] = id;
  if (parsed.is_object())
    for (const auto& [key, value] : parsed.items())
      if (key != "id") j[key] = value;
  return j.dump();
}

MqttSink::MqttSink(mqtt::ResultPublisher& publisher, std::string batch, bool start, std::ostream& err)
    : m_publisher(publisher), m_batch(std::move(batch)), m_start(start), m_err(err) {}

void MqttSink::Begin() {
  if (!m_start) return;  // a station: it says busy itself
  std::string why;
  m_started = m_publisher.Start(mqtt::kStatusBusy, &why);
  if (!m_started) m_err << "iomconf-cli: " << why << " (the results wait in the spool)\n";
}

void MqttSink::Result(const std::string& target, const std::string& line) {
  const std::string id = ResultId(m_publisher.Station(), m_batch, target);
  m_published.push_back(WithId(id, line));
  m_publisher.Result(id, m_published.back());
}

void MqttSink::Progress(const std::vector<std::string>& names, const std::vector<batch::WorkerActivity>& activities) {
  for (const batch::WorkerActivity& a : activities) {
    // Passes over a worker without a target, and an index past the end of names, which must not be
    // used for the lookup below.
    if (!a.target || *a.target >= names.size()) continue;
    const std::string& target = names[*a.target];
    auto& last = m_last[target];
    // A change of total alone sends nothing. A target seen for the first time compares against an
    // empty phase and 0 done.
    if (last.first == a.phase && last.second == a.done) continue;
    nlohmann::ordered_json j;
    j["id"] = ResultId(m_publisher.Station(), m_batch, target);
    j["station"] = m_publisher.Station();
    j["batch"] = m_batch;
    j["target"] = target;
    j["phase"] = a.phase;
    j["done"] = a.done;
    j["total"] = a.total;
    last = {a.phase, a.done};
    m_publisher.Progress(target, j.dump());
  }
}

}  // namespace iom::cli
