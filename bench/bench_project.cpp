// Saving and opening project files, and rendering the listing, for growing programs.
// Both must stay linear: ten times the entries may cost about ten times the time.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>
#include <string>

#include "BenchProgram.h"
#include "app/ProjectFile.h"
#include "model/Listing.h"

namespace iom {
namespace {

void BM_SaveNewProject(benchmark::State& state) {
  const InstructionList program = MakeProgram(static_cast<std::size_t>(state.range(0)));
  const auto packets = MakePackets();
  const std::string path = Dir().File("new.qvl");
  for (auto _ : state) {
    state.PauseTiming();
    std::remove(path.c_str());
    state.ResumeTiming();
    if (!WriteProject(path, program, *packets, Edition::Full, nullptr, nullptr)) state.SkipWithError("save failed");
  }
  state.SetComplexityN(state.range(0));
}

void BM_SaveOverProject(benchmark::State& state) {
  const InstructionList program = MakeProgram(static_cast<std::size_t>(state.range(0)));
  const auto packets = MakePackets();
  const std::string path = Dir().File("over.qvl");
  std::remove(path.c_str());
  WriteProject(path, program, *packets, Edition::Full, nullptr, nullptr);
  for (auto _ : state) {
    if (!WriteProject(path, program, *packets, Edition::Full, nullptr, nullptr)) state.SkipWithError("save failed");
  }
  state.SetComplexityN(state.range(0));
}

void BM_OpenProject(benchmark::State& state) {
  const InstructionList program = MakeProgram(static_cast<std::size_t>(state.range(0)));
  const auto packets = MakePackets();
  const std::string path = Dir().File("open.qvl");
  std::remove(path.c_str());
  WriteProject(path, program, *packets, Edition::Full, nullptr, nullptr);
  auto read_packets = std::make_unique<PacketTable>();
  for (auto _ : state) {
    InstructionList read;
    ProjectReadResult r = ReadProject(path, PlaceMode::Replace, -1, read, *read_packets, Edition::Full);
    if (!r.ok || read.Count() != program.Count()) state.SkipWithError("open failed");
    benchmark::DoNotOptimize(read);
  }
  state.SetComplexityN(state.range(0));
}

void BM_RenderListing(benchmark::State& state) {
  const InstructionList program = MakeProgram(static_cast<std::size_t>(state.range(0)));
  for (auto _ : state) {
    Listing listing = RenderListing(program, 1, Edition::Full);
    benchmark::DoNotOptimize(listing);
  }
  state.SetComplexityN(state.range(0));
}

BENCHMARK(BM_SaveNewProject)->RangeMultiplier(10)->Range(1000, 100000)->Unit(benchmark::kMillisecond)->Complexity();
BENCHMARK(BM_SaveOverProject)->RangeMultiplier(10)->Range(1000, 100000)->Unit(benchmark::kMillisecond)->Complexity();
BENCHMARK(BM_OpenProject)->RangeMultiplier(10)->Range(1000, 100000)->Unit(benchmark::kMillisecond)->Complexity();
BENCHMARK(BM_RenderListing)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond)->Complexity();

}  // namespace
}  // namespace iom

BENCHMARK_MAIN();
