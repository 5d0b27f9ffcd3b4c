// iomconf-cli's file commands, run in this process: what they say when a file cannot be
// read or written.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "cli/Cli.h"
#include "support/TempDir.h"

namespace iom {
namespace {

using test::TempDir;
using test::WriteFileBytes;

struct Output {
  int status;
  std::string out;
  std::string err;
};

Output RunCli(const std::vector<std::string>& args) {
  std::ostringstream out, err;
  std::istringstream in;
  const int status = cli::Run(args, out, err, in);
  return {status, out.str(), err.str()};
}

std::size_t Occurrences(const std::string& text, const std::string& piece) {
  std::size_t n = 0;
  for (std::size_t pos = text.find(piece); pos != std::string::npos; pos = text.find(piece, pos + 1)) ++n;
  return n;
}

// "文件出错！！！" and, on the next line, why the file could not be read.
TEST(CliFileCommands, AnUnreadableFileIsReportedWithItsReason) {
  TempDir dir;
  const std::string not_project = dir.File("notes.qvl");
  WriteFileBytes(not_project, "[notes]\r\nline=1\r\n");
  const std::string too_big = dir.File("big.qvl");
  WriteFileBytes(too_big, "");
  std::filesystem::resize_file(too_big, (std::uintmax_t{256} << 20) + 1);  // sparse: no disk used
  const std::string locked = dir.File("locked.qvl");
  WriteFileBytes(locked, "[type]\r\ntype=plc_in_out_V2\r\n");
  chmod(locked.c_str(), 0);
  struct Case {
    std::string path;
    std::string reason;
  };
  std::vector<Case> cases = {
      {not_project, not_project + ": 不是工程文件"},
      {dir.path().string(), dir.path().string() + ": 是一个目录"},
      {too_big, too_big + ": 文件过大"},
      {dir.File("missing.qvl"), dir.File("missing.qvl") + ": 没有那个文件或目录"},
  };
  if (geteuid() != 0) cases.push_back({locked, locked + ": 权限不够"});  // root may read it
  for (const char* command : {"show", "packets", "resave"}) {
    for (const Case& c : cases) {
      std::vector<std::string> args = {command, c.path};
      if (std::string(command) == "resave") args.push_back(dir.File("copy.qvl"));
      const Output r = RunCli(args);
      EXPECT_EQ(r.status, cli::kExitFailed) << command << " " << c.path;
      EXPECT_EQ(r.out, "") << command << " " << c.path;
      EXPECT_EQ(r.err.rfind("文件出错！！！\n" + c.reason, 0), 0u) << command << ": " << r.err;
      EXPECT_EQ(Occurrences(r.err, "\n"), 2u) << command << ": " << r.err;
    }
  }
}

TEST(CliFileCommands, AFailedSaveNamesTheFileOnce) {
  TempDir dir;
  const std::string target = dir.File("missing/copy.qvl");
  const Output r = RunCli({"resave", std::string(IOM_SOURCE_DIR) + "/examples/demo.qvl", target});
  EXPECT_EQ(r.status, cli::kExitFailed);
  EXPECT_EQ(r.err, "文件保存失败！ " + target + ": 没有那个文件或目录\n");
}

}  // namespace
}  // namespace iom
