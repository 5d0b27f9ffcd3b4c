// SPDX-License-Identifier: GPL-3.0-or-later
#include "QtInvoker.h"

#include <QMetaObject>

namespace iom::gui {

// Returns before the function runs, even when called on the GUI thread itself.
void QtInvoker::Post(std::function<void()> fn) {
  QMetaObject::invokeMethod(&m_target, std::move(fn), Qt::QueuedConnection);
}

}  // namespace iom::gui
