// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The UI thread owns all state. Worker threads reach it only through a UiInvoker:
// Post() queues a function to run on the UI thread and returns at once. The GUI
// implements it with a queued Qt invocation, the CLI and tests with EventLoop.
#include <functional>

namespace iom {

class UiInvoker {
 public:
  virtual ~UiInvoker() = default;
  // Thread-safe. Runs fn later on the UI thread, in the order posted.
  virtual void Post(std::function<void()> fn) = 0;
};

}  // namespace iom
