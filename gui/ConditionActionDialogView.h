// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The condition/action editor's window. It renders the logic's state after every event
// (also after a remote-control report from the module) and forwards only the user's own
// actions; every rule lives in ConditionActionDialog.
#include <QDialog>
#include <memory>

namespace Ui {
class ConditionActionDialogView;
}

namespace iom {

class ConditionActionDialog;

class ConditionActionDialogView : public QDialog {
  Q_OBJECT

 public:
  // Shows a logic whose Start() has run (its owner starts it); exec() returns Accepted
  // when the logic closed with OK.
  ConditionActionDialogView(ConditionActionDialog& logic, QWidget* parent = nullptr);
  ~ConditionActionDialogView() override;

  void accept() override;  // 确认, Enter
  void reject() override;  // 取消, Escape, the close box

 protected:
  // Focus gained by parameters 3 and 4.
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void ConnectControls();
  void Render();
  void Finish();

  ConditionActionDialog& m_logic;
  std::unique_ptr<Ui::ConditionActionDialogView> m_ui;
};

}  // namespace iom
