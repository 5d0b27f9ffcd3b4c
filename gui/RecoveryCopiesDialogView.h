// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The list of recovery copies (文件 ▸ 恢复副本…): the logic's rows in a table, the
// selected copy's detail under it, and 打开, 删除 and 关闭, each enabled as the logic
// says.
#include <QDialog>

class QLabel;
class QPushButton;
class QTreeWidget;

namespace iom {
class RecoveryCopiesDialog;
}

namespace iom::gui {

class RecoveryCopiesDialogView : public QDialog {
  Q_OBJECT

 public:
  RecoveryCopiesDialogView(RecoveryCopiesDialog& logic, QWidget* parent);

 private:
  // Shows the logic's rows, selection, detail and buttons again.
  void Refresh();
  void ShowSelection();

  RecoveryCopiesDialog& m_logic;
  QTreeWidget* m_table = nullptr;
  QLabel* m_detail = nullptr;
  QPushButton* m_open = nullptr;
  QPushButton* m_delete = nullptr;
};

}  // namespace iom::gui
