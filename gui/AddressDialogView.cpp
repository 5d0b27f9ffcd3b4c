// SPDX-License-Identifier: GPL-3.0-or-later
#include "AddressDialogView.h"

#include "Appearance.h"
#include "app/AddressDialog.h"
#include "ui_AddressDialog.h"
#include "platform/Translate.h"

namespace iom::gui {
namespace {

// Room for the field and the two buttons, in dialog units.
constexpr int kWidthDlu = 150;
constexpr int kHeightDlu = 50;

}  // namespace

// Holds a reference to `logic`, which therefore has to outlive the dialog. The field starts from
// the logic's text, and user edits go back to it.
AddressDialogView::AddressDialogView(AddressDialog& logic, QWidget* parent)
    : QDialog(parent), m_logic(logic), m_ui(std::make_unique<Ui::AddressDialog>()) {
  m_ui->setupUi(this);
  setWindowTitle(QString::fromUtf8(Tr(AddressDialog::kCaption)));
  m_ui->labelAddress->setText(QString::fromUtf8(Tr(AddressDialog::kLabel)));
  m_ui->editAddress->setText(QString::fromStdString(m_logic.Text()));
  m_ui->editAddress->selectAll();
  // textEdited, unlike textChanged, is not emitted by setText, so filling the field from the logic
  // is not reported back as a change.
  connect(m_ui->editAddress, &QLineEdit::textEdited, this,
          [this](const QString& text) { m_logic.OnTextChanged(text.toStdString()); });
  connect(m_ui->buttonOk, &QPushButton::clicked, this, &AddressDialogView::accept);
  connect(m_ui->buttonCancel, &QPushButton::clicked, this, &AddressDialogView::reject);
  resize(FitOnScreen(DluToPixels(kWidthDlu, kHeightDlu).expandedTo(sizeHint()), *this));
}

AddressDialogView::~AddressDialogView() = default;

void AddressDialogView::accept() {
  // On false the base accept is skipped, so the dialog stays open with the field as it is.
  if (m_logic.OnOk()) QDialog::accept();
}

}  // namespace iom::gui
