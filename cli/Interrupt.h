// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The ways a batch can be told to stop while it runs: Ctrl+C (SIGINT), SIGTERM and a
// closed terminal (SIGHUP). Each asks the batch to stop cleanly (it looks at
// Requested() on every turn of its loop), so that every target still gets its report
// line. After one of them the signal has its default action again, so that a second
// one ends the program at once.
//
// A reader that went away (`| head -2`) is no such request: iomconf-cli ignores
// SIGPIPE from its start, so a write into a closed pipe fails (EPIPE) and is told,
// while the modules already begun are finished (see main.cpp).
#include <csignal>

namespace iom::cli {

class InterruptGuard {
 public:
  InterruptGuard();   // catches the signals
  ~InterruptGuard();  // gives them back their earlier actions
  InterruptGuard(const InterruptGuard&) = delete;
  InterruptGuard& operator=(const InterruptGuard&) = delete;

  static bool Requested();

 private:
  struct sigaction m_old_int {};
  struct sigaction m_old_term {};
  struct sigaction m_old_hup {};
};

}  // namespace iom::cli
