// SPDX-License-Identifier: GPL-3.0-or-later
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

// Times a save to a path where no file exists. The iterations share one path, so the file from the
// previous save has to go before the next one starts.
void BM_SaveNewProject(benchmark::State& state) {
  const InstructionList program = MakeProgram(static_cast<std::size_t>(state.range(0)));
  const auto packets = MakePackets();
  const std::string path = Dir().File("new.qvl");
  for (auto _ : state) {
    // Deletion happens with the clock stopped, so only the write is counted.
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
  // An untimed first save puts the file in place, so every timed save, the first included, finds
  // an existing one. If it fails, the loop below runs no iterations.
  if (!WriteProject(path, program, *packets, Edition::Full, nullptr, nullptr)) state.SkipWithError("save failed");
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
  if (!WriteProject(path, program, *packets, Edition::Full, nullptr, nullptr)) state.SkipWithError("save failed");
  auto read_packets = std::make_unique<PacketTable>();
  for (auto _ : state) {
    // A fresh list each time keeps the count check below honest. Its destruction at the end of the
    // iteration falls inside the measured time, while the packet table is reused.
    InstructionList read;
    ProjectReadResult r = ReadProject(path, PlaceMode::Replace, -1, read, *read_packets, Edition::Full);
    if (!r.ok || read.Count() != program.Count()) state.SkipWithError("open failed");
    benchmark::DoNotOptimize(read);
  }
  state.SetComplexityN(state.range(0));
}

// Large files that are no ordinary project: a 50 MiB remark (read whole), 50 MiB of
// random bytes and 50 MiB of bare line breaks (both refused).
void BM_OpenLargeFile(benchmark::State& state) {
  // 50 << 20 is 52,428,800 bytes.
  constexpr std::size_t kSize = 50 << 20;
  std::string bytes;
  switch (state.range(0)) {
    case 0:
      bytes = "[type]\r\ntype=plc_in_out_V2\r\n[num]\r\nnum=1\r\n";
      // The literal is split around "0" because a hex escape takes every hex digit that follows:
      // "\xDA0" would be read as one escape too large for a char.
      bytes += "[\xB5\xDA" "0" "\xCC\xF5]\r\n\xB1\xB8\xD7\xA2=";  // [第0条] 备注=
      bytes.append(kSize, 'r');
      break;
    case 1: {
      // The fixed seed gives the same bytes on each run. It must not be zero, since these shifts
      // and XORs would then yield zero forever.
      std::uint64_t seed = 3;
      bytes.resize(kSize);
      for (char& c : bytes) {
        seed ^= seed << 13;
        seed ^= seed >> 7;
        seed ^= seed << 17;
        c = static_cast<char>(seed >> 32);
      }
      break;
    }
    default: bytes.assign(kSize, '\n'); break;
  }
  const std::string path = Dir().File("large.qvl");
  if (std::FILE* f = std::fopen(path.c_str(), "wb")) {
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
  }
  auto packets = std::make_unique<PacketTable>();
  for (auto _ : state) {
    InstructionList read;
    ProjectReadResult r = ReadProject(path, PlaceMode::Replace, -1, read, *packets, Edition::Full);
    // Only case 0 may be read successfully; for cases 1 and 2 a successful read is the error.
    if (r.ok != (state.range(0) == 0)) state.SkipWithError("unexpected result");
    benchmark::DoNotOptimize(read);
  }
}

void BM_RenderListing(benchmark::State& state) {
  const InstructionList program = MakeProgram(static_cast<std::size_t>(state.range(0)));
  for (auto _ : state) {
    Listing listing = RenderListing(program, 1, Edition::Full);
    benchmark::DoNotOptimize(listing);
  }
  state.SetComplexityN(state.range(0));
}

// Runs with 1000, 10000 and 100000 entries. Complexity() fits a growth curve to the times, using
// the N each run passes to SetComplexityN.
BENCHMARK(BM_SaveNewProject)->RangeMultiplier(10)->Range(1000, 100000)->Unit(benchmark::kMillisecond)->Complexity();
BENCHMARK(BM_SaveOverProject)->RangeMultiplier(10)->Range(1000, 100000)->Unit(benchmark::kMillisecond)->Complexity();
BENCHMARK(BM_OpenProject)->RangeMultiplier(10)->Range(1000, 100000)->Unit(benchmark::kMillisecond)->Complexity();
// The arguments 0, 1 and 2 select the content, not a size, so no complexity is fitted.
BENCHMARK(BM_OpenLargeFile)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RenderListing)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond)->Complexity();

}  // namespace
}  // namespace iom

BENCHMARK_MAIN();
