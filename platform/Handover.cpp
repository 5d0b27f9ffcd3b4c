// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/Handover.h"

namespace iom {

// Lets the waiting worker, the queued closure and Cancel() share one State, so that it outlives
// whichever leaves first. After Cancel(), nothing is handed over until Rearm() swaps in a new
// State.
Handover::Handover(UiInvoker& ui) : m_ui(ui), m_state(std::make_shared<State>()) {}

bool Handover::RunAndWait(std::function<void()> fn) {
  std::shared_ptr<State> state;
  {
    std::lock_guard lock(m_state_mutex);
    state = m_state;
  }
  auto done = std::make_shared<bool>(false);
  {
    std::lock_guard lock(state->mutex);
    if (state->cancelled) return false;
  }
  m_ui.Post([state, done, fn = std::move(fn)] {
    {
      std::lock_guard lock(state->mutex);
      if (state->cancelled) return;
    }
    // Runs with no lock held, so fn may itself call Cancel().
    fn();
    std::lock_guard lock(state->mutex);
    *done = true;
    state->cv.notify_all();
  });
  std::unique_lock lock(state->mutex);
  state->cv.wait(lock, [&] { return *done || state->cancelled; });
  return *done;
}

void Handover::Cancel() {
  std::shared_ptr<State> state;
  {
    std::lock_guard lock(m_state_mutex);
    state = m_state;
  }
  std::lock_guard lock(state->mutex);
  state->cancelled = true;
  state->cv.notify_all();
}

void Handover::Rearm() {
  std::lock_guard lock(m_state_mutex);
  // Closures queued before the cancel keep the old State, and so stay dropped.
  m_state = std::make_shared<State>();
}

}  // namespace iom
