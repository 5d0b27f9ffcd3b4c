// SPDX-License-Identifier: GPL-3.0-or-later
#include "Texts.h"
#include "TrafficMonitorView.h"

#include <QAbstractListModel>
#include <QApplication>
#include <QClipboard>
#include <QCloseEvent>
#include <QFontDatabase>
#include <QScrollBar>
#include <QShortcut>
#include <algorithm>

#include "Appearance.h"
#include "app/TrafficMonitor.h"
#include "ui_TrafficMonitorView.h"
#include "platform/Translate.h"

namespace iom::gui {
namespace {

// Shows a growing log without copying it: the model keeps only a row count and fetches a line's
// text from the logic when asked. Each timer tick has Poll() collect the logic's change, turn it
// into row removals and insertions, and refresh the count. The window and the model hold the logic
// by reference, so it must outlive both. Clearing resets the model instead of going through
// Poll().
constexpr int kWidthDlu = 480;
constexpr int kHeightDlu = 260;

// A fixed-pitch font, so that the meaning lines start under the direction word: the
// CJK terminal font first (its Chinese takes two columns), then the common ones.
QFont LineFont() {
  QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
  QStringList families{QStringLiteral("WenQuanYi Micro Hei Mono"), QStringLiteral("Noto Sans Mono"),
                       QStringLiteral("DejaVu Sans Mono"), font.family()};
  font.setFamilies(families + CjkSansFamilies());
  font.setStyleHint(QFont::Monospace);
  font.setFixedPitch(true);
  return font;
}

}  // namespace

// The logic's lines as a list: it knows how many lines the list has been told of and
// passes the logic's changes on as removed and inserted rows.
class TrafficLinesModel : public QAbstractListModel {
 public:
  explicit TrafficLinesModel(const TrafficMonitor& logic) : m_logic(logic), m_rows(static_cast<int>(logic.LineCount())) {}

  // A flat list: a valid parent is itself a line and has no children.
  int rowCount(const QModelIndex& parent) const override { return parent.isValid() ? 0 : m_rows; }
  QVariant data(const QModelIndex& index, int role) const override {
    if (role != Qt::DisplayRole || !index.isValid() || index.row() >= m_rows) return {};
    return QString::fromStdString(m_logic.Line(static_cast<std::size_t>(index.row())));
  }

  // Removals come off the top and additions go to the end, in that order, so the insert position
  // counts the shortened list. With 1000 rows, 30 removed and 50 added: rows 0 to 29 go, 970 stay,
  // and rows 970 to 1019 are inserted.
  void Apply(const TrafficMonitor::Change& change) {
    const int removed = std::min(static_cast<int>(change.removed), m_rows);
    if (removed > 0) {
      beginRemoveRows({}, 0, removed - 1);
      m_rows -= removed;
      endRemoveRows();
    }
    if (change.added > 0) {
      beginInsertRows({}, m_rows, m_rows + static_cast<int>(change.added) - 1);
      m_rows += static_cast<int>(change.added);
      endInsertRows();
    }
  }
  void Reset() {
    beginResetModel();
    m_rows = static_cast<int>(m_logic.LineCount());
    endResetModel();
  }

 private:
  const TrafficMonitor& m_logic;
  // Lines the list has been told of; it changes only between the begin and end calls, as Qt's
  // model rules demand, and may lag behind LineCount().
  int m_rows;
};

TrafficMonitorView::TrafficMonitorView(TrafficMonitor& logic, QWidget* parent)
    : QWidget(parent, Qt::Window),
      m_logic(logic),
      m_ui(std::make_unique<Ui::TrafficMonitorView>()),
      m_model(std::make_unique<TrafficLinesModel>(logic)) {
  m_ui->setupUi(this);
  setWindowTitle(QString::fromUtf8(Tr(TrafficMonitor::kCaption)));
  m_ui->listLines->setFont(LineFont());
  m_ui->listLines->setModel(m_model.get());
  // Set before toggled is connected, so that showing the state does not call SetPaused().
  m_ui->buttonPause->setChecked(m_logic.Paused());
  connect(m_ui->buttonClear, &QPushButton::clicked, this, [this] {
    // The logic is emptied first, because Reset() reads its LineCount().
    m_logic.Clear();
    m_model->Reset();
    ShowCount();
  });
  connect(m_ui->buttonPause, &QPushButton::toggled, this, [this](bool paused) { m_logic.SetPaused(paused); });
  connect(m_ui->buttonSave, &QPushButton::clicked, this, [this] { m_logic.Save(); });
  auto* copy = new QShortcut(QKeySequence::Copy, m_ui->listLines);
  connect(copy, &QShortcut::activated, this, &TrafficMonitorView::CopySelection);
  connect(&m_timer, &QTimer::timeout, this, &TrafficMonitorView::Poll);
  m_timer.start(kPollMs);
  ShowCount();
  resize(FitOnScreen(DluToPixels(kWidthDlu, kHeightDlu), *this));
}

// Defaulted here, where the types behind the two unique_ptr members are complete.
TrafficMonitorView::~TrafficMonitorView() = default;

void TrafficMonitorView::Poll() {
  const TrafficMonitor::Change change = m_logic.Poll();
  if (change.added == 0 && change.removed == 0) return;
  // The list follows the newest lines while it is scrolled to the end.
  QScrollBar* bar = m_ui->listLines->verticalScrollBar();
  // Read before Apply(), since new rows raise the maximum and the list would no longer count as
  // being at its end.
  const bool at_end = bar->value() >= bar->maximum();
  m_model->Apply(change);
  if (at_end) m_ui->listLines->scrollToBottom();
  ShowCount();
}

QString TrafficMonitorView::ShownText() const {
  QStringList lines;
  for (int row = 0; row < m_model->rowCount({}); ++row) lines << m_model->data(m_model->index(row), Qt::DisplayRole).toString();
  return lines.join('\n');
}

void TrafficMonitorView::CopySelection() {
  QModelIndexList rows = m_ui->listLines->selectionModel()->selectedRows();
  // The selection model gives rows in no promised order; sorting the indexes copies them from top
  // to bottom.
  std::sort(rows.begin(), rows.end());
  QStringList lines;
  for (const QModelIndex& row : rows) lines << row.data().toString();
  QApplication::clipboard()->setText(lines.join('\n'));
}

void TrafficMonitorView::ShowCount() {
  m_ui->labelCount->setText(QTr("%1 行").arg(m_logic.LineCount()));
}

void TrafficMonitorView::closeEvent(QCloseEvent* event) {
  // Stopped first, so that no later tick polls the logic after OnClosed().
  m_timer.stop();
  m_logic.OnClosed();
  QWidget::closeEvent(event);
}

}  // namespace iom::gui
