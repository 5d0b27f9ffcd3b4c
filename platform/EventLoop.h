// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A plain UI-thread event loop for the CLI and the tests: worker threads Post()
// functions, the thread that owns the loop runs them in order.
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>

#include "platform/UiInvoker.h"

namespace iom {

class EventLoop : public UiInvoker {
 public:
  void Post(std::function<void()> fn) override;

  // Runs queued functions until the queue is empty. Returns how many ran.
  int ProcessPending();

  // Waits up to `timeout` for work, then runs everything queued. Returns how many ran.
  int RunFor(std::chrono::milliseconds timeout);

  // Runs work as it arrives until pred() is true (checked after each function) or
  // `idle_timeout` passes without any work arriving. Returns pred().
  bool RunUntil(const std::function<bool()>& pred, std::chrono::milliseconds idle_timeout);

 private:
  std::mutex m_mutex;
  std::condition_variable m_cv;
  std::deque<std::function<void()>> m_queue;
};

}  // namespace iom
