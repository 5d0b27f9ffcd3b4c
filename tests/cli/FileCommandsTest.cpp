// SPDX-License-Identifier: GPL-3.0-or-later
// iomconf-cli's file commands, run in this process: what they say when a file cannot be
// read or written.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "app/ProjectFile.h"
#include "cli/Cli.h"
#include "support/TempDir.h"
#include "support/WindowsProfileWriter.h"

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
  // The module commands read their project before any link is opened, one module or several.
  const std::vector<std::string> link = {"--lan", "127.0.0.1:9", "--yes"};
  for (const char* command : {"show", "packets", "resave", "write", "write 1,2", "compare 1,2", "packets-write 1,2"}) {
    for (const Case& c : cases) {
      const std::string name(command);
      std::vector<std::string> args = {name.substr(0, name.find(' ')), c.path};
      if (name == "resave") args.push_back(dir.File("copy.qvl"));
      if (name.starts_with("write") || name.find(' ') != std::string::npos) args.insert(args.end(), link.begin(), link.end());
      if (name.find(' ') != std::string::npos) args.insert(args.end(), {"--address", name.substr(name.find(' ') + 1)});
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

// A file written by another installation, with bytes that are no GBK and a packet that
// holds a line break: resave keeps every byte, packets prints one line per packet.
TEST(CliFileCommands, ResaveKeepsEveryByteAndPacketsKeepsRowsOnOneLine) {
  TempDir dir;
  test::WindowsProfileWriter w;
  w.Write("type", "type", "plc_in_out_V2");
  w.WriteInt("num", "num", 1);
  for (int k = 0; k < 5; ++k) w.WriteInt("第0条", "data" + std::to_string(k), std::vector<int>{5, 0, 1, 1, 2}[k]);
  w.Write("第0条", "备注", "ab\xFF");
  w.WriteInt("数据区0", "序号", 0);
  w.WriteInt("数据区0", "进制16", 0);
  w.Write("数据区0", "数据", "?\xFF");
  w.WriteInt("num", "数据包数量", 1);
  const std::string windows = w.Bytes();
  WriteFileBytes(dir.File("w.qvl"), windows);
  const Output resave = RunCli({"resave", dir.File("w.qvl"), dir.File("copy.qvl")});
  ASSERT_EQ(resave.status, cli::kExitOk) << resave.err;
  EXPECT_EQ(test::ReadFileBytes(dir.File("copy.qvl")), windows);

  // Packets 5 and 7 as a module gave them: "AT" CR LF, and a zero byte before "A".
  auto packets = std::make_unique<PacketTable>();
  (*packets)[0].SetStringBytes("?\xFF");
  (*packets)[4].SetStringBytes("AT\r\n");
  (*packets)[6].SetStringBytes(std::string("\0A", 2));
  ASSERT_TRUE(WriteProject(dir.File("p.qvl"), InstructionList(), *packets, Edition::Full, nullptr, nullptr));
  const Output list = RunCli({"packets", dir.File("p.qvl")});
  ASSERT_EQ(list.status, cli::kExitOk) << list.err;
  EXPECT_EQ(Occurrences(list.out, "\n"), 32u) << list.out;
  EXPECT_NE(list.out.find("01 字符串：?\xEF\xBF\xBD\n"), std::string::npos) << list.out;
  EXPECT_NE(list.out.find("05 字符串：AT↵\n"), std::string::npos) << list.out;
  EXPECT_NE(list.out.find("07 字符串：␀A\n"), std::string::npos) << list.out;
}

}  // namespace
}  // namespace iom
