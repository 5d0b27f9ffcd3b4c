// SPDX-License-Identifier: GPL-3.0-or-later
#include "Appearance.h"

#include <QApplication>
#include <QFontDatabase>
#include <QLibraryInfo>
#include <QLocale>
#include <QScreen>
#include <QWidget>
#include <QTranslator>
#include <algorithm>

#include "Texts.h"

// Resources of a static library must be registered by name from the global namespace.
static void RegisterIomconfResources() { Q_INIT_RESOURCE(iomconf); }

namespace iom::gui {
namespace {

// The list's preferred font, and the Chinese sans fonts that stand in for it where it
// is not installed. "Noto Sans CJK SC" is named explicitly: left to fallback,
// fontconfig may pick the Japanese shapes of the same font.
constexpr const char* kListFamily = "SimHei";
const char* const kCjkSansPreference[] = {
    "WenQuanYi Micro Hei", "Noto Sans CJK SC", "Source Han Sans SC", "Source Han Sans CN",
    "WenQuanYi Zen Hei",   "Droid Sans Fallback", "AR PL UMing CN",   "Noto Sans CJK",
};
constexpr int kListPixelSize = 24;
// Room left on the screen for the title bar and borders that the window manager adds.
constexpr int kFrameWidth = 16;
constexpr int kFrameHeight = 48;

// The toolkit's own choice, kept last for the characters the CJK fonts lack.
QStringList BaseFamilies(const QFont& font) {
  QStringList families = font.families();
  if (families.isEmpty()) families << font.family();
  return families;
}

}  // namespace

QStringList CjkSansFamilies() {
  const QStringList installed = QFontDatabase::families();
  QStringList found;
  for (const char* family : kCjkSansPreference) {
    if (installed.contains(QString::fromLatin1(family), Qt::CaseInsensitive)) found << QString::fromLatin1(family);
  }
  return found;
}

QFont ListFont() {
  QFont font = QApplication::font();
  QStringList families{QString::fromLatin1(kListFamily)};
  families << CjkSansFamilies() << BaseFamilies(font);
  font.setFamilies(families);
  font.setPixelSize(kListPixelSize);
  font.setWeight(QFont::Normal);
  return font;
}

QIcon ProgramIcon() {
  RegisterIomconfResources();
  QIcon icon;
  icon.addFile(QStringLiteral(":/iomconf/icon-32.png"));
  icon.addFile(QStringLiteral(":/iomconf/icon-256.png"));
  return icon;
}

void SetUpAppearance(QApplication& app) {
  QFont font = QApplication::font();
  QStringList families = CjkSansFamilies();
  families << BaseFamilies(font);
  font.setFamilies(families);
  QApplication::setFont(font);
  QApplication::setWindowIcon(ProgramIcon());

  // The toolkit's own texts (standard buttons, file dialogs) are English at their
  // source: they need its translations only for Chinese.
  if (CurrentLanguage() == Language::Chinese) {
    const QString translations = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
    const QLocale chinese(QLocale::Chinese, QLocale::China);
    auto* qtbase = new QTranslator(&app);
    if (qtbase->load(chinese, QStringLiteral("qtbase"), QStringLiteral("_"), translations)) {
      QApplication::installTranslator(qtbase);
    }
  }
  // The forms' texts (resources/*.ui) from our catalogue.
  QApplication::installTranslator(new FormTexts(&app));
}

QSize FitOnScreen(const QSize& wanted, const QWidget& window) {
  const QScreen* screen = window.screen();
  if (screen == nullptr) return wanted;
  const QSize room = screen->availableGeometry().size() - QSize(kFrameWidth, kFrameHeight);
  return wanted.boundedTo(room).expandedTo(window.minimumSizeHint()).expandedTo(window.minimumSize());
}

QPoint PlaceWithin(const QSize& size, const QRect& over, const QRect& room) {
  const QPoint centre = over.isEmpty() ? room.center() : over.center();
  const int width = size.width() + kFrameWidth;
  const int height = size.height() + kFrameHeight;
  // The frame's top left; the far edge is pulled in first, so that a window larger
  // than the room keeps its title bar on the screen.
  int x = centre.x() - width / 2;
  int y = centre.y() - height / 2;
  x = std::max(std::min(x, room.x() + room.width() - width), room.x());
  y = std::max(std::min(y, room.y() + room.height() - height), room.y());
  return {x, y};
}

void PlaceOverOwner(QWidget& window, const QWidget* owner) {
  const QScreen* screen = owner != nullptr && owner->screen() != nullptr ? owner->screen() : window.screen();
  if (screen == nullptr) return;
  const QRect over = owner != nullptr && owner->isVisible() ? owner->frameGeometry() : QRect();
  window.move(PlaceWithin(window.size(), over, screen->availableGeometry()));
}

int DluToPixelsX(int dlu) { return (dlu * 6 + 2) / 4; }
int DluToPixelsY(int dlu) { return (dlu * 13 + 4) / 8; }
QSize DluToPixels(int dlu_width, int dlu_height) { return {DluToPixelsX(dlu_width), DluToPixelsY(dlu_height)}; }

}  // namespace iom::gui
