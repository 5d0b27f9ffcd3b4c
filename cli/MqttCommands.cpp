// SPDX-License-Identifier: GPL-3.0-or-later
// The commands of a line of many stations: a batch with --mqtt, `spool` and `line`
// (`station`: Station.cpp).
#include <sys/ioctl.h>
#include <unistd.h>

#include <ctime>
#include <iomanip>
#include <map>
#include <mutex>
#include <nlohmann/json.hpp>
#include <ostream>
#include <set>
#include <sstream>
#include <thread>

#include "batch/BatchReport.h"
#include "cli/Cli.h"
#include "cli/Interrupt.h"
#include "cli/MqttSink.h"
#include "mqtt/Spool.h"

namespace iom::cli {

// Defined in Station.cpp, so this declaration has to stay outside the unnamed namespace, where it
// would name a different function.
int RunStation(const CliOptions& options, std::ostream& out, std::ostream& err);

namespace {

using Clock = std::chrono::steady_clock;

// How long the end of a batch gives the broker for what is still unacknowledged.
constexpr std::chrono::seconds kBatchEndGrace{2};
// How long `spool --send`, `line` and `station` wait for the broker at the start.
constexpr std::chrono::seconds kConnectWait{10};

// Goes into the MQTT client ids, because a broker drops an existing connection when another client
// connects with the same id. Two commands running side by side on one machine thus keep apart.
std::string Pid() { return std::to_string(::getpid()); }

// A batch that names none gets one, so that each result's id is its own: the time, to
// the millisecond, and the process.
std::string NewBatchId() {
  std::string time = batch::IsoUtc(std::chrono::system_clock::now());
  std::string compact;
  for (char c : time)
    if (c != '-' && c != ':') compact += c;
  return compact + "-" + Pid();
}

// Without --send this lists what waits and contacts no broker: the entries go to standard output
// and the count to standard error, so the list can be piped. With --send the brokers are served
// one after another, and a failure at one is remembered in the exit status while the rest still
// get their turn.
int Spool(const CliOptions& o, std::ostream& out, std::ostream& err) {
  mqtt::Spool spool(mqtt::DefaultSpoolFolder());
  std::vector<std::string> passed_over;
  const std::vector<mqtt::SpoolEntry> entries = spool.List(&passed_over);
  for (const std::string& why : passed_over) err << "iomconf-cli: passed over " << why << '\n';
  if (!o.send) {
    for (const mqtt::SpoolEntry& e : entries)
      out << e.id << "  " << e.url << "  " << e.topic << "  " << e.payload.size() << " bytes\n";
    err << "iomconf-cli: " << entries.size() << (entries.size() == 1 ? " result waits" : " results wait") << " in "
        << spool.Folder().string() << '\n';
    return kExitOk;
  }
  // Keyed by URL so that each broker is contacted once, however many results wait for it. emplace
  // keeps the CA file of the first entry listed for a URL.
  std::map<std::string, std::optional<std::string>> brokers;  // URL -> CA file
  for (const mqtt::SpoolEntry& e : entries) brokers.emplace(e.url, e.ca_file);
  int status = kExitOk;
  for (const auto& [url_text, ca] : brokers) {
    // A copy of the options with the broker's own URL and CA file put in; a password file given on
    // the command line therefore applies to all the brokers.
    CliOptions for_broker = o;
    for_broker.mqtt = url_text;
    for_broker.mqtt_ca = ca;
    std::string why;
    auto client = MqttOptions(for_broker, "iomconf-spool-" + Pid(), &why);
    if (!client) {
      err << "iomconf-cli: " << why << '\n';
      status = kExitFailed;
      continue;
    }
    mqtt::ResultPublisher publisher(*client, "", spool.Folder());
    if (!publisher.Start("", &why)) {
      err << "iomconf-cli: " << url_text << ": " << why << '\n';
      status = kExitFailed;
      continue;
    }
    // Counted before connecting, so that the difference after the flush is what got through: 5
    // waiting and 2 left is told as "3 of 5 sent", and the 2 left make the command fail.
    const std::size_t waiting = publisher.Unacknowledged();
    // One deadline covers both connecting and flushing. If the connection takes 4 of the 10
    // seconds, 6 remain for the acknowledgements.
    const auto deadline = Clock::now() + kConnectWait;
    if (!publisher.Client().WaitConnected(deadline)) {
      const std::string refusal = publisher.Client().Refusal();
      err << "iomconf-cli: cannot reach " << url_text << ": " << (refusal.empty() ? "no answer" : refusal) << '\n';
      status = kExitFailed;
      continue;
    }
    publisher.Flush(deadline);
    const std::size_t left = publisher.Unacknowledged();
    publisher.Stop("");
    err << "iomconf-cli: " << url_text << ": " << waiting - left << " of " << waiting << " sent\n";
    if (left > 0) status = kExitFailed;
  }
  return status;
}

// The state of one station as the line shows it.
struct StationView {
  // Shown until the station's first status message arrives, since a progress or result message can
  // create the row before that.
  std::string state = "?";
  std::string job;
  std::size_t done = 0, failed = 0;
  std::string last_result;
};

// Rows come out sorted by station name, the order of the map. setw holds for one field alone,
// while left and right stay in force, so each row sets them anew. A text longer than its column is
// not cut and pushes the rest of its row to the right.
std::string LineTable(const std::map<std::string, StationView>& stations) {
  std::ostringstream t;
  t << std::left << std::setw(20) << "STATION" << std::setw(9) << "STATE" << std::setw(28) << "JOB" << std::right
    << std::setw(6) << "DONE" << std::setw(8) << "FAILED" << "  LAST RESULT\n";
  for (const auto& [name, s] : stations)
    t << std::left << std::setw(20) << name << std::setw(9) << s.state << std::setw(28) << s.job << std::right
      << std::setw(6) << s.done << std::setw(8) << s.failed << "  " << s.last_result << '\n';
  return t.str();
}

// The message callback updates the shared state, and the loop at the end takes it out and prints
// it. With --json the results are printed as received, one per line; otherwise the stations are
// drawn as a table.
int Line(const CliOptions& o, std::ostream& out, std::ostream& err) {
  std::string why;
  auto client_options = MqttOptions(o, "iomconf-line-" + batch::HostName() + "-" + Pid(), &why);
  if (!client_options) return err << "iomconf-cli: " << why << '\n', kExitUsage;
  const std::string start = client_options->url.TopicStart();
  mqtt::MqttClient client(*client_options);
  // Guards stations, seen, fresh_results and changed, which the callback and the printing loop
  // both use.
  std::mutex mutex;
  std::map<std::string, StationView> stations;
  std::set<std::string> seen;
  std::vector<std::string> fresh_results;
  // Starts as true so that the table's heading appears at once, before any station has been heard.
  bool changed = true;
  // Set before the client starts, so that no message can arrive without a handler.
  client.on_message = [&](const std::string& topic, const std::string& payload, bool) {
    if (topic.rfind(start, 0) != 0) return;
    // What follows the common start is split at its first slash: "press3/status" gives the station
    // press3 and the leaf status. A topic without that slash is ignored.
    const std::string rest = topic.substr(start.size());
    const auto slash = rest.find('/');
    if (slash == std::string::npos) return;
    const std::string station = rest.substr(0, slash), leaf = rest.substr(slash + 1);
    std::lock_guard lock(mutex);
    StationView& view = stations[station];
    if (leaf == "status") {
      view.state = payload;
    } else if (leaf == "progress") {
      // The last argument turns exceptions off: malformed text gives a discarded value, which is
      // not an object, so a bad payload is skipped without ending the command.
      const auto j = nlohmann::json::parse(payload, nullptr, false);
      if (j.is_object() && j.contains("batch") && j["batch"].is_string()) view.job = j["batch"];
    } else if (leaf == "result") {
      const auto j = nlohmann::json::parse(payload, nullptr, false);
      if (!j.is_object() || !j.contains("id") || !j["id"].is_string()) return;
      // Quality of service 1 means delivery at least once, so repeats are to be expected. The id
      // is recorded before anything is counted or queued, which keeps both the table and the
      // --json output to one entry per id for the length of the run.
      if (!seen.insert(j["id"].get<std::string>()).second) return;  // sent again: once is enough
      // Any result other than "ok" counts as failed, and so does a message without one.
      const bool ok = j.contains("result") && j["result"] == "ok";
      ++(ok ? view.done : view.failed);
      if (j.contains("batch") && j["batch"].is_string()) view.job = j["batch"];
      view.last_result = j.contains("time") && j["time"].is_string() ? j["time"].get<std::string>() : "";
      fresh_results.push_back(payload);
    } else {
      return;
    }
    changed = true;
  };
  if (!client.Start(&why)) return err << "iomconf-cli: " << why << '\n', kExitUsage;
  // Picks the quality of service by the leaf's first letter: progress gets 0, as a lost message
  // costs no more than a stale job name, while status and result get 1.
  for (const char* leaf : {"status", "progress", "result"}) client.Subscribe(start + "+/" + leaf, leaf[0] == 'p' ? 0 : 1);
  if (!client.WaitConnected(Clock::now() + kConnectWait)) {
    const std::string refusal = client.Refusal();
    err << "iomconf-cli: cannot reach " << client_options->url.Text() << ": "
        << (refusal.empty() ? "no answer" : refusal) << '\n';
    return kExitFailed;
  }
  err << "iomconf-cli: watching every station under " << client_options->url.Text() << '\n';
  InterruptGuard interrupt;
  // The screen is cleared between tables on a terminal alone; in a file or pipe the tables follow
  // one another, separated by an empty line.
  const bool live = !o.json && ::isatty(STDOUT_FILENO) == 1;
  // Set a second back so that the first pass of the loop may draw without waiting.
  auto last_drawn = Clock::now() - std::chrono::seconds(1);
  // The test of `out` ends the command once a write has failed, for example because the reader of
  // a pipe has gone.
  while (!InterruptGuard::Requested() && out) {
    std::vector<std::string> results;
    std::string table;
    {
      std::lock_guard lock(mutex);
      // The swap keeps the lock short: printing happens after it is released, so a slow reader
      // does not hold up the callback. It runs without --json too, where the results are simply
      // dropped, as the vector would otherwise grow for as long as the command runs.
      results.swap(fresh_results);
      // Draws at most once a second. When a change comes too soon, `changed` stays true and a
      // later pass shows it.
      if (!o.json && changed && Clock::now() - last_drawn >= std::chrono::seconds(1)) {
        table = LineTable(stations);
        changed = false;
        last_drawn = Clock::now();
      }
    }
    if (o.json) {
      for (const std::string& r : results) out << r << '\n';
      if (!results.empty()) out << std::flush;
    } else if (!table.empty()) {
      out << (live ? "\x1b[H\x1b[2J" : "") << table << (live ? "" : "\n") << std::flush;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  client.Stop();
  return kExitOk;
}

}  // namespace

bool IsMqttCommand(const std::string& command) {
  return command == "station" || command == "line" || command == "spool";
}

// The order matters: spool and the commands that take no MQTT options are settled first, so the
// code after them deals with station, line and batches alone. `error` is written on refusal and
// must not be null.
bool CheckMqttOptions(const CliOptions& o, std::string* error) {
  auto fail = [error](const std::string& why) {
    *error = why;
    return false;
  };
  const std::string& c = o.command;
  if (o.send && c != "spool") return fail("--send is for spool");
  // The broker and CA file come from the stored entries, so naming them here is refused. The
  // password file is not among the refused options, as Spool passes it on.
  if (c == "spool") {
    if (o.mqtt || o.mqtt_ca || o.station || !o.links.empty() || o.targets_file || o.report || o.json || o.batch_id)
      return fail("spool takes --send and --mqtt-password-file (it sends each result to the broker it was meant for)");
    return true;
  }
  const bool takes_mqtt = c == "station" || c == "line" || IsBatchCommand(c);
  if (!takes_mqtt) {
    if (o.mqtt || o.mqtt_ca || o.mqtt_password_file || o.station)
      return fail(c + " takes no --mqtt, --mqtt-ca, --mqtt-password-file or --station");
    return true;
  }
  if (!o.mqtt) {
    if (c == "station" || c == "line") return fail(c + " needs --mqtt URL");
    if (o.mqtt_ca || o.mqtt_password_file || o.station)
      return fail("--mqtt-ca, --mqtt-password-file and --station go with --mqtt URL");
    return true;
  }
  const auto url = mqtt::ParseMqttUrl(*o.mqtt, error);
  if (!url) return false;
  if (url->tls && !o.mqtt_ca) return fail("mqtts:// needs --mqtt-ca FILE (the CA that signed the broker's certificate)");
  if (!url->tls && o.mqtt_ca) return fail("--mqtt-ca is for mqtts://");
  if (c != "line") {
    // Checks the name that StationName gives, even without --station, since that name is used in
    // any case. `line` is left out because it watches stations and is none itself.
    if (const std::string problem = mqtt::StationNameProblem(StationName(o)); !problem.empty())
      return fail("--station: " + problem);
  }
  if (c == "line") {
    if (!o.links.empty() || o.targets_file || o.report || o.batch_id || o.output_dir || o.station)
      return fail("line takes --mqtt URL and --json");
  }
  if (c == "station") {
    if (o.json || o.batch_id || o.output_dir) return fail("station takes no --json, --batch or --output-dir");
    if (o.links.empty() && !o.targets_file)
      return fail("station needs --lan HOST:PORT, --port COMn|DEVICE or --targets FILE");
    if (o.targets_file && (!o.links.empty() || o.addresses)) return fail("--targets excludes --port, --lan and --address");
  }
  return true;
}

// The exit status is that of the batch: results the broker has not acknowledged are told on err
// but do not change it. Without --mqtt the batch runs with no sink at all.
int RunBatchCommand(const CliOptions& o, std::ostream& out, std::ostream& err, std::istream& in) {
  if (!o.mqtt) return RunBatch(o, out, err, in, nullptr);
  CliOptions options = o;
  if (!options.batch_id) options.batch_id = NewBatchId();
  std::string why;
  const std::string station = StationName(options);
  auto client = MqttOptions(options, "iomconf-" + station + "-" + Pid(), &why);
  if (!client) return err << "iomconf-cli: " << why << '\n', kExitUsage;
  mqtt::ResultPublisher publisher(*client, station, mqtt::DefaultSpoolFolder());
  publisher.warn = [&err](const std::string& text) { err << "iomconf-cli: " << text << '\n'; };
  MqttSink sink(publisher, *options.batch_id, true, err);
  const int status = RunBatch(options, out, err, in, &sink);
  // If the sink never started, there is nothing to flush or report for the broker, and the batch
  // has its status already.
  if (!sink.Started()) return status;
  // The batch is over; the broker gets a moment for what it has not acknowledged yet.
  const auto deadline = Clock::now() + kBatchEndGrace;
  // Both waits share the two seconds: a connection made after 1.5 leaves half a second for the
  // flush. Without a connection the flush is skipped.
  if (publisher.Client().WaitConnected(deadline)) publisher.Flush(deadline);
  const std::string refusal = publisher.Client().Refusal();
  const std::size_t left = publisher.Unacknowledged();
  publisher.Stop(mqtt::kStatusIdle);
  if (!refusal.empty()) err << "iomconf-cli: " << client->url.Text() << ": " << refusal << '\n';
  if (left > 0)
    err << "iomconf-cli: " << left << (left == 1 ? " result waits" : " results wait") << " for "
        << client->url.Text() << " in " << mqtt::DefaultSpoolFolder().string()
        << " (`iomconf-cli spool --send` sends them)\n";
  return status;
}

// Whatever is neither spool nor line runs as station, so callers should ask IsMqttCommand first. A
// batch with --mqtt is not among these commands and goes through RunBatchCommand.
int RunMqttCommand(const CliOptions& o, std::ostream& out, std::ostream& err, std::istream&) {
  if (o.command == "spool") return Spool(o, out, err);
  if (o.command == "line") return Line(o, out, err);
  return RunStation(o, out, err);
}

}  // namespace iom::cli
