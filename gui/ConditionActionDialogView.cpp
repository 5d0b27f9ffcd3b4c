// SPDX-License-Identifier: GPL-3.0-or-later
#include "ConditionActionDialogView.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFocusEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>

#include "Appearance.h"
#include "ViewSync.h"
#include "editor/ConditionActionDialog.h"
#include "ui_ConditionActionDialogView.h"
#include "platform/Translate.h"

namespace iom {
namespace {

// The editor's size, in dialog units.
constexpr int kTemplateWidth = 215;
constexpr int kTemplateHeight = 233;

// Copies one check box's state from the logic. setChecked does not emit clicked, the signal the
// view listens to, so showing a state does not call the logic again.
void ShowCheckBox(QCheckBox* box, const CheckBoxState& state) {
  if (box->text() != ToQt(state.caption)) box->setText(ToQt(state.caption));
  box->setChecked(state.checked);
  box->setVisible(state.visible);
}

// Entering a field counts when the user moves there: the window becoming active again
// (after a message box) or the field's own list closing is no new visit.
bool IsUserFocus(const QEvent* event) {
  // The type test comes first because the cast below is valid for focus events alone.
  if (event->type() != QEvent::FocusIn) return false;
  const Qt::FocusReason reason = static_cast<const QFocusEvent*>(event)->reason();
  return reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason;
}

}  // namespace

// The controls are first filled from the logic and connected afterwards; from then on user input
// and the logic's callback both end in Render. `logic` is held by reference and has to outlive the
// dialog.
ConditionActionDialogView::ConditionActionDialogView(ConditionActionDialog& logic, QWidget* parent)
    : QDialog(parent), m_logic(logic), m_ui(std::make_unique<Ui::ConditionActionDialogView>()) {
  m_ui->setupUi(this);
  for (QComboBox* combo :
       {m_ui->comboKind, m_ui->comboParam1, m_ui->comboParam2, m_ui->comboParam3, m_ui->comboParam4, m_ui->comboRemark})
    PrepareCombo(combo);
  // 1009 comes and goes with the side; the row keeps its place.
  QSizePolicy keep = m_ui->checkOrPrevious->sizePolicy();
  keep.setRetainSizeWhenHidden(true);
  m_ui->checkOrPrevious->setSizePolicy(keep);

  // Read once for the visibility, while Render reads it each time to choose which controls to
  // update. The flag has to stay the same while the dialog lives, or Render would update the
  // hidden ones.
  const bool check_box = m_logic.State().side_is_check_box;
  m_ui->radioCondition->setVisible(!check_box);
  m_ui->radioAction->setVisible(!check_box);
  m_ui->checkSide->setVisible(check_box);
  setWindowTitle(ToQt(Tr(kEditorCaption)));
  Render();
  ConnectControls();
  m_logic.SetChangedCallback([this] { Render(); });

  // The filter sits on the combo boxes and not on their line edits, because an editable combo box
  // is its line edit's focus proxy and receives the focus events itself.
  m_ui->comboParam3->installEventFilter(this);
  m_ui->comboParam4->installEventFilter(this);
  resize(gui::FitOnScreen(sizeHint().expandedTo(TemplateSize(kTemplateWidth, kTemplateHeight)), *this));
}

// The callback captures this view, and the logic lives on after it; left in place, the next change
// would call Render on a destroyed dialog.
ConditionActionDialogView::~ConditionActionDialogView() { m_logic.SetChangedCallback(nullptr); }

void ConditionActionDialogView::ConnectControls() {
  // Wraps an action into a slot that passes the signal's arguments on and then calls Render, since
  // one input may change other controls as well. The action is captured by value because the slot
  // outlives this call.
  auto forward = [this](auto action) {
    return [this, action](auto... args) {
      action(args...);
      Render();
    };
  };
  Ui::ConditionActionDialogView& ui = *m_ui;
  // The slots capture this name by reference and so refer to the logic object itself; they stay
  // valid after the method returns.
  ConditionActionDialog& logic = m_logic;
  // Side 0 is the condition and side 1 the action, for the radio buttons and the check box alike;
  // Render reads the same numbers back.
  connect(ui.radioCondition, &QRadioButton::clicked, this, forward([&logic](bool) { logic.OnSideClicked(0); }));
  connect(ui.radioAction, &QRadioButton::clicked, this, forward([&logic](bool) { logic.OnSideClicked(1); }));
  connect(ui.checkSide, &QCheckBox::clicked, this, forward([&logic](bool on) { logic.OnSideClicked(on ? 1 : 0); }));
  connect(ui.checkHead, &QCheckBox::clicked, this, forward([&logic](bool on) { logic.OnHeadClicked(on); }));
  connect(ui.checkOrPrevious, &QCheckBox::clicked, this, forward([&logic](bool on) { logic.OnOrPreviousClicked(on); }));

  // activated comes from the user's choice, also when the current entry is picked again, and not
  // from an index set in code; with currentIndexChanged, Render could trigger the logic.
  connect(ui.comboKind, &QComboBox::activated, this, forward([&logic](int i) { logic.OnKindSelected(i); }));
  connect(ui.comboParam1, &QComboBox::activated, this, forward([&logic](int i) { logic.OnParam1Selected(i); }));
  connect(ui.comboParam2, &QComboBox::activated, this, forward([&logic](int i) { logic.OnParam2Selected(i); }));
  connect(ui.comboParam3, &QComboBox::activated, this, forward([&logic](int i) { logic.OnParam3Selected(i); }));

  // textEdited reports typing but not text set in code. lineEdit() is null on a combo box that is
  // not editable, so these four have to be editable by now.
  connect(ui.comboKind->lineEdit(), &QLineEdit::textEdited, this,
          forward([&logic](const QString& t) { logic.OnKindTextEdited(ToUtf8(t)); }));
  connect(ui.comboParam3->lineEdit(), &QLineEdit::textEdited, this,
          forward([&logic](const QString& t) { logic.OnParam3Edited(ToUtf8(t)); }));
  connect(ui.comboParam4->lineEdit(), &QLineEdit::textEdited, this,
          forward([&logic](const QString& t) { logic.OnParam4Edited(ToUtf8(t)); }));
  connect(ui.comboRemark->lineEdit(), &QLineEdit::textEdited, this,
          forward([&logic](const QString& t) { logic.OnRemarkEdited(ToUtf8(t)); }));

  connect(ui.buttonOk, &QPushButton::clicked, this, &ConditionActionDialogView::accept);
  connect(ui.buttonCancel, &QPushButton::clicked, this, &ConditionActionDialogView::reject);
}

// Shows the whole state instead of tracking what changed, so it may be called at any time and
// repeatedly. Data flows from the logic to the controls here; the slots carry it the other way.
void ConditionActionDialogView::Render() {
  const EditorState& s = m_logic.State();
  if (s.side_is_check_box) {
    if (m_ui->checkSide->text() != ToQt(s.side_check_caption)) m_ui->checkSide->setText(ToQt(s.side_check_caption));
    m_ui->checkSide->setChecked(s.side == 1);
  } else {
    m_ui->radioCondition->setChecked(s.side == 0);
    m_ui->radioAction->setChecked(s.side == 1);
  }
  ShowCheckBox(m_ui->checkHead, s.head);
  ShowCheckBox(m_ui->checkOrPrevious, s.or_previous);
  ShowCombo(m_ui->comboKind, s.kind);
  ShowCombo(m_ui->comboParam1, s.param1);
  ShowCombo(m_ui->comboParam2, s.param2);
  ShowCombo(m_ui->comboParam3, s.param3);
  ShowCombo(m_ui->comboParam4, s.param4);
  ShowCombo(m_ui->comboRemark, s.remark);
}

bool ConditionActionDialogView::eventFilter(QObject* watched, QEvent* event) {
  if (IsUserFocus(event) && (watched == m_ui->comboParam3 || watched == m_ui->comboParam4)) {
    // Forwarded once the focus change is complete: the request may show a message box.
    const bool param3 = watched == m_ui->comboParam3;
    // `param3` is captured by value because the lambda runs from the event loop, after this method
    // has returned. With `this` as context, the toolkit drops the call if the dialog is destroyed
    // first.
    QMetaObject::invokeMethod(
        this,
        [this, param3] {
          if (param3)
            m_logic.OnParam3Focused();
          else
            m_logic.OnParam4Focused();
          Render();
        },
        Qt::QueuedConnection);
  }
  // The event is passed on and not swallowed, so the combo box still takes the focus normally.
  return QDialog::eventFilter(watched, event);
}

// The logic decides: OnOk leaves its verdict in State().result, and Finish acts on that.
void ConditionActionDialogView::accept() {
  m_logic.OnOk();
  Finish();
}

// Escape and the close box arrive here as well, so the logic hears of those cancels too.
void ConditionActionDialogView::reject() {
  m_logic.OnCancel();
  Finish();
}

// Ends the dialog with the code matching the logic's result. done() is called directly, so accept
// and reject above are not entered again.
void ConditionActionDialogView::Finish() {
  switch (m_logic.State().result) {
    case EditorResult::Ok:
      QDialog::done(Accepted);
      break;
    case EditorResult::Cancel:
      QDialog::done(Rejected);
      break;
    // The logic has not finished, for example after an OnOk it did not accept: the dialog stays
    // open for further input.
    case EditorResult::Open:
      break;
  }
}

}  // namespace iom
