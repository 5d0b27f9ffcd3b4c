// SPDX-License-Identifier: GPL-3.0-or-later
#include "ExportDialogView.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "Texts.h"
#include "app/ExportDialog.h"

namespace iom::gui {
namespace {

// Builds the export dialog in code and couples its fields to the ExportDialog logic, which is held
// by reference and so has to outlive the window. Start values come from the logic, and user
// changes go back through its On... handlers. Choosing a format also makes the proposed file name
// flow back into the field. Accepting passes through OnOk, which decides whether the window
// closes.
QComboBox* Combo(const std::vector<std::string>& items, int selected, QWidget* parent) {
  auto* combo = new QComboBox(parent);
  for (const std::string& item : items) combo->addItem(QString::fromUtf8(Tr(item.c_str())));
  combo->setCurrentIndex(selected);
  return combo;
}

}  // namespace

ExportDialogView::ExportDialogView(ExportDialog& logic, QWidget* parent) : QDialog(parent), m_logic(logic) {
  setObjectName("ExportDialog");
  setWindowTitle(QTr(ExportDialog::kCaption));
  // The enum value serves as the row number, so FormatNames has to list its entries in enum order
  // from 0; ContentNames is bound to its enum in the same way.
  m_format = Combo(ExportDialog::FormatNames(), static_cast<int>(logic.Choices().format), this);
  m_format->setObjectName("comboFormat");
  m_content = Combo(ExportDialog::ContentNames(), static_cast<int>(logic.Choices().content), this);
  m_content->setObjectName("comboContent");
  m_file = new QLineEdit(QString::fromStdString(logic.FileName()), this);
  m_file->setObjectName("editFile");
  m_file->setMinimumWidth(360);
  auto* browse = new QPushButton(QTr("浏览…"), this);
  auto* file_row = new QHBoxLayout;
  file_row->addWidget(m_file, 1);
  file_row->addWidget(browse);
  auto* form = new QFormLayout;
  form->addRow(QTr(ExportDialog::kFormatLabel), m_format);
  form->addRow(QTr(ExportDialog::kContentLabel), m_content);
  form->addRow(QTr(ExportDialog::kFileLabel), file_row);
  auto* buttons = new QDialogButtonBox(this);
  buttons->addButton(QTr("确定"), QDialogButtonBox::AcceptRole)->setDefault(true);
  buttons->addButton(QTr("取消"), QDialogButtonBox::RejectRole);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(form);
  layout->addWidget(buttons);

  // activated fires for a user's choice only, not for setCurrentIndex. The name is read again
  // afterwards because the logic may have changed it for the new format.
  connect(m_format, &QComboBox::activated, this, [this](int index) {
    m_logic.OnFormatSelected(index);
    m_file->setText(QString::fromStdString(m_logic.FileName()));
  });
  connect(m_content, &QComboBox::activated, this, [this](int index) { m_logic.OnContentSelected(index); });
  connect(m_file, &QLineEdit::textEdited, this, [this](const QString& text) { m_logic.OnFileNameEdited(text.toStdString()); });
  connect(browse, &QPushButton::clicked, this, &ExportDialogView::Browse);
  connect(buttons, &QDialogButtonBox::accepted, this, &ExportDialogView::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &ExportDialogView::reject);
}

void ExportDialogView::Browse() {
  // 确定 asks before it replaces a file, whether its name was typed or chosen here.
  const QString name = QFileDialog::getSaveFileName(this, QTr(ExportDialog::kCaption), m_file->text(), QString(),
                                                    nullptr, QFileDialog::DontConfirmOverwrite);
  // An empty name means the file box was cancelled; the earlier name stays in both places.
  if (name.isEmpty()) return;
  // setText does not emit textEdited, so the logic has to be told of the chosen name here.
  m_logic.OnFileNameEdited(name.toStdString());
  m_file->setText(name);
}

void ExportDialogView::accept() {
  // When OnOk returns false the dialog stays open with its fields as they are.
  if (m_logic.OnOk()) QDialog::accept();
}

}  // namespace iom::gui
