// SPDX-License-Identifier: GPL-3.0-or-later
// Write all and read all of a large program against iomsim on loopback TCP, driven by
// a ModuleSession and a LanLink in this process:
//   1. as fast as the two ends go: frames per second (goal: 5000 or more) and the
//      configurator's CPU time per frame (this process only; iomsim is a child);
//   2. with iomsim pacing its answers as a 9600 baud line: total time against the
//      line-rate minimum (goal: less than 3% above it).
// Usage: bench_link_tcp [ENTRIES]   (default 2000)
#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>

#include <cstdio>

#include "LinkBench.h"
#include "link/LanLink.h"

namespace iom::bench {
namespace {

constexpr unsigned kBaud = 9600;
constexpr int kFastRounds = 3;
constexpr double kGoalFramesPerSecond = 5000;
constexpr double kGoalOverheadPercent = 3;

// A blocking loopback connection without Nagle's delay, or -1.
int ConnectLoopback(int port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  addr.sin_port = htons(static_cast<std::uint16_t>(port));
  if (fd < 0 || ::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
    if (fd >= 0) ::close(fd);
    return -1;
  }
  const int one = 1;
  ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
  return fd;
}

bool Connect(Configurator& c, LanLink& lan, const SimChild& sim) {
  if (!sim.Ready()) {
    std::fprintf(stderr, "iomsim did not start\n");
    return false;
  }
  std::string error;
  if (!c.session.ConnectLan(lan, "127.0.0.1", sim.TcpPort(), kLanConnectTimeout, &error)) {
    std::fprintf(stderr, "connect: %s\n", error.c_str());
    return false;
  }
  return true;
}

int Run(std::size_t entries) {
  const InstructionList program = MakeProgram(entries);
  bool goals = true;
  {
    SimChild sim({"--tcp", "0"});
    Configurator c;
    LanLink lan(c.loop);
    if (!Connect(c, lan, sim)) return 1;
    c.TimeLan(lan);
    for (int round = 1; round <= kFastRounds; ++round) {
      const TransferFigures f = WriteAllReadAll(c, program);
      if (!f.ok) return 1;
      const double fps = static_cast<double>(f.frames) / f.wall_seconds;
      std::printf("tcp, no line rate, round %d: %zu frames in %.3f s: %.0f frames/s, %.1f us CPU per frame\n",
                  round, f.frames, f.wall_seconds, fps, f.cpu_seconds / static_cast<double>(f.frames) * 1e6);
      if (round == kFastRounds) goals = goals && fps >= kGoalFramesPerSecond;
    }
  }
  const std::vector<std::string> paced{"--tcp", "0", "--baud", std::to_string(kBaud)};
  TransferFigures direct;
  {
    SimChild sim(paced);
    const int fd = sim.Ready() ? ConnectLoopback(sim.TcpPort()) : -1;
    if (fd < 0) return 1;
    direct = DirectWriteAllReadAll(fd, program);
    ::close(fd);
    if (!direct.ok) return 1;
  }
  {
    SimChild sim(paced);
    Configurator c;
    LanLink lan(c.loop);
    if (!Connect(c, lan, sim)) return 1;
    c.TimeLan(lan);
    const TransferFigures f = WriteAllReadAll(c, program);
    if (!f.ok) return 1;
    const double overhead = ReportAgainstLineRate("tcp, 9600 baud", f, direct, program, kBaud);
    goals = goals && overhead < kGoalOverheadPercent;
  }
  std::printf("goals %s\n", goals ? "met" : "missed");
  return goals ? 0 : 2;
}

}  // namespace
}  // namespace iom::bench

int main(int argc, char** argv) { return iom::bench::Run(iom::bench::EntriesFromArgs(argc, argv)); }
