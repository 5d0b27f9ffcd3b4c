#include "TrafficMonitorView.h"

#include <QCloseEvent>
#include <QFontDatabase>

#include "Appearance.h"
#include "app/TrafficMonitor.h"
#include "ui_TrafficMonitorView.h"

namespace iom::gui {
namespace {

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

TrafficMonitorView::TrafficMonitorView(TrafficMonitor& logic, QWidget* parent)
    : QWidget(parent, Qt::Window), m_logic(logic), m_ui(std::make_unique<Ui::TrafficMonitorView>()) {
  m_ui->setupUi(this);
  setWindowTitle(QString::fromUtf8(TrafficMonitor::kCaption));
  m_ui->editLines->setFont(LineFont());
  // The document keeps as many lines as the logic's ring.
  m_ui->editLines->setMaximumBlockCount(static_cast<int>(TrafficMonitor::kMaxLines));
  QStringList lines;
  for (const std::string& line : m_logic.Lines()) lines << QString::fromStdString(line);
  if (!lines.isEmpty()) m_ui->editLines->setPlainText(lines.join('\n'));
  m_ui->buttonPause->setChecked(m_logic.Paused());
  connect(m_ui->buttonClear, &QPushButton::clicked, this, [this] {
    m_logic.Clear();
    m_ui->editLines->clear();
    ShowCount();
  });
  connect(m_ui->buttonPause, &QPushButton::toggled, this, [this](bool paused) { m_logic.SetPaused(paused); });
  connect(m_ui->buttonSave, &QPushButton::clicked, this, [this] { m_logic.Save(); });
  connect(&m_timer, &QTimer::timeout, this, &TrafficMonitorView::Poll);
  m_timer.start(kPollMs);
  ShowCount();
  resize(DluToPixels(kWidthDlu, kHeightDlu));
}

TrafficMonitorView::~TrafficMonitorView() = default;

void TrafficMonitorView::Poll() {
  const std::vector<std::string> added = m_logic.Poll();
  if (added.empty()) return;
  QStringList lines;
  lines.reserve(static_cast<qsizetype>(added.size()));
  for (const std::string& line : added) lines << QString::fromStdString(line);
  m_ui->editLines->appendPlainText(lines.join('\n'));
  ShowCount();
}

void TrafficMonitorView::ShowCount() {
  m_ui->labelCount->setText(QStringLiteral("%1 行").arg(m_logic.Lines().size()));
}

void TrafficMonitorView::closeEvent(QCloseEvent* event) {
  m_timer.stop();
  m_logic.OnClosed();
  QWidget::closeEvent(event);
}

}  // namespace iom::gui
