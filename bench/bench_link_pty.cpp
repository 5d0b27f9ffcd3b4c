// SPDX-License-Identifier: GPL-3.0-or-later
// Write all and read all of a large program through a pseudo-terminal against iomsim
// --pty --baud 9600, driven by a ModuleSession and a SerialPort in this process: total
// time against the line-rate minimum (goal: less than 3% above it). A first run
// without a line rate shows frames per second and CPU time per frame of the serial path.
// Usage: bench_link_pty [ENTRIES]   (default 2000)
#include <fcntl.h>
#include <termios.h>

#include <cstdio>

#include "LinkBench.h"
#include "link/SerialPort.h"

namespace iom::bench {
namespace {

constexpr unsigned kBaud = 9600;
constexpr double kGoalOverheadPercent = 3;

// The pseudo-terminal opened the plain way: blocking, raw. -1 on failure.
int OpenRawTerminal(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
  termios tio{};
  if (fd < 0 || ::tcgetattr(fd, &tio) != 0) return fd;
  ::cfmakeraw(&tio);
  ::tcsetattr(fd, TCSANOW, &tio);
  return fd;
}

struct SerialRig {
  Configurator c;
  SerialPort port{c.loop};

  bool Open(const SimChild& sim) {
    if (!sim.Ready()) {
      std::fprintf(stderr, "iomsim did not start\n");
      return false;
    }
    c.TimeSerial(port);
    if (!port.Open(1, sim.PtyPath()).Ok()) {
      std::fprintf(stderr, "cannot open %s\n", sim.PtyPath().c_str());
      return false;
    }
    port.StartMonitor([this](const std::uint8_t* b, std::size_t n, int source) { c.session.OnModuleBytes(b, n, source); });
    port.SetLinkOpen(true);
    return true;
  }
};

int Run(std::size_t entries) {
  const InstructionList program = MakeProgram(entries);
  {
    SimChild sim({"--pty"});
    SerialRig rig;
    if (!rig.Open(sim)) return 1;
    const TransferFigures f = WriteAllReadAll(rig.c, program);
    if (!f.ok) return 1;
    std::printf("pty, no line rate: %zu frames in %.3f s: %.0f frames/s, %.1f us CPU per frame\n", f.frames,
                f.wall_seconds, static_cast<double>(f.frames) / f.wall_seconds,
                f.cpu_seconds / static_cast<double>(f.frames) * 1e6);
  }
  const std::vector<std::string> paced{"--pty", "--baud", std::to_string(kBaud)};
  TransferFigures direct;
  {
    SimChild sim(paced);
    const int fd = sim.Ready() ? OpenRawTerminal(sim.PtyPath()) : -1;
    if (fd < 0) return 1;
    direct = DirectWriteAllReadAll(fd, program);
    ::close(fd);
    if (!direct.ok) return 1;
  }
  SimChild sim(paced);
  SerialRig rig;
  if (!rig.Open(sim)) return 1;
  const TransferFigures f = WriteAllReadAll(rig.c, program);
  if (!f.ok) return 1;
  const double overhead = ReportAgainstLineRate("pty, 9600 baud", f, direct, program, kBaud);
  const bool goals = overhead < kGoalOverheadPercent;
  std::printf("goals %s\n", goals ? "met" : "missed");
  return goals ? 0 : 2;
}

}  // namespace
}  // namespace iom::bench

int main(int argc, char** argv) { return iom::bench::Run(iom::bench::EntriesFromArgs(argc, argv)); }
