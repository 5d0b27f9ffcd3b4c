// SPDX-License-Identifier: GPL-3.0-or-later
// iomconf-cli's --version and --settings, run in process.
#include <gtest/gtest.h>

#include <sstream>

#include "cli/Cli.h"
#include "support/TempDir.h"

namespace iom::cli {
namespace {

struct Result {
  int status;
  std::string out;
  std::string err;
};

// Runs the command line in process with string streams in place of the terminal; the input is
// empty, so a command that tried to read an answer would meet end of input at once.
Result RunCli(const std::vector<std::string>& args) {
  std::ostringstream out, err;
  std::istringstream in;
  const int status = Run(args, out, err, in);
  return {status, out.str(), err.str()};
}

TEST(CliStart, VersionNamesTheEditionThenTheLicence) {
  // rfind with position 0 can match only at the start, so a result of 0 means the output begins
  // with this exact line.
  const Result full = RunCli({"--version"});
  EXPECT_EQ(full.status, kExitOk);
  EXPECT_EQ(full.out.rfind("iomconf-cli " IOM_VERSION " (full edition)\n", 0), 0u) << full.out;
  EXPECT_NE(full.out.find("GPL-3.0-or-later"), std::string::npos) << full.out;
  const Result serial = RunCli({"--edition", "serial", "--version"});
  EXPECT_EQ(serial.out.rfind("iomconf-cli " IOM_VERSION " (serial-only edition)\n", 0), 0u) << serial.out;
}

TEST(CliStart, SettingsFileIsCheckedAndItsPortsAreUsed) {
  test::TempDir dir;
  const std::string demo = std::string(IOM_SOURCE_DIR) + "/examples/demo.qvl";
  test::WriteFileBytes(dir.File("notes.txt"), "no sections\n");
  // A directory, a file in a folder that was not created, and a readable file with no section:
  // each must end as a usage error that names the path, before show prints anything.
  for (const std::string& bad : {dir.path().string(), dir.File("missing/s.ini"), dir.File("notes.txt")}) {
    const Result r = RunCli({"show", demo, "--settings", bad});
    EXPECT_EQ(r.status, kExitUsage) << bad;
    EXPECT_NE(r.err.find(bad), std::string::npos) << r.err;
    EXPECT_EQ(r.out, "") << bad;
  }
  test::WriteFileBytes(dir.File("s.ini"), "[ports]\r\nCOM3=/dev/iomconf-test-no-such-port\r\n");
  // No such device is expected to exist, so the command must fail; its path in the error shows
  // that COM3 was looked up in [ports].
  const Result r = RunCli({"clock-get", "--port", "COM3", "--settings", dir.File("s.ini")});
  EXPECT_EQ(r.status, kExitFailed);
  EXPECT_NE(r.err.find("/dev/iomconf-test-no-such-port"), std::string::npos) << r.err;
}

}  // namespace
}  // namespace iom::cli
