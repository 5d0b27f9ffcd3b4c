// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The traffic monitor window: not modal. It polls the logic on a timer and tells its
// list which lines came and went (so a busy line costs one update a few times a
// second, never one per byte); the list asks for the text of the lines it shows only.
// 清空, 暂停 and 保存 go to the logic; Ctrl+C copies the selected lines. Closing it
// tells the logic, which stops the trace.
#include <QTimer>
#include <QWidget>
#include <memory>

namespace Ui {
class TrafficMonitorView;
}

namespace iom {
class TrafficMonitor;
}

namespace iom::gui {

class TrafficLinesModel;

class TrafficMonitorView : public QWidget {
  Q_OBJECT

 public:
  // How often the window takes what the trace recorded.
  static constexpr int kPollMs = 200;

  TrafficMonitorView(TrafficMonitor& logic, QWidget* parent);
  ~TrafficMonitorView() override;

  // Takes the new lines now (the timer does it too).
  void Poll();
  // The text of the lines the list holds, one per line (for tests and copying).
  QString ShownText() const;

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  void ShowCount();
  void CopySelection();

  TrafficMonitor& m_logic;
  std::unique_ptr<Ui::TrafficMonitorView> m_ui;
  std::unique_ptr<TrafficLinesModel> m_model;
  QTimer m_timer;
};

}  // namespace iom::gui
