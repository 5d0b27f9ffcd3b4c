// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The main of a benchmark that needs Qt: an application (QApplication for views,
// QGuiApplication for painting alone) on the offscreen platform, so that no display is
// needed, then the benchmarks the command line selects.
#include <QtGlobal>
#include <benchmark/benchmark.h>

namespace iom::bench {

template <class Application>
int RunQtBenchmarks(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  Application app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}

}  // namespace iom::bench
