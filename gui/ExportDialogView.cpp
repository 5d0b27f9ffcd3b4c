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

#include "app/ExportDialog.h"
#include "platform/Translate.h"

namespace iom::gui {
namespace {

QComboBox* Combo(const std::vector<std::string>& items, int selected, QWidget* parent) {
  auto* combo = new QComboBox(parent);
  for (const std::string& item : items) combo->addItem(QString::fromStdString(item));
  combo->setCurrentIndex(selected);
  return combo;
}

}  // namespace

ExportDialogView::ExportDialogView(ExportDialog& logic, QWidget* parent) : QDialog(parent), m_logic(logic) {
  setObjectName("ExportDialog");
  setWindowTitle(QString::fromUtf8(Tr(ExportDialog::kCaption)));
  m_format = Combo(ExportDialog::FormatNames(), static_cast<int>(logic.Choices().format), this);
  m_format->setObjectName("comboFormat");
  m_content = Combo(ExportDialog::ContentNames(), static_cast<int>(logic.Choices().content), this);
  m_content->setObjectName("comboContent");
  m_file = new QLineEdit(QString::fromStdString(logic.FileName()), this);
  m_file->setObjectName("editFile");
  m_file->setMinimumWidth(360);
  auto* browse = new QPushButton(QString::fromUtf8(Tr("浏览…")), this);
  auto* file_row = new QHBoxLayout;
  file_row->addWidget(m_file, 1);
  file_row->addWidget(browse);
  auto* form = new QFormLayout;
  form->addRow(QString::fromUtf8(Tr(ExportDialog::kFormatLabel)), m_format);
  form->addRow(QString::fromUtf8(Tr(ExportDialog::kContentLabel)), m_content);
  form->addRow(QString::fromUtf8(Tr(ExportDialog::kFileLabel)), file_row);
  auto* buttons = new QDialogButtonBox(this);
  buttons->addButton(QString::fromUtf8(Tr("确定")), QDialogButtonBox::AcceptRole)->setDefault(true);
  buttons->addButton(QString::fromUtf8(Tr("取消")), QDialogButtonBox::RejectRole);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(form);
  layout->addWidget(buttons);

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
  const QString name = QFileDialog::getSaveFileName(this, QString::fromUtf8(Tr(ExportDialog::kCaption)), m_file->text());
  if (name.isEmpty()) return;
  m_logic.OnFileNameEdited(name.toStdString());
  m_file->setText(name);
}

void ExportDialogView::accept() {
  if (m_logic.OnOk()) QDialog::accept();
}

}  // namespace iom::gui
