// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The program list: a single-selection list of uniform rows that draws only the rows in
// sight. A double-click reaches the logic after the list's own handling of the clicks
// has updated the selection; a row dragged and dropped between two rows is reported as
// a move, which the logic carries out.
#include <QListView>
#include <functional>

namespace iom::gui {

class ProgramListView : public QListView {
  Q_OBJECT

 public:
  explicit ProgramListView(QWidget* parent = nullptr);

  std::function<void()> on_double_click;
  // The row dragged, and the row it was dropped before (the row count: at the end).
  std::function<void(int row, int before)> on_row_dropped;
  // How wide the widest row is, in columns (see ProgramListing::WidestRowColumns).
  std::function<std::size_t()> widest_row_columns;

  // The row before which a drop at `pos` (viewport coordinates) places the dragged row.
  int DropTarget(const QPoint& pos) const;
  // Lays the rows out again after their widest width may have changed.
  void RowsWidthChanged();
  // The text of rows [first, end) changed: those in sight are drawn again. (The rows
  // all have one size, so nothing is laid out again, as the toolkit would do for every
  // row on a change of the model's data.)
  void RowsChanged(int first, int end);

 protected:
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void dropEvent(QDropEvent* event) override;
};

}  // namespace iom::gui
