// SPDX-License-Identifier: GPL-3.0-or-later
#include "HelpDialogView.h"

#include <QPushButton>

#include "Appearance.h"
#include "GuideView.h"
#include "tools/HelpDialog.h"
#include "ui_HelpDialog.h"
#include "platform/Translate.h"

namespace iom::gui {
namespace {

// Room for the text, in dialog units.
constexpr int kWidthDlu = 300;
constexpr int kHeightDlu = 180;

}  // namespace

HelpDialogView::HelpDialogView(const HelpDialog& logic, QWidget* parent)
    : QDialog(parent), m_ui(std::make_unique<Ui::HelpDialog>()) {
  m_ui->setupUi(this);
  setWindowTitle(QString::fromUtf8(Tr(HelpDialog::kCaption)));
  // Plain text keeps markup characters literal. The field holds its own copy, so typing never
  // reaches the logic.
  m_ui->editText->setPlainText(QString::fromStdString(logic.m_text));
  resize(FitOnScreen(DluToPixels(kWidthDlu, kHeightDlu), *this));
  connect(m_ui->buttonGuide, &QPushButton::clicked, this, [this] {
    // exec blocks until the guide closes, so the guide can live on the stack; this box stays open
    // beneath it.
    GuideView guide(this);
    guide.exec();
  });
}

// Defined here, where Ui::HelpDialog is complete, as unique_ptr needs to delete it.
HelpDialogView::~HelpDialogView() = default;

}  // namespace iom::gui
