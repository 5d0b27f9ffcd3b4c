#pragma once
// The compare dialog: the project's program and the module's side by side, one row
// per aligned entry, the differing rows coloured and signed as the logic marks them;
// the differing packets below; the logic's summary above.
#include <QDialog>
#include <memory>

namespace Ui {
class CompareDialogView;
}

namespace iom {
class CompareDialog;
}

namespace iom::gui {

class CompareDialogView : public QDialog {
  Q_OBJECT

 public:
  CompareDialogView(const CompareDialog& logic, QWidget* parent);
  ~CompareDialogView() override;

 private:
  std::unique_ptr<Ui::CompareDialogView> m_ui;
};

}  // namespace iom::gui
