// SPDX-License-Identifier: GPL-3.0-or-later
#include "ProgramListModel.h"

#include <QMimeData>

#include "model/ProgramListing.h"

namespace iom::gui {

// The listing is kept by reference, not copied, so it must outlive the model.
ProgramListModel::ProgramListModel(const ProgramListing& listing, QObject* parent)
    : QAbstractListModel(parent), m_listing(listing), m_rows(static_cast<int>(listing.Count())) {}

void ProgramListModel::Reset() {
  beginResetModel();
  m_rows = static_cast<int>(m_listing.Count());
  endResetModel();
}

// Qt wants the last row inclusive: first 3 and count 2 announce rows 3 to 4. A count of 0 would
// give a last row before the first, hence the early return.
void ProgramListModel::Inserted(int first, int count) {
  if (count <= 0) return;
  beginInsertRows(QModelIndex(), first, first + count - 1);
  m_rows += count;
  endInsertRows();
}

void ProgramListModel::Removed(int first, int count) {
  if (count <= 0) return;
  beginRemoveRows(QModelIndex(), first, first + count - 1);
  // The count changes between the begin and end calls, so views still see the old number when the
  // removal is announced.
  m_rows -= count;
  endRemoveRows();
}

// A flat list: only the invalid root index has rows, and a row has no children.
int ProgramListModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : m_rows; }

QVariant ProgramListModel::data(const QModelIndex& index, int role) const {
  // While the toolkit is being told of a removal, it may still ask for rows that are gone.
  if (!index.isValid() || role != Qt::DisplayRole || static_cast<std::size_t>(index.row()) >= m_listing.Count())
    return QVariant();
  return QString::fromStdString(m_listing.Row(static_cast<std::size_t>(index.row())));
}

Qt::ItemFlags ProgramListModel::flags(const QModelIndex& index) const {
  // Rows are dropped between rows, never onto one.
  if (!index.isValid()) return Qt::ItemIsDropEnabled;
  return Qt::ItemIsSelectable | Qt::ItemIsEnabled | Qt::ItemIsDragEnabled | Qt::ItemNeverHasChildren;
}

Qt::DropActions ProgramListModel::supportedDropActions() const { return Qt::MoveAction; }

QStringList ProgramListModel::mimeTypes() const { return {QString::fromLatin1(kRowMimeType)}; }

// Returning null for no rows tells Qt there is nothing to drag. Row 7 travels as the text "7", and
// the caller takes ownership of the object.
QMimeData* ProgramListModel::mimeData(const QModelIndexList& indexes) const {
  if (indexes.isEmpty()) return nullptr;
  auto* data = new QMimeData;
  data->setData(QString::fromLatin1(kRowMimeType), QByteArray::number(indexes.front().row()));
  return data;
}

int ProgramListModel::DraggedRow(const QMimeData* data) {
  if (data == nullptr || !data->hasFormat(QString::fromLatin1(kRowMimeType))) return -1;
  bool ok = false;
  const int row = data->data(QString::fromLatin1(kRowMimeType)).toInt(&ok);
  // A failed toInt gives 0, which is a real row, so ok decides and bad text becomes -1.
  return ok ? row : -1;
}

}  // namespace iom::gui
