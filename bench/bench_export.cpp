// SPDX-License-Identifier: GPL-3.0-or-later
// Export of growing programs: the document, each text format, the JSON form read back
// and, where the program has the PDF painter, the PDF. A 100,000-entry program must be
// written as CSV, text or JSON, and read from JSON, in well under a second; as PDF in
// under 30 seconds (10,000 entries: under 3).
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "BenchProgram.h"
#include "app/ExportWriters.h"
#include "app/ProjectJson.h"

#if IOM_BENCH_PDF
#include <QGuiApplication>

#include "QtBenchMain.h"

#include "DocumentPainter.h"
#endif

namespace iom {
namespace {

struct Project {
  explicit Project(std::size_t count) : program(MakeProgram(count)), packets(MakePackets()) {}
  ExportSource Source() const { return {&program, packets.get(), Edition::Full, "/home/user/plant.qvl", 1, 0}; }
  InstructionList program;
  std::unique_ptr<PacketTable> packets;
};

void BM_BuildDocument(benchmark::State& state) {
  const Project p(static_cast<std::size_t>(state.range(0)));
  for (auto _ : state) benchmark::DoNotOptimize(BuildExportDocument(p.Source(), ExportContent::Both));
  state.SetComplexityN(state.range(0));
}

// The document built and written to a file, as 导出 and `iomconf-cli export` do.
void BM_ExportFile(benchmark::State& state, ExportFormat format) {
  const Project p(static_cast<std::size_t>(state.range(0)));
  const std::string path = Dir().File(std::string("export") + ExportExtension(format));
  for (auto _ : state) {
    std::string error;
    const ExportDocument doc = BuildExportDocument(p.Source(), ExportContent::Both);
    if (!ExportToFile(doc, p.Source(), format, path, &error)) state.SkipWithError(error.c_str());
  }
  state.SetComplexityN(state.range(0));
}

void BM_ReadJson(benchmark::State& state) {
  const Project p(static_cast<std::size_t>(state.range(0)));
  const std::string text = ProjectJsonText(p.program, p.packets.get(), Edition::Full, nullptr);
  auto packets = std::make_unique<PacketTable>();
  for (auto _ : state) {
    InstructionList read;
    if (!ReadProjectJson(text, Edition::Full, read, *packets).ok || read.Count() != p.program.Count())
      state.SkipWithError("read failed");
    benchmark::DoNotOptimize(read);
  }
  state.SetComplexityN(state.range(0));
}

#if IOM_BENCH_PDF
void BM_ExportPdf(benchmark::State& state) {
  const Project p(static_cast<std::size_t>(state.range(0)));
  const std::string path = Dir().File("export.pdf");
  for (auto _ : state) {
    std::string error;
    const ExportDocument doc = BuildExportDocument(p.Source(), ExportContent::Both);
    if (!gui::WritePdf(doc, path, &error)) state.SkipWithError(error.c_str());
  }
  state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_ExportPdf)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)->Iterations(1);
#endif

BENCHMARK(BM_BuildDocument)->RangeMultiplier(10)->Range(1000, 100000)->Unit(benchmark::kMillisecond)->Complexity();
BENCHMARK_CAPTURE(BM_ExportFile, txt, ExportFormat::Text)->RangeMultiplier(10)->Range(1000, 100000)->Unit(benchmark::kMillisecond)->Complexity();
BENCHMARK_CAPTURE(BM_ExportFile, csv, ExportFormat::Csv)->RangeMultiplier(10)->Range(1000, 100000)->Unit(benchmark::kMillisecond)->Complexity();
BENCHMARK_CAPTURE(BM_ExportFile, html, ExportFormat::Html)->RangeMultiplier(10)->Range(1000, 100000)->Unit(benchmark::kMillisecond)->Complexity();
BENCHMARK_CAPTURE(BM_ExportFile, json, ExportFormat::Json)->RangeMultiplier(10)->Range(1000, 100000)->Unit(benchmark::kMillisecond)->Complexity();
BENCHMARK(BM_ReadJson)->RangeMultiplier(10)->Range(1000, 100000)->Unit(benchmark::kMillisecond)->Complexity();

}  // namespace
}  // namespace iom

#if IOM_BENCH_PDF
int main(int argc, char** argv) { return iom::bench::RunQtBenchmarks<QGuiApplication>(argc, argv); }
#else
BENCHMARK_MAIN();
#endif
