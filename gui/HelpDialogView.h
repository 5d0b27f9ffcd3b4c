// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The help box ("帮助"): the logic's text in an editable multi-line field; edits are
// discarded when it closes. Its "用户指南…" button opens the user guide.
#include <QDialog>
#include <memory>

namespace Ui {
class HelpDialog;
}

namespace iom {
class HelpDialog;
}

namespace iom::gui {

class HelpDialogView : public QDialog {
  Q_OBJECT

 public:
  HelpDialogView(const HelpDialog& logic, QWidget* parent);
  ~HelpDialogView() override;

 private:
  std::unique_ptr<Ui::HelpDialog> m_ui;
};

}  // namespace iom::gui
