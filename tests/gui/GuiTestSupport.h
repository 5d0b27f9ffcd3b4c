// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Helpers for the view tests: waiting while Qt runs its events, and acting on the
// modal dialog that a command opens.
#include <QApplication>
#include <QElapsedTimer>
#include <QTest>
#include <QTimer>
#include <QWidget>
#include <chrono>
#include <functional>

namespace iom::test {

// Runs Qt's events until pred() holds or `timeout` has passed (by default, a time only a
// hang takes); returns pred().
inline bool WaitUntil(const std::function<bool()>& pred, std::chrono::milliseconds timeout = std::chrono::seconds(20)) {
  QElapsedTimer clock;
  clock.start();
  while (!pred()) {
    if (clock.elapsed() > timeout.count()) return false;
    QTest::qWait(5);
  }
  return true;
}

// Once the next modal dialog of type T is open, runs `act` on it (which must close it).
template <typename T>
void WhenDialogOpens(std::function<void(T&)> act) {
  auto* poll = new QTimer;
  poll->setInterval(5);
  QObject::connect(poll, &QTimer::timeout, [poll, act] {
    if (auto* dialog = qobject_cast<T*>(QApplication::activeModalWidget())) {
      poll->stop();
      poll->deleteLater();
      act(*dialog);
    }
  });
  poll->start();
}

}  // namespace iom::test
