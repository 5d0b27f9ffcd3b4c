// SPDX-License-Identifier: GPL-3.0-or-later
// Production-line use of iomconf-cli against several modules behind multi-address
// iomsim processes, over pseudo-terminals and TCP: scan, batches with their report
// lines, and what is refused before anything is sent.
#include <signal.h>
#include <sys/wait.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <sstream>
#include <thread>

#include "CliProcess.h"
#include "E2eSupport.h"
#include "platform/Sha256.h"
#include "support/IomsimProcess.h"
#include "support/TempDir.h"

namespace iom::test {
namespace {

using namespace std::chrono_literals;

constexpr auto kLogWait = 10s;
// What a scan gives each address: the modules here answer in a millisecond, and a busy
// machine may delay that a good deal; each silent address costs this much.
constexpr const char* kScanTimeoutMs = "2000";
#ifdef __SANITIZE_THREAD__
constexpr long kRuntimeThreads = 1;  // ThreadSanitizer's own, in every process it watches
#else
constexpr long kRuntimeThreads = 0;
#endif

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);)
    if (!line.empty()) lines.push_back(line);
  return lines;
}

bool Has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

using Json = nlohmann::ordered_json;

// Whether the text holds `part` (a reason in a report's error).
bool Has(const Json& text, const std::string& part) { return text.is_string() && Has(text.get<std::string>(), part); }

// Frames a simulator's log says it has received so far.
std::size_t FramesReceived(const IomsimProcess& sim) {
  std::size_t n = 0;
  for (const std::string& line : Lines(sim.Stderr())) n += Has(line, " 接收 ") ? 1 : 0;
  return n;
}

// Whether two simulators were both in the middle of their work at one moment while the
// command ran: each had received some of its frames and not yet all (the totals are
// known at the end). The logs are read in the order a, b, a, so a moment is found only
// when a was busy before and after b was seen busy.
class OverlapWatch {
 public:
  OverlapWatch(const IomsimProcess& a, const IomsimProcess& b) : m_a(a), m_b(b) {}
  void Look() {
    const std::size_t a_before = FramesReceived(m_a);
    const std::size_t b_now = FramesReceived(m_b);
    m_seen.push_back({a_before, b_now, FramesReceived(m_a)});
  }
  bool Overlapped() const {
    const std::size_t a_total = FramesReceived(m_a), b_total = FramesReceived(m_b);
    for (const Sample& s : m_seen)
      if (s.a_before > 0 && s.a_after < a_total && s.b > 0 && s.b < b_total) return true;
    return false;
  }

 private:
  struct Sample {
    std::size_t a_before, b, a_after;
  };
  const IomsimProcess& m_a;
  const IomsimProcess& m_b;
  std::vector<Sample> m_seen;
};

class CliBatch : public ::testing::Test {
 protected:
  void SetUp() override { SaveProject(File("demo.qvl"), DemoProject()); }
  std::string File(const std::string& name) const { return m_dir.File(name); }
  static std::string Lan(const IomsimProcess& sim) { return "127.0.0.1:" + std::to_string(sim.TcpPort()); }
  CliResult Cli(const std::vector<std::string>& args) { return RunCli(args, m_dir.path().string()); }

  TempDir m_dir;
};

TEST_F(CliBatch, ScanFindsTheModulesOnABusOverAPseudoTerminalAndTcp) {
  IomsimProcess sim;
  ASSERT_TRUE(sim.Start({"--pty", "--tcp", "0", "--address", "2,5,9", "--verbose"})) << sim.Stderr();

  const CliResult pty =
      Cli({"scan", "--port", sim.PtyPath(), "--addresses", "1,2,5,9,10", "--timeout", kScanTimeoutMs});
  EXPECT_EQ(pty.exit_code, 0) << pty.Output();
  const std::vector<std::string> rows = Lines(pty.out);
  ASSERT_EQ(rows.size(), 3u) << pty.Output();
  EXPECT_EQ(rows[0].rfind("  2  ", 0), 0u) << rows[0];
  EXPECT_EQ(rows[1].rfind("  5  ", 0), 0u) << rows[1];
  EXPECT_EQ(rows[2].rfind("  9  ", 0), 0u) << rows[2];
  EXPECT_TRUE(Has(rows[0], " ms")) << rows[0];
  EXPECT_TRUE(Has(pty.err, "3 of 5 addresses answered")) << pty.Output();
  // The questions for 1 and 10 went out and were ignored by every module.
  EXPECT_TRUE(Has(sim.Stderr(), "for address 10, ignored")) << sim.Stderr();

  const CliResult json = Cli({"scan", "--lan", Lan(sim), "--address", "4-5", "--timeout", kScanTimeoutMs, "--json"});
  EXPECT_EQ(json.exit_code, 0) << json.Output();
  std::vector<Json> found = JsonLines(json.out);
  ASSERT_EQ(found.size(), 1u) << json.Output();
  ASSERT_TRUE(found[0].is_object()) << json.out;
  EXPECT_EQ(found[0].begin().key(), "address") << json.out;
  EXPECT_EQ(found[0]["address"], 5) << json.out;
  EXPECT_TRUE(found[0]["clock"].is_string()) << json.out;

  const CliResult none = Cli({"scan", "--lan", Lan(sim), "--addresses", "1,3", "--timeout", "200"});
  EXPECT_EQ(none.exit_code, 3) << none.Output();
  EXPECT_EQ(none.out, "");
}

TEST_F(CliBatch, WriteVerifiesEveryModuleOnTwoLinksInParallelAndReportsEach) {
  IomsimProcess bus, gateway;
  ASSERT_TRUE(bus.Start({"--pty", "--address", "1-3", "--delay", "10", "--verbose"})) << bus.Stderr();
  ASSERT_TRUE(gateway.Start({"--tcp", "0", "--address", "4,5", "--delay", "10", "--verbose"})) << gateway.Stderr();

  CliProcess running;
  ASSERT_TRUE(running.Start({"write", File("demo.qvl"), "--port", bus.PtyPath(), "--address", "1-3", "--lan",
                             Lan(gateway), "--address", "4,5", "--yes", "--report", File("run.jsonl"), "--batch",
                             "T-17"},
                            m_dir.path().string()));
  // The simulators' logs are watched while the batch runs.
  OverlapWatch watch(bus, gateway);
  auto still_running = [&running] {
    siginfo_t info{};
    return ::waitid(P_PID, static_cast<id_t>(running.Pid()), &info, WEXITED | WNOHANG | WNOWAIT) == 0 &&
           info.si_pid == 0;
  };
  const auto end = std::chrono::steady_clock::now() + 60s;  // a hang
  while (still_running() && std::chrono::steady_clock::now() < end) {
    watch.Look();
    std::this_thread::sleep_for(2ms);
  }
  const CliResult write = running.Finish(60s);
  EXPECT_EQ(write.exit_code, 0) << write.Output();
  std::vector<Json> report = JsonLines(ReadFileBytes(File("run.jsonl")));
  ASSERT_EQ(report.size(), 5u) << write.Output();
  const std::string sha = *Sha256OfFile(File("demo.qvl"));
  const std::vector<std::pair<std::string, int>> targets = {
      {bus.PtyPath(), 1}, {bus.PtyPath(), 2}, {bus.PtyPath(), 3}, {Lan(gateway), 4}, {Lan(gateway), 5}};
  for (const auto& [link, address] : targets) {
    Json line = ReportOf(report, link + " addr " + std::to_string(address));
    ASSERT_TRUE(line.is_object()) << link << " " << address << "\n" << ReadFileBytes(File("run.jsonl"));
    EXPECT_EQ(line["batch"], "T-17") << line;
    EXPECT_EQ(line["operation"], "write") << line;
    EXPECT_EQ(line["program_sha256"], sha) << line;
    EXPECT_EQ(line["result"], "ok") << line;
    EXPECT_EQ(line["entries"], 11) << line;
    EXPECT_EQ(line["verify"]["outcome"], "same") << line;
    EXPECT_EQ(line["target"]["address"], address) << line;
    EXPECT_EQ((--line["target"].end()).key(), "address") << line;
    EXPECT_TRUE(line["error"].is_null()) << line;
  }
  Json lan = ReportOf(report, Lan(gateway) + " addr 4")["target"];
  EXPECT_EQ(lan["lan"], Lan(gateway)) << lan;
  EXPECT_TRUE(lan["device"].is_null()) << lan;
  EXPECT_EQ(ReportOf(report, bus.PtyPath() + " addr 2")["target"]["device"], bus.PtyPath());
  EXPECT_EQ(Lines(write.out).size(), 6u) << "a heading and a row a target:\n" << write.out;

  // The two links were worked on at the same time.
  EXPECT_TRUE(watch.Overlapped()) << bus.Stderr() << gateway.Stderr();

  // Each module holds the program: read back into one file per module.
  const CliResult read = Cli({"read", "--output-dir", File("back"), "--port", bus.PtyPath(), "--address", "1-3",
                              "--lan", Lan(gateway), "--address", "4,5", "--yes"});
  EXPECT_EQ(read.exit_code, 0) << read.Output();
  const auto want = Images(DemoProject().program);
  std::size_t files = 0;
  for (const auto& entry : std::filesystem::directory_iterator(File("back"))) {
    EXPECT_EQ(Images(LoadProject(entry.path().string()).program), want) << entry.path();
    ++files;
  }
  EXPECT_EQ(files, 5u);
  EXPECT_TRUE(std::filesystem::exists(File("back/127.0.0.1_" + std::to_string(gateway.TcpPort()) + "-addr5.qvl")));

  // A second read would replace those files: refused before anything is sent, unless --force.
  const std::size_t frames = ReceivedFrames(gateway.Stderr()).size();
  const CliResult again = Cli({"read", "--output-dir", File("back"), "--lan", Lan(gateway), "--address", "4,5", "--yes"});
  EXPECT_EQ(again.exit_code, 1) << again.Output();
  EXPECT_TRUE(Has(again.err, "--force")) << again.Output();
  EXPECT_EQ(ReceivedFrames(gateway.Stderr()).size(), frames);
  const CliResult forced = Cli({"read", "--output-dir", File("back"), "--lan", Lan(gateway), "--address", "4,5",
                                "--yes", "--force"});
  EXPECT_EQ(forced.exit_code, 0) << forced.Output();
}

TEST_F(CliBatch, AModuleThatStoresAWrongByteIsReportedAsDiffering) {
  IomsimProcess good, bad;
  ASSERT_TRUE(good.Start({"--pty", "--address", "1,2"})) << good.Stderr();
  ASSERT_TRUE(bad.Start({"--tcp", "0", "--address", "7", "--alter-record", "3"})) << bad.Stderr();

  const CliResult r = Cli({"write", File("demo.qvl"), "--port", good.PtyPath(), "--address", "1,2", "--lan", Lan(bad),
                           "--address", "7", "--yes", "--json"});
  EXPECT_EQ(r.exit_code, 4) << r.Output();
  std::vector<Json> lines = JsonLines(r.out);
  ASSERT_EQ(lines.size(), 3u) << r.Output();
  EXPECT_EQ(lines[0]["result"], "ok") << lines[0];
  EXPECT_EQ(lines[1]["result"], "ok") << lines[1];
  EXPECT_EQ(lines[2]["result"], "differs") << lines[2];
  EXPECT_EQ(lines[2]["exit_status"], 4) << lines[2];
  EXPECT_EQ(lines[2]["verify"]["differing_entries"], Json::array({3})) << lines[2];
  Json& differences = lines[2]["verify"]["differences"];
  ASSERT_TRUE(differences.is_array() && !differences.empty()) << lines[2];
  EXPECT_EQ(differences[0].get<std::string>().rfind("第 3 条（规则 ", 0), 0u) << lines[2];
  EXPECT_EQ(lines[2]["error"].get<std::string>().rfind("校验未通过", 0), 0u) << lines[2];
  EXPECT_TRUE(Has(r.err, Lan(bad) + " addr 7: differs")) << r.Output();
}

TEST_F(CliBatch, TargetsThatCannotBeUsedAreRefusedBeforeAnythingIsSent) {
  IomsimProcess sim;
  ASSERT_TRUE(sim.Start({"--pty", "--address", "1-3", "--verbose"})) << sim.Stderr();
  WriteFileBytes(File("qv_pV2.ini"), "[ports]\r\nCOM7=" + sim.PtyPath() + "\r\n");

  WriteFileBytes(File("bad.txt"), "port=COM7 address=1-2\nport=" + sim.PtyPath() + " adress=3\n");
  const CliResult bad = Cli({"write", File("demo.qvl"), "--targets", File("bad.txt"), "--yes", "--report",
                             File("r.jsonl")});
  EXPECT_EQ(bad.exit_code, 2) << bad.Output();
  EXPECT_TRUE(Has(bad.err, "bad.txt:2: 'adress=3' is none of port=, lan=, address=")) << bad.Output();

  // The COM name and the device path are one device.
  WriteFileBytes(File("twice.txt"), "# bench 2\nport=COM7 address=1-2\nport=" + sim.PtyPath() + " address=3\n");
  const CliResult twice = Cli({"clock-get", "--targets", File("twice.txt")});
  EXPECT_EQ(twice.exit_code, 2) << twice.Output();
  EXPECT_TRUE(Has(twice.err, "line 2 (COM7) and line 3")) << twice.Output();

  EXPECT_TRUE(ReceivedFrames(sim.Stderr()).empty()) << sim.Stderr();
  EXPECT_FALSE(std::filesystem::exists(File("r.jsonl")));

  // The same file with the line put right drives the three modules.
  WriteFileBytes(File("good.txt"), "port=COM7 address=1-3   # the only bus\n");
  const CliResult good = Cli({"clock-get", "--targets", File("good.txt")});
  EXPECT_EQ(good.exit_code, 0) << good.Output();
  EXPECT_EQ(Lines(good.out).size(), 4u) << good.Output();
}

TEST_F(CliBatch, ALinkLostMidBatchFailsItsTargetsAndTheOthersGoOn) {
  IomsimProcess lost, kept;
  ASSERT_TRUE(lost.Start({"--tcp", "0", "--address", "1-3", "--delay", "20", "--verbose"})) << lost.Stderr();
  ASSERT_TRUE(kept.Start({"--pty", "--address", "1,2", "--delay", "20"})) << kept.Stderr();
  CliProcess cli;
  ASSERT_TRUE(cli.Start({"write", File("demo.qvl"), "--lan", Lan(lost), "--address", "1-3", "--port", kept.PtyPath(),
                         "--address", "1,2", "--yes", "--report", File("r.jsonl")},
                        m_dir.path().string()));
  ASSERT_TRUE(WaitForLog(lost, "V write record 4", kLogWait)) << lost.Stderr();
  // The batch's own thread and at most one per link, however many modules are behind
  // them; the lost link's is running now.
  const auto threads = std::distance(std::filesystem::directory_iterator("/proc/" + std::to_string(cli.Pid()) + "/task"),
                                     std::filesystem::directory_iterator{});
  EXPECT_LE(threads, 1 + 2 + kRuntimeThreads);
  EXPECT_GE(threads, 2);
  ASSERT_EQ(lost.Stop(SIGKILL), 128 + SIGKILL);
  const CliResult r = cli.Finish(60s);
  EXPECT_EQ(r.exit_code, 1) << r.Output();
  std::vector<Json> report = JsonLines(ReadFileBytes(File("r.jsonl")));
  ASSERT_EQ(report.size(), 5u) << r.Output();
  for (int a = 1; a <= 3; ++a) {
    Json line = ReportOf(report, Lan(lost) + " addr " + std::to_string(a));
    EXPECT_EQ(line["result"], "link failed") << line;
  }
  EXPECT_TRUE(Has(ReportOf(report, Lan(lost) + " addr 1")["error"], "connection to the module lost"));
  for (int a = 1; a <= 2; ++a) {
    Json line = ReportOf(report, kept.PtyPath() + " addr " + std::to_string(a));
    EXPECT_EQ(line["result"], "ok") << line;
  }
}

TEST_F(CliBatch, CtrlCEndsTheBatchCleanlyWithALineForEveryTarget) {
  IomsimProcess sim;
  ASSERT_TRUE(sim.Start({"--pty", "--address", "1-3", "--delay", "20", "--verbose"})) << sim.Stderr();
  CliProcess cli;
  ASSERT_TRUE(cli.Start({"write", File("demo.qvl"), "--port", sim.PtyPath(), "--address", "1-3", "--yes", "--report",
                         File("r.jsonl")},
                        m_dir.path().string()));
  ASSERT_TRUE(WaitForLog(sim, "V write record 2", kLogWait)) << sim.Stderr();
  ASSERT_TRUE(cli.Signal(SIGINT));
  const CliResult r = cli.Finish(30s);
  EXPECT_EQ(r.exit_code, 1) << r.Output();
  std::vector<Json> report = JsonLines(ReadFileBytes(File("r.jsonl")));
  ASSERT_EQ(report.size(), 3u) << r.Output();
  for (Json& line : report) EXPECT_EQ(line["result"], "interrupted") << line;
  EXPECT_TRUE(Has(ReportOf(report, sim.PtyPath() + " addr 3")["error"], "not started"));
  EXPECT_TRUE(Has(r.err, "(interrupted)")) << r.Output();
  // The module saw whole frames only, and nothing for the modules not yet started.
  const std::string log = sim.Stderr();
  EXPECT_FALSE(Has(log, "噪声")) << log;
  EXPECT_FALSE(Has(log, "(module 2)")) << log;
}

}  // namespace
}  // namespace iom::test
