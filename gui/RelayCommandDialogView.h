// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The relay command generator's window: keeps the logic's fields in step with what the
// user types or chooses, and shows them again after "生成".
#include <QDialog>
#include <array>
#include <memory>

class QLineEdit;

namespace Ui {
class RelayCommandDialogView;
}

namespace iom {

class RelayCommandDialog;

class RelayCommandDialogView : public QDialog {
  Q_OBJECT

 public:
  RelayCommandDialogView(RelayCommandDialog& logic, QWidget* parent = nullptr);
  ~RelayCommandDialogView() override;

  // OK and Enter: closes only when every data field holds 0 to 255.
  void accept() override;

 private:
  void ConnectControls();
  void Render();
  std::array<QLineEdit*, 4> DataEdits() const;

  RelayCommandDialog& m_logic;
  std::unique_ptr<Ui::RelayCommandDialogView> m_ui;
};

}  // namespace iom
