// SPDX-License-Identifier: GPL-3.0-or-later
#include "AboutDialogView.h"

#include "Appearance.h"
#include "tools/HelpDialog.h"
#include "ui_AboutDialog.h"
#include "platform/Translate.h"

namespace iom::gui {
namespace {

constexpr int kIconSize = 32;
// The About box's size: 170 × 62 dialog units.
constexpr int kWidthDlu = 170;
constexpr int kHeightDlu = 62;
constexpr const char* kCaption = N_("关于");

}  // namespace

AboutDialogView::AboutDialogView(const AboutContent& about, QWidget* parent)
    : QDialog(parent), m_ui(std::make_unique<Ui::AboutDialog>()) {
  m_ui->setupUi(this);
  setWindowTitle(QString::fromUtf8(Tr(kCaption)));
  m_ui->labelIcon->setPixmap(ProgramIcon().pixmap(kIconSize, kIconSize));
  m_ui->labelGreeting->setText(QString::fromStdString(about.greeting));
  m_ui->labelVersion->setText(QString::fromStdString(about.version));
  m_ui->labelSettings->setText(QString::fromStdString(about.settings_file));
  m_ui->labelLicence->setText(QString::fromStdString(about.licence));
  // 170 × 62 units come to 255 × 101 pixels. sizeHint() raises either side where the texts need
  // more, so this has to follow the setText calls; FitOnScreen then lowers the result to the
  // screen's room.
  resize(FitOnScreen(DluToPixels(kWidthDlu, kHeightDlu).expandedTo(sizeHint()), *this));
}

// Defined here, where the ui header has made Ui::AboutDialog a complete type; unique_ptr cannot
// delete the merely declared one.
AboutDialogView::~AboutDialogView() = default;

}  // namespace iom::gui
