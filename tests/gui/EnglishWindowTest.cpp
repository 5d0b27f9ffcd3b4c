// SPDX-License-Identifier: GPL-3.0-or-later
// The window in English: the menu and buttons speak it, a longer caption widens its
// button and moves the later ones instead of being cut, and the forms' texts come from
// the same catalogue.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <algorithm>
#include <vector>

#include "GuiTestSupport.h"
#include "MainWindowRig.h"
#include "Texts.h"

namespace iom {
namespace {

// Checks what the window shows once the language is English, and that nothing overlaps when
// captions grow. The language is a setting shared by the whole process, so SetUp picks English
// before a window or catalogue is used and TearDown goes back to Chinese, whose captions other
// tests compare against. One test builds the whole window per edition and measures its buttons;
// the other asks the form catalogue directly through Qt's translation call.
class EnglishWindowTest : public ::testing::Test {
 protected:
  void SetUp() override { ChooseLanguage(Language::English, LanguageSource::CommandLine); }
  void TearDown() override { ChooseLanguage(Language::Chinese, LanguageSource::CommandLine); }
};

TEST_F(EnglishWindowTest, MenusAndButtonsAreEnglishAndNoCaptionIsCut) {
  for (const Edition edition : {Edition::Full, Edition::SerialOnly}) {
    test::MainWindowRig rig;
    MainOptions options;
    options.edition = edition;
    rig.Open(options);
    const QList<QAction*> menus = rig.view->menuBar()->actions();
    ASSERT_FALSE(menus.isEmpty());
    EXPECT_EQ(menus.front()->text(), QStringLiteral("File"));

    std::vector<QPushButton*> buttons;
    for (QPushButton* b : rig.view->findChildren<QPushButton*>()) {
      if (b->objectName().startsWith(QStringLiteral("button"))) buttons.push_back(b);
    }
    ASSERT_EQ(buttons.size(), 8u);
    // findChildren follows the object tree, not the screen, so the buttons need ordering by x
    // before each is compared with its right-hand neighbour.
    std::sort(buttons.begin(), buttons.end(), [](auto* a, auto* b) { return a->x() < b->x(); });
    for (std::size_t i = 0; i < buttons.size(); ++i) {
      const QPushButton* b = buttons[i];
      // The caption's width in the button's own font must leave 4 pixels over, or its text would
      // touch the frame.
      EXPECT_LE(b->fontMetrics().horizontalAdvance(b->text()) + 4, b->width()) << b->text().toStdString();
      if (i + 1 < buttons.size()) {
        EXPECT_LE(b->geometry().right(), buttons[i + 1]->x()) << b->text().toStdString();
      }
    }
    const QLabel* size = rig.view->SizeLabel();
    EXPECT_GT(size->x(), buttons.back()->geometry().right());
    EXPECT_TRUE(size->text().startsWith(QStringLiteral("Program size:"))) << size->text().toStdString();
  }
}

TEST_F(EnglishWindowTest, FormTextsComeFromTheCatalogue) {
  gui::FormTexts forms;
  QCoreApplication::installTranslator(&forms);
  EXPECT_EQ(QCoreApplication::translate("RelayCommandDialogView", "生成"), QStringLiteral("Generate"));
  EXPECT_EQ(QCoreApplication::translate("AddressDialog", " 地址："), QStringLiteral(" Address:"));
  // The same installed translator now has to give the Chinese text, so its answer follows the
  // current language and not the one in force at installation.
  ChooseLanguage(Language::Chinese, LanguageSource::CommandLine);
  EXPECT_EQ(QCoreApplication::translate("RelayCommandDialogView", "生成"), QStringLiteral("生成"));
  QCoreApplication::removeTranslator(&forms);
}

}  // namespace
}  // namespace iom
