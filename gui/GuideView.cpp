// SPDX-License-Identifier: GPL-3.0-or-later
#include "GuideView.h"

#include <QDialogButtonBox>
#include <QFile>
#include <QPushButton>
#include <QTextBrowser>
#include <QVBoxLayout>

#include "Appearance.h"
#include "platform/Translate.h"

namespace iom::gui {
namespace {

// Shows the user guide in a modeless-capable dialog whose text comes from a resource embedded in
// the program. GuideText picks the language and returns Markdown, which the constructor hands to a
// text browser for layout. The captions here are only marked for translation and are looked up
// with Tr when the window is built.
constexpr const char* kCaption = N_("用户指南");
constexpr const char* kCloseText = N_("关闭");
constexpr const char* kGuideResource = ":/iomconf/guide.md";
constexpr const char* kEnglishGuideResource = ":/iomconf/guide.en.md";
// Room for the guide's widest table, in dialog units.
constexpr int kWidthDlu = 460;
constexpr int kHeightDlu = 320;

}  // namespace

QString GuideView::GuideText() {
  ProgramIcon();  // registers the program's resources
  // The English guide when the texts are English (not when its catalogue is missing).
  const bool english = CurrentLanguage() == Language::English && !CatalogueMissing();
  QFile file(QString::fromLatin1(english ? kEnglishGuideResource : kGuideResource));
  // A resource that cannot be opened gives an empty string, so the window still opens, with no
  // text.
  if (!file.open(QIODevice::ReadOnly)) return {};
  return QString::fromUtf8(file.readAll());
}

GuideView::GuideView(QWidget* parent) : QDialog(parent) {
  setWindowTitle(QString::fromUtf8(Tr(kCaption)));
  m_browser = new QTextBrowser(this);
  m_browser->setObjectName(QStringLiteral("guideText"));
  m_browser->setOpenLinks(true);
  // Links to outside addresses go to the desktop's browser instead of being loaded in this window.
  m_browser->setOpenExternalLinks(true);
  m_browser->setMarkdown(GuideText());

  auto* buttons = new QDialogButtonBox(this);
  // The reject role makes a click emit rejected, so the button closes the window the same way as
  // Escape.
  QPushButton* close = buttons->addButton(QString::fromUtf8(Tr(kCloseText)), QDialogButtonBox::RejectRole);
  close->setDefault(true);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

  auto* layout = new QVBoxLayout(this);
  layout->addWidget(m_browser);
  layout->addWidget(buttons);
  resize(FitOnScreen(DluToPixels(kWidthDlu, kHeightDlu), *this));
}

}  // namespace iom::gui
