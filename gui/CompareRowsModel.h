// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The rows of the compare dialog's tables for the toolkit: a sign, the two sides'
// entry numbers and texts. A row's texts are fetched from the logic only when the
// table draws it; a marked row's background is a tint of the palette's base colour in
// its mark's hue, light under a light palette and dark under a dark one, always far
// enough from the palette's text colour to stay readable.
#include <QAbstractTableModel>
#include <QBrush>
#include <QPalette>
#include <array>
#include <functional>

#include "app/CompareDialog.h"

namespace iom::gui {

class CompareRowsModel : public QAbstractTableModel {
  Q_OBJECT

 public:
  enum Column { kSign, kLeftNumber, kLeft, kRightNumber, kRight, kColumns };
  using RowSource = std::function<CompareDialog::Row(std::size_t)>;
  using MarkSource = std::function<CompareDialog::Mark(std::size_t)>;

  CompareRowsModel(std::size_t rows, RowSource row, MarkSource mark, QString module_title, QObject* parent);

  // The marks' backgrounds follow `palette` (the table's, again when it changes).
  void SetPalette(const QPalette& palette);
  // A marked row's background under `palette`.
  static QColor MarkBackground(CompareDialog::Mark mark, const QPalette& palette);

  int rowCount(const QModelIndex& parent = QModelIndex()) const override;
  int columnCount(const QModelIndex& parent = QModelIndex()) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
  Qt::ItemFlags flags(const QModelIndex& index) const override;

 private:
  int m_rows;
  RowSource m_row;
  MarkSource m_mark;
  QString m_module_title;
  std::array<QBrush, 5> m_backgrounds;  // by mark
};

}  // namespace iom::gui
