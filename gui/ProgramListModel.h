// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The program list's rows for the toolkit: one row per entry, its text rendered by the
// logic's listing only when the list draws it. The model keeps its own row count, moved
// on only when the logic reports rows inserted or removed, so the list is always told
// of a change in the order the toolkit expects. (A row whose text changed is simply
// drawn again: see ProgramListView::RowsChanged.) Rows can be dragged within the list.
#include <QAbstractListModel>

namespace iom {
class ProgramListing;
}

namespace iom::gui {

class ProgramListModel : public QAbstractListModel {
  Q_OBJECT

 public:
  // The format of a dragged row: its number as decimal text.
  static constexpr const char* kRowMimeType = "application/x-iomconf-row";

  explicit ProgramListModel(const ProgramListing& listing, QObject* parent = nullptr);

  // What the logic reports.
  void Reset();
  void Inserted(int first, int count);
  void Removed(int first, int count);

  int rowCount(const QModelIndex& parent = QModelIndex()) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  Qt::ItemFlags flags(const QModelIndex& index) const override;
  Qt::DropActions supportedDropActions() const override;
  QStringList mimeTypes() const override;
  QMimeData* mimeData(const QModelIndexList& indexes) const override;

  // The row a dragged item carries; -1 when the data holds none.
  static int DraggedRow(const QMimeData* data);

 private:
  const ProgramListing& m_listing;
  int m_rows = 0;
};

}  // namespace iom::gui
