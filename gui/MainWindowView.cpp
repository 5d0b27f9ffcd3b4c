#include "MainWindowView.h"

#include <QApplication>
#include <QCloseEvent>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QProgressBar>
#include <QPushButton>
#include <QStatusBar>
#include <QTimer>
#include <algorithm>
#include <functional>
#include <optional>

#include "Appearance.h"
#include "app/CommandIds.h"
#include "app/MainDialog.h"

namespace iom::gui {
namespace {

// The two labels beside the buttons: program size and target address.
const QRect kSizeLabelRect(380, 0, 130, 20);
const QRect kAddressLabelRect(510, 0, 100, 20);
constexpr int kListTop = 20;
constexpr int kProgressHeight = 20;
// Texts of the window template, shown until the logic's first listing replaces them.
constexpr const char* kSizeLabelTemplate = "11 bytes";
constexpr const char* kAddressLabelTemplate = "目标地址：";
// Start-up range of the progress bar; each transfer sets its own.
constexpr int kProgressStartHigh = 50;
constexpr int kTemplateWidthDlu = 530;
constexpr int kTemplateHeightDlu = 377;

// The client area: lays its children out on every size change and opens the window's
// own menu (the About item) on a right click.
class ClientArea : public QWidget {
 public:
  using QWidget::QWidget;
  std::function<void()> on_resize;
  std::function<void(const QPoint&)> on_context_menu;

 protected:
  void resizeEvent(QResizeEvent* event) override {
    QWidget::resizeEvent(event);
    if (on_resize) on_resize();
  }
  void contextMenuEvent(QContextMenuEvent* event) override {
    if (on_context_menu) on_context_menu(event->globalPos());
  }
};

// The program list: a double-click anywhere in it reaches the logic, after the list's
// own handling of the clicks has updated the selection.
class ProgramListWidget : public QListWidget {
 public:
  using QListWidget::QListWidget;
  std::function<void()> on_double_click;

 protected:
  void mouseDoubleClickEvent(QMouseEvent* event) override {
    QListWidget::mouseDoubleClickEvent(event);
    if (event->button() == Qt::LeftButton && on_double_click) on_double_click();
  }
};

std::optional<Key> MainWindowKey(const QKeyEvent& event) {
  const bool ctrl = event.modifiers().testFlag(Qt::ControlModifier);
  switch (event.key()) {
    case Qt::Key_Delete: return Key::Delete;
    case Qt::Key_Escape: return Key::Escape;
    case Qt::Key_X: if (ctrl) return Key::CtrlX; break;
    case Qt::Key_C: if (ctrl) return Key::CtrlC; break;
    case Qt::Key_V: if (ctrl) return Key::CtrlV; break;
    default: break;
  }
  return std::nullopt;
}

QString Utf8(const std::string& text) { return QString::fromStdString(text); }

}  // namespace

MainWindowView::MainWindowView(MainDialog& logic, Edition edition, QWidget* parent)
    : QMainWindow(parent), m_logic(logic), m_edition(edition) {
  setWindowIcon(ProgramIcon());
  BuildMenu(edition);
  BuildClient();
  m_status_label = new QLabel(this);
  m_status_label->setObjectName(QStringLiteral("statusLine"));
  statusBar()->addWidget(m_status_label, 1);
  statusBar()->setSizeGripEnabled(false);
  // A fixed height, so that the client area keeps the size of the window template.
  statusBar()->setFixedHeight(statusBar()->sizeHint().height());
  resize(InitialClientSize() + QSize(0, menuBar()->sizeHint().height() + statusBar()->sizeHint().height()));
  m_timer = new QTimer(this);
  connect(m_timer, &QTimer::timeout, this, [this] { m_logic.OnTimer(); });
  m_timer->start(kTimerMs);
  qApp->installEventFilter(this);
}

MainWindowView::~MainWindowView() {
  qApp->removeEventFilter(this);
  m_logic.SetView(nullptr);
}

QSize MainWindowView::InitialClientSize() { return DluToPixels(kTemplateWidthDlu, kTemplateHeightDlu); }

void MainWindowView::BuildMenu(Edition edition) {
  std::function<void(QMenu*, const std::vector<MenuItem>&)> fill = [&](QMenu* menu, const std::vector<MenuItem>& items) {
    for (const MenuItem& item : items) {
      if (!item.items.empty()) {
        fill(menu->addMenu(Utf8(item.text)), item.items);
      } else if (item.text.empty()) {
        menu->addSeparator();
      } else {
        QAction* action = menu->addAction(Utf8(item.text));
        action->setData(item.id);
        action->setCheckable(item.checkable);
        m_actions[item.id] = action;
        const int id = item.id;
        connect(action, &QAction::triggered, this, [this, id] { m_logic.OnCommand(id); });
      }
    }
  };
  for (const MenuItem& top : MainMenu(edition)) fill(menuBar()->addMenu(Utf8(top.text)), top.items);
}

void MainWindowView::BuildClient() {
  auto* client = new ClientArea(this);
  client->on_resize = [this] { LayOut(); };
  client->on_context_menu = [this](const QPoint& at) { ShowSystemMenu(at); };
  m_client = client;
  setCentralWidget(m_client);

  for (const ButtonSpec& button_spec : MainButtons()) {
    auto* button = new QPushButton(Utf8(button_spec.text), m_client);
    button->setObjectName(QStringLiteral("button%1").arg(button_spec.control_id));
    button->setGeometry(button_spec.x, button_spec.y, button_spec.width, button_spec.height);
    // Enter on a focused button presses it; none of them is the window's default.
    button->setAutoDefault(true);
    const int command = button_spec.command;
    connect(button, &QPushButton::clicked, this, [this, command] { m_logic.OnCommand(command); });
    m_buttons[button_spec.control_id] = button;
  }

  m_size_label = new QLabel(QString::fromUtf8(kSizeLabelTemplate), m_client);
  m_size_label->setGeometry(kSizeLabelRect);
  m_address_label = new QLabel(QString::fromUtf8(kAddressLabelTemplate), m_client);
  m_address_label->setGeometry(kAddressLabelRect);
  for (QLabel* label : {m_size_label, m_address_label}) label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);

  auto* list = new ProgramListWidget(m_client);
  list->on_double_click = [this] { m_logic.OnListDoubleClicked(); };
  m_list = list;
  m_list->setObjectName(QStringLiteral("programList"));
  m_list->setFont(ListFont());
  m_list->setSelectionMode(QAbstractItemView::SingleSelection);
  m_list->setSortingEnabled(false);
  m_list->setDragDropMode(QAbstractItemView::NoDragDrop);
  m_list->setDragEnabled(false);
  m_list->setMovement(QListView::Static);
  m_list->setEditTriggers(QAbstractItemView::NoEditTriggers);
  m_list->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  m_list->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  m_list->setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
  m_list->setTextElideMode(Qt::ElideNone);  // long rows scroll sideways
  connect(m_list, &QListWidget::itemSelectionChanged, this, &MainWindowView::OnUserSelectionChanged);

  m_progress = new QProgressBar(m_client);
  m_progress->setTextVisible(true);
  m_progress->setFormat(QStringLiteral("%p%"));
  m_progress->setAlignment(Qt::AlignCenter);
  m_progress->setRange(0, kProgressStartHigh);
  m_progress->setValue(0);
  LayOut();
}

void MainWindowView::LayOut() {
  const int w = m_client->width();
  const int h = m_client->height();
  m_list->setGeometry(0, kListTop, w, std::max(0, h - kListTop - kProgressHeight));
  m_progress->setGeometry(0, h - kProgressHeight, w, kProgressHeight);
}

QPushButton* MainWindowView::Button(int control_id) const {
  const auto it = m_buttons.find(control_id);
  return it == m_buttons.end() ? nullptr : it->second;
}

void MainWindowView::ShowSystemMenu(const QPoint& at) {
  // X11 and Wayland window menus belong to the window manager, so the About item of
  // the window menu lives here, on a right click in the window.
  QMenu menu(this);
  QAction* about = menu.addAction(QStringLiteral("关于%1(&A)...").arg(QString::fromUtf8(AppTitle(m_edition))));
  connect(about, &QAction::triggered, this, [this] { m_logic.OnCommand(kCmdSystemAbout); });
  menu.exec(at);
}

void MainWindowView::ShowListing(const Listing& listing) {
  m_rendering = true;
  m_list->clear();
  QStringList rows;
  rows.reserve(static_cast<qsizetype>(listing.rows.size()));
  for (const std::string& row : listing.rows) rows << Utf8(row);
  m_list->addItems(rows);
  m_size_label->setText(Utf8(listing.size_label));
  m_address_label->setText(Utf8(listing.address_label));
  m_rendering = false;
}

void MainWindowView::ShowAddressLabel(const std::string& label) { m_address_label->setText(Utf8(label)); }

void MainWindowView::ShowSelection(int row) {
  m_rendering = true;
  if (row >= 0 && row < m_list->count()) {
    m_list->setCurrentRow(row, QItemSelectionModel::ClearAndSelect);
    m_list->scrollToItem(m_list->item(row));
  } else {
    m_list->selectionModel()->clear();
  }
  m_rendering = false;
}

void MainWindowView::ShowTitle(const std::string& title) {
  // "[*]" is the toolkit's placeholder for the modified mark; a path may hold it.
  QString text = Utf8(title);
  text.replace(QStringLiteral("[*]"), QStringLiteral("[*][*]"));
  setWindowTitle(text);
}

void MainWindowView::ShowProgressRange(int low, int high) {
  // An empty range would turn the bar into a busy indicator: show it empty instead.
  m_progress->setRange(low, std::max(high, low + 1));
}

void MainWindowView::ShowProgressPos(int pos) {
  m_progress->setValue(std::clamp(pos, m_progress->minimum(), m_progress->maximum()));
}

void MainWindowView::ShowStatus(const std::string& text) { m_status_label->setText(Utf8(text)); }

void MainWindowView::ShowCommandChecked(int id, bool checked) {
  if (QAction* action = CommandAction(id)) action->setChecked(checked);
}

QAction* MainWindowView::CommandAction(int id) const {
  const auto it = m_actions.find(id);
  return it == m_actions.end() ? nullptr : it->second;
}

void MainWindowView::CloseWindow() {
  m_timer->stop();
  m_closing = true;
  if (!m_in_close_event) close();
}

void MainWindowView::closeEvent(QCloseEvent* event) {
  if (!m_closing) {
    // The close box: the logic stops and joins its workers before the window goes.
    m_in_close_event = true;
    m_logic.Shutdown();
    m_in_close_event = false;
    m_closing = true;
  }
  QMainWindow::closeEvent(event);
}

void MainWindowView::OnUserSelectionChanged() {
  if (m_rendering) return;
  const QModelIndexList rows = m_list->selectionModel()->selectedRows();
  m_logic.OnSelectionChanged(rows.isEmpty() ? -1 : rows.front().row());
}

bool MainWindowView::ForwardKey(QObject* receiver, QKeyEvent* key) {
  auto* widget = qobject_cast<QWidget*>(receiver);
  if (widget == nullptr || widget->window() != this) return false;
  // Only the first delivery counts: a key the focus widget ignores travels on to its
  // parents, and must not run the command a second time.
  QWidget* focus = QApplication::focusWidget();
  if (widget != (focus != nullptr ? focus : this)) return false;
  const std::optional<Key> which = MainWindowKey(*key);
  if (!which) return false;
  if (*which == Key::Escape) {
    if (qobject_cast<QMenuBar*>(widget) != nullptr) return false;  // leaves the menu bar
    m_logic.OnKey(Key::Escape);
    return true;
  }
  m_logic.OnKey(*which);
  return false;  // the key's normal handling still takes place
}

bool MainWindowView::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::KeyPress) return ForwardKey(watched, static_cast<QKeyEvent*>(event));
  return QMainWindow::eventFilter(watched, event);
}

}  // namespace iom::gui
