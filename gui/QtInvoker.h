// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// UiInvoker on Qt: work posted from any thread runs on the GUI thread as a queued
// call on an object that lives there, in the order posted.
#include <QObject>

#include "platform/UiInvoker.h"

namespace iom::gui {

class QtInvoker : public UiInvoker {
 public:
  // Make it on the GUI thread; it must outlive every thread that posts to it.
  QtInvoker() = default;
  void Post(std::function<void()> fn) override;

 private:
  QObject m_target;
};

}  // namespace iom::gui
