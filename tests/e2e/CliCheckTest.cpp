// SPDX-License-Identifier: GPL-3.0-or-later
// iomconf-cli's checks against iomsim: the verify after a write, compare, and the
// trace of the frames.
#include <unistd.h>

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "CliProcess.h"
#include "E2eSupport.h"
#include "link/Frame.h"
#include "support/IomsimProcess.h"
#include "support/TempDir.h"

namespace iom::test {
namespace {

using namespace std::chrono_literals;

class CliCheck : public ::testing::Test {
 protected:
  void StartSim(std::vector<std::string> args = {}) {
    args.insert(args.begin(), {"--tcp", "0", "--verbose"});
    ASSERT_TRUE(m_sim.Start(args)) << m_sim.Stderr();
  }
  CliResult Cli(std::vector<std::string> args) {
    args.insert(args.end(), {"--lan", "127.0.0.1:" + std::to_string(m_sim.TcpPort()), "--yes", "--timeout", "2"});
    return RunCli(args);
  }
  std::string File(const std::string& name) const { return m_dir.File(name); }
  std::size_t ReadRequests() const {
    std::size_t n = 0;
    for (const Bytes& frame : ReceivedFrames(m_sim.Stderr())) n += frame.size() > 1 && frame[1] == 'S';
    return n;
  }

  TempDir m_dir;
  IomsimProcess m_sim;
};

TEST_F(CliCheck, WriteVerifiesByDefaultAndNamesAnEntryTheModuleAltered) {
  StartSim({"--alter-record", "5"});
  SaveProject(File("demo.qvl"), DemoProject());

  const CliResult altered = Cli({"write", File("demo.qvl")});
  EXPECT_EQ(altered.exit_code, 4) << altered.Output();
  EXPECT_NE(altered.out.find("全部数据已写入！"), std::string::npos) << altered.Output();
  EXPECT_NE(altered.err.find("校验未通过"), std::string::npos) << altered.Output();
  EXPECT_NE(altered.err.find("第 5 条（规则 2）：输出  输出1  断开；模块："), std::string::npos) << altered.Output();
  EXPECT_EQ(ReadRequests(), 12u);  // the header and the eleven entries

  // Without the verify nothing is read back, and the altered record goes unnoticed.
  const CliResult unchecked = Cli({"write", File("demo.qvl"), "--no-verify"});
  EXPECT_EQ(unchecked.exit_code, 0) << unchecked.Output();
  EXPECT_EQ(ReadRequests(), 12u);
}

TEST_F(CliCheck, WritePassesItsVerifyAgainstAFaithfulModule) {
  StartSim();
  Project project = DemoProject();
  project.program.Append(LongTextEntry());
  SaveProject(File("long.qvl"), project);
  const CliResult r = Cli({"write", File("long.qvl"), "--verify"});
  EXPECT_EQ(r.exit_code, 0) << r.Output();
  EXPECT_NE(r.out.find("全部数据已写入！\n校验通过：模块中的 12 条程序与写入时的程序一致。\n其中 1 条较长的条目只校验了模块返回的前 14 字节"
                       "（部分校验）：第 12 条"),
            std::string::npos)
      << r.Output();
  const CliResult packets = Cli({"packets-write", File("long.qvl")});
  EXPECT_EQ(packets.exit_code, 0) << packets.Output();
  EXPECT_NE(packets.out.find("校验通过：模块中的 32 个数据包与写入时的一致。"), std::string::npos) << packets.Output();
}

// A module that sends an acknowledgement twice: the second one answers no request and
// is left aside, so the write does not run a frame ahead of the module and its verify
// reads back what it wrote. The trace names it.
TEST_F(CliCheck, AnAnswerGivenTwiceDoesNotRunTheWriteAhead) {
  StartSim({"--repeat", "3"});  // the acknowledgement of record 2
  SaveProject(File("demo.qvl"), DemoProject());
  const std::string trace = File("trace.txt");
  const CliResult r = Cli({"write", File("demo.qvl"), "--trace", trace});
  EXPECT_EQ(r.exit_code, 0) << r.Output();
  EXPECT_NE(r.out.find("校验通过：模块中的 11 条程序与写入时的程序一致。"), std::string::npos) << r.Output();
  std::ifstream in(trace);
  std::stringstream text;
  text << in.rdbuf();
  EXPECT_NE(text.str().find("迟到的应答（已忽略）"), std::string::npos);
}

// A module that sends answers of the read-back twice: the verify reads once more and
// gives the module's own verdict; when the second read meets a repeat as well, there is
// no verdict (status 3), and a read keeps nothing (the file stays as it was).
TEST_F(CliCheck, RepeatedAnswersInAReadNeverMakeAVerdict) {
  Project alike;
  for (int i = 0; i < 6; ++i) alike.program.Append(FromImage({5, 0, 1, 1, 3}));
  SaveProject(File("alike.qvl"), alike);
  SaveProject(File("demo.qvl"), DemoProject());
  // A write of six entries: answers 1 to 7 acknowledge it, 8 to 14 read it back, 15
  // closes the read; a second read has 16 to 23 (19: its record 3).
  const struct {
    const char* name;
    std::vector<std::string> sim;
    const char* file;
    const char* command;
    int exit;
    const char* said;
  } cases[] = {
      {"record 3's answer twice, record 6 stored wrong", {"--repeat", "11", "--alter-record", "6"}, "alike.qvl",
       "write", 4, "校验未通过：模块中的程序与写入的不同（1 处）：\n第 6 条"},
      {"record 4's answer twice, all stored right", {"--repeat", "13"}, "demo.qvl", "write", 0,
       "校验通过：模块中的 11 条程序与写入时的程序一致。"},
      {"twice in both read-backs", {"--repeat", "11,19", "--alter-record", "6"}, "alike.qvl", "write", 3,
       "全部数据已写入！\n未能校验：模块重复或迟发了应答"},
      {"a read, twice in both attempts", {"--repeat", "11,19"}, "alike.qvl", "read", 3,
       "未能读取：模块重复或迟发了应答"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    IomsimProcess sim;
    std::vector<std::string> sim_args{"--tcp", "0"};
    sim_args.insert(sim_args.end(), c.sim.begin(), c.sim.end());
    ASSERT_TRUE(sim.Start(sim_args)) << sim.Stderr();
    const auto cli = [&sim](std::vector<std::string> args) {
      args.insert(args.end(), {"--lan", "127.0.0.1:" + std::to_string(sim.TcpPort()), "--yes", "--timeout", "2"});
      return RunCli(args);
    };
    const bool read = std::string(c.command) == "read";
    const std::string target = File("read.qvl");
    if (read) {
      ASSERT_EQ(cli({"write", File(c.file), "--no-verify"}).exit_code, 0);
      SaveProject(target, DemoProject());
    }
    const std::string before = read ? ReadFileBytes(target) : "";
    const CliResult r = cli({c.command, read ? target : File(c.file)});
    EXPECT_EQ(r.exit_code, c.exit) << r.Output();
    EXPECT_NE(r.Output().find(c.said), std::string::npos) << r.Output();
    EXPECT_EQ(read ? ReadFileBytes(target) : "", before);
  }
}

TEST_F(CliCheck, CompareShowsChangedAddedAndRemovedEntriesAsAUnifiedDiff) {
  StartSim();
  const Project demo = DemoProject();
  SaveProject(File("demo.qvl"), demo);
  ASSERT_EQ(Cli({"write", File("demo.qvl")}).exit_code, 0);
  ASSERT_EQ(Cli({"packets-write", File("demo.qvl")}).exit_code, 0);

  const CliResult same = Cli({"compare", File("demo.qvl")});
  EXPECT_EQ(same.exit_code, 0) << same.Output();
  EXPECT_EQ(same.out, "") << same.Output();  // remarks never travel, so they never count

  Project edited = DemoProject();
  Instruction changed = edited.program.At(1);
  changed.m_body[kBodyParam1] = 3;  // 输出1 becomes 输出3
  edited.program.SetAt(1, changed);
  edited.program.RemoveAt(8);                               // the rule-4 condition goes
  edited.program.InsertAfter(5, edited.program.At(4));      // a second 输出1 断开 in rule 3
  (*edited.packets)[1].m_text = "AT";
  (*edited.packets)[1].m_is_hex = 0;
  SaveProject(File("edited.qvl"), edited);
  const CliResult diff = Cli({"compare", File("edited.qvl")});
  EXPECT_EQ(diff.exit_code, 4) << diff.Output();
  EXPECT_EQ(diff.out, "--- " + File("edited.qvl") +
                          "\n"
                          "+++ 模块（地址 1）\n"
                          "@@ -1,11 +1,11 @@\n"
                          " 1   输入  第1路输入  断开到闭合\n"
                          "-     输出  输出3  闭合\n"
                          "+     输出  输出1  闭合\n"
                          "      输出  定时器1  等于 600\n"
                          " 2   输入  定时器1  等于 0\n"
                          "      输出  输出1  断开\n"
                          " 3   输入  时间设定：进入时刻 18时 30分 00秒 \n"
                          "-     输出  输出1  断开\n"
                          " 4   输入  星期要求：  进入时刻  周一到周五\n"
                          "      输出  数据口1以波特率：9600 发送字符串：LIGHT ON\n"
                          "+4   输入  接收口1接收到数据包  数据包1  波特率：9600\n"
                          "      输出  串口2发送数据包：数据包2  波特率：9600\n"
                          "      若条件不满足输出  输出2  断开\n"
                          "@@ 数据包 @@\n"
                          "-02 字符串：AT\n"
                          "+02 字节：55 01 10 00 00 00 01 67 \n")
      << diff.Output();
}

TEST_F(CliCheck, CompareWithASilentModuleEndsWithStatus3) {
  StartSim({"--drop", "1"});
  SaveProject(File("demo.qvl"), DemoProject());
  const CliResult r = Cli({"compare", File("demo.qvl")});
  EXPECT_EQ(r.exit_code, 3) << r.Output();
  EXPECT_NE(r.err.find("no answer from module address 1"), std::string::npos) << r.Output();
}

TEST_F(CliCheck, TraceWritesEveryFrameAndAnUnwritableTraceStopsNothing) {
  StartSim();
  SaveProject(File("demo.qvl"), DemoProject());
  const CliResult traced = Cli({"write", File("demo.qvl"), "--trace", File("trace.txt")});
  ASSERT_EQ(traced.exit_code, 0) << traced.Output();
  std::ifstream in(File("trace.txt"));
  std::stringstream text;
  text << in.rdbuf();
  // Twelve records written and acknowledged, twelve read back and the clock query that
  // closes the read, with its answer: two lines a frame.
  std::size_t lines = 0;
  for (char c : text.str()) lines += c == '\n';
  EXPECT_EQ(lines, 4u * 25u) << text.str();
  EXPECT_NE(text.str().find("地址 1，V 写程序记录，记录 0（程序头），长度 14，CRC 正确"), std::string::npos);
  EXPECT_NE(text.str().find("地址 1，S 读程序记录的应答，14 字节数据，CRC 正确"), std::string::npos);

  const CliResult full = Cli({"write", File("demo.qvl"), "--trace", "/dev/full"});
  EXPECT_EQ(full.exit_code, 0) << full.Output();
  EXPECT_NE(full.out.find("校验通过"), std::string::npos) << full.Output();
  std::size_t said = 0;
  for (std::size_t at = full.err.find("/dev/full"); at != std::string::npos; at = full.err.find("/dev/full", at + 1))
    ++said;
  EXPECT_EQ(said, 1u) << full.Output();
}

TEST_F(CliCheck, PacketBytesReachTheModuleExactly) {
  StartSim();
  // The data of every W frame for packet `index` the simulator received, in order.
  auto packet_writes = [&](std::uint8_t index) {
    std::vector<Bytes> records;
    for (const Bytes& f : ReceivedFrames(m_sim.Stderr()))
      if (f.size() > 9 && f[1] == 'W' && f[3] == index) records.emplace_back(f.begin() + 7, f.end() - 2);
    return records;
  };
  Project project = DemoProject();
  (*project.packets)[4].m_text = "AT\r\n";
  (*project.packets)[4].m_is_hex = 0;
  SaveProject(File("crlf.qvl"), project);
  ASSERT_EQ(Cli({"packets-write", File("crlf.qvl")}).exit_code, 0);
  EXPECT_EQ(packet_writes(4).back(), (Bytes{6, 0, 'A', 'T', 0x0D, 0x0A}));

  // String packets the module holds go to a file and back byte for byte: bytes that are
  // not valid GBK, zero bytes in front of the text and after it.
  const std::vector<Bytes> records = {
      {5, 0, 0x81, 0x20, 0xFF}, {4, 0, 0x80, 0xFF}, {4, 0, 0, 0x41}, {3, 0, 0}, {7, 0, 'A', 'B', 0, 'C', 'D'}};
  const int fd = ConnectLoopback(m_sim.TcpPort());
  ASSERT_GE(fd, 0);
  for (std::size_t i = 0; i < records.size(); ++i) {
    const Bytes& record = records[i];
    ASSERT_TRUE(WriteBytes(fd, BuildDataFrame(1, 'W', static_cast<std::uint16_t>(5 + i), record.data(), record.size())));
    EXPECT_EQ(ReadBytes(fd, 8, 20s).size(), 8u);
  }
  ::close(fd);
  ASSERT_EQ(Cli({"packets-read", File("back.qvl")}).exit_code, 0);
  EXPECT_NE(ReadFileBytes(File("back.qvl")).find("=\x81 \xFF\r\n"), std::string::npos) << "stored as it came";
  ASSERT_EQ(Cli({"packets-write", File("crlf.qvl")}).exit_code, 0);  // packets 6 on emptied meanwhile
  const CliResult back = Cli({"packets-write", File("back.qvl")});
  EXPECT_EQ(back.exit_code, 0) << back.Output();
  for (std::size_t i = 0; i < records.size(); ++i)
    EXPECT_EQ(packet_writes(static_cast<std::uint8_t>(5 + i)).back(), records[i]) << "packet " << 6 + i;
}

// A packet too long for its record is refused before anything is sent; one that fills
// its record is sent whole, and the verify says which bytes it could not compare.
TEST_F(CliCheck, LongPacketsAreRefusedOrVerifiedInPartNeverCut) {
  StartSim();
  Project project = DemoProject();
  (*project.packets)[2].m_text = std::string(300, 'L');
  SaveProject(File("over.qvl"), project);
  const CliResult refused = Cli({"packets-write", File("over.qvl")});
  EXPECT_NE(refused.exit_code, 0) << refused.Output();
  EXPECT_NE(refused.Output().find("数据包 3 超长：300 字节，最多 253 字节"), std::string::npos) << refused.Output();
  for (const Bytes& frame : ReceivedFrames(m_sim.Stderr())) EXPECT_FALSE(frame.size() > 1 && frame[1] == 'W');

  (*project.packets)[2].m_text = std::string(253, 'F');
  SaveProject(File("full.qvl"), project);
  const CliResult full = Cli({"packets-write", File("full.qvl")});
  EXPECT_EQ(full.exit_code, 0) << full.Output();
  EXPECT_NE(full.out.find("校验通过：模块中的 32 个数据包与写入时的一致。\n其中较长的数据包只校验了模块返回的前 249 字节（部分校验）：数据包 3"),
            std::string::npos)
      << full.Output();
  Bytes whole{255, 0};
  whole.insert(whole.end(), 253, 'F');
  bool sent = false;
  for (const Bytes& f : ReceivedFrames(m_sim.Stderr()))
    if (f.size() > 9 && f[1] == 'W' && f[3] == 2) sent = Bytes(f.begin() + 7, f.end() - 2) == whole;
  EXPECT_TRUE(sent);
}

TEST(CliPort, ANonTerminalIsRefusedBeforeAnythingIsSent) {
  TempDir dir;
  SaveProject(dir.File("demo.qvl"), DemoProject());
  const CliResult r = RunCli({"write", dir.File("demo.qvl"), "--port", "/dev/full", "--yes"});
  EXPECT_EQ(r.exit_code, 1) << r.Output();
  EXPECT_NE(r.err.find("不是串口设备：/dev/full"), std::string::npos) << r.Output();
  EXPECT_EQ(r.out.find("WARNING"), std::string::npos) << r.Output();
}

}  // namespace
}  // namespace iom::test
