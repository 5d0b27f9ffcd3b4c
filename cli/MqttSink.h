// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A batch's report lines and progress to a broker, through a ResultPublisher: each
// report line with its "id" (station/batch/target, the same when it is sent again) to
// PREFIX/STATION/result, each target's progress to PREFIX/STATION/progress.
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "cli/CliOptions.h"
#include "cli/ReportSink.h"
#include "mqtt/ResultPublisher.h"

namespace iom::cli {

// The station's name: --station, else the host name.
std::string StationName(const CliOptions& options);
// The connection --mqtt, --mqtt-ca and --mqtt-password-file ask for; nullopt with
// `error` for options that cannot be used.
std::optional<mqtt::MqttClientOptions> MqttOptions(const CliOptions& options, const std::string& client_id,
                                                   std::string* error);
// "STATION/BATCH/TARGET".
std::string ResultId(const std::string& station, const std::string& batch, const std::string& target);
// The report line with "id" first.
std::string WithId(const std::string& id, const std::string& line);

class MqttSink : public ReportSink {
 public:
  // `start`: the publisher is started by Begin (a batch); else it runs already (a station).
  MqttSink(mqtt::ResultPublisher& publisher, std::string batch, bool start, std::ostream& err);

  void Begin() override;
  void Result(const std::string& target, const std::string& line) override;
  void Progress(const std::vector<std::string>& names, const std::vector<batch::WorkerActivity>& activities) override;

  bool Started() const { return m_started; }
  // The lines published, with their ids.
  const std::vector<std::string>& Published() const { return m_published; }

 private:
  mqtt::ResultPublisher& m_publisher;
  std::string m_batch;
  bool m_start;
  std::ostream& m_err;
  bool m_started = false;
  std::vector<std::string> m_published;
  std::map<std::string, std::pair<std::string, std::uint32_t>> m_last;  // target -> phase, done sent
};

}  // namespace iom::cli
