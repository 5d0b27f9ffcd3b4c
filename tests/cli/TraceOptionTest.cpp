// SPDX-License-Identifier: GPL-3.0-or-later
// iomconf-cli --trace beside the files a command reads and writes, run in process.
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>

#include "batch/Targets.h"
#include "cli/Cli.h"
#include "support/TempDir.h"

namespace iom::cli {
namespace {

// A trace named like the project, the file a read saves or the report would append
// frames to it (or be replaced by it): refused before anything is opened or made.
TEST(CliTrace, ATraceNamingAFileOfTheCommandIsRefusedBeforeAnythingIsTouched) {
  test::TempDir dir;
  const std::string project = dir.File("t1.qvl");
  const std::string kept = "[type]\r\ntype=plc_in_out_V2\r\n[num]\r\nnum=0\r\n";
  const std::string out_dir = dir.File("out");
  LinkSpec lan;
  lan.kind = LinkKind::Lan;
  lan.text = "127.0.0.1:1";
  const std::string batch_output = out_dir + "/" + TargetFileName(lan, 1);
  struct Case {
    const char* name;
    std::vector<std::string> args;
    std::string trace;
  } cases[] = {
      {"the project written", {"write", project, "--lan", "127.0.0.1:1", "--yes"}, project},
      {"the project by another path", {"write", project, "--lan", "127.0.0.1:1", "--yes"}, dir.File("./out/../t1.qvl")},
      {"the file a read saves", {"read", dir.File("t1"), "--lan", "127.0.0.1:1", "--yes"}, project},
      {"the report", {"write", project, "--lan", "127.0.0.1:1", "--yes", "--report", dir.File("r.jsonl")},
       dir.File("r.jsonl")},
      {"a file a batch read saves", {"read", "--output-dir", out_dir, "--lan", "127.0.0.1:1", "--yes"}, batch_output},
  };
  for (const Case& c : cases) {
    test::WriteFileBytes(project, kept);
    test::WriteFileBytes(dir.File("r.jsonl"), "{}\n");
    std::vector<std::string> args = c.args;
    args.push_back("--trace");
    args.push_back(c.trace);
    std::ostringstream out, err;
    std::istringstream in;
    EXPECT_EQ(cli::Run(args, out, err, in), kExitUsage) << c.name << ": " << err.str();
    EXPECT_NE(err.str().find("--trace " + c.trace), std::string::npos) << c.name << ": " << err.str();
    EXPECT_EQ(test::ReadFileBytes(project), kept) << c.name;
    EXPECT_EQ(test::ReadFileBytes(dir.File("r.jsonl")), "{}\n") << c.name;
    EXPECT_FALSE(std::filesystem::exists(out_dir)) << c.name;
  }
}

}  // namespace
}  // namespace iom::cli
