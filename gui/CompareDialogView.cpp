// SPDX-License-Identifier: GPL-3.0-or-later
#include "CompareDialogView.h"

#include <QEvent>
#include <QHeaderView>
#include <QStyle>
#include <QTableView>
#include <algorithm>

#include "Appearance.h"
#include "CompareRowsModel.h"
#include "app/CompareDialog.h"
#include "ui_CompareDialogView.h"
#include "platform/Translate.h"

namespace iom::gui {
namespace {

constexpr int kWidthDlu = 560;
constexpr int kHeightDlu = 320;
using Column = CompareRowsModel::Column;
using Mark = CompareDialog::Mark;

// The width a column needs for `widest` and for its caption. The column is sized once
// from the widest text it can hold instead of by measuring its rows, which a table of
// 100,000 rows could not afford (and would size from the first rows only).
int ColumnWidth(const QTableView& table, int column, const QString& widest) {
  const int margin = table.style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, &table) + 1;
  const int cell = table.fontMetrics().horizontalAdvance(widest) + 2 * margin + (table.showGrid() ? 1 : 0);
  return std::max(cell, table.horizontalHeader()->sectionSizeHint(column));
}

void SetUp(QTableView* table, CompareRowsModel* model, std::size_t largest_number, bool numbered) {
  table->setModel(model);
  model->SetPalette(table->palette());
  table->verticalHeader()->setVisible(false);
  table->verticalHeader()->setDefaultSectionSize(table->fontMetrics().height() + 6);
  // The two programs share the width; a row too long for its half shows whole as a tip.
  QHeaderView* header = table->horizontalHeader();
  QString widest_sign;
  for (Mark mark : {Mark::SameInPart, Mark::Changed, Mark::OnlyProject, Mark::OnlyModule}) {
    const QString sign = QString::fromUtf8(CompareDialog::MarkSign(mark));
    if (table->fontMetrics().horizontalAdvance(sign) > table->fontMetrics().horizontalAdvance(widest_sign))
      widest_sign = sign;
  }
  // Digits may differ in width: the widest digit as many times as the largest number has.
  QChar widest_digit = u'0';
  for (char16_t d = u'1'; d <= u'9'; ++d) {
    if (table->fontMetrics().horizontalAdvance(QChar(d)) > table->fontMetrics().horizontalAdvance(widest_digit))
      widest_digit = QChar(d);
  }
  const QString widest_number(static_cast<int>(QString::number(largest_number).size()), widest_digit);
  header->setSectionResizeMode(QHeaderView::Fixed);
  header->resizeSection(Column::kSign, ColumnWidth(*table, Column::kSign, widest_sign));
  for (int c : {Column::kLeftNumber, Column::kRightNumber})
    header->resizeSection(c, ColumnWidth(*table, c, largest_number > 0 ? widest_number : QString()));
  for (int c : {Column::kLeft, Column::kRight}) header->setSectionResizeMode(c, QHeaderView::Stretch);
  table->setColumnHidden(Column::kLeftNumber, !numbered);
  table->setColumnHidden(Column::kRightNumber, !numbered);
  table->setCurrentIndex(QModelIndex());
}

}  // namespace

CompareDialogView::CompareDialogView(const CompareDialog& logic, QWidget* parent)
    : QDialog(parent), m_ui(std::make_unique<Ui::CompareDialogView>()) {
  m_ui->setupUi(this);
  setWindowTitle(QString::fromUtf8(Tr(CompareDialog::kCaption)));
  m_ui->labelSummary->setText(QString::fromStdString(logic.Summary()));
  m_ui->labelLegend->setText(QString::fromUtf8(Tr(CompareDialog::kLegend)));
  const QString module_title = QString::fromStdString(logic.ModuleTitle());
  m_program = new CompareRowsModel(
      logic.ProgramRowCount(), [&logic](std::size_t i) { return logic.ProgramRow(i); },
      [&logic](std::size_t i) { return logic.ProgramMark(i); }, module_title, this);
  m_packets = new CompareRowsModel(
      logic.PacketRows().size(), [&logic](std::size_t i) { return logic.PacketRows()[i]; },
      [&logic](std::size_t i) { return logic.PacketRows()[i].mark; }, module_title, this);
  SetUp(m_ui->tableProgram, m_program, logic.LargestNumber(), true);
  SetUp(m_ui->tablePackets, m_packets, 0, false);
  const bool packets = !logic.PacketRows().empty();
  m_ui->labelPackets->setVisible(packets);
  m_ui->tablePackets->setVisible(packets);
  if (const auto first = logic.FirstMarkedRow()) {
    m_ui->tableProgram->scrollTo(m_program->index(static_cast<int>(*first), Column::kLeft),
                                 QAbstractItemView::PositionAtCenter);
  }
  resize(FitOnScreen(DluToPixels(kWidthDlu, kHeightDlu), *this));
}

CompareDialogView::~CompareDialogView() = default;

void CompareDialogView::changeEvent(QEvent* event) {
  if (event->type() == QEvent::PaletteChange && m_program != nullptr) {
    m_program->SetPalette(m_ui->tableProgram->palette());
    m_packets->SetPalette(m_ui->tablePackets->palette());
  }
  QDialog::changeEvent(event);
}

}  // namespace iom::gui
