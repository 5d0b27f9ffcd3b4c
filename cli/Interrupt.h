#pragma once
// Ctrl+C (SIGINT) and SIGTERM while a batch runs. The first asks the batch to stop
// cleanly (it looks at Requested() on every turn of its loop); the signal then has
// its default action again, so that a second one ends the program at once.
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
};

}  // namespace iom::cli
