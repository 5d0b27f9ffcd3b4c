// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// One connection to an MQTT broker, over libmosquitto (the client library of the
// mosquitto broker's authors). The library's own thread keeps the connection: it
// connects in the background, and when the broker goes away it connects again after
// 1 s, then 2, 4, ... up to 60 s between tries. Nothing here waits for the broker
// unless asked to (WaitConnected).
//
// The callbacks run on the library's thread.
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "mqtt/MqttUrl.h"

struct mosquitto;
struct mosquitto_message;

namespace iom::mqtt {

struct MqttWill {
  std::string topic;
  std::string payload;
};

struct MqttClientOptions {
  MqttUrl url;
  std::optional<std::string> password;
  std::optional<std::string> ca_file;  // mqtts: the CA that signed the broker's certificate
  std::string client_id;
  bool clean_session = true;  // false: the broker keeps the subscriptions and queues QoS 1 messages
  std::optional<MqttWill> will;  // published (retained, QoS 1) when the connection is lost
};

class MqttClient {
 public:
  using Clock = std::chrono::steady_clock;
  static constexpr int kKeepAliveSeconds = 10;
  static constexpr unsigned kFirstRetrySeconds = 1;
  static constexpr unsigned kLastRetrySeconds = 60;
  // How long Stop gives the broker to acknowledge the last status.
  static constexpr std::chrono::milliseconds kLastStatusWait{500};

  explicit MqttClient(MqttClientOptions options);
  ~MqttClient();  // Stop()
  MqttClient(const MqttClient&) = delete;
  MqttClient& operator=(const MqttClient&) = delete;

  // Callbacks, set before Start.
  std::function<void()> on_connect;          // each time the broker accepts the connection
  std::function<void(int mid)> on_acked;     // a QoS 1 message has its PUBACK
  std::function<void(const std::string& topic, const std::string& payload, bool retained)> on_message;

  // Starts the connection in the background. False (with `error`) only for what no
  // retry can mend: a CA file that does not load, a library that cannot start.
  bool Start(std::string* error);
  // Publishes retained `final_status` to `status_topic` when connected (and given),
  // disconnects, and stops the library's thread.
  void Stop(const std::string& status_topic = "", const std::string& final_status = "");

  bool Connected() const;
  // Waits until the broker has answered a connection (accepted or refused) or the time
  // has passed. True when connected.
  bool WaitConnected(Clock::time_point deadline);
  // Why the broker refused the login, "" while it has not.
  std::string Refusal() const;

  // Subscribes now and after every reconnection.
  void Subscribe(const std::string& topic, int qos);
  // The message id of a publish handed to the library, nullopt when it was refused (no
  // connection). QoS 1 messages are acknowledged through on_acked.
  std::optional<int> Publish(const std::string& topic, const std::string& payload, int qos, bool retain);
  // Waits until `done()` holds or the time has passed; done() is asked under no lock.
  static bool WaitFor(const std::function<bool()>& done, Clock::time_point deadline);

 private:
  static void OnConnect(mosquitto*, void* self, int rc);
  static void OnDisconnect(mosquitto*, void* self, int rc);
  static void OnPublish(mosquitto*, void* self, int mid);
  static void OnMessage(mosquitto*, void* self, const mosquitto_message* message);

  MqttClientOptions m_options;
  mosquitto* m_mosq = nullptr;
  bool m_started = false;
  mutable std::mutex m_mutex;
  std::condition_variable m_changed;
  bool m_connected = false;
  bool m_answered = false;
  int m_last_acked = 0;
  std::string m_refusal;
  std::vector<std::pair<std::string, int>> m_subscriptions;
};

}  // namespace iom::mqtt
