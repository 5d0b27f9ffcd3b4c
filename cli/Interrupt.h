// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The ways a batch can be told to stop while it runs: Ctrl+C (SIGINT), SIGTERM, a
// closed terminal (SIGHUP) and a reader that went away (SIGPIPE: `| head -2`). Each
// asks the batch to stop cleanly (it looks at Requested() on every turn of its loop),
// so that every target still gets its report line. After SIGINT, SIGTERM or SIGHUP the
// signal has its default action again, so that a second one ends the program at once;
// SIGPIPE stays caught, so that later writes to the closed pipe fail (EPIPE) instead
// of ending the program before its report is complete.
#include <csignal>

namespace iom::cli {

class InterruptGuard {
 public:
  InterruptGuard();   // catches the signals
  ~InterruptGuard();  // gives them back their earlier actions
  InterruptGuard(const InterruptGuard&) = delete;
  InterruptGuard& operator=(const InterruptGuard&) = delete;

  static bool Requested();
  // From now on, for the rest of the run, a write to a pipe that nobody reads fails
  // quietly (EPIPE) and asks for nothing: the results are safe in the report.
  void IgnoreBrokenPipe();

 private:
  struct sigaction m_old_int {};
  struct sigaction m_old_term {};
  struct sigaction m_old_hup {};
  struct sigaction m_old_pipe {};
};

}  // namespace iom::cli
