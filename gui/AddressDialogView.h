// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The target-address dialog (caption "Dialog"): one field that the logic validates on
// every change and again on "确定".
#include <QDialog>
#include <memory>

namespace Ui {
class AddressDialog;
}

namespace iom {
class AddressDialog;
}

namespace iom::gui {

class AddressDialogView : public QDialog {
  Q_OBJECT

 public:
  AddressDialogView(AddressDialog& logic, QWidget* parent);
  ~AddressDialogView() override;

  // "确定" (also Enter): closes only when the logic accepts the value.
  void accept() override;

 private:
  AddressDialog& m_logic;
  std::unique_ptr<Ui::AddressDialog> m_ui;
};

}  // namespace iom::gui
