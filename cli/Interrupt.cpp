// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/Interrupt.h"

namespace iom::cli {
namespace {

// The handler does nothing but set this flag, because a volatile sig_atomic_t is among the few
// things a signal handler may write.
volatile std::sig_atomic_t g_requested = 0;

void OnSignal(int) { g_requested = 1; }

void Catch(int signal_number, int flags, struct sigaction* old) {
  struct sigaction action {};
  action.sa_handler = OnSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = flags;
  sigaction(signal_number, &action, old);
}

}  // namespace

InterruptGuard::InterruptGuard() {
  // Cleared before the handlers are installed; clearing it afterwards could wipe out a signal that
  // arrived in between.
  g_requested = 0;
  Catch(SIGINT, SA_RESETHAND, &m_old_int);  // a second signal takes its default action
  Catch(SIGTERM, SA_RESETHAND, &m_old_term);
  Catch(SIGHUP, SA_RESETHAND, &m_old_hup);
}

InterruptGuard::~InterruptGuard() {
  sigaction(SIGINT, &m_old_int, nullptr);
  sigaction(SIGTERM, &m_old_term, nullptr);
  sigaction(SIGHUP, &m_old_hup, nullptr);
}

bool InterruptGuard::Requested() { return g_requested != 0; }

}  // namespace iom::cli
