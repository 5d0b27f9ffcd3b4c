// SPDX-License-Identifier: GPL-3.0-or-later
// What the traffic monitor and the verify after write cost, against iomsim on
// loopback TCP, with a ModuleSession and a LanLink in this process:
//   1. write all + read all of a large program, with the monitor closed and open (the
//      frames traced and the monitor's logic polled every 200 ms, as its window does),
//      in alternating rounds: frames per second each way and the monitor's cost
//      (goal: at most 5 %);
//   2. a verified write (write all, then the read-back) against iomsim --baud 9600:
//      the total time against the line-rate minimum of the write and the read-back.
// Usage: bench_verify_monitor [ENTRIES] [--no-paced]   (default 2000)
#include <algorithm>
#include <cstdio>
#include <cstring>

#include "LinkBench.h"
#include "app/TrafficMonitor.h"
#include "link/FrameTrace.h"
#include "link/LanLink.h"

namespace iom::bench {
namespace {

constexpr unsigned kBaud = 9600;
constexpr int kRoundPairs = 9;
constexpr double kGoalMonitorCostPercent = 5;
constexpr auto kMonitorPoll = std::chrono::milliseconds(200);

bool Connect(Configurator& c, LanLink& lan, const SimChild& sim) {
  std::string error;
  if (!sim.Ready() || !c.session.ConnectLan(lan, "127.0.0.1", sim.TcpPort(), kLanConnectTimeout, &error)) {
    std::fprintf(stderr, "cannot reach iomsim: %s\n", error.c_str());
    return false;
  }
  return true;
}

// Runs the operation to its end, polling the monitor (when there is one) as its window
// does; false when the module stalls.
bool RunPolling(Configurator& c, TrafficMonitor* monitor, std::size_t* lines) {
  auto last_poll = Clock::now();
  auto last_frame = Clock::now();
  auto frames = c.session.FramesDispatched();
  while (c.session.State() != OperationState::Idle) {
    c.loop.RunFor(std::chrono::milliseconds(10));
    const auto now = Clock::now();
    if (monitor != nullptr && now - last_poll >= kMonitorPoll) {
      *lines += monitor->Poll().added;
      last_poll = now;
    }
    if (c.session.FramesDispatched() != frames) {
      frames = c.session.FramesDispatched();
      last_frame = now;
    } else if (now - last_frame > kIdleLimit) {
      return false;
    }
  }
  if (monitor != nullptr) *lines += monitor->Poll().added;
  return true;
}

struct Round {
  bool ok = false;
  double seconds = 0;
  double cpu = 0;
  std::size_t lines = 0;
};

Round WriteReadRound(Configurator& c, const InstructionList& program, TrafficMonitor* monitor) {
  Round r;
  c.host.Program() = program;
  const double cpu0 = CpuSeconds();
  const auto t0 = Clock::now();
  c.session.WriteAll();
  bool ok = RunPolling(c, monitor, &r.lines);
  c.session.ReadAll();
  ok = ok && RunPolling(c, monitor, &r.lines);
  r.seconds = std::chrono::duration<double>(Clock::now() - t0).count();
  r.cpu = CpuSeconds() - cpu0;
  r.ok = ok && c.host.Program() == program;
  return r;
}

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

bool MonitorCost(const InstructionList& program) {
  SimChild sim({"--tcp", "0"});
  Configurator c;
  LanLink lan(c.loop);
  if (!Connect(c, lan, sim)) return false;
  FrameTrace trace;
  TrafficMonitor monitor(trace, c.host.m_prompter);
  const double frames = 2.0 * static_cast<double>(program.Count() + 1);
  std::vector<double> closed, open;
  WriteReadRound(c, program, nullptr);  // warm up
  for (int pair = 0; pair < kRoundPairs; ++pair) {
    c.session.SetTrace(nullptr);
    const Round without = WriteReadRound(c, program, nullptr);
    c.session.SetTrace(&trace);
    monitor.FollowFromNow();
    const Round with = WriteReadRound(c, program, &monitor);
    if (!without.ok || !with.ok) {
      std::fprintf(stderr, "transfer failed\n");
      return false;
    }
    closed.push_back(without.seconds);
    open.push_back(with.seconds);
    std::printf("round %d: monitor closed %.0f frames/s (%.1f us CPU a frame), open %.0f frames/s "
                "(%.1f us CPU a frame, %zu lines)\n",
                pair + 1, frames / without.seconds, without.cpu / frames * 1e6, frames / with.seconds,
                with.cpu / frames * 1e6, with.lines);
  }
  // Rounds of the same pair ran back to back, so the ratio within a pair is less
  // disturbed by the machine's drift than the ratio of the medians.
  std::vector<double> ratios;
  for (std::size_t i = 0; i < closed.size(); ++i) ratios.push_back(open[i] / closed[i]);
  const double cost = (Median(ratios) - 1.0) * 100.0;
  std::printf("write all + read all of %zu entries over loopback TCP (medians of %d rounds):\n", program.Count(),
              kRoundPairs);
  std::printf("  monitor closed %.0f frames/s, open %.0f frames/s; median of the pairs' ratios: the monitor costs "
              "%+.1f %% (goal <= %.0f %%)\n",
              frames / Median(closed), frames / Median(open), cost, kGoalMonitorCostPercent);
  return cost <= kGoalMonitorCostPercent;
}

// What the monitor adds to each frame on the configurator's side, without the link:
// recording a request and its answer, and the window's poll every 2000 frames. This
// figure does not depend on how the machine schedules the simulator.
void RecordingCost() {
  constexpr int kFrames = 400000;
  constexpr int kPollEvery = 2000;
  FrameTrace trace;
  QuietPrompter prompter;
  TrafficMonitor monitor(trace, prompter);
  monitor.FollowFromNow();
  const std::uint8_t request[8] = {0x01, 0x53, 0x00, 0x01, 0x00, 0x0E, 0x55, 0xC2};
  std::uint8_t answer[19] = {0x01, 0x53, 0x0E, 0x05};
  const auto t0 = Clock::now();
  const double cpu0 = CpuSeconds();
  for (int i = 0; i < kFrames; ++i) {
    trace.RecordSent(request, sizeof request);
    answer[4] = static_cast<std::uint8_t>(i);
    trace.RecordReceived(answer, sizeof answer, true);
    if (i % kPollEvery == 0) monitor.Poll();
  }
  const double cpu = CpuSeconds() - cpu0;
  const double wall = std::chrono::duration<double>(Clock::now() - t0).count();
  std::printf("recording a request and its answer, polled as the window does: %.0f ns CPU (%.0f ns wall) a pair\n",
              cpu / kFrames * 1e9, wall / kFrames * 1e9);
}

bool VerifiedWriteAtLineRate(const InstructionList& program) {
  SimChild sim({"--tcp", "0", "--baud", std::to_string(kBaud)});
  Configurator c;
  LanLink lan(c.loop);
  if (!Connect(c, lan, sim)) return false;
  c.session.SetVerifyAfterWrite(true);
  c.host.Program() = program;
  const auto t0 = Clock::now();
  c.session.WriteAll();
  std::size_t lines = 0;
  const bool ok = RunPolling(c, nullptr, &lines) && c.session.LastVerify().status == CheckStatus::Same;
  const double seconds = std::chrono::duration<double>(Clock::now() - t0).count();
  if (!ok) {
    std::fprintf(stderr, "verified write failed: %s\n", c.host.m_prompter.Last().c_str());
    return false;
  }
  // The verify reads back with the requests a read all sends: the bytes of a write all
  // and a read all.
  const double minimum = static_cast<double>(WireBytes(program)) * kBitsPerByte / kBaud;
  std::printf("verified write of %zu entries against iomsim --baud %u: %.2f s, line-rate minimum of the write and "
              "the read-back %.2f s (%+.2f %%)\n",
              program.Count(), kBaud, seconds, minimum, (seconds / minimum - 1.0) * 100.0);
  return true;
}

}  // namespace
}  // namespace iom::bench

int main(int argc, char** argv) {
  const std::size_t entries = iom::bench::EntriesFromArgs(argc, argv);
  const iom::InstructionList program = iom::bench::MakeProgram(entries);
  iom::bench::RecordingCost();
  bool goals = iom::bench::MonitorCost(program);
  const bool paced = !(argc > 2 && std::strcmp(argv[2], "--no-paced") == 0);
  if (paced) goals = iom::bench::VerifiedWriteAtLineRate(program) && goals;
  std::printf("goals %s\n", goals ? "met" : "missed");
  return goals ? 0 : 2;
}
