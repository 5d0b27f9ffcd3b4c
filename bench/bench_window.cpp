// SPDX-License-Identifier: GPL-3.0-or-later
// The main window with 100,000 entries, on Qt's offscreen platform: showing a project
// (open and first paint), one edit of each kind from the command to the list drawn
// again, pasting 10,000 entries into the middle, and what the window holds per entry.
#include <benchmark/benchmark.h>
#include <malloc.h>

#include <cstdlib>

#include <QAbstractItemView>
#include <QApplication>
#include <QListView>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>

#include "BenchProgram.h"
#include "BenchPrompter.h"
#include "QtBenchMain.h"
#include "MainWindowView.h"
#include "QtInvoker.h"
#include "app/MainWindow.h"
#include "app/ProjectFile.h"
#include "editor/ConditionActionDialog.h"

namespace iom {
namespace {

constexpr std::size_t kEntries = 100000;
constexpr std::size_t kPasted = 10000;
constexpr int kMiddle = static_cast<int>(kEntries / 2);

using bench::BenchPrompter;

// The editor ends with OK at once, giving the entry it was opened with, changed.
class BenchDialogs : public DialogRunner {
 public:
  bool RunEditor(ConditionActionDialog& dialog) override {
    dialog.m_entry.m_body[1] = static_cast<std::uint8_t>(dialog.m_entry.m_body[1] % 8 + 1);
    dialog.m_entry.m_body[0] = 1;
    return true;
  }
  bool RunLinkSettings(LinkSettingsDialog&) override { return false; }
  bool RunAddress(AddressDialog&) override { return false; }
  void RunPacketList(PacketListDialog&) override {}
  bool RunRelay(RelayCommandDialog&) override { return false; }
  void RunHelp(HelpDialog&) override {}
  void RunAbout(const AboutContent&) override {}
};

const std::string& BigProject() {
  static const std::string path = [] {
    const std::string file = Dir().File("big.qvl");
    if (!WriteProject(file, MakeProgram(kEntries), *MakePackets(), Edition::Full, nullptr, nullptr)) std::abort();
    return file;
  }();
  return path;
}

struct Window {
  Window() : logic(Options(), invoker, prompter, dialogs), view(logic, Edition::Full) {
    logic.SetView(&view);
    logic.StartUp();
    view.show();
    Paint();
  }
  static MainOptions Options() {
    MainOptions options;
    options.startup_directory = Dir().File("");
    return options;
  }
  void Open() {
    prompter.open_path = BigProject();
    logic.OnCommand(kCmdOpen);
  }
  // Lays out and draws the list as it stands.
  void Paint() {
    QCoreApplication::processEvents();
    view.ProgramList()->viewport()->repaint();
  }

  gui::QtInvoker invoker;
  BenchPrompter prompter;
  BenchDialogs dialogs;
  MainWindow logic;
  gui::MainWindowView view;
};

Window& Big() {
  static Window* window = [] {
    auto* w = new Window;
    w->Open();
    w->Paint();
    return w;
  }();
  return *window;
}

void BM_ShowProject(benchmark::State& state) {
  BigProject();
  for (auto _ : state) {
    state.PauseTiming();
    auto window = std::make_unique<Window>();
    state.ResumeTiming();
    window->Open();
    window->Paint();
    state.PauseTiming();
    if (window->logic.Document().Program().Count() != kEntries) state.SkipWithError("not opened");
    window.reset();
    state.ResumeTiming();
  }
}

// One command in the middle of the program, and the list drawn again.
void Edit(benchmark::State& state, int command, const std::function<void(Window&)>& before = {}) {
  Window& w = Big();
  for (auto _ : state) {
    state.PauseTiming();
    w.logic.OnSelectionChanged(kMiddle);
    if (before) before(w);
    w.Paint();
    state.ResumeTiming();
    w.logic.OnCommand(command);
    w.Paint();
  }
}

void BM_Add(benchmark::State& state) { Edit(state, kCmdAdd); }
void BM_Delete(benchmark::State& state) { Edit(state, kCmdDelete); }
void BM_Modify(benchmark::State& state) {
  Window& w = Big();
  for (auto _ : state) {
    state.PauseTiming();
    w.logic.OnSelectionChanged(kMiddle);
    w.Paint();
    state.ResumeTiming();
    w.logic.OnListDoubleClicked();
    w.Paint();
  }
}
void BM_MoveDown(benchmark::State& state) { Edit(state, kCmdMoveDown); }
// Undoing a delete puts the entry back in the middle.
void BM_Undo(benchmark::State& state) {
  Edit(state, kCmdUndo, [](Window& w) { w.logic.OnCommand(kCmdDelete); });
}

void BM_PasteIntoTheMiddle(benchmark::State& state) {
  Window& w = Big();
  const InstructionList pasted = MakeProgram(kPasted);
  w.logic.Clipboard() = pasted;
  for (auto _ : state) {
    state.PauseTiming();
    w.logic.OnSelectionChanged(kMiddle);
    w.Paint();
    const std::size_t count = w.logic.Document().Program().Count();
    state.ResumeTiming();
    w.logic.OnCommand(kCmdPasteSelection);
    w.Paint();
    state.PauseTiming();
    if (w.logic.Document().Program().Count() != count + kPasted) state.SkipWithError("not pasted");
    w.logic.OnCommand(kCmdUndo);
    state.ResumeTiming();
  }
}

struct Memory {
  std::size_t heap = 0;  // bytes in use on the heap
  std::size_t rss = 0;   // resident bytes
};

Memory Measure() {
  malloc_trim(0);
  Memory m;
  m.heap = mallinfo2().uordblks;
  long pages = 0, resident = 0;
  if (FILE* f = std::fopen("/proc/self/statm", "r")) {
    if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2) resident = 0;
    std::fclose(f);
  }
  m.rss = static_cast<std::size_t>(resident) * static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
  return m;
}

// What the window holds per entry above the empty window: the program, the listing
// and whatever the list keeps.
void BM_WindowMemoryPerEntry(benchmark::State& state) {
  BigProject();
  double heap = 0, rss = 0;
  for (auto _ : state) {
    Window w;
    const Memory empty = Measure();
    w.Open();
    w.Paint();
    const Memory full = Measure();
    heap = static_cast<double>(full.heap - empty.heap) / kEntries;
    rss = static_cast<double>(full.rss - empty.rss) / kEntries;
  }
  state.counters["heap_bytes_per_entry"] = heap;
  state.counters["rss_bytes_per_entry"] = rss;
}

BENCHMARK(BM_WindowMemoryPerEntry)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ShowProject)->Iterations(5)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Add)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Delete)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Modify)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MoveDown)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Undo)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PasteIntoTheMiddle)->Iterations(10)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace iom

int main(int argc, char** argv) { return iom::bench::RunQtBenchmarks<QApplication>(argc, argv); }
