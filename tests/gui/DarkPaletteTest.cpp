// SPDX-License-Identifier: GPL-3.0-or-later
// Under a dark desktop palette the windows stay readable: no widget of the main window
// or of the dialogs sets colours of its own, and the program list, its selected row and
// the progress bar render light on dark from the palette. Also the help window's guide,
// the About box's settings line and the compare dialog's marked rows (under a light
// palette too).
#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QLabel>
#include <QListView>
#include <QMessageBox>
#include <QPalette>
#include <QProgressBar>
#include <QPushButton>
#include <QStyle>
#include <QTableView>
#include <QTextBrowser>
#include <algorithm>
#include <cmath>
#include <map>

#include "AboutDialogView.h"
#include "LinkSettingsDialogView.h"
#include "CompareDialogView.h"
#include "GuideView.h"
#include "GuiTestSupport.h"
#include "MainWindowRig.h"
#include "HelpDialogView.h"
#include "MainWindowView.h"
#include "QtDialogRunner.h"
#include "QtInvoker.h"
#include "app/CommandIds.h"
#include "app/CompareDialog.h"
#include "app/MainWindow.h"
#include "support/LinkFakes.h"
#include "support/ScriptedPrompter.h"
#include "support/TempDir.h"
#include "tools/HelpDialog.h"

namespace iom {
namespace {

QPalette DarkPalette() {
  QPalette p;
  const QColor window(49, 54, 59), base(35, 38, 41), text(239, 240, 241), highlight(42, 110, 190);
  for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
    p.setColor(group, QPalette::Window, window);
    p.setColor(group, QPalette::Button, window);
    p.setColor(group, QPalette::Base, base);
    p.setColor(group, QPalette::AlternateBase, window);
    p.setColor(group, QPalette::WindowText, text);
    p.setColor(group, QPalette::ButtonText, text);
    p.setColor(group, QPalette::Text, text);
    p.setColor(group, QPalette::Highlight, highlight);
    p.setColor(group, QPalette::HighlightedText, QColor(252, 252, 252));
  }
  return p;
}

// WCAG's relative luminance and contrast ratio: 4.5 is the usual floor for text.
double Luminance(QColor c) {
  auto channel = [](double v) { return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
  return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) + 0.0722 * channel(c.blueF());
}
double Contrast(QColor a, QColor b) {
  const double la = Luminance(a), lb = Luminance(b);
  return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// The colour found most often in `area` of `image` (the background) and the one that
// stands out most from it (the text).
std::pair<QColor, QColor> BackgroundAndInk(const QImage& image, const QRect& area) {
  std::map<QRgb, int> counts;
  for (int y = area.top(); y <= area.bottom(); ++y)
    for (int x = area.left(); x <= area.right(); ++x) ++counts[image.pixel(x, y)];
  const QColor background(std::max_element(counts.begin(), counts.end(), [](auto& a, auto& b) {
                            return a.second < b.second;
                          })->first);
  QColor ink = background;
  for (const auto& [rgb, n] : counts)
    if (Contrast(QColor(rgb), background) > Contrast(ink, background)) ink = QColor(rgb);
  return {background, ink};
}

// Widgets that set a colour role of their own, by object name.
QStringList OwnColours(QWidget* root) {
  const QPalette app = QApplication::palette();
  QStringList own;
  QList<QWidget*> widgets = root->findChildren<QWidget*>();
  widgets << root;
  for (QWidget* w : widgets) {
    for (QPalette::ColorRole role : {QPalette::Window, QPalette::WindowText, QPalette::Base, QPalette::Text,
                                     QPalette::Button, QPalette::ButtonText, QPalette::Highlight}) {
      if (w->palette().color(QPalette::Active, role) != app.color(QPalette::Active, role)) {
        own << QStringLiteral("%1 %2 role %3").arg(w->metaObject()->className(), w->objectName()).arg(role);
      }
    }
  }
  return own;
}

class DarkPaletteTest : public ::testing::Test, protected test::MainWindowRig {
 protected:
  void SetUp() override {
    m_old = QApplication::palette();
    QApplication::setPalette(DarkPalette());
    MainOptions options;
    options.open_file = std::string(IOM_SOURCE_DIR) + "/examples/demo.qvl";
    Open(options);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(view.get(), 20000));
  }
  void TearDown() override {
    view.reset();
    QApplication::setPalette(m_old);
  }


 private:
  QPalette m_old;
};

TEST_F(DarkPaletteTest, MainWindowRendersLightOnDark) {
  EXPECT_EQ(OwnColours(view.get()), QStringList());
  QListView* list = view->ProgramList();
  ASSERT_GT(list->model()->rowCount(), 2);
  list->setCurrentIndex(list->model()->index(1, 0));
  view->ProgressBar()->setRange(0, 100);
  view->ProgressBar()->setValue(50);
  const QImage shot = view->grab().toImage();
  const QPoint origin = list->viewport()->mapTo(view.get(), QPoint(0, 0));
  auto row_area = [&](int row) { return list->visualRect(list->model()->index(row, 0)).intersected(list->viewport()->rect()).translated(origin); };
  const QPalette dark = DarkPalette();

  const auto [row_bg, row_ink] = BackgroundAndInk(shot, row_area(0));
  EXPECT_EQ(row_bg, dark.color(QPalette::Base));
  EXPECT_GE(Contrast(row_bg, row_ink), 4.5) << row_ink.name().toStdString();
  const auto [sel_bg, sel_ink] = BackgroundAndInk(shot, row_area(1));
  EXPECT_EQ(sel_bg, dark.color(QPalette::Highlight));
  EXPECT_GE(Contrast(sel_bg, sel_ink), 3.0) << sel_ink.name().toStdString();  // large text

  for (QLabel* label : {view->SizeLabel(), view->AddressLabel()}) {
    const auto [bg, ink] = BackgroundAndInk(shot, label->geometry().translated(view->Client()->pos()));
    EXPECT_EQ(bg, dark.color(QPalette::Window));
    EXPECT_GE(Contrast(bg, ink), 4.5) << label->text().toStdString();
  }

  // The bar's filled half is drawn in (a shade of) the highlight colour; its empty half
  // is not.
  const QRect bar = view->ProgressBar()->geometry().translated(view->Client()->pos());
  const QColor highlight = dark.color(QPalette::Highlight);
  auto has_highlight = [&](const QRect& area) {
    for (int x = area.left(); x <= area.right(); ++x) {
      const QColor c(shot.pixel(x, area.center().y()));
      if (std::abs(c.red() - highlight.red()) + std::abs(c.green() - highlight.green()) +
              std::abs(c.blue() - highlight.blue()) < 60)
        return true;
    }
    return false;
  };
  EXPECT_TRUE(has_highlight(QRect(bar.left() + 4, bar.top(), bar.width() / 2 - 8, bar.height())));
  EXPECT_FALSE(has_highlight(QRect(bar.center().x() + 8, bar.top(), bar.width() / 2 - 12, bar.height())));
}

TEST_F(DarkPaletteTest, DialogsTakeThePaletteAndShowTheirContent) {
  QStringList own;
  test::WhenDialogOpens<gui::LinkSettingsDialogView>([&](gui::LinkSettingsDialogView& d) {
    own << OwnColours(&d);
    d.reject();
  });
  logic->OnCommand(kCmdLinkSettings);

  QString settings_line, licence_line;
  test::WhenDialogOpens<gui::AboutDialogView>([&](gui::AboutDialogView& d) {
    own << OwnColours(&d);
    settings_line = d.findChild<QLabel*>("labelSettings")->text();
    licence_line = d.findChild<QLabel*>("labelLicence")->text();
    d.accept();
  });
  logic->OnCommand(kCmdAbout);
  EXPECT_EQ(settings_line.toStdString(), "设置文件：" + logic->Settings().Path());
  EXPECT_EQ(licence_line.toStdString(), AboutLicence());

  // 帮助 ▸ 内容: the help box, and from it the user guide.
  QString guide_title;
  int guide_tables = 0;
  test::WhenDialogOpens<gui::HelpDialogView>([&](gui::HelpDialogView& help) {
    own << OwnColours(&help);
    test::WhenDialogOpens<gui::GuideView>([&](gui::GuideView& guide) {
      own << OwnColours(&guide);
      guide_title = guide.windowTitle();
      guide_tables = guide.Browser()->toHtml().count(QStringLiteral("<table"));
      guide.reject();
    });
    QTest::mouseClick(help.findChild<QPushButton*>("buttonGuide"), Qt::LeftButton);
    help.accept();
  });
  logic->OnCommand(kCmdHelp);
  EXPECT_EQ(guide_title, QString::fromUtf8("用户指南"));
  EXPECT_GE(guide_tables, 4);  // the buttons, conditions, actions, COM names, keys

  EXPECT_EQ(own, QStringList());
}

// A comparison with a row of each mark, in this order: same, same in part, changed,
// only in the project, only on the module.
ModuleComparison EveryMark() {
  ModuleComparison c;
  c.status = CheckStatus::Differs;
  const Instruction input = test::MakeEntry(0, {1, 1, 3, 2});
  const Instruction output = test::MakeEntry(1, {2, 1, 1});
  for (const Instruction& e : {input, input, output, output}) c.project.Append(e);
  for (const Instruction& e : {input, input, test::MakeEntry(1, {2, 2, 1}), output}) c.module.program.Append(e);
  c.program.rows = {{DiffKind::Same, 0, 0, false},
                    {DiffKind::Same, 1, 1, true},
                    {DiffKind::Changed, 2, 2, false},
                    {DiffKind::Removed, 3, std::nullopt, false},
                    {DiffKind::Added, std::nullopt, 3, false}};
  return c;
}

TEST(CompareDialogPaletteTest, MarkedRowsAreTintedAndReadableUnderDarkAndLightPalettes) {
  const QPalette old = QApplication::palette();
  const ModuleComparison comparison = EveryMark();
  const CompareDialog logic(comparison, Edition::Full, 1);
  for (const QPalette& palette : {DarkPalette(), QApplication::style()->standardPalette()}) {
    SCOPED_TRACE(palette.color(QPalette::Base).name().toStdString());
    QApplication::setPalette(palette);
    gui::CompareDialogView view(logic, nullptr);
    view.show();
    QCoreApplication::processEvents();
    EXPECT_EQ(OwnColours(&view), QStringList());
    auto* table = view.findChild<QTableView*>("tableProgram");
    ASSERT_EQ(table->model()->rowCount(), 5);
    const QImage shot = table->viewport()->grab().toImage();
    std::vector<QColor> backgrounds;
    for (int row = 0; row < 5; ++row) {
      const int side = row == 4 ? 4 : 2;  // the project's text, or the module's where only it has one
      const QRect cell = table->visualRect(table->model()->index(row, side)).intersected(table->viewport()->rect());
      const auto [bg, ink] = BackgroundAndInk(shot, cell.adjusted(1, 1, -1, -1));
      EXPECT_GE(Contrast(bg, ink), 4.5) << "row " << row << ": " << bg.name().toStdString() << " "
                                        << ink.name().toStdString();
      EXPECT_EQ(bg == palette.color(QPalette::Base), row == 0) << "row " << row << ": " << bg.name().toStdString();
      backgrounds.push_back(bg);
    }
    // Each mark has a tint of its own.
    for (std::size_t a = 1; a < backgrounds.size(); ++a)
      for (std::size_t b = a + 1; b < backgrounds.size(); ++b)
        EXPECT_NE(backgrounds[a], backgrounds[b]) << a << " " << b;
  }
  QApplication::setPalette(old);
}

}  // namespace
}  // namespace iom
