// SPDX-License-Identifier: GPL-3.0-or-later
// The Qt prompter's boxes and file dialogs on real widgets.
#include <gtest/gtest.h>

#include <QFileDialog>
#include <QFontMetrics>
#include <QMessageBox>
#include <QScreen>

#include "GuiTestSupport.h"
#include "QtPrompter.h"

namespace iom {
namespace {

TEST(QtPrompterView, FileDialogsOfferProjectsAndAnyFile) {
  gui::QtPrompter prompter;
  for (const bool save : {false, true}) {
    QStringList filters;
    test::WhenDialogOpens<QFileDialog>([&](QFileDialog& dialog) {
      filters = dialog.nameFilters();
      dialog.reject();
    });
    EXPECT_EQ(save ? prompter.AskSavePath() : prompter.AskOpenPath(), std::nullopt);
    EXPECT_EQ(filters, QStringList({QString::fromUtf8("工程文件 (*.qvl)"), QString::fromUtf8("所有文件 (*)")}));
  }
}

TEST(QtPrompterView, ABoxFitsItsCaptionAndStandsOnTheScreenUntilTheWindowIsShown) {
  QWidget owner;
  owner.resize(600, 400);
  gui::QtPrompter prompter(&owner);
  struct Seen {
    QWidget* parent = nullptr;
    int width = 0;
    int caption_width = 0;
    QPoint centre;
  };
  auto show = [&] {
    Seen seen;
    test::WhenDialogOpens<QMessageBox>([&](QMessageBox& box) {
      seen.parent = box.parentWidget();
      seen.width = box.width();
      QFont bold = box.font();
      bold.setBold(true);
      seen.caption_width = QFontMetrics(bold).horizontalAdvance(box.windowTitle());
      seen.centre = box.geometry().center();
      box.accept();
    });
    prompter.Message("好", "注意：");
    return seen;
  };

  // Before the main window appears (start-up's boxes): centred on the screen.
  const Seen early = show();
  EXPECT_EQ(early.parent, nullptr);
  const QPoint screen_centre = QApplication::primaryScreen()->availableGeometry().center();
  EXPECT_LE((early.centre - screen_centre).manhattanLength(), 4);
  // A one-word text gives a narrow box; its caption still has room beside the title
  // bar's buttons.
  EXPECT_GE(early.width, early.caption_width + 100);

  owner.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&owner, 20000));
  EXPECT_EQ(show().parent, &owner);
}

}  // namespace
}  // namespace iom
