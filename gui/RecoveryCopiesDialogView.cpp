// SPDX-License-Identifier: GPL-3.0-or-later
#include "RecoveryCopiesDialogView.h"

#include <QDialogButtonBox>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QShortcut>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "Appearance.h"
#include "app/RecoveryCopiesDialog.h"
#include "platform/Translate.h"

namespace iom::gui {
namespace {

// Puts a table, a detail label and three buttons over a RecoveryCopiesDialog, which keeps the rows
// and the selection. A selection made by the user goes to the logic first, and ShowSelection then
// reads the detail and the button states back from it. Deleting also goes through the logic, after
// which Refresh builds the whole table again. Table rows and logic rows share their numbers, so
// both must list the same copies in the same order.
constexpr int kWidthDlu = 420;
constexpr int kHeightDlu = 200;

QString Text(const std::string& text) { return QString::fromStdString(text); }

}  // namespace

RecoveryCopiesDialogView::RecoveryCopiesDialogView(RecoveryCopiesDialog& logic, QWidget* parent)
    : QDialog(parent), m_logic(logic) {
  setWindowTitle(QString::fromUtf8(Tr(RecoveryCopiesDialog::kCaption)));
  auto* layout = new QVBoxLayout(this);
  m_table = new QTreeWidget(this);
  m_table->setObjectName(QStringLiteral("tableCopies"));
  m_table->setRootIsDecorated(false);
  m_table->setUniformRowHeights(true);
  m_table->setSelectionMode(QAbstractItemView::SingleSelection);
  QStringList titles;
  for (const std::string& title : RecoveryCopiesDialog::ColumnTitles()) titles << Text(title);
  m_table->setHeaderLabels(titles);
  m_table->header()->setStretchLastSection(false);
  m_table->header()->setSectionResizeMode(0, QHeaderView::Stretch);
  for (int c = 1; c < titles.size(); ++c) m_table->header()->setSectionResizeMode(c, QHeaderView::ResizeToContents);
  layout->addWidget(m_table, 1);
  m_detail = new QLabel(this);
  m_detail->setObjectName(QStringLiteral("labelDetail"));
  m_detail->setWordWrap(true);
  m_detail->setTextInteractionFlags(Qt::TextSelectableByMouse);
  m_detail->setTextFormat(Qt::PlainText);
  layout->addWidget(m_detail);
  auto* buttons = new QDialogButtonBox(this);
  m_open = buttons->addButton(QString::fromUtf8(Tr(RecoveryCopiesDialog::kOpen)), QDialogButtonBox::AcceptRole);
  m_open->setObjectName(QStringLiteral("buttonOpen"));
  m_delete = buttons->addButton(QString::fromUtf8(Tr(RecoveryCopiesDialog::kDelete)), QDialogButtonBox::ActionRole);
  m_delete->setObjectName(QStringLiteral("buttonDelete"));
  QPushButton* close = buttons->addButton(QString::fromUtf8(Tr(RecoveryCopiesDialog::kClose)), QDialogButtonBox::RejectRole);
  close->setObjectName(QStringLiteral("buttonClose"));
  layout->addWidget(buttons);

  // The index is invalid when no row is current; the logic then gets -1, and Refresh reads a
  // negative selection as none.
  connect(m_table, &QTreeWidget::currentItemChanged, this, [this] {
    m_logic.OnSelect(m_table->currentIndex().isValid() ? m_table->currentIndex().row() : -1);
    ShowSelection();
  });
  // A double click does not pass through the 打开 button, so OnOpen's answer alone decides whether
  // the dialog closes.
  connect(m_table, &QTreeWidget::itemDoubleClicked, this, [this] {
    if (m_logic.OnOpen()) accept();
  });
  connect(m_open, &QPushButton::clicked, this, [this] {
    if (m_logic.OnOpen()) accept();
  });
  connect(m_delete, &QPushButton::clicked, this, [this] {
    m_logic.OnDelete();
    Refresh();
  });
  connect(close, &QPushButton::clicked, this, &QDialog::reject);
  // Delete in the list is 删除, as in the main window's list.
  connect(new QShortcut(QKeySequence::Delete, m_table), &QShortcut::activated, m_delete, &QPushButton::click);
  // Comes after the label and buttons are made, because Refresh sets them as well as the table.
  Refresh();
  resize(FitOnScreen(DluToPixels(kWidthDlu, kHeightDlu), *this));
}

void RecoveryCopiesDialogView::Refresh() {
  // Clearing and refilling would otherwise fire currentItemChanged, whose handler would overwrite
  // the logic's selection before it is read below.
  const QSignalBlocker quiet(m_table);
  m_table->clear();
  for (std::size_t row = 0; row < m_logic.RowCount(); ++row) {
    const RecoveryCopiesDialog::Item& item = m_logic.Row(row);
    // Making the item with the table as parent appends it, so line n shows the logic's row n.
    auto* line = new QTreeWidgetItem(m_table, {Text(item.project), Text(item.time), Text(item.entries), Text(item.state)});
    line->setToolTip(0, Text(item.project));
    line->setTextAlignment(2, Qt::AlignRight | Qt::AlignVCenter);
  }
  if (m_logic.Selected() >= 0) m_table->setCurrentItem(m_table->topLevelItem(m_logic.Selected()));
  // The table's signals are still blocked here, so setting the current item did not update the
  // detail and buttons.
  ShowSelection();
}

void RecoveryCopiesDialogView::ShowSelection() {
  m_detail->setText(Text(m_logic.Detail()));
  m_open->setEnabled(m_logic.CanOpen());
  m_delete->setEnabled(m_logic.CanDelete());
}

}  // namespace iom::gui
