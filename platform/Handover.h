// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Hands work from a worker thread to the UI thread and waits until it has been done,
// so that received bytes are handled on the UI thread in arrival order while the
// worker waits. Unlike a plain blocking invocation it can be cancelled: the UI thread
// cancels before it joins the worker, so stopping a worker never dead-locks on a
// hand-over that the UI thread would have to run itself.
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>

#include "platform/UiInvoker.h"

namespace iom {

class Handover {
 public:
  explicit Handover(UiInvoker& ui);

  // Worker thread: runs fn on the UI thread and waits until it has run. Returns false
  // without running fn once Cancel() has been called.
  bool RunAndWait(std::function<void()> fn);

  // Any thread: wakes a waiting RunAndWait and makes every later one return false.
  // Work already queued but not yet run is dropped.
  void Cancel();

  // Arms the hand-over again for a new worker after Cancel().
  void Rearm();

 private:
  struct State {
    std::mutex mutex;
    std::condition_variable cv;
    bool cancelled = false;
  };
  UiInvoker& m_ui;
  std::shared_ptr<State> m_state;
  std::mutex m_state_mutex;  // guards m_state itself (Rearm vs. RunAndWait)
};

}  // namespace iom
