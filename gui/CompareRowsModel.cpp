// SPDX-License-Identifier: GPL-3.0-or-later
#include "Texts.h"
#include "CompareRowsModel.h"
#include "platform/Translate.h"

#include <algorithm>
#include <climits>
#include <cmath>

namespace iom::gui {
namespace {

using Mark = CompareDialog::Mark;

// The hue each mark is tinted in: blue for compared in part, yellow for changed, red
// for missing on the module, green for missing in the project.
QColor Hue(Mark mark) {
  // Same yields an invalid QColor, which the callers read as "no tint"; so does a value outside
  // the enumerators.
  switch (mark) {
    case Mark::Same: return {};
    case Mark::SameInPart: return QColor(60, 130, 255);
    case Mark::Changed: return QColor(255, 200, 0);
    case Mark::OnlyProject: return QColor(255, 80, 80);
    case Mark::OnlyModule: return QColor(60, 180, 60);
  }
  return {};
}

// Moves each channel from `base` towards `hue` by `share`: 0 gives the base, 1 the hue. A base
// channel of 255 and a hue channel of 80 at 0.2 give 255 - 35 = 220.
QColor Mix(const QColor& base, const QColor& hue, double share) {
  auto channel = [&](int b, int h) { return static_cast<int>(std::lround(b + (h - b) * share)); };
  return QColor(channel(base.red(), hue.red()), channel(base.green(), hue.green()), channel(base.blue(), hue.blue()));
}

// The relative luminance and contrast ratio of two colours as the web's accessibility
// guidelines define them; 4.5 is the usual floor for text.
double Luminance(const QColor& c) {
  // Undoes the gamma of a channel in 0..1, linear near black and a power curve above, because the
  // weighted sum below holds for linear light.
  auto channel = [](double v) { return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
  return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) + 0.0722 * channel(c.blueF());
}
double Contrast(const QColor& a, const QColor& b) {
  const double la = Luminance(a), lb = Luminance(b);
  // The lighter colour goes on top, so the order of the arguments does not matter. The result runs
  // from 1 for equal luminance to 21 for black on white (1.05 / 0.05), and the added 0.05 keeps
  // the divisor above zero.
  return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

constexpr double kMinContrast = 4.5;

}  // namespace

// The toolkit counts rows in int, so a larger count is cut to INT_MAX. Both sources are kept and
// called later, while the table is drawn: whatever they refer to has to live as long as the model.
CompareRowsModel::CompareRowsModel(std::size_t rows, RowSource row, MarkSource mark, QString module_title,
                                   QObject* parent)
    : QAbstractTableModel(parent),
      m_rows(static_cast<int>(std::min<std::size_t>(rows, INT_MAX))),
      m_row(std::move(row)),
      m_mark(std::move(mark)),
      m_module_title(std::move(module_title)) {}

QColor CompareRowsModel::MarkBackground(Mark mark, const QPalette& palette) {
  const QColor hue = Hue(mark);
  if (!hue.isValid()) return {};
  // Both colours come from the Active group, so a tint does not depend on whether the window has
  // the focus.
  const QColor base = palette.color(QPalette::Active, QPalette::Base);
  const QColor text = palette.color(QPalette::Active, QPalette::Text);
  // As much of the hue as leaves the text readable on it (or as it is on the base).
  const double floor = std::min(kMinContrast, Contrast(base, text));
  // Strongest share first: the first one that reaches the floor wins. If the palette's own text
  // contrast is 3, the floor is 3 and not 4.5, as a tint could hardly do better.
  for (double share : {0.3, 0.2, 0.1}) {
    const QColor tint = Mix(base, hue, share);
    if (Contrast(tint, text) >= floor) return tint;
  }
  // Even a tenth of the hue costs too much contrast, so the row gets the plain base and its sign
  // alone tells the mark.
  return base;
}

void CompareRowsModel::SetPalette(const QPalette& palette) {
  // Same is left out, so its brush keeps the default NoBrush. The mark's value is the array index
  // and has to stay below the array's size.
  for (Mark mark : {Mark::SameInPart, Mark::Changed, Mark::OnlyProject, Mark::OnlyModule}) {
    const QColor colour = MarkBackground(mark, palette);
    m_backgrounds[static_cast<std::size_t>(mark)] = colour.isValid() ? QBrush(colour) : QBrush();
  }
  // An empty table has no valid corner indexes to report. The role list limits the update to
  // backgrounds.
  if (m_rows > 0) emit dataChanged(index(0, 0), index(m_rows - 1, kColumns - 1), {Qt::BackgroundRole});
}

// A valid parent is a cell, and cells of a flat table have no children.
int CompareRowsModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : m_rows; }

int CompareRowsModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : kColumns; }

QVariant CompareRowsModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.row() >= m_rows) return QVariant();
  const auto row = static_cast<std::size_t>(index.row());
  const int column = index.column();
  // Backgrounds and signs need the mark alone and are answered before m_row has to build any
  // texts.
  if (role == Qt::BackgroundRole) {
    const QBrush& brush = m_backgrounds[static_cast<std::size_t>(m_mark(row))];
    // An invalid QVariant leaves the background to the view.
    return brush.style() == Qt::NoBrush ? QVariant() : QVariant(brush);
  }
  if (role == Qt::DisplayRole && column == kSign) return QString::fromUtf8(CompareDialog::MarkSign(m_mark(row)));
  // A row too long for its half shows whole as a tip.
  const bool text = role == Qt::DisplayRole || (role == Qt::ToolTipRole && (column == kLeft || column == kRight));
  // Other roles, such as font or alignment, leave here too, so they do not cost a call of m_row.
  if (!text) return QVariant();
  // Nothing is cached: drawing the four text cells of one row calls m_row four times, so the
  // source should be cheap.
  const CompareDialog::Row r = m_row(row);
  switch (column) {
    case kLeftNumber: return QString::fromStdString(r.left_number);
    case kLeft: return QString::fromStdString(r.left);
    case kRightNumber: return QString::fromStdString(r.right_number);
    case kRight: return QString::fromStdString(r.right);
    default: return QVariant();
  }
}

QVariant CompareRowsModel::headerData(int section, Qt::Orientation orientation, int role) const {
  // Vertical headers and other roles get the toolkit's defaults.
  if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
    return QAbstractTableModel::headerData(section, orientation, role);
  switch (section) {
    case kSign: return QString();
    case kLeftNumber:
    case kRightNumber: return QTr("序号");
    case kLeft: return QString::fromUtf8(Tr(CompareDialog::kProjectTitle));
    case kRight: return m_module_title;
    default: return QVariant();
  }
}

Qt::ItemFlags CompareRowsModel::flags(const QModelIndex& index) const {
  if (!index.isValid()) return Qt::NoItemFlags;
  return Qt::ItemIsSelectable | Qt::ItemIsEnabled | Qt::ItemNeverHasChildren;
}

}  // namespace iom::gui
