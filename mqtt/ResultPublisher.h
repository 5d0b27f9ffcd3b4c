// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A station's messages to its broker: results with QoS 1 through the spool, progress
// with QoS 0, and the station's retained status with a Last Will of "offline".
//
// A result goes into the spool first and is published when the broker is there; its
// file is removed when the broker has acknowledged it (PUBACK). Whenever the
// connection is made (again), everything the spool holds for this broker is
// published, what earlier runs left there too. Nothing here waits for the broker:
// the owner decides how long to give it at the end (Flush).
#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <string>

#include "mqtt/MqttClient.h"
#include "mqtt/Spool.h"

namespace iom::mqtt {

constexpr const char* kStatusOnline = "online";  // a station waiting for jobs
constexpr const char* kStatusBusy = "busy";      // running a batch or a job
constexpr const char* kStatusIdle = "idle";      // a batch has ended
constexpr const char* kStatusOffline = "offline";

class ResultPublisher {
 public:
  using Clock = std::chrono::steady_clock;
  // At most this often a progress message per target.
  static constexpr std::chrono::milliseconds kProgressInterval{250};

  ResultPublisher(MqttClientOptions client, std::string station, std::filesystem::path spool_folder);
  ~ResultPublisher();

  // Told once, from any thread: a result could not be kept in the spool.
  std::function<void(const std::string&)> warn;
  // Messages on the topics subscribed to (the library's thread).
  std::function<void(const std::string& topic, const std::string& payload, bool retained)> on_message;

  bool Start(const std::string& first_status, std::string* error);
  MqttClient& Client() { return m_client; }
  const MqttUrl& Url() const { return m_url; }
  const std::string& Station() const { return m_station; }

  // The retained status, now and after every reconnection.
  void SetStatus(const std::string& status);
  // Keeps the result in the spool and publishes it to PREFIX/STATION/result. False when
  // the spool could not keep it (it is still published while this process runs).
  bool Result(const std::string& id, const std::string& payload);
  // Publishes to PREFIX/STATION/progress unless `key` had one less than
  // kProgressInterval ago.
  void Progress(const std::string& key, const std::string& payload);
  // Results not yet acknowledged.
  std::size_t Unacknowledged() const;
  // Waits, while connected, until every result is acknowledged or the time has
  // passed. True when none waits.
  bool Flush(Clock::time_point deadline);
  // Publishes the last status and disconnects.
  void Stop(const std::string& final_status);

 private:
  void PublishWaiting();
  void Send(const SpoolEntry& entry);
  void Acked(int mid);
  void Done(const std::string& id);  // under m_mutex

  MqttUrl m_url;
  std::optional<std::string> m_ca_file;
  std::string m_station;
  Spool m_spool;
  MqttClient m_client;
  mutable std::mutex m_mutex;
  std::string m_status;
  std::map<std::string, SpoolEntry> m_waiting;  // by id: not yet acknowledged
  std::map<int, std::string> m_in_flight;       // message id -> result id ("" for QoS 0)
  std::set<int> m_early_acks;                   // acknowledged before Publish returned
  std::map<std::string, Clock::time_point> m_last_progress;
  bool m_warned = false;
};

}  // namespace iom::mqtt
