// SPDX-License-Identifier: GPL-3.0-or-later
// iomconf-cli against iomsim over loopback TCP: the two real programs, each in its
// own process, as a user would run them.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <atomic>
#include <filesystem>
#include <thread>

#include "CliProcess.h"
#include "E2eSupport.h"
#include "link/Crc16.h"
#include "link/Frame.h"
#include "link/ModuleSession.h"
#include "support/IomsimProcess.h"
#include "support/TempDir.h"

namespace iom::test {
namespace {

using namespace std::chrono_literals;

constexpr auto kLogWait = 10s;
// A command that must fail on its own ends well within this (its --timeout is a second);
// only a command that waits for ever gets near it.
constexpr auto kFailBound = 20s;

class CliLan : public ::testing::Test {
 protected:
  void StartSim(std::vector<std::string> args) {
    args.insert(args.begin(), {"--tcp", "0", "--verbose"});
    ASSERT_TRUE(m_sim.Start(args)) << m_sim.Stderr();
  }
  std::string Lan() const { return "127.0.0.1:" + std::to_string(m_sim.TcpPort()); }
  // Runs a module command, confirming with --yes.
  CliResult Cli(std::vector<std::string> args) {
    args.insert(args.end(), {"--lan", Lan(), "--yes"});
    return RunCli(args);
  }
  std::string File(const std::string& name) const { return m_dir.File(name); }

  TempDir m_dir;
  IomsimProcess m_sim;
};

TEST_F(CliLan, WriteThenReadGivesTheSameImagesWithoutRemarks) {
  StartSim({});
  Project demo = DemoProject();
  ASSERT_EQ(demo.program.Count(), 11u);
  SaveProject(File("demo.qvl"), demo);

  const CliResult write = Cli({"write", File("demo.qvl")});
  EXPECT_EQ(write.exit_code, 0) << write.Output();
  EXPECT_NE(write.out.find("全部数据已写入！"), std::string::npos) << write.Output();
  const CliResult read = Cli({"read", File("back")});
  EXPECT_EQ(read.exit_code, 0) << read.Output();
  EXPECT_NE(read.out.find("全部数据已读取完毕！"), std::string::npos) << read.Output();

  const Project back = LoadProject(File("back.qvl"));
  EXPECT_EQ(Images(back.program), Images(demo.program));
  for (std::size_t i = 0; i < back.program.Count(); ++i) EXPECT_EQ(back.program.At(i).m_remark, "") << i;
}

// A read into a project that is there gives its remarks back as the window does: where
// the two programs line up in runs of equal entries, or are equal as a whole.
TEST_F(CliLan, ReadGivesTheRemarksBackWhereTheProgramsLineUp) {
  StartSim({});
  const Project demo = DemoProject();
  SaveProject(File("demo.qvl"), demo);
  ASSERT_EQ(Cli({"write", File("demo.qvl")}).exit_code, 0);
  std::vector<std::string> demo_remarks;
  for (const Instruction& e : demo.program.Entries()) demo_remarks.push_back(e.m_remark);

  Project shifted;  // the same program behind an entry of its own
  shifted.program.Append(LongTextEntry());
  for (const Instruction& e : demo.program.Entries()) shifted.program.Append(e);
  Project other;  // another program that shares one entry at the same place
  other.program.Append(LongTextEntry());
  other.program.Append(demo.program.At(1));
  other.program.Append(LongTextEntry());
  struct Case {
    const char* name;
    const Project& before;
    std::vector<std::string> remarks;
  } cases[] = {
      {"the same program", demo, demo_remarks},
      {"the same program moved", shifted, demo_remarks},
      {"another program", other, std::vector<std::string>(demo_remarks.size())},
  };
  for (const Case& c : cases) {
    SaveProject(File("mine.qvl"), c.before);
    const CliResult read = Cli({"read", File("mine")});
    ASSERT_EQ(read.exit_code, 0) << c.name << read.Output();
    const Project back = LoadProject(File("mine.qvl"));
    std::vector<std::string> remarks;
    for (const Instruction& e : back.program.Entries()) remarks.push_back(e.m_remark);
    EXPECT_EQ(remarks, c.remarks) << c.name;
  }
  ASSERT_FALSE(demo_remarks[1].empty());
}

TEST_F(CliLan, LongEntryComesBackIncompleteIsNamedAndTheRestIsSaved) {
  StartSim({});
  Project project = DemoProject();
  project.program.Append(LongTextEntry());  // entry 12
  project.program.Append(project.program.At(0));
  SaveProject(File("long.qvl"), project);

  const CliResult write = Cli({"write", File("long.qvl")});
  ASSERT_EQ(write.exit_code, 0) << write.Output();
  const CliResult read = Cli({"read", File("back.qvl")});
  // Saved, but reported as a failure: the file is no faithful copy of the module.
  EXPECT_EQ(read.exit_code, 1) << read.Output();
  EXPECT_NE(read.out.find("第 12 条"), std::string::npos) << read.Output();

  const std::vector<Bytes> want = Images(project.program);
  const std::vector<Bytes> got = Images(LoadProject(File("back.qvl")).program);
  ASSERT_EQ(got.size(), want.size());
  for (std::size_t i = 0; i < want.size(); ++i) {
    if (i == 11) {
      // What arrived: the first 14 bytes of the image; the rest of the text is lost.
      ASSERT_EQ(got[i].size(), want[i].size());
      EXPECT_EQ(Bytes(got[i].begin(), got[i].begin() + 14), Bytes(want[i].begin(), want[i].begin() + 14));
      EXPECT_NE(got[i], want[i]);
    } else {
      EXPECT_EQ(got[i], want[i]) << "entry " << i + 1;
    }
  }
}

TEST_F(CliLan, SmallTransferSendsExactlyTheseFrames) {
  StartSim({});
  const Bytes first{5, 0x00, 1, 1, 3};
  const Bytes second{9, 0x80, 2, 1, 1, 0, 0, 2, 88};
  Project project;
  project.program.Append(FromImage(first));
  project.program.Append(FromImage(second));
  SaveProject(File("two.qvl"), project);

  // The write reads back what it wrote with the very frames a read sends.
  ASSERT_EQ(Cli({"write", File("two.qvl")}).exit_code, 0);
  ASSERT_EQ(Cli({"read", File("back.qvl")}).exit_code, 0);

  Bytes images = first;
  images.insert(images.end(), second.begin(), second.end());
  const std::uint16_t crc = Crc16Modbus(images.data(), images.size());
  // Header: 0, format word 2, count 2, size 14, CRC of the images low byte first, 0.
  const Bytes header{0, 0, 0, 2, 0, 2, 0, 0, 0, 14, static_cast<std::uint8_t>(crc), static_cast<std::uint8_t>(crc >> 8), 0, 0};
  auto data = [](std::uint16_t index, const Bytes& d) { return BuildDataFrame(1, 'V', index, d.data(), d.size()); };
  // Each read ends with the clock query that closes it.
  const std::vector<Bytes> read{BuildRequestFrame(1, 'S', 0), BuildRequestFrame(1, 'S', 1),
                                BuildRequestFrame(1, 'S', 2), BuildRequestFrame(1, kSentinelLetter, kSentinelQuery)};
  std::vector<Bytes> want{data(0, header), data(1, first), data(2, second)};
  for (int pass = 0; pass < 2; ++pass) want.insert(want.end(), read.begin(), read.end());
  const std::vector<Bytes> got = ReceivedFrames(m_sim.Stderr());
  EXPECT_EQ(got, want) << m_sim.Stderr();
  const std::vector<std::size_t> sizes{23, 14, 18, 8, 8, 8};
  for (std::size_t i = 0; i < got.size() && i < sizes.size(); ++i) EXPECT_EQ(got[i].size(), sizes[i]) << i;
  // The header request asks for 14 bytes: 01 53 00 00 00 0E.
  ASSERT_FALSE(got.size() < 4);
  EXPECT_EQ(Bytes(got[3].begin(), got[3].begin() + 6), (Bytes{1, 'S', 0, 0, 0, 14}));
}

TEST_F(CliLan, PacketsRoundTripAndEachReadKeepsWhatItDoesNotRead) {
  StartSim({});
  Project source = DemoProject();
  PacketTable& p = *source.packets;
  auto set = [&p](std::size_t slot, int is_hex, const char* text) {
    p[slot].m_is_hex = is_hex;
    p[slot].m_text = text;
  };
  set(0, 1, "01 02 03 FF ");
  set(1, 0, "STATUS?");
  set(2, 0, "你好，模块");
  set(31, 1, "55 AA ");
  SaveProject(File("source.qvl"), source);
  ASSERT_EQ(Cli({"write", File("source.qvl")}).exit_code, 0);
  const CliResult wrote = Cli({"packets-write", File("source.qvl")});
  ASSERT_EQ(wrote.exit_code, 0) << wrote.Output();
  EXPECT_NE(wrote.out.find("全部数据包已写入！"), std::string::npos) << wrote.Output();

  // A file with a program of its own and no packets: packets-read fills in the packets.
  Project own;
  own.program.Append(FromImage({5, 0x00, 1, 1, 3}));
  SaveProject(File("own.qvl"), own);
  const CliResult packets = Cli({"packets-read", File("own.qvl")});
  ASSERT_EQ(packets.exit_code, 0) << packets.Output();
  const Project after_packets = LoadProject(File("own.qvl"));
  EXPECT_EQ(Images(after_packets.program), Images(own.program));
  for (std::size_t i = 0; i < kModulePackets; ++i) {
    DataPacket want = p[i];
    DataPacket got = (*after_packets.packets)[i];
    EXPECT_EQ(got.m_is_hex, want.m_is_hex) << "packet " << i + 1;
    // Hex text comes back in a form of its own; the bytes and every string must not change.
    ASSERT_EQ(got.Encode(), want.Encode()) << "packet " << i + 1;
    EXPECT_TRUE(std::equal(want.m_bytes.begin(), want.m_bytes.begin() + want.m_length, got.m_bytes.begin()));
    if (want.m_is_hex == 0) {
      EXPECT_EQ(got.m_text, want.m_text) << "packet " << i + 1;
    }
  }

  // A file with packets of its own: read fills in the program and keeps the packets.
  Project packets_only;
  (*packets_only.packets)[5].m_text = "保留";
  SaveProject(File("packets.qvl"), packets_only);
  ASSERT_EQ(Cli({"read", File("packets.qvl")}).exit_code, 0);
  const Project after_read = LoadProject(File("packets.qvl"));
  EXPECT_EQ(Images(after_read.program), Images(source.program));
  EXPECT_EQ((*after_read.packets)[5].m_text, "保留");
  EXPECT_EQ((*after_read.packets)[0].m_text, "");
}

TEST_F(CliLan, ClockSetThenGetShowsTheModuleTime) {
  StartSim({});
  const long long now = static_cast<long long>(std::time(nullptr));
  const CliResult set = Cli({"clock-set"});
  ASSERT_EQ(set.exit_code, 0) << set.Output();
  const CliResult get = Cli({"clock-get"});
  ASSERT_EQ(get.exit_code, 0) << get.Output();
  // The module keeps local time, eight hours ahead of UTC.
  const long long set_time = ShownModuleTime(set.out);
  const long long got_time = ShownModuleTime(get.out);
  EXPECT_NEAR(set_time, now + 8 * 3600, 5) << set.Output();
  EXPECT_NEAR(got_time, set_time, 3) << get.Output();
  EXPECT_NE(get.out.find("，星期"), std::string::npos) << get.Output();
}

TEST_F(CliLan, RemoteReportsOfBothKinds) {
  StartSim({"--remote", "2:300"});
  const struct {
    const char* kind;
    const char* text;
  } cases[] = {{"wireless", "接收到无线遥控信号，遥控参数:2 遥控码:300"},
               {"infrared", "接收到红外遥控信号，遥控参数:2 遥控码:300"}};
  for (const auto& c : cases) {
    const CliResult learn = Cli({"learn", c.kind});
    EXPECT_EQ(learn.exit_code, 0) << c.kind << "\n" << learn.Output();
    EXPECT_NE(learn.out.find(c.text), std::string::npos) << learn.Output();
  }
}

// A module that cannot be understood or does not answer ends the command with exit
// status 3 and a message, within its --timeout.
struct SilentCase {
  const char* name;
  std::vector<std::string> sim_args;
  std::vector<std::string> cli_args;
  const char* message;   // what the CLI says
  const char* sim_note;  // what the simulator logged
};

void PrintTo(const SilentCase& c, std::ostream* os) { *os << c.name; }

class CliLanSilent : public CliLan, public ::testing::WithParamInterface<SilentCase> {};

TEST_P(CliLanSilent, EndsWithNoAnswerWithinTheTimeout) {
  StartSim(GetParam().sim_args);
  SaveProject(File("demo.qvl"), DemoProject());
  std::vector<std::string> args{"write", File("demo.qvl"), "--timeout", "1"};
  args.insert(args.end(), GetParam().cli_args.begin(), GetParam().cli_args.end());
  const CliResult r = Cli(args);
  EXPECT_EQ(r.exit_code, 3) << r.Output();
  EXPECT_NE(r.err.find(GetParam().message), std::string::npos) << r.Output();
  EXPECT_LT(r.elapsed, kFailBound);
  EXPECT_NE(m_sim.Stderr().find(GetParam().sim_note), std::string::npos) << m_sim.Stderr();
}

INSTANTIATE_TEST_SUITE_P(
    Modules, CliLanSilent,
    ::testing::Values(
        SilentCase{"OtherAddress", {}, {"--address", "5"}, "no answer from module address 5", "for address 5, ignored"},
        SilentCase{"Dropped", {"--drop", "4"}, {}, "no answer from module address 1", "dropped"},
        SilentCase{"Corrupted", {"--corrupt", "3"}, {}, "failed its checksum", "CRC corrupted"}),
    [](const auto& info) { return std::string(info.param.name); });

// The module stops mid-transfer: stopped (it keeps the connection, answers nothing)
// or killed (the connection goes).
struct StopCase {
  const char* name;
  int signal_number;
  int exit_code;
  const char* message;
};

void PrintTo(const StopCase& c, std::ostream* os) { *os << c.name; }

class CliLanStopped : public CliLan, public ::testing::WithParamInterface<StopCase> {};

TEST_P(CliLanStopped, MidTransferEndsTheCommandWithAMessage) {
  StartSim({"--delay", "200"});
  SaveProject(File("demo.qvl"), DemoProject());
  CliProcess cli;
  ASSERT_TRUE(cli.Start({"write", File("demo.qvl"), "--lan", Lan(), "--yes", "--timeout", "1"}));
  ASSERT_TRUE(WaitForLog(m_sim, "V write record 3", kLogWait)) << m_sim.Stderr();
  ::kill(m_sim.Pid(), GetParam().signal_number);
  const CliResult r = cli.Finish(kFailBound + 5s);
  if (GetParam().signal_number == SIGSTOP) ::kill(m_sim.Pid(), SIGCONT);
  EXPECT_FALSE(r.timed_out);
  EXPECT_EQ(r.exit_code, GetParam().exit_code) << r.Output();
  EXPECT_NE(r.err.find(GetParam().message), std::string::npos) << r.Output();
  EXPECT_EQ(r.out.find("全部数据已写入！"), std::string::npos) << r.Output();
}

INSTANTIATE_TEST_SUITE_P(Modules, CliLanStopped,
                         ::testing::Values(StopCase{"Stopped", SIGSTOP, 3, "no answer from module address 1"},
                                           StopCase{"Killed", SIGKILL, 1, "connection to the module lost"}),
                         [](const auto& info) { return std::string(info.param.name); });

// A peer that answers every connection with endless bytes for address 1 that never
// make a good frame, until it is destroyed.
class NoisyPeer {
 public:
  NoisyPeer() {
    m_listen = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    if (::bind(m_listen, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(m_listen, 1) != 0 ||
        ::getsockname(m_listen, reinterpret_cast<sockaddr*>(&addr), &len) != 0)
      return;
    m_port = ntohs(addr.sin_port);
    m_thread = std::thread([this] { Serve(); });
  }
  ~NoisyPeer() {
    m_stop = true;
    if (m_thread.joinable()) m_thread.join();
    ::close(m_listen);
  }
  int Port() const { return m_port; }

 private:
  void Serve() {
    pollfd p{m_listen, POLLIN, 0};
    while (!m_stop && ::poll(&p, 1, 20) == 0) {
    }
    if (m_stop) return;
    const int fd = ::accept4(m_listen, nullptr, nullptr, SOCK_CLOEXEC);
    // Acknowledgement-long runs that start with the address but carry a bad CRC.
    const Bytes noise{1, 'V', 0, 0, 0, 0, 0, 0};
    while (!m_stop && ::send(fd, noise.data(), noise.size(), MSG_NOSIGNAL) > 0)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ::close(fd);
  }

  int m_listen = -1;
  int m_port = -1;
  std::atomic<bool> m_stop{false};
  std::thread m_thread;
};

TEST(CliLanNoise, EndlessDamagedAnswersDoNotKeepTheCommandWaiting) {
  NoisyPeer peer;
  ASSERT_GT(peer.Port(), 0);
  const CliResult r =
      RunCli({"clock-get", "--lan", "127.0.0.1:" + std::to_string(peer.Port()), "--timeout", "1"}, "", "",
             kFailBound + 5s);
  EXPECT_FALSE(r.timed_out);
  EXPECT_EQ(r.exit_code, 3) << r.Output();
  EXPECT_NE(r.err.find("failed its checksum"), std::string::npos) << r.Output();
}

TEST_F(CliLan, QuestionAnsweredNoSendsNothing) {
  StartSim({});
  SaveProject(File("demo.qvl"), DemoProject());
  for (const char* command : {"write", "packets-write", "read"}) {
    const std::string file = File(std::string(command) == "read" ? "out.qvl" : "demo.qvl");
    const CliResult r = RunCli({command, file, "--lan", Lan()}, "", "n\n");
    EXPECT_EQ(r.exit_code, 1) << command << "\n" << r.Output();
    EXPECT_NE(r.out.find("继续吗？"), std::string::npos) << r.Output();
  }
  EXPECT_FALSE(std::filesystem::exists(File("out.qvl")));
  EXPECT_TRUE(ReceivedFrames(m_sim.Stderr()).empty()) << m_sim.Stderr();
}

}  // namespace
}  // namespace iom::test
