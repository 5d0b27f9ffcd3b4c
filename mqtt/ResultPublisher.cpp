// SPDX-License-Identifier: GPL-3.0-or-later
#include "mqtt/ResultPublisher.h"

namespace iom::mqtt {

// Carries each result from the caller through the spool to the broker, and forgets it once its
// acknowledgement is in. A result waits in m_waiting by id; a successful publish ties its message
// id to that result id in m_in_flight, and Acked follows the tie back to delete the file. Callers
// and the library's thread share these maps under m_mutex, which is released before anything is
// published. Set the public callbacks before Start, since connecting sends the status and all
// waiting results.
ResultPublisher::ResultPublisher(MqttClientOptions client, std::string station, std::filesystem::path spool_folder)
    : m_url(client.url),
      m_ca_file(client.ca_file),
      m_station(std::move(station)),
      m_spool(std::move(spool_folder)),
      m_client([&] {
        // m_station is initialised before m_client and so is usable here. The will goes to the
        // same topic as the status, so a lost connection replaces the retained status with
        // "offline".
        client.will = MqttWill{client.url.Topic(m_station, "status"), kStatusOffline};
        return std::move(client);
      }()) {}

// The library's thread must end before the members go: its callbacks use m_mutex and the maps,
// which are declared after m_client and so destroyed before it.
ResultPublisher::~ResultPublisher() { m_client.Stop(); }

bool ResultPublisher::Start(const std::string& first_status, std::string* error) {
  {
    std::lock_guard lock(m_mutex);
    m_status = first_status;
    // What earlier runs left for this broker goes out with this run's results.
    for (SpoolEntry& e : m_spool.List())
      if (e.url == m_url.Text()) m_waiting.emplace(e.id, std::move(e));
  }
  m_client.on_connect = [this] {
    std::string status;
    {
      std::lock_guard lock(m_mutex);
      status = m_status;
    }
    if (!status.empty()) m_client.Publish(m_url.Topic(m_station, "status"), status, 1, true);
    PublishWaiting();
  };
  m_client.on_acked = [this](int mid) { Acked(mid); };
  m_client.on_message = [this](const std::string& topic, const std::string& payload, bool retained) {
    if (on_message) on_message(topic, payload, retained);
  };
  return m_client.Start(error);
}

void ResultPublisher::SetStatus(const std::string& status) {
  {
    std::lock_guard lock(m_mutex);
    // Stored before publishing, so that if there is no connection now, on_connect sends it later.
    m_status = status;
  }
  m_client.Publish(m_url.Topic(m_station, "status"), status, 1, true);
}

void ResultPublisher::PublishWaiting() {
  std::vector<SpoolEntry> entries;
  {
    std::lock_guard lock(m_mutex);
    // Copied because Send takes m_mutex itself, and because an acknowledgement may erase from
    // m_waiting while the copies are being sent.
    for (const auto& [id, e] : m_waiting) entries.push_back(e);
  }
  for (const SpoolEntry& e : entries) Send(e);
}

void ResultPublisher::Send(const SpoolEntry& entry) {
  const std::optional<int> mid = m_client.Publish(entry.topic, entry.payload, 1, false);
  if (!mid) return;  // not connected: the next connection sends it
  std::lock_guard lock(m_mutex);
  if (m_early_acks.erase(*mid) == 0) m_in_flight[*mid] = entry.id;
  else Done(entry.id);  // the broker answered before the library returned
}

void ResultPublisher::Acked(int mid) {
  std::lock_guard lock(m_mutex);
  const auto it = m_in_flight.find(mid);
  if (it == m_in_flight.end()) {
    m_early_acks.insert(mid);
    return;
  }
  const std::string id = it->second;
  m_in_flight.erase(it);
  Done(id);
}

void ResultPublisher::Done(const std::string& id) {
  if (id.empty()) return;  // progress (QoS 0)
  const auto w = m_waiting.find(id);
  // A result sent again after a reconnection can be acknowledged twice; the second finds nothing
  // here.
  if (w == m_waiting.end()) return;
  Spool::Remove(w->second);
  m_waiting.erase(w);
}

bool ResultPublisher::Result(const std::string& id, const std::string& payload) {
  SpoolEntry entry;
  entry.id = id;
  entry.url = m_url.Text();
  entry.ca_file = m_ca_file;
  entry.topic = m_url.Topic(m_station, "result");
  entry.payload = payload;
  std::string why;
  const bool kept = m_spool.Put(entry, &why);
  bool tell = false;
  {
    std::lock_guard lock(m_mutex);
    // Entered before Send, since Done looks the id up here and the acknowledgement may come at
    // once. If the spool failed, the entry has no file and lives only in memory.
    m_waiting[id] = entry;
    if (!kept && !m_warned) tell = m_warned = true;
  }
  if (tell && warn) warn("results could not be kept for the broker: " + why);
  Send(entry);
  return kept;
}

void ResultPublisher::Progress(const std::string& key, const std::string& payload) {
  const auto now = Clock::now();
  {
    std::lock_guard lock(m_mutex);
    auto [it, fresh] = m_last_progress.emplace(key, now);
    if (!fresh) {
      // A dropped message does not move the time: with messages at 0, 200 and 260 ms, the second
      // is dropped and the third goes out.
      if (now - it->second < kProgressInterval) return;
      it->second = now;
    }
  }
  const std::optional<int> mid = m_client.Publish(m_url.Topic(m_station, "progress"), payload, 0, false);
  if (!mid) return;
  std::lock_guard lock(m_mutex);
  if (m_early_acks.erase(*mid) == 0) m_in_flight[*mid] = "";
}

std::size_t ResultPublisher::Unacknowledged() const {
  std::lock_guard lock(m_mutex);
  return m_waiting.size();
}

bool ResultPublisher::Flush(Clock::time_point deadline) {
  // A lost connection also ends the wait, so the count is read again to tell that from success.
  return MqttClient::WaitFor([this] { return Unacknowledged() == 0 || !m_client.Connected(); }, deadline) &&
         Unacknowledged() == 0;
}

void ResultPublisher::Stop(const std::string& final_status) {
  // A clean disconnect does not make the broker publish the will, so the last status has to be
  // sent explicitly.
  m_client.Stop(m_url.Topic(m_station, "status"), final_status);
}

}  // namespace iom::mqtt
