// SPDX-License-Identifier: GPL-3.0-or-later
// iomsim as a program: over TCP and a pseudo-terminal, with its options.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <thread>

#include "SimTestFrames.h"
#include "model/Bytes.h"
#include "support/IomsimProcess.h"
#include "support/TempDir.h"

namespace iom {
namespace {

using namespace std::chrono_literals;
using test::Ack;
using test::Bytes;
using test::Cat;
using test::Data;
using test::IomsimProcess;
using test::ReadBytes;
using test::Request;
using test::Response;
using test::WriteBytes;
using Clock = std::chrono::steady_clock;

#ifdef __SANITIZE_ADDRESS__
constexpr bool kAddressSanitizer = true;  // it keeps freed memory in quarantine: RSS says little
#else
constexpr bool kAddressSanitizer = false;
#endif

// How long an answer that must come may take before the test calls it a hang; one that
// must not come is shown absent by an answer to a later request, which comes after it.
constexpr auto kWait = 20s;

const Bytes kHeader{0, 0, 0, 2, 0, 1, 0, 0, 0, 5, 0x4B, 0x6A, 0, 0};
const Bytes kImage{5, 0x20, 1, 3, 2};
const Bytes kPacket{5, 1, 1, 2, 3};

// Sends a frame and reads an answer of `n` bytes.
Bytes Exchange(int fd, const Bytes& frame, std::size_t n) {
  EXPECT_TRUE(WriteBytes(fd, frame));
  return ReadBytes(fd, n, kWait);
}

// Bytes that have arrived and are not read yet.
int Unread(int fd) {
  int n = 0;
  return ::ioctl(fd, FIONREAD, &n) == 0 ? n : -1;
}

// Closes a descriptor at the end of a scope.
struct Fd {
  int fd;
  ~Fd() {
    if (fd >= 0) ::close(fd);
  }
  operator int() const { return fd; }
};

// CPU time the process has used, in clock ticks.
long CpuTicks(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string text((std::istreambuf_iterator<char>(in)), {});
  std::istringstream fields(text.substr(text.rfind(')') + 2));
  std::string f;
  long utime = 0, stime = 0;
  for (int i = 3; i <= 15 && fields >> f; ++i) {
    if (i == 14) utime = std::stol(f);
    if (i == 15) stime = std::stol(f);
  }
  return utime + stime;
}

long ResidentKb(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(in, line);)
    if (line.rfind("VmRSS:", 0) == 0) return std::stol(line.substr(6));
  return -1;
}

TEST(IomsimProgram, ServesOneTcpClientAtATimeAndLogsFrames) {
  IomsimProcess sim;
  ASSERT_TRUE(sim.Start({"--tcp", "0", "--verbose"}));
  Fd a{test::ConnectLoopback(sim.TcpPort())};
  ASSERT_GE(a, 0);
  EXPECT_EQ(Exchange(a, Data('V', 1, kImage), 8), Ack('V', 1, 5));

  // The second client waits until the first has gone: the first is still served after
  // the second has asked, and the second has no answer then.
  Fd b{test::ConnectLoopback(sim.TcpPort())};
  ASSERT_GE(b, 0);
  ASSERT_TRUE(WriteBytes(b, Request('S', 1)));
  EXPECT_EQ(Exchange(a, Request('T', 0), 7), Response('T', {2, 0}));
  EXPECT_EQ(Unread(b), 0);
  EXPECT_EQ(sim.Stderr().find("S read record 1"), std::string::npos) << sim.Stderr();
  ::close(a.fd);
  a.fd = -1;
  EXPECT_EQ(ReadBytes(b, 19, kWait), Response('S', Cat(kImage, Bytes(9, 0))));

  const std::string log = sim.Stderr();
  EXPECT_NE(log.find("接收 01 53 00 01 00 0E"), std::string::npos) << log;
  EXPECT_NE(log.find("S read record 1"), std::string::npos) << log;
  EXPECT_EQ(sim.Stop(SIGTERM), 0);
}

TEST(IomsimProgram, SurvivesJunkFloodsAndVanishingClients) {
  IomsimProcess sim;
  ASSERT_TRUE(sim.Start({"--tcp", "0"}));
  const long rss_before = ResidentKb(sim.Pid());
  {
    // Junk, then half a frame, then gone.
    Fd junk{test::ConnectLoopback(sim.TcpPort())};
    std::mt19937 rng(7);
    Bytes noise(256 * 1024);
    for (auto& x : noise) x = static_cast<std::uint8_t>(rng());
    ASSERT_TRUE(WriteBytes(junk, Cat(noise, {0x01, 'V', 0x00, 0x00, 0x00, 0x0E})));
  }
  {
    // Requests without end from a client that never reads its answers: the simulator
    // stops reading once its answers pile up, and does not grow.
    Fd greedy{test::ConnectLoopback(sim.TcpPort())};
    Bytes burst;
    for (int i = 0; i < 512; ++i) burst = Cat(burst, Request('S', 0));
    const auto end = Clock::now() + 1s;
    while (Clock::now() < end) {
      if (::send(greedy, burst.data(), burst.size(), MSG_DONTWAIT | MSG_NOSIGNAL) < 0)
        std::this_thread::sleep_for(5ms);
    }
  }
  const long rss_after = ResidentKb(sim.Pid());
  if (!kAddressSanitizer) {
    EXPECT_LT(rss_after - rss_before, 16 * 1024) << rss_before << " kB -> " << rss_after << " kB";
  }

  Fd next{test::ConnectLoopback(sim.TcpPort())};
  EXPECT_EQ(Exchange(next, Request('T', 0), 7), Response('T', {2, 0}));
  EXPECT_EQ(sim.Stop(SIGINT), 0);
}

TEST(IomsimProgram, PtyWorksAcrossReopeningBesideTcpAndRemovesItsLink) {
  test::TempDir dir;
  const std::string link = dir.File("module");
  IomsimProcess sim;
  ASSERT_TRUE(sim.Start({"--pty", "--link", link, "--tcp", "0"}));
  EXPECT_EQ(std::filesystem::read_symlink(link), sim.PtyPath());
  {
    Fd fd{test::OpenRawTerminal(link)};
    ASSERT_GE(fd, 0);
    EXPECT_EQ(Exchange(fd, Data('W', 3, kPacket), 8), Ack('W', 3, 5));
    // Leaves with a request whose answer has come but is never read.
    ASSERT_TRUE(WriteBytes(fd, Request('S', 0)));
    pollfd answered{fd, POLLIN, 0};
    ASSERT_EQ(::poll(&answered, 1, static_cast<int>(std::chrono::milliseconds(kWait).count())), 1);
  }
  // Nobody has it open: the simulator waits without using the processor. (Half a
  // second of watching, not a wait for anything: a busy machine only lowers the count.)
  const long ticks = CpuTicks(sim.Pid());
  std::this_thread::sleep_for(500ms);
  EXPECT_LE(CpuTicks(sim.Pid()) - ticks, 5);
  {
    Fd fd{test::OpenRawTerminal(sim.PtyPath())};
    ASSERT_GE(fd, 0);
    EXPECT_EQ(Exchange(fd, Request('T', 3), 10), Response('T', kPacket)) << "no stale answer first";
  }
  // The TCP port serves the same module at the same time.
  Fd tcp{test::ConnectLoopback(sim.TcpPort())};
  EXPECT_EQ(Exchange(tcp, Request('T', 3), 10), Response('T', kPacket));
  EXPECT_EQ(sim.Stop(SIGTERM), 0);
  EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(link)));
}

TEST(IomsimProgram, StateFileOutlivesTheProcessAndSurvivesDamage) {
  test::TempDir dir;
  const std::string state = dir.File("module.state");
  const Bytes clock{0x54, 0xA4, 0xFE, 0x80};
  {
    IomsimProcess sim;
    ASSERT_TRUE(sim.Start({"--tcp", "0", "--state", state}));
    Fd fd{test::ConnectLoopback(sim.TcpPort())};
    EXPECT_EQ(Exchange(fd, Data('V', 0, kHeader), 8), Ack('V', 0, 14));
    EXPECT_EQ(Exchange(fd, Data('W', 2, kPacket), 8), Ack('W', 2, 5));
    EXPECT_EQ(Exchange(fd, Data('X', 0, clock), 8), Ack('X', 0, 4));
    EXPECT_EQ(sim.Stop(SIGKILL), 128 + SIGKILL) << "saved at once, not at exit";
  }
  std::ofstream(state, std::ios::app) << "packet 4 0200 *0000\n";  // a line with a bad CRC
  IomsimProcess sim;
  ASSERT_TRUE(sim.Start({"--tcp", "0", "--state", state}));
  EXPECT_NE(sim.Stderr().find("damaged"), std::string::npos);
  EXPECT_TRUE(std::filesystem::exists(state + ".damaged"));
  Fd fd{test::ConnectLoopback(sim.TcpPort())};
  EXPECT_EQ(Exchange(fd, Request('S', 0), 19), Response('S', kHeader));
  EXPECT_EQ(Exchange(fd, Request('T', 2), 10), Response('T', kPacket));
  const Bytes now = Exchange(fd, Request('U', 0), 9);
  ASSERT_EQ(now.size(), 9u);
  const std::uint32_t value = ReadU32BE(&now[3]);
  EXPECT_GE(value, 0x54A4FE80u);
  EXPECT_LE(value, 0x54A4FE80u + 30) << "the clock ran on, from where it was set";
}

TEST(IomsimProgram, SeveralModulesBehindOneLinkKeepTheirOwnMemoryInOneStateFile) {
  test::TempDir dir;
  const std::string state = dir.File("bus.state");
  const Bytes other_image{5, 0x20, 1, 3, 9};
  {
    IomsimProcess sim;
    ASSERT_TRUE(sim.Start({"--tcp", "0", "--address", "1,2,5-6", "--state", state}));
    Fd fd{test::ConnectLoopback(sim.TcpPort())};
    EXPECT_EQ(Exchange(fd, Data('V', 1, kImage, 2), 8), Ack('V', 1, 5, 2));
    EXPECT_EQ(Exchange(fd, Data('V', 1, other_image, 5), 8), Ack('V', 1, 5, 5));
    EXPECT_EQ(Exchange(fd, Data('W', 3, kPacket, 6), 8), Ack('W', 3, 5, 6));
    EXPECT_EQ(Exchange(fd, Request('S', 1, 1), 19), Response('S', Bytes(14, 0), 1));
    EXPECT_EQ(Exchange(fd, Request('S', 1, 2), 19), Response('S', Cat(kImage, Bytes(9, 0)), 2));
    EXPECT_EQ(Exchange(fd, Request('S', 1, 5), 19), Response('S', Cat(other_image, Bytes(9, 0)), 5));
    EXPECT_EQ(Exchange(fd, Request('T', 3, 2), 7), Response('T', {2, 0}, 2));
    // An address between them is nobody's: no answer, and the next request is served
    // (its answer is the first thing to come, and the only one).
    ASSERT_TRUE(WriteBytes(fd, Request('U', 0, 3)));
    EXPECT_EQ(Exchange(fd, Request('T', 3, 6), 10), Response('T', kPacket, 6));
    EXPECT_EQ(Unread(fd), 0);
    EXPECT_EQ(sim.Stop(SIGKILL), 128 + SIGKILL);
  }
  const std::string text = test::ReadFileBytes(state);
  EXPECT_EQ(text.rfind("iomsim-state 2\n", 0), 0u) << text;
  EXPECT_NE(text.find("@5 record 1 0520010309"), std::string::npos) << text;

  // A run with fewer modules keeps the others in the file for a later run.
  for (const char* addresses : {"5", "2,5"}) {
    IomsimProcess sim;
    ASSERT_TRUE(sim.Start({"--tcp", "0", "--address", addresses, "--state", state}));
    Fd fd{test::ConnectLoopback(sim.TcpPort())};
    EXPECT_EQ(Exchange(fd, Request('S', 1, 5), 19), Response('S', Cat(other_image, Bytes(9, 0)), 5)) << addresses;
    EXPECT_FALSE(sim.Stderr().find("damaged") != std::string::npos) << sim.Stderr();
  }
  IomsimProcess sim;
  ASSERT_TRUE(sim.Start({"--tcp", "0", "--address", "2", "--state", state}));
  Fd fd{test::ConnectLoopback(sim.TcpPort())};
  EXPECT_EQ(Exchange(fd, Request('S', 1, 2), 19), Response('S', Cat(kImage, Bytes(9, 0)), 2));
  EXPECT_EQ(sim.Stop(SIGTERM), 0);
  EXPECT_NE(test::ReadFileBytes(state).find("@6 packet 3"), std::string::npos);
}

TEST(IomsimProgram, DropsCorruptsAndDelaysOnRequest) {
  IomsimProcess sim;
  ASSERT_TRUE(sim.Start({"--tcp", "0", "--drop", "3", "--corrupt", "2", "--delay", "100"}));
  Fd fd{test::ConnectLoopback(sim.TcpPort())};
  const Bytes empty = Response('T', {2, 0});
  Bytes corrupted = empty;
  corrupted.back() ^= 0xFF;
  const auto start = Clock::now();
  EXPECT_EQ(Exchange(fd, Request('T', 5), 7), empty);  // frame 1, answer 1
  EXPECT_GE(Clock::now() - start, 100ms);
  EXPECT_EQ(Exchange(fd, Request('T', 5), 7), corrupted);  // frame 2, answer 2
  ASSERT_TRUE(WriteBytes(fd, Data('W', 5, kPacket)));      // frame 3: lost, not answered
  EXPECT_EQ(Exchange(fd, Request('T', 5), 7), empty) << "the lost frame was not stored";
  EXPECT_EQ(Unread(fd), 0);
}

TEST(IomsimProgram, PacesAnswersAtTheLineRate) {
  IomsimProcess sim;
  // A slow line: its byte times dwarf the moments a busy machine keeps the reader waiting.
  ASSERT_TRUE(sim.Start({"--tcp", "0", "--baud", "1200"}));
  Fd fd{test::ConnectLoopback(sim.TcpPort())};
  const Bytes frame = Data('V', 0, kHeader);
  ASSERT_EQ(frame.size(), 23u);
  const auto byte_time = std::chrono::nanoseconds(10'000'000'000LL / 1200);
  Clock::duration widest_spread{};
  for (int round = 0; round < 3; ++round) {
    const auto start = Clock::now();
    ASSERT_TRUE(WriteBytes(fd, frame));
    Bytes answer;
    Clock::time_point first{}, last{};
    while (answer.size() < 8) {
      const Bytes one = ReadBytes(fd, 1, kWait);
      ASSERT_EQ(one.size(), 1u);
      last = Clock::now();
      if (answer.empty()) first = last;
      answer.push_back(one[0]);
    }
    EXPECT_EQ(answer, Ack('V', 0, 14));
    EXPECT_GE(last - start, 31 * byte_time);
    widest_spread = std::max(widest_spread, last - first);
  }
  // The bytes leave seven byte times apart from first to last, where a single write
  // would arrive all at once. A busy machine may wake the reader late and bunch some
  // of them, so the best of three rounds counts.
  EXPECT_GE(widest_spread, 4 * byte_time) << "the answer leaves byte by byte";
}

TEST(IomsimProgram, RemoteReportsFromOptionTerminalOrNone) {
  const Bytes report = Response('U', {0, 0, 0, 7, 0, 0, 0, 9});
  {
    IomsimProcess sim;
    ASSERT_TRUE(sim.Start({"--tcp", "0", "--remote", "7:9"}));
    Fd fd{test::ConnectLoopback(sim.TcpPort())};
    EXPECT_EQ(Exchange(fd, Request('U', 1), 13), report);
  }
  {
    IomsimProcess sim;  // stdin is not a terminal: waits like a module with no remote
    ASSERT_TRUE(sim.Start({"--tcp", "0"}));
    Fd fd{test::ConnectLoopback(sim.TcpPort())};
    ASSERT_TRUE(WriteBytes(fd, Request('U', 2)));
    EXPECT_EQ(Exchange(fd, Request('T', 0), 7), Response('T', {2, 0})) << "the next request is answered first";
    EXPECT_EQ(Unread(fd), 0);
  }
  Fd terminal{::posix_openpt(O_RDWR | O_NOCTTY)};
  ASSERT_GE(terminal, 0);
  ASSERT_EQ(::grantpt(terminal), 0);
  ASSERT_EQ(::unlockpt(terminal), 0);
  Fd typist{test::OpenRawTerminal(::ptsname(terminal))};
  IomsimProcess sim;
  ASSERT_TRUE(sim.Start({"--tcp", "0"}, typist));
  Fd fd{test::ConnectLoopback(sim.TcpPort())};
  ASSERT_TRUE(WriteBytes(fd, Request('U', 2)));
  EXPECT_EQ(Exchange(fd, Request('T', 0), 7), Response('T', {2, 0})) << "the next request is answered first";
  EXPECT_NE(sim.Stderr().find("PARAM:CODE"), std::string::npos) << "a prompt";
  ASSERT_TRUE(WriteBytes(terminal, {'7', ':', '9', '\n'}));
  EXPECT_EQ(ReadBytes(fd, 13, kWait), report);
}

TEST(IomsimProgram, BadOptionsGiveUsageAndExit2) {
  std::string out, err;
  for (const auto& args : std::vector<std::vector<std::string>>{{}, {"--tcp", "x"}, {"--pty", "--bogus"}}) {
    EXPECT_EQ(test::RunIomsim(args, &out, &err), 2) << ::testing::PrintToString(args);
    EXPECT_NE(err.find("usage: iomsim"), std::string::npos);
  }
  EXPECT_EQ(test::RunIomsim({"--help"}, &out, &err), 0);
  EXPECT_NE(out.find("--baud RATE"), std::string::npos);

  // A link path that is a file is not replaced.
  test::TempDir dir;
  const std::string file = dir.File("precious");
  test::WriteFileBytes(file, "data");
  EXPECT_EQ(test::RunIomsim({"--pty", "--link", file}, &out, &err), 1);
  EXPECT_NE(err.find("not a symbolic link"), std::string::npos) << err;
  EXPECT_EQ(test::ReadFileBytes(file), "data");
}

}  // namespace
}  // namespace iom
