// SPDX-License-Identifier: GPL-3.0-or-later
#include "LinkSettingsDialogView.h"

#include <QLineEdit>

#include "app/LinkSettingsDialog.h"
#include "ui_LinkSettingsDialog.h"

namespace iom::gui {
namespace {

// Binds the link settings form to the controls struct inside the logic, which is the one shared
// state. Render copies the struct into the widgets, and the handlers set up by Connect write user
// changes back field by field. OnConnect and OnCancel then work from what the struct holds, so a
// new input needs both directions.
QString Utf8(const std::string& text) { return QString::fromStdString(text); }

// setText moves the cursor to the end and clears the undo history, so equal text is left alone.
void SetTextIfDifferent(QLineEdit* edit, const std::string& text) {
  const QString wanted = Utf8(text);
  if (edit->text() != wanted) edit->setText(wanted);
}

}  // namespace

LinkSettingsDialogView::LinkSettingsDialogView(LinkSettingsDialog& logic, QWidget* parent)
    : QDialog(parent), m_logic(logic), m_ui(std::make_unique<Ui::LinkSettingsDialog>()) {
  m_ui->setupUi(this);
  setWindowTitle(QString::fromUtf8(m_logic.Caption()));
  // Without LAN controls these six widgets are hidden, not removed, so Render and Connect can
  // still use them.
  const bool lan = m_logic.HasLanControls();
  for (QWidget* w : std::initializer_list<QWidget*>{m_ui->radioSerial, m_ui->radioLan, m_ui->labelIp, m_ui->editIp,
                                                   m_ui->labelTcpPort, m_ui->editTcpPort}) {
    w->setVisible(lan);
  }
  // The list is filled before Render because port_selection is an index into it, and an index set
  // on an empty list selects nothing.
  for (const PortItem& item : m_logic.Ports()) m_ui->comboPort->addItem(Utf8(PortItemLabel(item)));
  Render();
  Connect();
  // Comes last so that the window shrinks to the widgets still visible.
  adjustSize();
}

LinkSettingsDialogView::~LinkSettingsDialogView() = default;

void LinkSettingsDialogView::Render() {
  const LinkSettingsDialog::Controls& c = m_logic.controls;
  // Mode 0 is serial and any other value counts as LAN, so exactly one of the two is asked to be
  // checked.
  m_ui->radioSerial->setChecked(c.link_mode == 0);
  m_ui->radioLan->setChecked(c.link_mode != 0);
  if (m_ui->comboPort->currentIndex() != c.port_selection) m_ui->comboPort->setCurrentIndex(c.port_selection);
  m_ui->checkAutoCom->setChecked(c.auto_com);
  m_ui->checkAutoFile->setChecked(c.auto_file);
  SetTextIfDifferent(m_ui->editIp, c.ip);
  SetTextIfDifferent(m_ui->editTcpPort, c.tcp_port);
}

// Uses clicked, activated and textEdited, which report user actions only; the changes Render makes
// do not write back into the controls. The port list has to be editable in the form, since
// lineEdit() is null otherwise.
void LinkSettingsDialogView::Connect() {
  connect(m_ui->radioSerial, &QRadioButton::clicked, this, [this] {
    m_logic.OnLinkModeClicked(0);
    // Shows what the logic holds after the click, which may differ from what the click alone would
    // show.
    Render();
  });
  connect(m_ui->radioLan, &QRadioButton::clicked, this, [this] {
    m_logic.OnLinkModeClicked(1);
    Render();
  });
  connect(m_ui->comboPort, &QComboBox::activated, this, [this](int index) { m_logic.controls.port_selection = index; });
  // Typing into the port field leaves no item of the list selected.
  connect(m_ui->comboPort->lineEdit(), &QLineEdit::textEdited, this,
          [this] { m_logic.controls.port_selection = -1; });
  connect(m_ui->checkAutoCom, &QCheckBox::clicked, this, [this](bool on) { m_logic.controls.auto_com = on; });
  connect(m_ui->checkAutoFile, &QCheckBox::clicked, this, [this](bool on) { m_logic.controls.auto_file = on; });
  connect(m_ui->editIp, &QLineEdit::textEdited, this,
          [this](const QString& text) { m_logic.controls.ip = text.toStdString(); });
  connect(m_ui->editTcpPort, &QLineEdit::textEdited, this,
          [this](const QString& text) { m_logic.controls.tcp_port = text.toStdString(); });
  connect(m_ui->buttonConnect, &QPushButton::clicked, this, &LinkSettingsDialogView::accept);
  connect(m_ui->buttonCancel, &QPushButton::clicked, this, &LinkSettingsDialogView::reject);
}

void LinkSettingsDialogView::accept() {
  // A refusal leaves the dialog open with the entries kept for correction.
  if (m_logic.OnConnect()) QDialog::accept();
}

void LinkSettingsDialogView::reject() {
  // The logic hears of the cancel before exec() can return to the caller.
  m_logic.OnCancel();
  QDialog::reject();
}

}  // namespace iom::gui
