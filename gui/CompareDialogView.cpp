#include "CompareDialogView.h"

#include <QHeaderView>
#include <QTableWidget>

#include "Appearance.h"
#include "app/CompareDialog.h"
#include "ui_CompareDialogView.h"

namespace iom::gui {
namespace {

constexpr int kWidthDlu = 560;
constexpr int kHeightDlu = 320;
enum Column { kSign, kLeftNumber, kLeft, kRightNumber, kRight, kColumns };

QColor MarkColour(CompareDialog::Mark mark) {
  switch (mark) {
    case CompareDialog::Mark::Same: return {};
    case CompareDialog::Mark::SameInPart: return QColor(0xdb, 0xe9, 0xff);
    case CompareDialog::Mark::Changed: return QColor(0xff, 0xf0, 0xa8);
    case CompareDialog::Mark::OnlyProject: return QColor(0xff, 0xd4, 0xd4);
    case CompareDialog::Mark::OnlyModule: return QColor(0xd2, 0xf2, 0xd2);
  }
  return {};
}

void Fill(QTableWidget* table, const std::vector<CompareDialog::Row>& rows, const QString& module_title,
          bool numbered) {
  table->setColumnCount(kColumns);
  table->setHorizontalHeaderLabels({QString(), QStringLiteral("序号"), QString::fromUtf8(CompareDialog::kProjectTitle),
                                    QStringLiteral("序号"), module_title});
  table->setRowCount(static_cast<int>(rows.size()));
  table->verticalHeader()->setVisible(false);
  table->verticalHeader()->setDefaultSectionSize(table->fontMetrics().height() + 6);
  for (int r = 0; r < static_cast<int>(rows.size()); ++r) {
    const CompareDialog::Row& row = rows[static_cast<std::size_t>(r)];
    const QString cells[kColumns] = {QString::fromUtf8(CompareDialog::MarkSign(row.mark)),
                                     QString::fromStdString(row.left_number), QString::fromStdString(row.left),
                                     QString::fromStdString(row.right_number), QString::fromStdString(row.right)};
    const QColor colour = MarkColour(row.mark);
    for (int c = 0; c < kColumns; ++c) {
      auto* item = new QTableWidgetItem(cells[c]);
      if (colour.isValid()) item->setBackground(colour);
      if (c == kLeft || c == kRight) item->setToolTip(cells[c]);
      table->setItem(r, c, item);
    }
  }
  // The two programs share the width; a row too long for its half shows whole as a tip.
  QHeaderView* header = table->horizontalHeader();
  for (int c : {kSign, kLeftNumber, kRightNumber}) header->setSectionResizeMode(c, QHeaderView::ResizeToContents);
  for (int c : {kLeft, kRight}) header->setSectionResizeMode(c, QHeaderView::Stretch);
  table->setColumnHidden(kLeftNumber, !numbered);
  table->setColumnHidden(kRightNumber, !numbered);
  table->setCurrentItem(nullptr);
}

}  // namespace

CompareDialogView::CompareDialogView(const CompareDialog& logic, QWidget* parent)
    : QDialog(parent), m_ui(std::make_unique<Ui::CompareDialogView>()) {
  m_ui->setupUi(this);
  setWindowTitle(QString::fromUtf8(CompareDialog::kCaption));
  m_ui->labelSummary->setText(QString::fromStdString(logic.Summary()));
  m_ui->labelLegend->setText(QString::fromUtf8(CompareDialog::kLegend));
  const QString module_title = QString::fromStdString(logic.ModuleTitle());
  Fill(m_ui->tableProgram, logic.ProgramRows(), module_title, true);
  Fill(m_ui->tablePackets, logic.PacketRows(), module_title, false);
  const bool packets = !logic.PacketRows().empty();
  m_ui->labelPackets->setVisible(packets);
  m_ui->tablePackets->setVisible(packets);
  // The first differing row is in view.
  for (int r = 0; r < static_cast<int>(logic.ProgramRows().size()); ++r) {
    if (logic.ProgramRows()[static_cast<std::size_t>(r)].mark != CompareDialog::Mark::Same) {
      m_ui->tableProgram->scrollToItem(m_ui->tableProgram->item(r, kLeft), QAbstractItemView::PositionAtCenter);
      break;
    }
  }
  resize(FitOnScreen(DluToPixels(kWidthDlu, kHeightDlu), *this));
}

CompareDialogView::~CompareDialogView() = default;

}  // namespace iom::gui
