// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The compare dialog: the project's program and the module's side by side, one row
// per aligned entry, the differing rows tinted and signed as the logic marks them;
// the differing packets below; the logic's summary above. The tables show the logic's
// rows through models, which make a row's texts only when it is drawn.
#include <QDialog>
#include <memory>

namespace Ui {
class CompareDialogView;
}

namespace iom {
class CompareDialog;
}

namespace iom::gui {

class CompareRowsModel;

class CompareDialogView : public QDialog {
  Q_OBJECT

 public:
  CompareDialogView(const CompareDialog& logic, QWidget* parent);
  ~CompareDialogView() override;

 protected:
  void changeEvent(QEvent* event) override;

 private:
  std::unique_ptr<Ui::CompareDialogView> m_ui;
  CompareRowsModel* m_program = nullptr;
  CompareRowsModel* m_packets = nullptr;
};

}  // namespace iom::gui
