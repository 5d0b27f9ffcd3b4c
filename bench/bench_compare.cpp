// SPDX-License-Identifier: GPL-3.0-or-later
// The compare dialog (与模块比较) with 100,000 entries on each side, on Qt's offscreen
// platform: from the finished comparison to the dialog shown and drawn, and the memory
// that takes (the peak while it is made, and what the open dialog holds).
#include <benchmark/benchmark.h>
#include <malloc.h>
#include <unistd.h>

#include <QAbstractItemView>
#include <QApplication>
#include <QTableView>
#include <cstdio>
#include <fstream>
#include <memory>
#include <string>

#include "BenchProgram.h"
#include "QtBenchMain.h"
#include "CompareDialogView.h"
#include "app/CompareDialog.h"
#include "link/TransferCheck.h"

namespace iom {
namespace {

constexpr std::size_t kEntries = 100000;
constexpr std::size_t kChangedEvery = 100;  // one entry in a hundred differs on the module

// The project against a module that holds it with every hundredth entry altered, one
// entry missing and one more at the end, and one packet that differs.
const ModuleComparison& Comparison() {
  static const ModuleComparison* comparison = [] {
    auto* c = new ModuleComparison;
    c->status = CheckStatus::Differs;
    c->project = MakeProgram(kEntries);
    auto packets = MakePackets();
    c->project_packets = PacketRecordsOf(*packets);
    const std::vector<ByteImage> images = ProgramImages(c->project, Edition::Full);
    for (std::size_t i = 0; i < images.size(); ++i) {
      if (i == kEntries / 2) continue;  // missing on the module
      ByteImage record = images[i];
      if (i % kChangedEvery == 7) record[2] = static_cast<std::uint8_t>(record[2] % 3 + 1);
      c->module.program.Append(FromImage(record, ""));
      c->module.records.push_back(std::move(record));
    }
    c->module.program.Append(FromImage(images[1], ""));
    c->module.records.push_back(images[1]);
    c->module.header = ImageHeader(c->module.records);
    c->header_records = static_cast<std::uint32_t>(c->module.records.size());
    for (std::size_t p = 0; p < c->project_packets.size(); ++p) c->module.packets[p] = c->project_packets[p];
    c->module.packets[4] = ByteImage{3, 1, 'x'};
    c->program = CompareProgram(images, c->module);
    c->differing_packets = ComparePackets(c->project_packets, c->module);
    return c;
  }();
  return *comparison;
}

// The dialog as the window shows it: the logic made from the comparison, its view
// shown, laid out and drawn.
struct Shown {
  Shown() : logic(Comparison(), Edition::Full, 1), view(logic, nullptr) {
    view.show();
    QCoreApplication::processEvents();
    view.findChild<QTableView*>("tableProgram")->viewport()->repaint();
  }
  CompareDialog logic;
  gui::CompareDialogView view;
};

void BM_ShowCompareDialog(benchmark::State& state) {
  Comparison();
  for (auto _ : state) {
    auto shown = std::make_unique<Shown>();
    state.PauseTiming();
    if (shown->view.findChild<QTableView*>("tableProgram")->model()->rowCount() < static_cast<int>(kEntries))
      state.SkipWithError("rows missing");
    shown.reset();
    state.ResumeTiming();
  }
}

std::size_t HeapInUse() {
  malloc_trim(0);
  return mallinfo2().uordblks;
}

// A line of /proc/self/status in bytes ("VmHWM", "VmRSS").
std::size_t StatusBytes(const std::string& key) {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind(key + ":", 0) == 0) return std::stoul(line.substr(key.size() + 1)) * 1024;
  }
  return 0;
}

// Resets the process's peak resident size to what it holds now.
void ResetPeak() {
  std::ofstream("/proc/self/clear_refs") << "5";
}

void BM_CompareDialogMemory(benchmark::State& state) {
  Comparison();
  double peak = 0, held = 0;
  for (auto _ : state) {
    const std::size_t heap_before = HeapInUse();
    ResetPeak();
    const std::size_t rss_before = StatusBytes("VmRSS");
    auto shown = std::make_unique<Shown>();
    peak = static_cast<double>(StatusBytes("VmHWM") - rss_before);
    held = static_cast<double>(HeapInUse() - heap_before);
  }
  state.counters["peak_rss_MB"] = peak / 1e6;
  state.counters["heap_held_MB"] = held / 1e6;
}

BENCHMARK(BM_CompareDialogMemory)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ShowCompareDialog)->Iterations(5)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace iom

int main(int argc, char** argv) { return iom::bench::RunQtBenchmarks<QApplication>(argc, argv); }
