// SPDX-License-Identifier: GPL-3.0-or-later
// Output that could not be written: on a full device, into a pipe whose reader has
// gone. The program says so on standard error and does not exit 0; a batch finishes
// what it began on the modules and names the results that were lost.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "CliProcess.h"
#include "E2eSupport.h"
#include "platform/SystemErrorText.h"
#include "support/IomsimProcess.h"
#include "support/TempDir.h"

namespace iom::test {
namespace {

using namespace std::chrono_literals;
using Json = nlohmann::ordered_json;

bool Has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

std::size_t Count(const std::string& text, const std::string& part) {
  std::size_t n = 0;
  for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

// The line of `text` that names every one of `names` and none of `others`; "" when none.
std::string LineNaming(const std::string& text, const std::vector<std::string>& names,
                       const std::vector<std::string>& others) {
  std::size_t start = 0;
  while (start < text.size()) {
    const std::size_t end = std::min(text.find('\n', start), text.size());
    const std::string line = text.substr(start, end - start);
    bool all = true;
    for (const std::string& name : names) all = all && Has(line, name);
    for (const std::string& other : others) all = all && !Has(line, other);
    if (all) return line;
    start = end + 1;
  }
  return "";
}

class CliLostOutput : public ::testing::Test {
 protected:
  void SetUp() override { SaveProject(File("d.qvl"), DemoProject()); }
  std::string File(const std::string& name) const { return m_dir.File(name); }
  static std::string Lan(const IomsimProcess& sim) { return "127.0.0.1:" + std::to_string(sim.TcpPort()); }
  static std::string Target(const IomsimProcess& sim, int address) {
    return Lan(sim) + " addr " + std::to_string(address);
  }

  TempDir m_dir;
};

// Each command once with its standard output on /dev/null (success) and once on
// /dev/full (failure, said on standard error with the reason).
TEST_F(CliLostOutput, OutputThatCannotBeWrittenIsNoSuccess) {
  IomsimProcess sim;
  ASSERT_TRUE(sim.Start({"--tcp", "0"})) << sim.Stderr();
  const std::string d = File("d.qvl");
  const std::vector<std::vector<std::string>> commands = {
      {"show", d},
      {"show", "--for-diff", d},
      {"export", d, "--format", "txt", "-o", "-"},
      {"export", d, "--format", "csv", "-o", "/dev/stdout"},
      {"packets", d},
      {"clock-get", "--lan", Lan(sim)},
      {"clock-get", "--lan", Lan(sim), "--json"},
      {"--help"},
  };
  const std::string full = SystemErrorText(ENOSPC);
  for (const std::vector<std::string>& args : commands) {
    for (const char* device : {"/dev/null", "/dev/full"}) {
      SCOPED_TRACE(::testing::PrintToString(args) + " > " + device);
      CliProcess cli;
      cli.SendStandardOutputTo(device);
      ASSERT_TRUE(cli.Start(args, m_dir.path().string()));
      const CliResult r = cli.Finish(30s);
      if (std::string(device) == "/dev/null") {
        EXPECT_EQ(r.exit_code, 0) << r.err;
        EXPECT_FALSE(Has(r.err, full)) << r.err;
      } else {
        EXPECT_EQ(r.exit_code, 1) << r.err;
        EXPECT_EQ(Count(r.err, full), 1u) << r.err;
      }
    }
  }
}

// /dev/stdout names standard output, as "-" does: the file standard output was given
// gets the document or the project alone (no ".qvl" added to the name, no name
// printed after it), and the name stays the system's link.
TEST_F(CliLostOutput, StandardOutputByNameGetsTheOutputAlone) {
  const std::string d = File("d.qvl");
  const CliResult exported = RunCli({"export", d, "--format", "txt", "-o", "/dev/stdout"}, m_dir.path().string());
  EXPECT_EQ(exported.exit_code, 0) << exported.err;
  EXPECT_TRUE(Has(exported.out, d)) << exported.out;
  EXPECT_FALSE(Has(exported.out, "/dev/stdout")) << exported.out;

  const CliResult to_file = RunCli({"resave", d, File("copy.qvl")}, m_dir.path().string());
  ASSERT_EQ(to_file.exit_code, 0) << to_file.err;
  const CliResult resaved = RunCli({"resave", d, "/dev/stdout"}, m_dir.path().string());
  EXPECT_EQ(resaved.exit_code, 0) << resaved.err;
  EXPECT_EQ(resaved.out, ReadFileBytes(File("copy.qvl")));
  EXPECT_FALSE(std::filesystem::exists("/dev/stdout.qvl"));
  EXPECT_TRUE(std::filesystem::is_symlink("/dev/stdout"));
}

// `write --json … | head -1` on six modules: the reader takes the first result and
// goes. Every module is still written and checked; the five results the reader missed
// are named on standard error (the report, when there is one, holds all six), and the
// status says that output was lost.
TEST_F(CliLostOutput, ABatchWhoseReaderLeavesFinishesEveryModuleAndNamesTheLostResults) {
  for (const bool with_report : {false, true}) {
    SCOPED_TRACE(with_report ? "with --report" : "standard output only");
    IomsimProcess sim;
    // Answers a little slow: the reader is long gone when the second result comes.
    ASSERT_TRUE(sim.Start({"--tcp", "0", "--address", "1-6", "--delay", "10", "--verbose"})) << sim.Stderr();
    const std::string report = File(with_report ? "r.jsonl" : "unused.jsonl");
    std::vector<std::string> args = {"write", File("d.qvl"), "--lan", Lan(sim), "--address", "1-6", "--yes", "--json"};
    if (with_report) args.insert(args.end(), {"--report", report});
    PipedCli cli;
    ASSERT_TRUE(cli.Start(args, m_dir.path().string(), STDOUT_FILENO));
    const std::string first = cli.ReadLine(30s);
    cli.CloseReader();
    const CliResult r = cli.Finish(60s);
    ASSERT_FALSE(r.timed_out) << r.err;
    EXPECT_EQ(Json::parse(first, nullptr, false)["target"]["name"], Target(sim, 1)) << first;
    EXPECT_EQ(r.exit_code, 1) << r.err;
    EXPECT_EQ(Count(sim.Stderr(), "V write record 11,"), 6u) << "every module was written whole";

    std::vector<std::string> lost, kept = {Target(sim, 1) + ","};
    for (int address = 2; address <= 6; ++address) lost.push_back(Target(sim, address));
    const std::string named = LineNaming(r.err, lost, kept);
    EXPECT_FALSE(named.empty()) << r.err;
    EXPECT_EQ(Has(named, report), with_report) << named;
    if (with_report) {
      const std::vector<Json> lines = JsonLines(ReadFileBytes(report));
      ASSERT_EQ(lines.size(), 6u);
      for (const Json& line : lines) EXPECT_EQ(line["result"], "ok") << line;
    }
  }
}

// A reader gone from the pipe of the progress lines (`2>&1 | head -2`) is no request
// to stop: the modules begun are finished, every one is written and reported, and the
// status says that output was lost.
TEST_F(CliLostOutput, ABatchWhoseProgressReaderLeavesFinishesEveryModule) {
  IomsimProcess sim;
  ASSERT_TRUE(sim.Start({"--tcp", "0", "--address", "1-3", "--delay", "20", "--verbose"})) << sim.Stderr();
  const std::string report = File("r.jsonl");
  PipedCli cli;
  ASSERT_TRUE(cli.Start({"write", File("d.qvl"), "--lan", Lan(sim), "--address", "1-3", "--yes", "--report", report},
                        m_dir.path().string(), STDERR_FILENO));
  ASSERT_TRUE(WaitForLog(sim, "V write record 4,", 10s)) << sim.Stderr();
  cli.CloseReader();
  const CliResult r = cli.Finish(60s);
  ASSERT_FALSE(r.timed_out);
  EXPECT_EQ(r.exit_code, 1) << r.out;
  const std::vector<Json> lines = JsonLines(ReadFileBytes(report));
  ASSERT_EQ(lines.size(), 3u);
  for (const Json& line : lines) EXPECT_EQ(line["result"], "ok") << line;
  EXPECT_EQ(Count(sim.Stderr(), "V write record 11,"), 3u);
}

}  // namespace
}  // namespace iom::test
