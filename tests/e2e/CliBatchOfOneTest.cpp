// SPDX-License-Identifier: GPL-3.0-or-later
// A command line for one module is a batch of one: it sends the module the frames the
// same command sends as a batch (--json), ends with the same exit status, saves the
// same file, and what it says of the outcome is what the batch reports.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <sstream>

#include "CliProcess.h"
#include "E2eSupport.h"
#include "platform/FileIo.h"
#include "platform/Sha256.h"
#include "support/IomsimProcess.h"
#include "support/TempDir.h"

namespace iom::test {
namespace {

using Json = nlohmann::ordered_json;

struct CommandRun {
  CliResult result;
  std::vector<Bytes> frames;  // what the module received during the command
};

// Starts a simulator, writes `setup` to it first (when given), then runs `args` on it.
CommandRun RunOn(const std::vector<std::string>& sim_args, const std::string& setup, std::vector<std::string> args) {
  IomsimProcess sim;
  std::vector<std::string> all{"--tcp", "0", "--verbose"};
  all.insert(all.end(), sim_args.begin(), sim_args.end());
  EXPECT_TRUE(sim.Start(all)) << sim.Stderr();
  const std::string lan = "127.0.0.1:" + std::to_string(sim.TcpPort());
  if (!setup.empty()) {
    const CliResult written = RunCli({"write", setup, "--lan", lan, "--yes", "--no-verify"});
    EXPECT_EQ(written.exit_code, 0) << written.Output();
  }
  const std::size_t before = ReceivedFrames(sim.Stderr()).size();
  args.insert(args.end(), {"--lan", lan, "--yes", "--timeout", "1"});
  CommandRun run;
  run.result = RunCli(args);
  const std::vector<Bytes> frames = ReceivedFrames(sim.Stderr());
  run.frames.assign(frames.begin() + static_cast<std::ptrdiff_t>(std::min(before, frames.size())), frames.end());
  return run;
}

std::vector<std::string> IndentedLines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);)
    if (line.rfind("  ", 0) == 0) lines.push_back(line.substr(2));
  return lines;
}

TEST(CliBatchOfOne, SameFramesStatusFileAndWords) {
  TempDir dir;
  const std::string project = dir.File("demo.qvl");
  SaveProject(project, DemoProject());
  struct Case {
    const char* name;
    std::vector<std::string> sim;
    bool setup;  // the module holds the project before the command
    std::vector<std::string> command;
  } cases[] = {
      {"write, verified", {}, false, {"write", project}},
      {"write, the read-back differs", {"--alter-record", "2"}, false, {"write", project}},
      {"read", {}, true, {"read", ""}},
      {"clock-get, no answer", {"--drop", "1"}, false, {"clock-get"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const bool read = c.command[0] == "read";
    std::vector<std::string> single_args = c.command, batch_args = c.command;
    if (read) {
      single_args[1] = dir.File("single.qvl");
      batch_args[1] = dir.File("batch.qvl");
    }
    batch_args.push_back("--json");
    const CommandRun single = RunOn(c.sim, c.setup ? project : "", single_args);
    const CommandRun batch = RunOn(c.sim, c.setup ? project : "", batch_args);

    EXPECT_FALSE(single.frames.empty());
    EXPECT_EQ(single.frames, batch.frames);
    EXPECT_EQ(single.result.exit_code, batch.result.exit_code) << single.result.Output() << batch.result.Output();
    const std::vector<Json> lines = JsonLines(batch.result.out);
    ASSERT_EQ(lines.size(), 1u) << batch.result.Output();
    const Json& report = lines[0];
    EXPECT_EQ(report["exit_status"], single.result.exit_code);
    if (report["error"].is_string()) {
      // The single command's reason is the report's, word for word.
      const std::string error = report["error"].get<std::string>();
      EXPECT_NE(single.result.err.find("iomconf-cli: " + error), std::string::npos) << single.result.Output();
    }
    if (report["verify"].is_object()) {
      // Every difference the report names, the single command names in the same words.
      std::vector<std::string> named;
      for (const Json& line : report["verify"]["differences"]) named.push_back(line.get<std::string>());
      EXPECT_EQ(IndentedLines(single.result.err), named) << single.result.Output();
    }
    if (read) {
      std::string saved, also;
      ASSERT_EQ(ReadWholeFile(single_args[1], 1 << 20, saved, nullptr), ReadOutcome::Read);
      ASSERT_EQ(ReadWholeFile(batch_args[1], 1 << 20, also, nullptr), ReadOutcome::Read);
      EXPECT_EQ(saved, also);
      EXPECT_EQ(report["program_sha256"], Sha256Hex(saved));
    }
  }
}

// A write the session refuses before a frame is sent (more entries than a record
// number can name) fails the single command as it fails the batch's target.
TEST(CliBatchOfOne, AWriteRefusedBeforeItStartsFails) {
  TempDir dir;
  Project big;
  const Instruction entry = FromImage(Bytes{5, 0x00, 1, 1, 3});
  for (int i = 0; i < 65536; ++i) big.program.Append(entry);
  SaveProject(dir.File("big.qvl"), big);
  IomsimProcess sim;
  ASSERT_TRUE(sim.Start({"--tcp", "0", "--verbose"})) << sim.Stderr();
  const std::string lan = "127.0.0.1:" + std::to_string(sim.TcpPort());
  const CliResult single = RunCli({"write", dir.File("big.qvl"), "--lan", lan, "--yes"});
  const CliResult batch = RunCli({"write", dir.File("big.qvl"), "--lan", lan, "--yes", "--json"});
  EXPECT_EQ(single.exit_code, 1) << single.Output();
  EXPECT_EQ(batch.exit_code, 1) << batch.Output();
  EXPECT_FALSE(single.out.empty()) << "the refusal is said";
  EXPECT_TRUE(ReceivedFrames(sim.Stderr()).empty());
}

}  // namespace
}  // namespace iom::test
