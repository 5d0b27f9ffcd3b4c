// SPDX-License-Identifier: GPL-3.0-or-later
// Batches, stations and the spool against a real mosquitto broker, started by each
// test on a free loopback port with a configuration it writes, and iomsim modules over
// TCP: every result arrives (once per id, whatever happens to the broker), a station
// runs its jobs once and refuses what it cannot run, its Last Will says offline, and
// the broker's ACL keeps one station's user from sending another station's jobs.
#include <fcntl.h>
#include <netinet/in.h>
#include <pwd.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <map>
#include <mutex>
#include <nlohmann/json.hpp>
#include <set>
#include <sstream>
#include <thread>

#include "CliProcess.h"
#include "mqtt/MqttClient.h"
#include "mqtt/Spool.h"
#include "platform/Sha256.h"
#include "support/IomsimProcess.h"
#include "support/TempDir.h"

// Each test builds a chain of real processes: a Broker on its own port, an IomsimProcess standing
// for the modules, the command-line program run by RunCli or CliProcess, and a Collector that
// subscribes to plant/# and records what arrives. The fixture gives them a shared temporary
// folder, which also holds the program's state folder through XDG_STATE_HOME. Checks then compare
// four views of the same run: collected messages, report file, spool files and the simulator's
// log. Because messages arrive asynchronously, a test first waits for a count or status and only
// then reads the details. A Collector without a name must be connected before the results it
// should see are published.
extern char** environ;

namespace iom::test {
namespace {

using namespace std::chrono_literals;
using Json = nlohmann::ordered_json;
using Clock = std::chrono::steady_clock;

// An upper bound, not a pause: WaitUntil returns as soon as its condition holds, so a generous
// value costs time only when a test is about to fail.
constexpr auto kWait = 20s;

bool Has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// Waits for a condition, looking every 20 ms; false when `limit` passed first.
bool WaitUntil(const std::function<bool()>& done, std::chrono::milliseconds limit = kWait) {
  // The deadline is fixed once, before the first look, so a slow condition cannot stretch the
  // limit.
  return mqtt::MqttClient::WaitFor(done, Clock::now() + limit);
}

// The lines iomsim --verbose has logged: one per frame received or sent.
std::size_t LogLines(const IomsimProcess& sim) {
  // Works only on a copy of stderr taken now. Comparing two counts shows whether the modules were
  // contacted in between, which needs the simulator started with --verbose.
  const std::string log = sim.Stderr();
  return static_cast<std::size_t>(std::count(log.begin(), log.end(), '\n'));
}

// The port field stays 0, which makes the kernel choose an unused port; getsockname then reads the
// choice back in network byte order. The socket is closed before returning so that mosquitto can
// bind the same port itself.
int FreePort() {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t size = sizeof a;
  ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &size);
  ::close(fd);
  return ntohs(a.sin_port);
}

// mosquitto on 127.0.0.1:PORT with the configuration the test gives (listener, user and
// persistence are added).
class Broker {
 public:
  // The port is chosen here and not in Start, so Url() is already valid for a broker that is not
  // running yet. Stop and a second Start keep it too, which lets clients reconnect to the same
  // URL.
  Broker(const TempDir& dir, std::string extra) : m_dir(dir), m_port(FreePort()), m_extra(std::move(extra)) {}
  ~Broker() { Stop(SIGKILL); }

  int Port() const { return m_port; }
  std::string Url(const std::string& user = "") const {
    return "mqtt://" + (user.empty() ? "" : user + "@") + "127.0.0.1:" + std::to_string(m_port) + "/plant";
  }

  // Writes the configuration, spawns mosquitto and returns true only once its port accepts a
  // connection. May be called again after Stop: port and persistence folder are unchanged, so the
  // new process finds the state the old one saved.
  bool Start() {
    const std::string conf = m_dir.File("mosquitto.conf");
    // The stream is a temporary, so the file is flushed and closed at the end of this statement,
    // before mosquitto reads it. Naming the current account keeps mosquitto from switching to
    // another user, which might not be able to write in the temporary folder, when the tests run
    // as root.
    std::ofstream(conf) << "listener " << m_port << " 127.0.0.1\n"
                        << "user " << ::getpwuid(::getuid())->pw_name << "\n"
                        << "persistence true\npersistence_location " << m_dir.path().string() << "/\n"
                        << m_extra;
    const std::string log = m_dir.File("mosquitto.log");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Append mode keeps the log of the first process when the broker is restarted within one test.
    posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
    // Must follow the open action: the actions run in the order they were added, and this one
    // points stderr at the log already opened as stdout.
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    const char* argv[] = {"mosquitto", "-c", conf.c_str(), nullptr};
    const int rc = ::posix_spawnp(&m_pid, "mosquitto", &actions, nullptr, const_cast<char**>(argv), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) return false;
    // A successful spawn says only that the process exists. Connecting until it works proves that
    // it listens, and the probe connection is closed at once.
    return WaitUntil([this] {
      const int fd = ConnectLoopback(m_port);
      if (fd >= 0) ::close(fd);
      return fd >= 0;
    });
  }
  // Ends the process and reaps it, so on return the port is released and anything saved at
  // shutdown is on disk. SIGTERM lets mosquitto save its state; the destructor uses SIGKILL
  // because nobody needs the state any more.
  void Stop(int signal_number = SIGTERM) {
    // Makes a second Stop, or one without a Start, do nothing. The guard matters: kill with -1
    // would signal every process this user may signal.
    if (m_pid <= 0) return;
    ::kill(m_pid, signal_number);
    ::waitpid(m_pid, nullptr, 0);
    m_pid = -1;
  }

 private:
  // Held by reference, so the folder must outlive the broker. The tests ensure this by keeping the
  // folder in the fixture and the broker as a local.
  const TempDir& m_dir;
  int m_port;
  std::string m_extra;
  // -1 means that no process is running.
  pid_t m_pid = -1;
};

// A consumer of everything under plant/: keeps each message, and the results by id.
// With a name it keeps its session on the broker, so that it misses nothing while the
// broker is away.
class Collector {
 public:
  // Connects before returning, so a test may publish right after constructing one. Failures are
  // reported with EXPECT because the ASSERT macros return from the function, which a constructor
  // does not allow.
  Collector(const Broker& broker, const std::string& name = "", const std::string& user = "",
            const std::string& password = "") {
    mqtt::MqttClientOptions o;
    std::string why;
    o.url = *mqtt::ParseMqttUrl(broker.Url(user), &why);
    if (!password.empty()) o.password = password;
    o.client_id = name;
    // An empty name asks for a clean session: the broker forgets the subscription on disconnect
    // and hands over only retained messages from earlier. A named client keeps its subscription
    // and has QoS 1 messages queued for it.
    o.clean_session = name.empty();
    m_client = std::make_unique<mqtt::MqttClient>(o);
    // Set before Start so that no message, not even a retained one sent right after subscribing,
    // can arrive without a handler. The lock guards the list against tests reading it at the same
    // time.
    m_client->on_message = [this](const std::string& topic, const std::string& payload, bool retained) {
      std::lock_guard lock(m_mutex);
      m_messages.push_back({topic, payload, retained});
    };
    m_client->Subscribe("plant/#", 1);
    EXPECT_TRUE(m_client->Start(&why)) << why;
    EXPECT_TRUE(m_client->WaitConnected(Clock::now() + kWait)) << m_client->Refusal();
  }
  // Stops the client while the mutex and the list still exist. Members are destroyed in reverse
  // order, so without this the client would outlive both, and a late message would use destroyed
  // objects.
  ~Collector() { m_client->Stop(); }

  struct Message {
    std::string topic, payload;
    bool retained;
  };
  // Returns copies in order of arrival, so the caller can go through them without holding the lock
  // while more come in.
  std::vector<Message> Messages(const std::string& topic) const {
    std::lock_guard lock(m_mutex);
    std::vector<Message> found;
    for (const Message& m : m_messages)
      if (m.topic == topic) found.push_back(m);
    return found;
  }
  // Results by id (a result sent twice is kept once), and how many came in all.
  std::map<std::string, Json> Results(const std::string& station, std::size_t* messages = nullptr) const {
    // A later message with the same id replaces the earlier one. Parsing does not throw: bad text
    // yields a discarded value, which fails the expectation and is left out of the map.
    std::map<std::string, Json> results;
    const auto found = Messages("plant/" + station + "/result");
    for (const Message& m : found) {
      Json j = Json::parse(m.payload, nullptr, false);
      EXPECT_TRUE(j.is_object() && j.contains("id")) << m.payload;
      if (j.is_object() && j.contains("id")) results[j["id"].get<std::string>()] = j;
    }
    // Counts every message, repeated and unreadable ones included. Two results each delivered
    // twice give 4 here but a map of size 2.
    if (messages) *messages = found.size();
    return results;
  }
  // Empty when no status has come yet, so it can be polled from the start.
  std::string LastStatus(const std::string& station) const {
    const auto found = Messages("plant/" + station + "/status");
    return found.empty() ? "" : found.back().payload;
  }

 private:
  std::unique_ptr<mqtt::MqttClient> m_client;
  mutable std::mutex m_mutex;
  std::vector<Message> m_messages;
};

// The environment set here is inherited by the programs the tests start, which is how their spool
// and job records land in this test's folder and not in the user's own.
class MqttBroker : public ::testing::Test {
 protected:
  void SetUp() override {
    ::setenv("XDG_STATE_HOME", dir.path().c_str(), 1);  // the spool and the job records of this test
    ::unsetenv("IOMCONF_MQTT_PASSWORD");
    // Tests work on a copy in the temporary folder, so the example in the source tree is never
    // written to.
    project = File("demo.qvl");
    WriteFileBytes(project, ReadFileBytes(std::string(IOM_SOURCE_DIR) + "/examples/demo.qvl"));
  }
  void TearDown() override { ::unsetenv("XDG_STATE_HOME"); }

  std::string File(const std::string& name) const { return dir.File(name); }
  static std::string Lan(const IomsimProcess& sim) { return "127.0.0.1:" + std::to_string(sim.TcpPort()); }
  std::size_t Spooled() const {
    std::size_t n = 0;
    // With an error code, a folder that does not exist gives an empty iteration instead of an
    // exception, so a spool that was never created counts as 0.
    std::error_code ec;
    for (const auto& f : std::filesystem::directory_iterator(dir.path() / "iomconf" / "spool", ec))
      n += f.path().extension() == ".json" ? 1 : 0;
    return n;
  }
  // Builds a write job with the project embedded in base64. An empty `sha` means the true hash of
  // the bytes; any other value is sent as given, to make a job whose hash does not match.
  std::string Job(const std::string& id, const std::string& sha) const {
    const std::string bytes = ReadFileBytes(project);
    static const char* alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string b64;
    // Takes 3 bytes as 24 bits and emits four 6-bit letters. With one byte left, only k = 0 and 1
    // give letters: a lone 'M' (0x4D) becomes v = 0x4D0000, indexes 19 and 16, hence "TQ==".
    for (std::size_t i = 0; i < bytes.size(); i += 3) {
      std::uint32_t v = static_cast<std::uint8_t>(bytes[i]) << 16;
      if (i + 1 < bytes.size()) v |= static_cast<std::uint8_t>(bytes[i + 1]) << 8;
      if (i + 2 < bytes.size()) v |= static_cast<std::uint8_t>(bytes[i + 2]);
      for (int k = 0; k < 4; ++k)
        b64 += k <= static_cast<int>(bytes.size() - i) ? alphabet[(v >> (18 - 6 * k)) & 63] : '=';
    }
    Json j;
    j["id"] = id;
    j["operation"] = "write";
    j["program"] = b64;
    j["program_sha256"] = sha.empty() ? Sha256Hex(bytes) : sha;
    return j.dump();
  }
  // mosquitto_pub, as a supervisor's tool sends a job.
  int Publish(const Broker& broker, const std::string& topic, const std::string& message,
              const std::string& user = "", const std::string& password = "") {
    // The message goes through a file so that the shell never has to quote its JSON. The file is
    // reused, which works because std::system returns only after mosquitto_pub has ended.
    WriteFileBytes(File("message"), message);
    std::string command = "mosquitto_pub -h 127.0.0.1 -p " + std::to_string(broker.Port()) + " -q 1 -t '" + topic +
                          "' -f '" + File("message") + "'";
    if (!user.empty()) command += " -u " + user + " -P " + password;
    return std::system(command.c_str());
  }

  TempDir dir;
  std::string project;
};

TEST_F(MqttBroker, BatchPublishesOneResultPerTargetAndItsStatus) {
  Broker broker(dir, "allow_anonymous true\n");
  ASSERT_TRUE(broker.Start());
  IomsimProcess sim;
  ASSERT_TRUE(sim.Start({"--tcp", "0", "--address", "1-3"})) << sim.Stderr();
  Collector collector(broker);
  const CliResult r = RunCli({"write", project, "--lan", Lan(sim), "--address", "1-3", "--yes", "--report",
                              File("run.jsonl"), "--batch", "B1", "--mqtt", broker.Url(), "--station", "s1"});
  ASSERT_EQ(r.exit_code, 0) << r.Output();
  // Results and status are separate messages, so both are awaited; the exit of the batch does not
  // mean that the collector has them.
  ASSERT_TRUE(WaitUntil([&] { return collector.Results("s1").size() == 3 && collector.LastStatus("s1") == "idle"; }));
  // Each is the report line with its id in front.
  std::istringstream report(ReadFileBytes(File("run.jsonl")));
  std::size_t lines = 0;
  const auto results = collector.Results("s1");
  for (std::string line; std::getline(report, line); ++lines) {
    const Json j = Json::parse(line);
    const std::string id = "s1/B1/" + j["target"]["name"].get<std::string>();
    ASSERT_EQ(results.count(id), 1u) << id;
    Json published = results.at(id);
    // Without the id, the rest must equal the report line exactly. Json is an ordered_json, so the
    // order of the keys is compared as well.
    published.erase("id");
    EXPECT_EQ(published, j);
  }
  EXPECT_EQ(lines, 3u);
  EXPECT_EQ(Spooled(), 0u);
  // The status stays on the broker for whoever looks later.
  Collector later(broker);
  ASSERT_TRUE(WaitUntil([&] { return later.LastStatus("s1") == "idle"; }));
  // The broker sets the retained flag when it hands a stored message to a new subscriber, so this
  // tells a kept status from a fresh one.
  EXPECT_TRUE(later.Messages("plant/s1/status").back().retained);
}

TEST_F(MqttBroker, ResultsWaitInTheSpoolForABrokerThatComesLater) {
  Broker broker(dir, "allow_anonymous true\n");  // not started yet
  IomsimProcess sim;
  ASSERT_TRUE(sim.Start({"--tcp", "0", "--address", "1-3"})) << sim.Stderr();
  const auto started = Clock::now();
  const CliResult r = RunCli({"clock-set", "--lan", Lan(sim), "--address", "1-3", "--batch", "B2", "--mqtt",
                              broker.Url(), "--station", "s1"});
  EXPECT_EQ(r.exit_code, 0) << r.Output();  // the batch's own result: the broker changes nothing
  // Bounds how long an unreachable broker may hold up a batch whose modules all answer.
  EXPECT_LT(Clock::now() - started, 5s);
  EXPECT_TRUE(Has(r.err, "3 results wait")) << r.Output();
  EXPECT_EQ(Spooled(), 3u);
  const CliResult listed = RunCli({"spool"});
  EXPECT_EQ(std::count(listed.out.begin(), listed.out.end(), '\n'), 3) << listed.Output();
  // No broker yet: sending fails and keeps everything.
  EXPECT_EQ(RunCli({"spool", "--send"}).exit_code, 1);
  EXPECT_EQ(Spooled(), 3u);

  ASSERT_TRUE(broker.Start());
  // Has to subscribe before the spool is sent, as an unnamed collector misses results published
  // earlier.
  Collector collector(broker);
  // No URL is given here, so the broker to send to has to come from what the batch left in the
  // spool.
  const CliResult sent = RunCli({"spool", "--send"});
  EXPECT_EQ(sent.exit_code, 0) << sent.Output();
  ASSERT_TRUE(WaitUntil([&] { return collector.Results("s1").size() == 3; }));
  for (int a = 1; a <= 3; ++a)
    EXPECT_EQ(collector.Results("s1").count("s1/B2/" + Lan(sim) + " addr " + std::to_string(a)), 1u);
  EXPECT_EQ(Spooled(), 0u);
}

TEST_F(MqttBroker, ASpoolThatCannotBeWrittenKeepsTheReportAndSaysSo) {
  Broker broker(dir, "allow_anonymous true\n");
  ASSERT_TRUE(broker.Start());
  IomsimProcess sim;
  ASSERT_TRUE(sim.Start({"--tcp", "0", "--address", "1,2"})) << sim.Stderr();
  Collector collector(broker);
  // A plain file at that path makes it impossible to create folders below it, which fails for any
  // user, root included, unlike removed write permission.
  WriteFileBytes(File("state"), "a file where the state folder would be");
  ::setenv("XDG_STATE_HOME", File("state").c_str(), 1);
  const CliResult r = RunCli({"clock-set", "--lan", Lan(sim), "--address", "1,2", "--report", File("run.jsonl"),
                              "--mqtt", broker.Url(), "--station", "s1"});
  EXPECT_EQ(r.exit_code, 0) << r.Output();
  EXPECT_TRUE(Has(r.err, "results could not be kept for the broker")) << r.Output();
  const std::string report = ReadFileBytes(File("run.jsonl"));
  EXPECT_EQ(std::count(report.begin(), report.end(), '\n'), 2);
  // While the batch runs they still go out.
  ASSERT_TRUE(WaitUntil([&] { return collector.Results("s1").size() == 2; }));
}

TEST_F(MqttBroker, TheLineMergesTheResultsOnceEach) {
  Broker broker(dir, "allow_anonymous true\n");
  ASSERT_TRUE(broker.Start());
  IomsimProcess sim;
  ASSERT_TRUE(sim.Start({"--tcp", "0", "--address", "1,2"})) << sim.Stderr();
  Collector collector(broker);
  CliProcess line;
  ASSERT_TRUE(line.Start({"line", "--mqtt", broker.Url(), "--json"}));
  // The batch must not start before the line is listening, or its first results could pass unseen.
  ASSERT_TRUE(WaitUntil([&] { return Has(line.ErrSoFar(), "watching"); })) << line.ErrSoFar();
  const CliResult batch = RunCli({"clock-set", "--lan", Lan(sim), "--address", "1,2", "--batch", "B5", "--mqtt",
                                  broker.Url(), "--station", "s1"});
  ASSERT_EQ(batch.exit_code, 0) << batch.Output();
  ASSERT_TRUE(WaitUntil([&] { return collector.Results("s1").size() == 2; }));
  // One of them again, as after a reconnection, then a result of another batch: the
  // broker hands them on in that order, so once the line has shown the second, it
  // has had the first.
  const std::string again = collector.Messages("plant/s1/result").front().payload;
  ASSERT_EQ(Publish(broker, "plant/s1/result", again), 0);
  // Same content under a new id, so only the id can make the line treat it as a new result.
  Json other = Json::parse(again);
  other["id"] = "s1/B6/other";
  ASSERT_EQ(Publish(broker, "plant/s1/result", other.dump()), 0);
  ASSERT_TRUE(WaitUntil([&] { return Has(line.OutSoFar(), "s1/B6/other"); })) << line.OutSoFar();
  ASSERT_TRUE(line.Signal(SIGINT));
  const CliResult r = line.Finish(10s);
  EXPECT_EQ(r.exit_code, 0) << r.Output();
  std::set<std::string> ids;
  std::istringstream out(r.out);
  std::size_t lines = 0;
  for (std::string text; std::getline(out, text); ++lines) ids.insert(Json::parse(text)["id"].get<std::string>());
  // Two from the batch and one from B6; the repeated message adds none. Both counts are needed: a
  // repeat printed in place of a missing result would also give 3 lines, but only 2 ids.
  EXPECT_EQ(lines, 3u) << r.out;
  EXPECT_EQ(ids.size(), 3u);
}

TEST_F(MqttBroker, ABrokerRestartedInTheMiddleLosesNothing) {
  Broker broker(dir, "allow_anonymous true\n");
  ASSERT_TRUE(broker.Start());
  IomsimProcess sim;
  ASSERT_TRUE(sim.Start({"--tcp", "0", "--address", "1-6", "--delay", "15"})) << sim.Stderr();
  // Constructed in place because a Collector holds a mutex and cannot be moved. The name gives it
  // a lasting session across the restart.
  std::optional<Collector> collector(std::in_place, broker, "quality-system");
  CliProcess batch;
  ASSERT_TRUE(batch.Start({"write", project, "--lan", Lan(sim), "--address", "1-6", "--yes", "--batch", "B3",
                           "--report", File("run.jsonl"), "--mqtt", broker.Url(), "--station", "s1"}));
  // Makes sure that the broker goes away after at least one result was delivered.
  ASSERT_TRUE(WaitUntil([&] { return !collector->Results("s1").empty(); }));
  broker.Stop();  // the session of the quality system is saved with the broker's state
  const auto report_lines = [&] {
    const std::string text = ReadFileBytes(File("run.jsonl"));
    return static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n'));
  };
  const std::size_t before = report_lines();
  // Another report line means that a module was finished while the broker was down. The second
  // condition ends the wait if the batch is over already; the exit code is checked below.
  ASSERT_TRUE(WaitUntil([&] { return report_lines() > before || !batch.Running(); }));
  ASSERT_TRUE(broker.Start());
  const CliResult r = batch.Finish(30s);
  ASSERT_EQ(r.exit_code, 0) << r.Output();
  // Whether anything is left depends on timing: the batch may reconnect and deliver everything
  // itself, or end first and leave results for a later send. Both are accepted.
  if (Spooled() > 0) {
    EXPECT_EQ(RunCli({"spool", "--send"}).exit_code, 0);
  }
  EXPECT_EQ(Spooled(), 0u);
  ASSERT_TRUE(WaitUntil([&] { return collector->Results("s1").size() == 6; })) << collector->Results("s1").size();
  for (const auto& [id, j] : collector->Results("s1")) EXPECT_EQ(j["result"], "ok") << id;
}

TEST_F(MqttBroker, StationRunsAJobOnceAndRefusesWhatItCannotRun) {
  Broker broker(dir, "allow_anonymous true\n");
  ASSERT_TRUE(broker.Start());
  IomsimProcess sim;
  ASSERT_TRUE(sim.Start({"--tcp", "0", "--address", "1,2", "--verbose"})) << sim.Stderr();
  Collector collector(broker);
  CliProcess station;
  ASSERT_TRUE(station.Start({"station", "--mqtt", broker.Url(), "--station", "s2", "--lan", Lan(sim), "--address",
                             "1,2"}));
  ASSERT_TRUE(WaitUntil([&] { return collector.LastStatus("s2") == "online"; }));

  ASSERT_EQ(Publish(broker, "plant/s2/job", Job("J1", "")), 0);
  ASSERT_TRUE(WaitUntil([&] { return collector.Results("s2").size() == 2; }));
  for (const auto& [id, j] : collector.Results("s2")) {
    EXPECT_EQ(j["result"], "ok") << id;
    EXPECT_EQ(j["verified"], true) << id;
    EXPECT_EQ(j["batch"], "J1") << id;
  }
  // The baseline for the checks below: J1 has written both modules, and nothing after it may add a
  // frame.
  const std::size_t frames = LogLines(sim);

  // Refused, each with a result that says why, and the station goes on.
  const std::string wrong_hash = std::string(64, '0');
  ASSERT_EQ(Publish(broker, "plant/s2/job", Job("J2", wrong_hash)), 0);
  ASSERT_EQ(Publish(broker, "plant/all/job", "not json"), 0);
  ASSERT_EQ(Publish(broker, "plant/s2/job", R"({"id":"J4","operation":"read","link":"10.9.9.9:1"})"), 0);
  // Delivered again: answered from the record, the modules are not written again.
  std::size_t messages = 0;
  ASSERT_EQ(Publish(broker, "plant/s2/job", Job("J1", "")), 0);
  // Two results from J1, one refusal each for J2, the text that is not JSON and J4, then J1's two
  // again: 7 messages, but only 5 ids.
  ASSERT_TRUE(WaitUntil([&] {
    collector.Results("s2", &messages);
    return messages == 7;
  })) << messages;
  const auto results = collector.Results("s2");
  // A job refused as a whole has one result ending in /job, where a job that ran has one per
  // target.
  ASSERT_EQ(results.count("s2/J2/job"), 1u);
  EXPECT_EQ(results.at("s2/J2/job")["result"], "refused");
  EXPECT_TRUE(Has(results.at("s2/J2/job")["error"].get<std::string>(), wrong_hash));
  ASSERT_EQ(results.count("s2/J4/job"), 1u);
  EXPECT_TRUE(Has(results.at("s2/J4/job")["error"].get<std::string>(), "no link 10.9.9.9:1"));
  // This job had no readable id to look up, so its result is found by its error text.
  std::size_t not_json = 0;
  for (const auto& [id, j] : results) not_json += Has(j["error"].dump(), "not a JSON object") ? 1 : 0;
  EXPECT_EQ(not_json, 1u);
  EXPECT_EQ(results.size(), 5u);
  EXPECT_EQ(LogLines(sim), frames);

  // A record that does not read whole: the job is refused, never run again.
  const std::string record = (dir.path() / "iomconf" / "jobs" / "s2" / "done" / mqtt::SpoolFileName("J1")).string();
  // Confirms the path and that a whole record starts as an array, so that the next line damages a
  // real record and does not just create an unrelated file.
  ASSERT_EQ(ReadFileBytes(record).substr(0, 1), "[");
  // Leaves an array cut off inside its first string, as an interrupted write would.
  WriteFileBytes(record, "[\"{\\\"id");
  ASSERT_EQ(Publish(broker, "plant/s2/job", Job("J1", "")), 0);
  ASSERT_TRUE(WaitUntil([&] {
    collector.Results("s2", &messages);
    return messages == 8;
  })) << messages;
  // The id differs from those of J1's two targets, so the earlier good results stay in the map
  // beside the refusal.
  ASSERT_EQ(collector.Results("s2").count("s2/J1/job"), 1u);
  EXPECT_EQ(collector.Results("s2").at("s2/J1/job")["result"], "refused");
  EXPECT_TRUE(Has(collector.Results("s2").at("s2/J1/job")["error"].get<std::string>(), "record"));
  EXPECT_EQ(LogLines(sim), frames);

  // Killed without a word: the broker publishes its Last Will.
  station.Signal(SIGKILL);
  ASSERT_TRUE(WaitUntil([&] { return collector.LastStatus("s2") == "offline"; }));
}

TEST_F(MqttBroker, StationEndsCleanlyOnSigtermAndSaysOffline) {
  Broker broker(dir, "allow_anonymous true\n");
  ASSERT_TRUE(broker.Start());
  IomsimProcess sim;
  ASSERT_TRUE(sim.Start({"--tcp", "0", "--address", "1"})) << sim.Stderr();
  Collector collector(broker);
  CliProcess station;
  ASSERT_TRUE(station.Start({"station", "--mqtt", broker.Url(), "--station", "s3", "--lan", Lan(sim)}));
  // SIGTERM is sent only once the station is online, so the test covers an orderly end and not an
  // interrupted start.
  ASSERT_TRUE(WaitUntil([&] { return collector.LastStatus("s3") == "online"; }));
  station.Signal(SIGTERM);
  const CliResult r = station.Finish(10s);
  EXPECT_EQ(r.exit_code, 0) << r.Output();
  ASSERT_TRUE(WaitUntil([&] { return collector.LastStatus("s3") == "offline"; }));
}

TEST_F(MqttBroker, OnlyTheSupervisorSendsJobs) {
  // Only the first user gets -c, which creates the password file; using it again would overwrite
  // the users already added.
  for (const auto& [user, password] : {std::pair{"s1", "pw-s1"}, {"s2", "pw-s2"}, {"supervisor", "pw-sup"}}) {
    const std::string command = std::string("mosquitto_passwd -b ") + (user == std::string("s1") ? "-c " : "") + "'" +
                                File("passwords") + "' " + user + " " + password;
    ASSERT_EQ(std::system(command.c_str()), 0);
  }
  // In a pattern line mosquitto replaces %u with the connected user's name, so s1 may write
  // results only under plant/s1/. No pattern grants writing a job topic; only the supervisor's own
  // entry does.
  std::ofstream(File("acl")) << "user supervisor\ntopic write plant/+/job\ntopic read plant/#\n\n"
                             << "pattern write plant/%u/result\npattern write plant/%u/progress\n"
                             << "pattern write plant/%u/status\npattern read plant/%u/job\npattern read plant/all/job\n";
  Broker broker(dir, "allow_anonymous false\npassword_file " + File("passwords") + "\nacl_file " + File("acl") + "\n");
  ASSERT_TRUE(broker.Start());
  IomsimProcess sim;
  ASSERT_TRUE(sim.Start({"--tcp", "0", "--address", "1"})) << sim.Stderr();
  Collector supervisor(broker, "", "supervisor", "pw-sup");
  WriteFileBytes(File("s2.pw"), "pw-s2\n");
  CliProcess station;
  // The URL carries only the user name and the password comes from a file, so it does not appear
  // among the arguments.
  ASSERT_TRUE(station.Start({"station", "--mqtt", broker.Url("s2"), "--mqtt-password-file", File("s2.pw"),
                             "--station", "s2", "--lan", Lan(sim)}));
  ASSERT_TRUE(WaitUntil([&] { return supervisor.LastStatus("s2") == "online"; }));
  // Station s1's user tries to give s2 a job; the broker drops it. The supervisor's comes.
  Publish(broker, "plant/s2/job", R"({"id":"FROM-S1","operation":"clock-set"})", "s1", "pw-s1");
  ASSERT_EQ(Publish(broker, "plant/s2/job", R"({"id":"FROM-SUPERVISOR","operation":"clock-set"})", "supervisor",
                    "pw-sup"),
            0);
  // The forbidden job was published first, so if it had been let through, its result would be
  // expected to come first and the batch name below would differ.
  ASSERT_TRUE(WaitUntil([&] { return supervisor.Results("s2").size() == 1; }));
  EXPECT_EQ(supervisor.Results("s2").begin()->second["batch"], "FROM-SUPERVISOR");
  // A wrong password: refused at the start, and the password is never shown.
  WriteFileBytes(File("wrong.pw"), "not-the-password\n");
  const CliResult refused = RunCli({"station", "--mqtt", broker.Url("s1"), "--mqtt-password-file", File("wrong.pw"),
                                    "--station", "s1", "--lan", Lan(sim)});
  EXPECT_EQ(refused.exit_code, 1) << refused.Output();
  EXPECT_FALSE(Has(refused.Output(), "not-the-password"));
  station.Signal(SIGTERM);
  EXPECT_EQ(station.Finish(10s).exit_code, 0);
  // Checked again after the station has ended, to catch a result of the forbidden job that came
  // late.
  EXPECT_EQ(supervisor.Results("s2").size(), 1u);
}

// Needs no broker or fixture, since each line is expected to be rejected for its options alone.
TEST(MqttCommandLine, BadBrokerOptionsAreUsageErrors) {
  // The cases are wrong URL schemes, a station name with a slash, which would add a topic level,
  // options that need --mqtt or --station without it, and commands that do not take --mqtt.
  const std::vector<std::vector<std::string>> lines = {
      {"clock-set", "--lan", "127.0.0.1:1", "--mqtt", "http://x"},
      {"clock-set", "--lan", "127.0.0.1:1", "--mqtt", "mqtts://x"},
      {"clock-set", "--lan", "127.0.0.1:1", "--mqtt", "mqtt://x", "--station", "a/b"},
      {"clock-set", "--lan", "127.0.0.1:1", "--station", "s1"},
      {"station", "--mqtt", "mqtt://x"},
      {"line"},
      {"show", "x.qvl", "--mqtt", "mqtt://x"},
      {"spool", "--mqtt", "mqtt://x"},
  };
  for (const auto& line : lines) {
    const CliResult r = RunCli(line);
    // 2 is kept apart from 1, which the tests above expect when a broker cannot be reached or
    // refuses the login.
    EXPECT_EQ(r.exit_code, 2) << line[0] << ' ' << line.back() << '\n' << r.Output();
  }
}

}  // namespace
}  // namespace iom::test
