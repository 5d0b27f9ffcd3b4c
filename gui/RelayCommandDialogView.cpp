// SPDX-License-Identifier: GPL-3.0-or-later
#include "RelayCommandDialogView.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>

#include "Appearance.h"
#include "ViewSync.h"
#include "app/RelayCommandDialog.h"
#include "ui_RelayCommandDialogView.h"
#include "platform/Translate.h"

namespace iom {
namespace {

// Four data fields of one byte each, and an output of eight spaced hex bytes.
constexpr int kDataChars = 5;
// Eight two-digit bytes with seven spaces between them take 8 * 2 + 7 = 23 characters, which
// leaves room for 9 more.
constexpr int kOutputChars = 32;

}  // namespace

RelayCommandDialogView::RelayCommandDialogView(RelayCommandDialog& logic, QWidget* parent)
    : QDialog(parent), m_logic(logic), m_ui(std::make_unique<Ui::RelayCommandDialogView>()) {
  m_ui->setupUi(this);
  setWindowTitle(ToQt(Tr(RelayCommandDialog::kCaption)));
  m_ui->labelNote->setText(ToQt(Tr(RelayCommandDialog::kNote)));
  PrepareCombo(m_ui->comboAddress);
  PrepareCombo(m_ui->comboFunction);
  ShowItems(m_ui->comboAddress, m_logic.controls.addresses);
  ShowItems(m_ui->comboFunction, m_logic.controls.functions);
  m_ui->comboAddress->setCurrentIndex(m_logic.controls.address_selection);
  m_ui->comboFunction->setCurrentIndex(-1);  // no function chosen
  const int digit = fontMetrics().horizontalAdvance(QLatin1Char('0'));
  // A value up to 255 has three digits; the two extra widths leave room for the field's frame.
  for (QLineEdit* edit : DataEdits()) edit->setMinimumWidth(digit * kDataChars);
  m_ui->editOutput->setMinimumWidth(digit * kOutputChars);
  Render();
  ConnectControls();
  // The size hint depends on the minimum widths set above, so it is taken last.
  resize(gui::FitOnScreen(sizeHint(), *this));
}

// Defined here because the header only declares the Ui class, and unique_ptr needs the complete
// type to delete it.
RelayCommandDialogView::~RelayCommandDialogView() = default;

std::array<QLineEdit*, 4> RelayCommandDialogView::DataEdits() const {
  return {m_ui->editData1, m_ui->editData2, m_ui->editData3, m_ui->editData4};
}

// Connects the fields by activated and textEdited, which Qt sends for the user's acts and not for
// setText or setCurrentIndex. Render can therefore write to the widgets without the values coming
// back into the logic. The handlers hold a reference to the logic's controls, so the logic must
// outlive this window.
void RelayCommandDialogView::ConnectControls() {
  RelayCommandDialog::Controls& c = m_logic.controls;
  QComboBox* address = m_ui->comboAddress;
  // The index is used directly in c.addresses, so that list must keep the order in which the combo
  // was filled.
  connect(address, &QComboBox::activated, this, [&c](int index) {
    c.address_selection = index;
    c.address_text = c.addresses[static_cast<std::size_t>(index)];
  });
  // A typed address is no entry of the list until it is chosen; the logic decides
  // what it stands for.
  connect(address->lineEdit(), &QLineEdit::textEdited, this, [&c](const QString& text) {
    c.address_selection = -1;
    c.address_text = ToUtf8(text);
  });
  connect(m_ui->comboFunction, &QComboBox::activated, this,
          [&c](int index) { c.function_text = c.functions[static_cast<std::size_t>(index)]; });
  connect(m_ui->comboFunction->lineEdit(), &QLineEdit::textEdited, this,
          [&c](const QString& text) { c.function_text = ToUtf8(text); });
  const std::array<QLineEdit*, 4> data = DataEdits();
  for (std::size_t i = 0; i < data.size(); ++i)
    connect(data[i], &QLineEdit::textEdited, this, [&c, i](const QString& text) { c.data[i] = ToUtf8(text); });
  connect(m_ui->editOutput, &QLineEdit::textEdited, this, [&c](const QString& text) { c.output = ToUtf8(text); });

  // The edits were copied as they were typed, so OnGenerate finds the controls current and nothing
  // is collected first.
  connect(m_ui->buttonGenerate, &QPushButton::clicked, this, [this] {
    m_logic.OnGenerate();
    Render();
  });
  connect(m_ui->buttonOk, &QPushButton::clicked, this, &RelayCommandDialogView::accept);
  connect(m_ui->buttonCancel, &QPushButton::clicked, this, &RelayCommandDialogView::reject);
}

void RelayCommandDialogView::Render() {
  const RelayCommandDialog::Controls& c = m_logic.controls;
  QComboBox* address = m_ui->comboAddress;
  // A selection of -1 stands for a typed address: the combo's index is left alone and only the
  // text is shown.
  if (c.address_selection >= 0 && address->currentIndex() != c.address_selection)
    address->setCurrentIndex(c.address_selection);
  // Follows setCurrentIndex, which puts the chosen entry's text in the edit line; the logic's own
  // text has the last word.
  SetTextIfChanged(address->lineEdit(), ToQt(c.address_text));
  SetTextIfChanged(m_ui->comboFunction->lineEdit(), ToQt(c.function_text));
  const std::array<QLineEdit*, 4> data = DataEdits();
  for (std::size_t i = 0; i < data.size(); ++i) SetTextIfChanged(data[i], ToQt(c.data[i]));
  SetTextIfChanged(m_ui->editOutput, ToQt(c.output));
}

// Render runs after either answer, so when OnOk refuses and the window stays open, it shows the
// controls as OnOk left them.
void RelayCommandDialogView::accept() {
  if (m_logic.OnOk()) QDialog::accept();
  Render();
}

}  // namespace iom
