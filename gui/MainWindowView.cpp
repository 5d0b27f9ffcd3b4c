// SPDX-License-Identifier: GPL-3.0-or-later
#include "MainWindowView.h"

#include <QApplication>
#include <QCloseEvent>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QProgressBar>
#include <QPushButton>
#include <QStatusBar>
#include <QTimer>
#include <QWindow>
#include <algorithm>
#include <functional>
#include <optional>
#if QT_CONFIG(sessionmanager)
#include <QSessionManager>
#endif

#include "Appearance.h"
#include "FindBarView.h"
#include "ProgramListModel.h"
#include "ProgramListView.h"
#include "app/CommandIds.h"
#include "app/MainWindow.h"
#include "platform/Translate.h"

namespace iom::gui {
namespace {

// The two labels beside the buttons: program size and target address.
const QRect kSizeLabelRect(380, 0, 130, 20);
const QRect kAddressLabelRect(510, 0, 100, 20);
constexpr int kListTop = 20;
constexpr int kProgressHeight = 20;
// Texts of the window as it opens, shown until the logic's first listing replaces them.
constexpr const char* kSizeLabelTemplate = "11 bytes";
constexpr const char* kAddressLabelTemplate = N_("目标地址：");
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

// The keys the window examines before their normal handling, and whether that handling
// still takes place afterwards.
struct WindowKey {
  Key key;
  bool consumed;
};

std::optional<WindowKey> MainWindowKey(const QKeyEvent& event, bool list_has_focus) {
  const Qt::KeyboardModifiers modifiers = event.modifiers() & ~Qt::KeypadModifier;
  const bool ctrl = modifiers.testFlag(Qt::ControlModifier);
  const bool plain = modifiers == Qt::NoModifier;
  switch (event.key()) {
    case Qt::Key_Delete: return WindowKey{Key::Delete, false};
    case Qt::Key_Escape: return WindowKey{Key::Escape, true};
    case Qt::Key_X: if (ctrl) return WindowKey{Key::CtrlX, false}; break;
    case Qt::Key_C: if (ctrl) return WindowKey{Key::CtrlC, false}; break;
    case Qt::Key_V: if (ctrl) return WindowKey{Key::CtrlV, false}; break;
    case Qt::Key_F2: if (plain) return WindowKey{Key::F2, true}; break;
    case Qt::Key_Insert: if (plain) return WindowKey{Key::Insert, true}; break;
    case Qt::Key_Return:
    case Qt::Key_Enter:
      // Enter on a focused button presses the button.
      if (plain && list_has_focus) return WindowKey{Key::Enter, true};
      break;
    default: break;
  }
  return std::nullopt;
}

QString Utf8(const std::string& text) { return QString::fromStdString(text); }

// A menu shows "&" as the mark of a shortcut letter: a file name's "&" is doubled.
QString MenuText(const std::string& text) { return Utf8(text).replace(QLatin1Char('&'), QStringLiteral("&&")); }

}  // namespace

MainWindowView::MainWindowView(MainWindow& logic, Edition edition, QWidget* parent)
    : QMainWindow(parent), m_logic(logic), m_edition(edition) {
  setWindowIcon(ProgramIcon());
  BuildMenu(edition);
  BuildClient();
  m_status_label = new QLabel(this);
  m_status_label->setObjectName(QStringLiteral("statusLine"));
  statusBar()->addWidget(m_status_label, 1);
  statusBar()->setSizeGripEnabled(false);
  // A fixed height, so that the client area keeps its size at start.
  statusBar()->setFixedHeight(statusBar()->sizeHint().height());
  resize(FitOnScreen(InitialClientSize() + QSize(0, menuBar()->sizeHint().height() + statusBar()->sizeHint().height()),
                     *this));
  m_timer = new QTimer(this);
  connect(m_timer, &QTimer::timeout, this, [this] { m_logic.OnTimer(); });
  m_timer->start(kTimerMs);
  qApp->installEventFilter(this);
#if QT_CONFIG(sessionmanager)
  connect(qApp, &QGuiApplication::commitDataRequest, this, &MainWindowView::OnSessionEnding, Qt::DirectConnection);
#endif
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
      } else if (item.id == kCmdRecentMenu) {
        m_recent_menu = menu->addMenu(Utf8(item.text));
        m_recent_menu->setEnabled(false);
      } else if (item.id == 0) {
        menu->addAction(Utf8(item.text))->setEnabled(false);  // a note
      } else {
        // A key the window handles itself is shown after a tab, not registered again.
        const QString hint = item.hint.empty() ? QString()
                                               : QStringLiteral("\t") + QKeySequence(Utf8(item.hint), QKeySequence::PortableText)
                                                                            .toString(QKeySequence::NativeText);
        QAction* action = menu->addAction(Utf8(item.text) + hint);
        action->setData(item.id);
        QList<QKeySequence> keys;
        for (const std::string& key : item.keys) keys << QKeySequence(Utf8(key), QKeySequence::PortableText);
        action->setShortcuts(keys);
        action->setCheckable(item.checkable);
        const int id = item.id;
        connect(action, &QAction::triggered, this, [this, id] {
          m_logic.OnCommand(id);
          // Ctrl+F on an open bar takes the focus back to its field.
          if (id == kCmdFind) {
            m_find_bar->Field()->setFocus(Qt::ShortcutFocusReason);
            m_find_bar->Field()->selectAll();
          }
        });
        m_actions[id] = action;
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
    auto* button = new QPushButton(QString::fromUtf8(Tr(button_spec.text)), m_client);
    button->setObjectName(QStringLiteral("button%1").arg(button_spec.control_id));
    // A caption longer than its place (English) widens its button and moves the ones
    // after it, and the labels, along; the Chinese captions fit their places.
    const int needed = button->fontMetrics().horizontalAdvance(button->text()) + 8;
    const int width = std::max(button_spec.width, needed);
    button->setGeometry(button_spec.x + m_button_shift, button_spec.y, width, button_spec.height);
    m_button_shift += width - button_spec.width;
    // Enter on a focused button presses it; none of them is the window's default.
    button->setAutoDefault(true);
    const int command = button_spec.command;
    connect(button, &QPushButton::clicked, this, [this, command] { m_logic.OnCommand(command); });
    m_buttons[button_spec.control_id] = button;
  }

  m_size_label = new QLabel(QString::fromUtf8(kSizeLabelTemplate), m_client);
  m_size_label->setGeometry(kSizeLabelRect);
  m_address_label = new QLabel(QString::fromUtf8(Tr(kAddressLabelTemplate)), m_client);
  m_address_label->setGeometry(kAddressLabelRect);
  for (QLabel* label : {m_size_label, m_address_label}) label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);

  m_list = new ProgramListView(m_client);
  m_list->setObjectName(QStringLiteral("programList"));
  m_list->setFont(ListFont());
  m_list->on_double_click = [this] { m_logic.OnListDoubleClicked(); };
  m_list->on_row_dropped = [this](int row, int before) { m_logic.OnRowDropped(row, before); };
  m_list->widest_row_columns = [this] { return m_logic.Rows().WidestRowColumns(); };
  m_rows = new ProgramListModel(m_logic.Rows(), this);
  m_list->setModel(m_rows);
  connect(m_list->selectionModel(), &QItemSelectionModel::selectionChanged, this,
          &MainWindowView::OnUserSelectionChanged);

  m_find_bar = new FindBarView(m_client);
  m_find_bar->hide();
  m_find_bar->on_text_edited = [this](const std::string& text) { m_logic.OnFindTextEdited(text); };
  m_find_bar->on_find = [this](bool forward) { m_logic.OnFind(forward); };
  m_find_bar->on_close = [this] { m_logic.OnFindClose(); };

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
  const int bar = m_find_bar->isHidden() ? 0 : FindBarView::kHeight;
  m_list->setGeometry(0, kListTop, w, std::max(0, h - kListTop - kProgressHeight - bar));
  m_find_bar->setGeometry(0, h - kProgressHeight - bar, w, bar);
  m_progress->setGeometry(0, h - kProgressHeight, w, kProgressHeight);
}

QListView* MainWindowView::ProgramList() const { return m_list; }

QPushButton* MainWindowView::Button(int control_id) const {
  const auto it = m_buttons.find(control_id);
  return it == m_buttons.end() ? nullptr : it->second;
}

QAction* MainWindowView::Action(int command) const {
  const auto it = m_actions.find(command);
  return it == m_actions.end() ? nullptr : it->second;
}

void MainWindowView::ShowSystemMenu(const QPoint& at) {
  // X11 and Wayland window menus belong to the window manager, so the About item of
  // the window menu lives here, on a right click in the window.
  QMenu menu(this);
  QAction* about = menu.addAction(QString::fromUtf8(Tr("关于%1(&A)...")).arg(QString::fromUtf8(AppTitle(m_edition))));
  connect(about, &QAction::triggered, this, [this] { m_logic.OnCommand(kCmdSystemAbout); });
  menu.exec(at);
}

void MainWindowView::ShowRowsReset() {
  m_rendering = true;
  m_rows->Reset();
  m_rendering = false;
  ShowRowsChanged(0, 0);
}

void MainWindowView::ShowRowsInserted(int first, int count) {
  m_rendering = true;
  m_rows->Inserted(first, count);
  m_rendering = false;
  ShowRowsChanged(0, 0);
}

void MainWindowView::ShowRowsRemoved(int first, int count) {
  m_rendering = true;
  m_rows->Removed(first, count);
  m_rendering = false;
  ShowRowsChanged(0, 0);
}

void MainWindowView::ShowRowsChanged(int first, int end) {
  m_list->RowsChanged(first, end);
  // The rows are as wide as the widest: lay them out again when that changed.
  const std::size_t widest = m_logic.Rows().WidestRowColumns();
  if (widest != m_widest_columns) {
    m_widest_columns = widest;
    m_list->RowsWidthChanged();
  }
}

void MainWindowView::ShowSizeLabel(const std::string& label) {
  m_size_label->setText(Utf8(label));
  PlaceLabels();
}

void MainWindowView::ShowAddressLabel(const std::string& label) {
  m_address_label->setText(Utf8(label));
  PlaceLabels();
}

void MainWindowView::PlaceLabels() {
  // Each label keeps its place and width unless its text needs more; the address label
  // then moves along, so the two never run into each other.
  const auto width_for = [](const QLabel* label, int least) {
    return std::max(least, label->fontMetrics().horizontalAdvance(label->text()) + label->margin() * 2 + 4);
  };
  QRect size = kSizeLabelRect.translated(m_button_shift, 0);
  size.setWidth(width_for(m_size_label, kSizeLabelRect.width()));
  m_size_label->setGeometry(size);
  QRect address = kAddressLabelRect.translated(m_button_shift, 0);
  address.moveLeft(std::max(address.left(), size.right() + 1));
  address.setWidth(width_for(m_address_label, kAddressLabelRect.width()));
  m_address_label->setGeometry(address);
}

void MainWindowView::ShowSelection(int row) {
  m_rendering = true;
  if (row >= 0 && row < m_rows->rowCount()) {
    const QModelIndex index = m_rows->index(row);
    m_list->selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect);
    m_list->scrollTo(index);
  } else {
    m_list->selectionModel()->clear();
  }
  m_rendering = false;
}

void MainWindowView::ShowTitle(const std::string& title) {
  // "[*]" is the toolkit's placeholder for the modified mark, put at the end; a path
  // that holds it is shown as it is.
  QString text = Utf8(title);
  text.replace(QStringLiteral("[*]"), QStringLiteral("[*][*]"));
  setWindowTitle(text + QStringLiteral("[*]"));
}

void MainWindowView::ShowModified(bool modified) { setWindowModified(modified); }

void MainWindowView::ShowUndoState(bool can_undo, bool can_redo) {
  if (QAction* undo = Action(kCmdUndo)) undo->setEnabled(can_undo);
  if (QAction* redo = Action(kCmdRedo)) redo->setEnabled(can_redo);
}

void MainWindowView::ShowFind(const FindState& find) {
  const bool had_focus = m_find_bar->isAncestorOf(QApplication::focusWidget());
  m_find_bar->Show(find);
  LayOut();
  if (!find.open && had_focus) m_list->setFocus();
}

void MainWindowView::ShowRecentFiles(const std::vector<std::string>& items) {
  m_recent_menu->clear();
  for (std::size_t i = 0; i < items.size(); ++i) {
    const int id = kCmdRecentFile + static_cast<int>(i);
    QAction* action = m_recent_menu->addAction(MenuText(items[i]));
    action->setData(id);
    connect(action, &QAction::triggered, this, [this, id] { m_logic.OnCommand(id); });
  }
  m_recent_menu->setEnabled(!items.empty());
}

void MainWindowView::ShowProgressRange(int low, int high) {
  // An empty range would turn the bar into a busy indicator: show it empty instead.
  m_progress->setRange(low, std::max(high, low + 1));
}

void MainWindowView::ShowProgressPos(int pos) {
  m_progress->setValue(std::clamp(pos, m_progress->minimum(), m_progress->maximum()));
}

void MainWindowView::ShowStatus(const std::string& text) { m_status_label->setText(Utf8(text)); }

void MainWindowView::ShowProgressLabel(const std::string& label) {
  m_progress->setFormat(label.empty() ? QStringLiteral("%p%") : Utf8(label) + QStringLiteral(" %p%"));
}

void MainWindowView::ShowCommandChecked(int id, bool checked) {
  if (QAction* action = Action(id)) action->setChecked(checked);
}

// An open menu counts too: a box would close it under the pointer.
bool MainWindowView::ModalOpen() const {
  return QApplication::activeModalWidget() != nullptr || QApplication::activePopupWidget() != nullptr;
}

void MainWindowView::CloseWindow() {
  m_timer->stop();
  m_closing = true;
  if (!m_in_close_event) close();
}

void MainWindowView::closeEvent(QCloseEvent* event) {
  if (!m_closing) {
    // The close box: the logic asks about unsaved work, then stops and joins its
    // workers before the window goes.
    m_in_close_event = true;
    const bool closed = m_logic.RequestClose();
    m_in_close_event = false;
    if (!closed) {
      event->ignore();
      return;
    }
    m_closing = true;
  }
  QMainWindow::closeEvent(event);
}

void MainWindowView::OnSessionEnding(QSessionManager& manager) {
#if QT_CONFIG(sessionmanager)
  // Asked only when the session manager lets programs talk to the user; else the
  // unsaved work goes into its recovery copy at once.
  if (!manager.allowsInteraction()) {
    m_logic.OnSessionEndingWithoutQuestion();
    return;
  }
  if (!m_logic.OnSessionEnding()) manager.cancel();
  manager.release();
#else
  Q_UNUSED(manager);
#endif
}

void MainWindowView::OnUserSelectionChanged() {
  if (m_rendering) return;
  const QModelIndexList rows = m_list->selectionModel()->selectedRows();
  m_logic.OnSelectionChanged(rows.isEmpty() ? -1 : rows.front().row());
}

bool MainWindowView::ForwardKey(QKeyEvent* key) {
  // Keys typed into a text field (the find bar) and keys that move through the menu
  // bar are theirs alone.
  QWidget* focus = QApplication::focusWidget();
  if (qobject_cast<QLineEdit*>(focus) != nullptr || qobject_cast<QMenuBar*>(focus) != nullptr) return false;
  const std::optional<WindowKey> which = MainWindowKey(*key, focus == m_list);
  if (!which) return false;
  m_logic.OnKey(which->key);
  return which->consumed;
}

bool MainWindowView::eventFilter(QObject* watched, QEvent* event) {
  // A key reaches the window once, before the window passes it to its focus widget
  // (which may pass it on to its parents): the only delivery examined, whatever the
  // focus is when the command it runs has ended.
  if (event->type() == QEvent::KeyPress && watched == windowHandle() && windowHandle() != nullptr)
    return ForwardKey(static_cast<QKeyEvent*>(event));
  return QMainWindow::eventFilter(watched, event);
}

}  // namespace iom::gui
