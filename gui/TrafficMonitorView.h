#pragma once
// The traffic monitor window: not modal, it polls the logic on a timer and appends the
// new lines (so a busy line costs one update a few times a second, never one per
// byte); 清空, 暂停 and 保存 go to the logic. Closing it tells the logic, which stops
// the trace.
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

class TrafficMonitorView : public QWidget {
  Q_OBJECT

 public:
  // How often the window takes what the trace recorded.
  static constexpr int kPollMs = 200;

  TrafficMonitorView(TrafficMonitor& logic, QWidget* parent);
  ~TrafficMonitorView() override;

  // Takes the new lines now (the timer does it too).
  void Poll();

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  void ShowCount();

  TrafficMonitor& m_logic;
  std::unique_ptr<Ui::TrafficMonitorView> m_ui;
  QTimer m_timer;
};

}  // namespace iom::gui
