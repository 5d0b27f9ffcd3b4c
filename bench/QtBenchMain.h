// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The main of a benchmark that shows Qt views: an application on the offscreen
// platform (no display needed), then the benchmarks the command line selects.
#include <QApplication>
#include <benchmark/benchmark.h>

namespace iom::bench {

inline int RunQtBenchmarks(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}

}  // namespace iom::bench
