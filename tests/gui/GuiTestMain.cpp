// SPDX-License-Identifier: GPL-3.0-or-later
// The view tests' main: real widgets need an application object, and without a display
// they need Qt's offscreen platform.
#include <gtest/gtest.h>

#include <QApplication>
#include <QString>

namespace {

// The offscreen platform warns about every window feature it lacks (raising, size hints,
// keyboard grabs); those lines would bury the test output.
QtMessageHandler g_default_handler = nullptr;

void FilterMessages(QtMsgType type, const QMessageLogContext& context, const QString& message) {
  if (message.startsWith(QLatin1String("This plugin does not support"))) return;
  g_default_handler(type, context, message);
}

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  g_default_handler = qInstallMessageHandler(FilterMessages);
  testing::InitGoogleTest(&argc, argv);
  QApplication app(argc, argv);
  return RUN_ALL_TESTS();
}
