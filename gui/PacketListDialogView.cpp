// SPDX-License-Identifier: GPL-3.0-or-later
#include "PacketListDialogView.h"

#include <QKeyEvent>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <functional>

#include "Appearance.h"
#include "ViewSync.h"
#include "app/PacketListDialog.h"
#include "ui_PacketListDialogView.h"
#include "platform/Translate.h"

namespace iom {
namespace {

// Room for the list and the edit box when the rows are short.
constexpr int kMinimumWidth = 560;
constexpr int kMinimumHeight = 480;

// Qt reports the main Enter key as Key_Return and the keypad's as Key_Enter. Modifiers are not
// looked at, so Shift+Enter counts too.
bool IsEnterKey(const QKeyEvent* key) { return key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter; }

void ShowRows(QListWidget* list, const std::vector<std::string>& rows) {
  // Render runs after every action, so the list is rebuilt only when a row's text or the row count
  // differs. A rebuild loses the selection and the scroll position; Render calls ShowSelection
  // next to put the selection back.
  bool same = list->count() == static_cast<int>(rows.size());
  for (int i = 0; same && i < list->count(); ++i)
    same = list->item(i)->text() == ToQt(rows[static_cast<std::size_t>(i)]);
  if (same) return;
  list->clear();
  for (const std::string& row : rows) list->addItem(ToQt(row));
}

void ShowSelection(QListWidget* list, int row) {
  if (row >= 0 && row < list->count()) {
    // The current row can be the right one and still not be selected, so both are checked. When
    // both hold, nothing is set and the list does not scroll.
    if (list->currentRow() != row || !list->item(row)->isSelected()) list->setCurrentRow(row);
  } else {
    list->clearSelection();
    // Clearing the selection leaves the current row where it was; -1 drops that as well.
    list->setCurrentRow(-1);
  }
}

}  // namespace

// The order matters: setupUi creates the widgets that everything after it uses, and the first
// Render comes before ConnectControls, so filling the controls is not reported to the logic as the
// user's input.
PacketListDialogView::PacketListDialogView(PacketListDialog& logic, QWidget* parent)
    : QDialog(parent), m_logic(logic), m_ui(std::make_unique<Ui::PacketListDialogView>()) {
  m_ui->setupUi(this);
  setWindowTitle(ToQt(Tr(PacketListDialog::kCaption)));
  // No button is the default: Enter clicks a button only while it has the focus
  // (keyPressEvent), elsewhere it closes the dialog.
  for (QPushButton* button : findChildren<QPushButton*>()) button->setAutoDefault(false);
  // The text box gets its keys before the dialog does and would use up Enter itself, so
  // keyPressEvent alone would not see it there.
  m_ui->editPacket->installEventFilter(this);
  Render();
  ConnectControls();
  m_logic.SetChangedCallback([this] { Render(); });
  resize(gui::FitOnScreen(sizeHint().expandedTo(QSize(kMinimumWidth, kMinimumHeight)), *this));
}

// The logic is held by reference and the callback captures this view, so the callback is taken
// back before the view is gone.
PacketListDialogView::~PacketListDialogView() { m_logic.SetChangedCallback(nullptr); }

void PacketListDialogView::ConnectControls() {
  // Each of the user's actions goes to the logic, then the window shows the outcome.
  auto forward = [this](std::function<void()> action) {
    // The action is copied into the slot, which lives as long as the connection, well after
    // ConnectControls has returned.
    return [this, action] {
      action();
      Render();
    };
  };
  Ui::PacketListDialogView& ui = *m_ui;
  PacketListDialog& logic = m_logic;
  QListWidget* list = ui.listPackets;
  // No selected row is passed on as -1, the same value ShowSelection takes for none.
  connect(list, &QListWidget::itemSelectionChanged, this, forward([&logic, list] {
            const QList<QListWidgetItem*> selected = list->selectedItems();
            logic.OnSelectionChanged(selected.isEmpty() ? -1 : list->row(selected.first()));
          }));
  QPlainTextEdit* edit = ui.editPacket;
  connect(edit, &QPlainTextEdit::textChanged, this,
          forward([&logic, edit] { logic.OnTextEdited(ToUtf8(edit->toPlainText())); }));
  QCheckBox* hex = ui.checkHex;
  // The signal is clicked, not toggled: setChecked in Render does not emit clicked, so showing the
  // state never comes back as a user action.
  connect(hex, &QCheckBox::clicked, this, forward([&logic, hex] { logic.OnHexClicked(hex->isChecked()); }));
  connect(ui.buttonConfirm, &QPushButton::clicked, this, forward([&logic] { logic.OnConfirm(); }));
  connect(ui.buttonWizard, &QPushButton::clicked, this, forward([&logic] { logic.OnWizard(); }));
  connect(ui.buttonWrite, &QPushButton::clicked, this, forward([&logic] { logic.OnWriteToModule(); }));
  connect(ui.buttonRead, &QPushButton::clicked, this, forward([&logic] { logic.OnReadFromModule(); }));
  connect(ui.buttonRefresh, &QPushButton::clicked, this, forward([&logic] { logic.Refresh(); }));
  // The button goes straight to reject, the slot QDialog also uses for Escape, so both end in
  // Close.
  connect(ui.buttonExit, &QPushButton::clicked, this, &PacketListDialogView::reject);
}

void PacketListDialogView::Render() {
  const PacketListDialog::Controls& s = m_logic.State();
  {
    // Showing the rows and the selection is no choice of the user's.
    const QSignalBlocker block(m_ui->listPackets);
    ShowRows(m_ui->listPackets, s.rows);
    ShowSelection(m_ui->listPackets, s.selected);
  }
  // The text box shows a line break as one, whether the logic holds it as CR LF or not.
  QString text = ToQt(s.edit_text);
  // Without this, a logic text "a\r\nb" would never equal the box's "a\nb", and each Render would
  // set the text anew.
  text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  // Typing leads here through textChanged. Setting an equal text again would send the cursor to
  // the start and drop the undo history at every key.
  if (m_ui->editPacket->toPlainText() != text) {
    const QSignalBlocker block(m_ui->editPacket);
    m_ui->editPacket->setPlainText(text);
  }
  m_ui->checkHex->setChecked(s.hex_checked);
}

void PacketListDialogView::keyPressEvent(QKeyEvent* event) {
  if (!IsEnterKey(event)) {
    QDialog::keyPressEvent(event);
    return;
  }
  // With no focused widget, or one that is not a button, the cast gives null and Enter closes the
  // dialog.
  if (auto* button = qobject_cast<QPushButton*>(focusWidget()))
    button->click();
  else
    accept();
}

bool PacketListDialogView::eventFilter(QObject* watched, QEvent* event) {
  if (watched == m_ui->editPacket && event->type() == QEvent::KeyPress && IsEnterKey(static_cast<QKeyEvent*>(event))) {
    accept();
    // True swallows the key, so no line break gets into the text.
    return true;
  }
  return QDialog::eventFilter(watched, event);
}

void PacketListDialogView::accept() { Close(Accepted); }

void PacketListDialogView::reject() { Close(Rejected); }

// The logic decides: OnExit runs first, and the window ends only if the state then says closed.
// Otherwise it stays open. The code only sets the result that exec returns.
void PacketListDialogView::Close(DialogCode code) {
  m_logic.OnExit();
  if (m_logic.State().closed) QDialog::done(code);
}

}  // namespace iom
