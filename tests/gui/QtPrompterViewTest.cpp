// SPDX-License-Identifier: GPL-3.0-or-later
// The Qt prompter's boxes and file dialogs on real widgets.
#include <gtest/gtest.h>

#include <QFileDialog>
#include <QFontMetrics>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <QTimer>
#include <memory>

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

// 覆盖 / 另存为 / 取消: each button gives its answer; Enter is 另存为, which keeps both
// files, and Escape 取消.
TEST(QtPrompterView, OverwriteSaveAsOrCancel) {
  gui::QtPrompter prompter;
  const MessageSpec question{"文件已被其他程序修改。是否覆盖？", "iomconf", MsgButtons::OverwriteSaveAsCancel,
                             MsgIcon::Warning};
  const auto text = [](const char* t) { return QString::fromUtf8(Tr(t)); };
  const struct {
    const char* button;  // nullptr: Escape
    MsgAnswer answer;
  } cases[] = {{gui::QtPrompter::kOverwriteText, MsgAnswer::Overwrite},
               {gui::QtPrompter::kSaveAsText, MsgAnswer::SaveAs},
               {gui::QtPrompter::kCancelText, MsgAnswer::Cancel},
               {nullptr, MsgAnswer::Cancel}};
  for (const auto& c : cases) {
    QStringList buttons;
    QString enter, escape;
    test::WhenDialogOpens<QMessageBox>([&](QMessageBox& box) {
      for (QAbstractButton* b : box.buttons()) buttons << b->text();
      enter = box.defaultButton()->text();
      escape = box.escapeButton()->text();
      for (QAbstractButton* b : box.buttons()) {
        if (c.button != nullptr && b->text() == text(c.button)) {
          b->click();
          return;
        }
      }
      QTest::keyClick(&box, Qt::Key_Escape);
    });
    EXPECT_EQ(prompter.Show(question), c.answer) << (c.button ? c.button : "Escape");
    EXPECT_EQ(buttons.size(), 3);
    EXPECT_EQ(enter, text(gui::QtPrompter::kSaveAsText));
    EXPECT_EQ(escape, text(gui::QtPrompter::kCancelText));
  }
}

// A question the program takes back closes while it is open and answers Dismissed; one
// taken back before it comes is not shown at all.
TEST(QtPrompterView, AQuestionTakenBackCloses) {
  gui::QtPrompter prompter;
  MessageSpec question{"正在与模块通信，是否中止？", "iomconf", MsgButtons::YesNo, MsgIcon::Question};
  question.dismissal = std::make_shared<BoxDismissal>();
  bool was_open = false;
  test::WhenDialogOpens<QMessageBox>([&](QMessageBox&) {
    was_open = true;
    question.dismissal->Dismiss();
  });
  EXPECT_EQ(prompter.Show(question), MsgAnswer::Dismissed);
  EXPECT_TRUE(was_open);
  EXPECT_EQ(QApplication::activeModalWidget(), nullptr);

  // Already taken back: Show returns at once (a box shown would be closed by the timer
  // and counted).
  int shown = 0;
  QTimer closer;
  QObject::connect(&closer, &QTimer::timeout, [&] {
    if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
      ++shown;
      box->reject();
    }
  });
  closer.start(5);
  EXPECT_EQ(prompter.Show(question), MsgAnswer::Dismissed);
  EXPECT_EQ(shown, 0);
}

}  // namespace
}  // namespace iom
