// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/EventLoop.h"

namespace iom {

// Hands functions from posting threads to the thread that runs them, through a mutex-guarded queue
// that is emptied from the front.
void EventLoop::Post(std::function<void()> fn) {
  {
    std::lock_guard lock(m_mutex);
    m_queue.push_back(std::move(fn));
  }
  m_cv.notify_all();
}

int EventLoop::ProcessPending() {
  int ran = 0;
  for (;;) {
    std::function<void()> fn;
    {
      std::lock_guard lock(m_mutex);
      if (m_queue.empty()) return ran;
      fn = std::move(m_queue.front());
      m_queue.pop_front();
    }
    // The lock is released by now, so fn may call Post itself; what it adds runs in this same
    // pass.
    fn();
    ++ran;
  }
}

int EventLoop::RunFor(std::chrono::milliseconds timeout) {
  {
    std::unique_lock lock(m_mutex);
    m_cv.wait_for(lock, timeout, [&] { return !m_queue.empty(); });
  }
  return ProcessPending();
}

bool EventLoop::RunUntil(const std::function<bool()>& pred, std::chrono::milliseconds idle_timeout) {
  if (pred()) return true;
  for (;;) {
    std::function<void()> fn;
    {
      std::unique_lock lock(m_mutex);
      // The wait starts afresh after each function, so idle_timeout bounds one gap, not the total
      // time.
      if (!m_cv.wait_for(lock, idle_timeout, [&] { return !m_queue.empty(); })) return pred();
      fn = std::move(m_queue.front());
      m_queue.pop_front();
    }
    fn();
    if (pred()) return true;
  }
}

}  // namespace iom
