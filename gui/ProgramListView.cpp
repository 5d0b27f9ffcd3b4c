// SPDX-License-Identifier: GPL-3.0-or-later
#include "ProgramListView.h"

#include <QDropEvent>
#include <QMouseEvent>
#include <QStyledItemDelegate>
#include <algorithm>

#include "ProgramListModel.h"

namespace iom::gui {
namespace {

// All rows are as high as one row of text, and as wide as the widest row can be, so
// the list never has to shape a row it does not show. A column is half the width of a
// CJK character in the list's font.
class UniformRowDelegate : public QStyledItemDelegate {
 public:
  UniformRowDelegate(const ProgramListView& list, QObject* parent) : QStyledItemDelegate(parent), m_list(list) {}

  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    const QSize natural = QStyledItemDelegate::sizeHint(option, index);
    if (!m_list.widest_row_columns) return natural;
    const int column = (option.fontMetrics.horizontalAdvance(QChar(0x4E2D)) + 1) / 2;
    const auto columns = static_cast<int>(std::min<std::size_t>(m_list.widest_row_columns(), 100000));
    return {std::max(natural.width(), columns * column + 2 * option.fontMetrics.averageCharWidth()), natural.height()};
  }

 private:
  const ProgramListView& m_list;
};

}  // namespace

ProgramListView::ProgramListView(QWidget* parent) : QListView(parent) {
  setItemDelegate(new UniformRowDelegate(*this, this));
  setUniformItemSizes(true);
  setSelectionMode(QAbstractItemView::SingleSelection);
  setEditTriggers(QAbstractItemView::NoEditTriggers);
  setMovement(QListView::Static);
  setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
  setTextElideMode(Qt::ElideNone);  // long rows scroll sideways
  setDragEnabled(true);
  setAcceptDrops(true);
  setDropIndicatorShown(true);
  setDragDropMode(QAbstractItemView::InternalMove);
  setDefaultDropAction(Qt::MoveAction);
  setDragDropOverwriteMode(false);
}

void ProgramListView::mouseDoubleClickEvent(QMouseEvent* event) {
  QListView::mouseDoubleClickEvent(event);
  if (event->button() == Qt::LeftButton && on_double_click) on_double_click();
}

int ProgramListView::DropTarget(const QPoint& pos) const {
  const QModelIndex index = indexAt(pos);
  if (!index.isValid()) return model() != nullptr ? model()->rowCount() : 0;
  return pos.y() < visualRect(index).center().y() ? index.row() : index.row() + 1;
}

void ProgramListView::dropEvent(QDropEvent* event) {
  const int row = ProgramListModel::DraggedRow(event->mimeData());
  if (row < 0) {
    event->ignore();
    return;
  }
  // The move is the logic's: the list itself neither inserts nor removes a row.
  const int before = DropTarget(event->position().toPoint());
  event->setDropAction(Qt::MoveAction);
  event->accept();
  stopAutoScroll();
  setState(QAbstractItemView::NoState);
  viewport()->update();
  if (on_row_dropped) on_row_dropped(row, before);
}

void ProgramListView::RowsWidthChanged() { scheduleDelayedItemsLayout(); }

void ProgramListView::RowsChanged(int first, int end) {
  if (end <= first || model() == nullptr) return;
  const QModelIndex top = indexAt(QPoint(0, 0));
  const QModelIndex bottom = indexAt(QPoint(0, viewport()->height() - 1));
  const int shown_first = std::max(first, top.isValid() ? top.row() : 0);
  const int shown_last = std::min(end - 1, bottom.isValid() ? bottom.row() : model()->rowCount() - 1);
  if (shown_first > shown_last) return;
  const QRect rows = visualRect(model()->index(shown_first, 0)).united(visualRect(model()->index(shown_last, 0)));
  viewport()->update(QRect(0, rows.top(), viewport()->width(), rows.height()));
}

}  // namespace iom::gui
