// SPDX-License-Identifier: GPL-3.0-or-later
#include "mqtt/MqttClient.h"

#include <mosquitto.h>

#include <thread>

namespace iom::mqtt {
namespace {

// Wraps a mosquitto connection whose network work runs on the library's own thread. Start
// configures the handle and launches that thread; the static callbacks then receive the client as
// `self`, record what happened under m_mutex and wake waiters through m_changed. Callers see the
// state through Connected, Refusal and WaitConnected. The handlers on_connect, on_acked and
// on_message are called from the callbacks, not from the thread that called Start. Stop ends the
// thread before it destroys the handle.
void InitLibrary() {
  // The initialiser of a local static runs once, even when several clients start at the same time.
  static const int once = [] { return mosquitto_lib_init(); }();
  (void)once;
}

}  // namespace

MqttClient::MqttClient(MqttClientOptions options) : m_options(std::move(options)) {}

MqttClient::~MqttClient() { Stop(); }

bool MqttClient::Start(std::string* error) {
  InitLibrary();
  // Without a client id the library makes one up, which it accepts only together with a clean
  // session; hence the flag is forced on in that case. `this` comes back as `self` in the
  // callbacks.
  m_mosq = mosquitto_new(m_options.client_id.empty() ? nullptr : m_options.client_id.c_str(),
                         m_options.clean_session || m_options.client_id.empty(), this);
  if (m_mosq == nullptr) {
    *error = "cannot start the MQTT client library";
    return false;
  }
  mosquitto_connect_callback_set(m_mosq, &MqttClient::OnConnect);
  mosquitto_disconnect_callback_set(m_mosq, &MqttClient::OnDisconnect);
  mosquitto_publish_callback_set(m_mosq, &MqttClient::OnPublish);
  mosquitto_message_callback_set(m_mosq, &MqttClient::OnMessage);
  // The last argument makes the delay between attempts grow from the first value up to the last
  // instead of rising evenly.
  mosquitto_reconnect_delay_set(m_mosq, kFirstRetrySeconds, kLastRetrySeconds, true);
  // Small messages go out at once, not after the acknowledgement of the one before.
  mosquitto_int_option(m_mosq, MOSQ_OPT_TCP_NODELAY, 1);
  if (!m_options.url.user.empty()) {
    mosquitto_username_pw_set(m_mosq, m_options.url.user.c_str(),
                              m_options.password ? m_options.password->c_str() : nullptr);
  }
  // The will must be set before connecting because it travels in the connect request. It is sent
  // with QoS 1 and retained, so later subscribers see it as well.
  if (m_options.will) {
    mosquitto_will_set(m_mosq, m_options.will->topic.c_str(), static_cast<int>(m_options.will->payload.size()),
                       m_options.will->payload.data(), 1, true);
  }
  if (m_options.url.tls) {
    const int rc = mosquitto_tls_set(m_mosq, m_options.ca_file ? m_options.ca_file->c_str() : nullptr, nullptr,
                                     nullptr, nullptr, nullptr);
    if (rc != MOSQ_ERR_SUCCESS) {
      *error = "--mqtt-ca " + m_options.ca_file.value_or("") + ": " + mosquitto_strerror(rc);
      // The handle stays in m_mosq and m_started stays false, so Stop, at the latest from the
      // destructor, destroys it without trying to end a thread that was never launched.
      return false;
    }
  }
  // A broker that is not there yet is no error: the library's thread tries again.
  if (mosquitto_connect_async(m_mosq, m_options.url.host.c_str(), m_options.url.port, kKeepAliveSeconds) !=
      MOSQ_ERR_SUCCESS) {
    std::lock_guard lock(m_mutex);
    m_answered = true;  // nobody there now: WaitConnected need not wait
  }
  if (mosquitto_loop_start(m_mosq) != MOSQ_ERR_SUCCESS) {
    *error = "cannot start the MQTT client's thread";
    return false;
  }
  m_started = true;
  return true;
}

// Without a handle there is nothing to do, so a call before Start or a second call returns at
// once. The final status is skipped when no topic is given or the connection is down.
void MqttClient::Stop(const std::string& status_topic, const std::string& final_status) {
  if (m_mosq == nullptr) return;
  if (m_started) {
    if (!status_topic.empty() && Connected()) {
      int mid = 0;
      if (mosquitto_publish(m_mosq, &mid, status_topic.c_str(), static_cast<int>(final_status.size()),
                            final_status.data(), 1, true) == MOSQ_ERR_SUCCESS) {
        // The last status is on the broker before the connection closes (or a moment passed).
        std::unique_lock lock(m_mutex);
        // OnPublish stores the acknowledged id and OnDisconnect clears m_connected; either ends
        // the wait early, and kLastStatusWait bounds it otherwise. The wait releases the mutex,
        // which those callbacks need.
        m_changed.wait_for(lock, kLastStatusWait, [&] { return m_last_acked == mid || !m_connected; });
      }
    }
    // The disconnect has to come first: loop_stop without force waits for the thread to finish,
    // and the thread finishes once the client has asked to disconnect.
    mosquitto_disconnect(m_mosq);
    mosquitto_loop_stop(m_mosq, false);
    m_started = false;
  }
  mosquitto_destroy(m_mosq);
  m_mosq = nullptr;
}

bool MqttClient::Connected() const {
  std::lock_guard lock(m_mutex);
  return m_connected;
}

std::string MqttClient::Refusal() const {
  std::lock_guard lock(m_mutex);
  return m_refusal;
}

// Waits for any answer, not for success: a refusal or a lost connection also sets m_answered and
// gives false before the deadline. Nothing here clears the flag again, so later calls return the
// current state at once.
bool MqttClient::WaitConnected(Clock::time_point deadline) {
  std::unique_lock lock(m_mutex);
  m_changed.wait_until(lock, deadline, [this] { return m_answered; });
  return m_connected;
}

// Polls every 10 ms on the calling thread without holding m_mutex, so `done` may call Connected.
// The condition is tested before the clock, so one already met gives true even after the deadline.
bool MqttClient::WaitFor(const std::function<bool()>& done, Clock::time_point deadline) {
  while (!done()) {
    if (Clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return true;
}

// The topic is remembered whether or not there is a connection, because OnConnect sends the whole
// list again after each successful connect. The lock is released before the library is called.
void MqttClient::Subscribe(const std::string& topic, int qos) {
  bool connected;
  {
    std::lock_guard lock(m_mutex);
    m_subscriptions.emplace_back(topic, qos);
    connected = m_connected;
  }
  if (connected) mosquitto_subscribe(m_mosq, nullptr, topic.c_str(), qos);
}

// Returns the message id that on_acked later reports. Without a connection nothing is handed to
// the library, so the caller must send again itself.
std::optional<int> MqttClient::Publish(const std::string& topic, const std::string& payload, int qos, bool retain) {
  if (m_mosq == nullptr || !Connected()) return std::nullopt;
  int mid = 0;
  const int rc = mosquitto_publish(m_mosq, &mid, topic.c_str(), static_cast<int>(payload.size()), payload.data(), qos,
                                   retain);
  if (rc != MOSQ_ERR_SUCCESS) return std::nullopt;
  return mid;
}

void MqttClient::OnConnect(mosquitto* mosq, void* self, int rc) {
  auto* client = static_cast<MqttClient*>(self);
  if (rc == 0) {
    // Subscribed before anyone hears of the connection.
    std::vector<std::pair<std::string, int>> subscriptions;
    {
      std::lock_guard lock(client->m_mutex);
      // Works on a copy so that the mutex is not held during the library calls.
      subscriptions = client->m_subscriptions;
    }
    for (const auto& [topic, qos] : subscriptions) mosquitto_subscribe(mosq, nullptr, topic.c_str(), qos);
  }
  {
    std::lock_guard lock(client->m_mutex);
    client->m_answered = true;
    client->m_connected = rc == 0;
    // The reason for a refusal stays readable through Refusal until a connect succeeds; a mere
    // disconnect leaves it alone.
    if (rc != 0) client->m_refusal = mosquitto_connack_string(rc);
    else client->m_refusal.clear();
  }
  client->m_changed.notify_all();
  // Called after the lock is released, since the handler may use Subscribe or Publish, which lock
  // the same non-recursive mutex.
  if (rc == 0 && client->on_connect) client->on_connect();
}

void MqttClient::OnDisconnect(mosquitto*, void* self, int) {
  auto* client = static_cast<MqttClient*>(self);
  {
    std::lock_guard lock(client->m_mutex);
    client->m_connected = false;
    client->m_answered = true;
  }
  client->m_changed.notify_all();
}

// For QoS 1 the library calls this when the broker has acknowledged the message, for QoS 0 when it
// has been sent.
void MqttClient::OnPublish(mosquitto*, void* self, int mid) {
  auto* client = static_cast<MqttClient*>(self);
  {
    std::lock_guard lock(client->m_mutex);
    client->m_last_acked = mid;
  }
  client->m_changed.notify_all();
  if (client->on_acked) client->on_acked(mid);
}

void MqttClient::OnMessage(mosquitto*, void* self, const mosquitto_message* message) {
  auto* client = static_cast<MqttClient*>(self);
  if (!client->on_message || message->topic == nullptr) return;
  // The payload is counted, not zero-terminated, and belongs to the library, which frees it after
  // the callback; the copy keeps embedded zero bytes. An empty message gives an empty string.
  const std::string payload(static_cast<const char*>(message->payload),
                            message->payloadlen > 0 ? static_cast<std::size_t>(message->payloadlen) : 0);
  client->on_message(message->topic, payload, message->retain);
}

}  // namespace iom::mqtt
