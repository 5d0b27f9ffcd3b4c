// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The export dialog (caption "导出"): the format, what to include and the file name,
// with 确定 and 取消. The logic proposes the name and keeps the choices.
#include <QDialog>

class QComboBox;
class QLineEdit;

namespace iom {
class ExportDialog;
}

namespace iom::gui {

class ExportDialogView : public QDialog {
  Q_OBJECT

 public:
  ExportDialogView(ExportDialog& logic, QWidget* parent);

  // "确定" (also Enter): closes only when the logic accepts.
  void accept() override;

 private:
  void Browse();

  ExportDialog& m_logic;
  QComboBox* m_format;
  QComboBox* m_content;
  QLineEdit* m_file;
};

}  // namespace iom::gui
