// SPDX-License-Identifier: GPL-3.0-or-later
// The recovery copy: what it costs the window's thread (the snapshot of the program
// and packets handed to the keeper's worker) for a project of 10,000 and of 100,000
// entries, and what the worker then takes to write it. The window's part must stay
// under 5 ms per 10,000 entries.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>

#include "BenchProgram.h"
#include "BenchPrompter.h"
#include "app/MainWindow.h"
#include "app/ProjectFile.h"
#include "editor/ConditionActionDialog.h"
#include "platform/EventLoop.h"

namespace iom {
namespace {

using bench::BenchPrompter;

class BenchDialogs : public DialogRunner {
 public:
  bool RunEditor(ConditionActionDialog&) override { return false; }
  bool RunLinkSettings(LinkSettingsDialog&) override { return false; }
  bool RunAddress(AddressDialog&) override { return false; }
  void RunPacketList(PacketListDialog&) override {}
  bool RunRelay(RelayCommandDialog&) override { return false; }
  void RunHelp(HelpDialog&) override {}
  void RunAbout(const AboutContent&) override {}
};

struct Window {
  explicit Window(std::size_t entries) : logic(Options(), loop, prompter, dialogs) {
    logic.StartUp();
    logic.Recovery()->SetClock([this] { return now; });
    const std::string file = Dir().File("p" + std::to_string(entries) + ".qvl");
    if (!WriteProject(file, MakeProgram(entries), *MakePackets(), Edition::Full, nullptr, nullptr)) std::abort();
    prompter.open_path = file;
    logic.OnCommand(kCmdOpen);
    logic.OnSelectionChanged(static_cast<int>(entries / 2));
  }
  static MainOptions Options() {
    MainOptions options;
    options.startup_directory = Dir().File("");
    options.recovery_folder = Dir().File("recovery");
    return options;
  }
  // A change, and the time of the next copy come.
  void Change() {
    logic.OnCommand(kCmdMoveDown);
    now += RecoveryKeeper::kInterval;
  }

  std::chrono::steady_clock::time_point now{};
  EventLoop loop;
  BenchPrompter prompter;
  BenchDialogs dialogs;
  MainWindow logic;
};

// The timer's turn that makes a copy, on the window's thread.
void BM_RecoveryCopyWindowTime(benchmark::State& state) {
  Window w(static_cast<std::size_t>(state.range(0)));
  for (auto _ : state) {
    state.PauseTiming();
    w.logic.Recovery()->Flush();
    w.Change();
    state.ResumeTiming();
    w.logic.OnTimer();
  }
  w.logic.Recovery()->Flush();
  state.counters["entries"] = static_cast<double>(state.range(0));
}

// The whole copy: the window's part and the worker's writing of the files.
void BM_RecoveryCopyWritten(benchmark::State& state) {
  Window w(static_cast<std::size_t>(state.range(0)));
  for (auto _ : state) {
    state.PauseTiming();
    w.Change();
    state.ResumeTiming();
    w.logic.OnTimer();
    w.logic.Recovery()->Flush();
  }
  state.counters["entries"] = static_cast<double>(state.range(0));
}

BENCHMARK(BM_RecoveryCopyWindowTime)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RecoveryCopyWritten)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace iom

BENCHMARK_MAIN();
