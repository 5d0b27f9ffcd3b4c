// SPDX-License-Identifier: GPL-3.0-or-later
// No text of any window is cut, in Chinese or in English: every label, button, check box,
// radio button, group title, column heading and chosen entry of a fixed list of the main window (with its find bar)
// and of every dialog of both editions is measured with its own font against the room
// its control gives it (the style's frame, margins and indicator taken off, and what
// the parent clips away). Run once more at twice the scale (see CMakeLists.txt).
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QDir>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <QStyleOption>
#include <QTextDocument>
#include <algorithm>
#include <functional>

#include "CompareDialogView.h"
#include "RecoveryCopiesDialogView.h"
#include "DialogTestKit.h"
#include "GuiTestSupport.h"
#include "MainWindowRig.h"
#include "Texts.h"
#include "TrafficMonitorView.h"
#include "app/CommandIds.h"
#include "app/CompareDialog.h"
#include "app/RecoveryCopiesDialog.h"
#include "app/RecoveryOffer.h"
#include "support/LinkFakes.h"

namespace iom {
namespace {

int TextWidth(const QFontMetrics& fm, const QString& text) { return fm.size(Qt::TextShowMnemonic, text).width(); }

// The part of `w` not clipped away by its parents, in its own coordinates.
QRect Visible(const QWidget* w) {
  QRect r = w->rect();
  QPoint offset;
  for (const QWidget* p = w; p->parentWidget() != nullptr && !p->isWindow(); p = p->parentWidget()) {
    offset += p->pos();
    r &= p->parentWidget()->rect().translated(-offset);
  }
  return r;
}

bool HasChinese(const QString& text) {
  return std::any_of(text.begin(), text.end(), [](QChar c) {
    return (c.unicode() >= 0x3000 && c.unicode() <= 0x9fff) || (c.unicode() >= 0xff00 && c.unicode() <= 0xffef);
  });
}

// "class name "text": needs N, has M" for each control under `root` whose text is wider
// than its room; under English also "… untranslated" for a caption still in Chinese.
QStringList Unfit(QWidget* root) {
  QStringList unfit;
  const bool english = CurrentLanguage() == Language::English;
  auto need = [&](const QWidget* w, const QString& text, int width, int room) {
    if (english && HasChinese(text))
      unfit << QStringLiteral("%1 %2 \"%3\": untranslated")
                   .arg(QString::fromLatin1(w->metaObject()->className()), w->objectName(), text);
    if (width > room)
      unfit << QStringLiteral("%1 %2 \"%3\": needs %4, has %5")
                   .arg(QString::fromLatin1(w->metaObject()->className()), w->objectName(), text)
                   .arg(width)
                   .arg(room);
  };
  QList<QWidget*> widgets = root->findChildren<QWidget*>();
  widgets.prepend(root);
  for (QWidget* w : widgets) {
    if (!w->isVisibleTo(root) && w != root) continue;
    const QFontMetrics fm = w->fontMetrics();
    const int clip = Visible(w).width();
    if (auto* label = qobject_cast<QLabel*>(w)) {
      const QString text = label->text();
      if (text.isEmpty()) continue;
      const int room = std::min(label->contentsRect().width() - 2 * label->margin(), clip);
      if (label->wordWrap()) {
        // Wrapped: every line must find room below the one before.
        need(w, text, 0, 0);
        const int height = label->heightForWidth(label->width());
        if (height > label->height())
          unfit << QStringLiteral("QLabel %1 \"%2\": needs height %3, has %4")
                       .arg(label->objectName(), text)
                       .arg(height)
                       .arg(label->height());
      } else if (label->textFormat() == Qt::RichText ||
                 (label->textFormat() == Qt::AutoText && Qt::mightBeRichText(text))) {
        QTextDocument doc;
        doc.setDefaultFont(label->font());
        doc.setDocumentMargin(0);
        doc.setHtml(text);
        need(w, text, static_cast<int>(std::ceil(doc.idealWidth())), room);
      } else {
        need(w, text, TextWidth(fm, text), room);
      }
    } else if (auto* button = qobject_cast<QPushButton*>(w)) {
      if (button->text().isEmpty()) continue;
      QStyleOptionButton option;
      option.initFrom(button);
      option.text = button->text();
      if (button->autoDefault() || button->isDefault()) option.features |= QStyleOptionButton::AutoDefaultButton;
      const QRect contents = button->style()->subElementRect(QStyle::SE_PushButtonContents, &option, button);
      const int icon = button->icon().isNull() ? 0 : button->iconSize().width() + 4;
      need(w, button->text(), TextWidth(fm, button->text()) + icon, std::min(contents.width(), clip));
    } else if (qobject_cast<QCheckBox*>(w) != nullptr || qobject_cast<QRadioButton*>(w) != nullptr) {
      auto* box = static_cast<QAbstractButton*>(w);
      if (box->text().isEmpty()) continue;
      QStyleOptionButton option;
      option.initFrom(box);
      option.text = box->text();
      const bool check = qobject_cast<QCheckBox*>(w) != nullptr;
      const QRect contents = box->style()->subElementRect(
          check ? QStyle::SE_CheckBoxContents : QStyle::SE_RadioButtonContents, &option, box);
      // Its room ends at the control's edge or where a parent clips it.
      need(w, box->text(), TextWidth(fm, box->text()), std::min(contents.right(), clip - 1) - contents.left() + 1);
    } else if (auto* group = qobject_cast<QGroupBox*>(w)) {
      if (group->title().isEmpty()) continue;
      QStyleOptionGroupBox option;
      option.initFrom(group);
      option.text = group->title();
      option.lineWidth = 1;
      option.subControls = QStyle::SC_GroupBoxFrame | QStyle::SC_GroupBoxLabel;
      if (group->isCheckable()) option.subControls |= QStyle::SC_GroupBoxCheckBox;
      option.textAlignment = group->alignment();
      option.features = group->isFlat() ? QStyleOptionFrame::Flat : QStyleOptionFrame::None;
      const QRect label = group->style()->subControlRect(QStyle::CC_GroupBox, &option, QStyle::SC_GroupBoxLabel, group);
      need(w, group->title(), TextWidth(fm, group->title()), std::min(label.right(), clip - 1) - label.left() + 1);
    } else if (auto* combo = qobject_cast<QComboBox*>(w)) {
      // The choice shown of a list the user cannot type into.
      if (combo->isEditable() || combo->currentText().isEmpty()) continue;
      QStyleOptionComboBox option;
      option.initFrom(combo);
      option.currentText = combo->currentText();
      option.editable = false;
      const QRect field = combo->style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, combo);
      need(w, combo->currentText(), fm.horizontalAdvance(combo->currentText()),
           std::min(field.right(), clip - 1) - field.left() + 1);
    } else if (auto* header = qobject_cast<QHeaderView*>(w)) {
      if (header->orientation() != Qt::Horizontal || header->model() == nullptr) continue;
      const int margin = 2 * header->style()->pixelMetric(QStyle::PM_HeaderMargin, nullptr, header);
      for (int section = 0; section < header->count(); ++section) {
        if (header->isSectionHidden(section)) continue;
        const QString text = header->model()->headerData(section, Qt::Horizontal).toString();
        const QVariant font = header->model()->headerData(section, Qt::Horizontal, Qt::FontRole);
        const QFontMetrics section_fm(font.isValid() ? font.value<QFont>() : header->font());
        int width = TextWidth(section_fm, text) + margin;
        if (header->isSortIndicatorShown() && header->sortIndicatorSection() == section)
          width += header->style()->pixelMetric(QStyle::PM_HeaderMarkSize, nullptr, header) + margin;
        need(w, text, width, header->sectionSize(section));
      }
    }
  }
  return unfit;
}

// A comparison with a row of each mark: the dialog shows every column and caption.
ModuleComparison EveryMark() {
  ModuleComparison c;
  c.status = CheckStatus::Differs;
  const Instruction input = test::MakeEntry(0, {1, 1, 3, 2});
  const Instruction output = test::MakeEntry(1, {2, 1, 1});
  for (const Instruction& e : {input, output}) c.project.Append(e);
  for (const Instruction& e : {input, test::MakeEntry(1, {2, 2, 1})}) c.module.program.Append(e);
  c.program.rows = {{DiffKind::Same, 0, 0, false}, {DiffKind::Changed, 1, 1, false}};
  return c;
}

// Under each language and edition: the main window with its find bar, then every dialog
// its commands open (the editor on both sides, the relay generator from the packet
// list, the guide from the help box), the traffic monitor and the compare dialog.
TEST(TextsFitTest, EveryTextOfEveryWindowFitsInBothLanguages) {
  gui::FormTexts forms;
  QCoreApplication::installTranslator(&forms);
  for (const Language language : {Language::Chinese, Language::English}) {
    ChooseLanguage(language, LanguageSource::CommandLine);
    for (const Edition edition : {Edition::Full, Edition::SerialOnly}) {
      const std::string where = std::string(LanguageCode(language)) +
                                (edition == Edition::Full ? " full" : " serial-only") + ", scale " +
                                QString::number(qApp->devicePixelRatio()).toStdString();
      SCOPED_TRACE(where);
      test::MainWindowRig rig;
      QStringList seen;
      // With IOM_SCREENSHOT_DIR set, the English windows are also saved there as
      // PICTURE.png (PICTURE-serial.png for the serial-only edition).
      const QString pictures = language == Language::English ? qEnvironmentVariable("IOM_SCREENSHOT_DIR") : QString();
      auto measure = [&](QWidget* window, const char* picture) {
        QCoreApplication::processEvents();
        const QString name = QString::fromLatin1(window->metaObject()->className());
        seen << name;
        const QStringList unfit = Unfit(window);
        EXPECT_TRUE(unfit.isEmpty()) << name.toStdString() << ":\n  " << unfit.join("\n  ").toStdString();
        if (!pictures.isEmpty()) {
          const QString file = QString::fromLatin1(picture) + (edition == Edition::Full ? "" : "-serial") + ".png";
          EXPECT_TRUE(window->grab().save(QDir(pictures).filePath(file))) << file.toStdString();
        }
      };
      // Runs `command`, measures the dialog it opens, runs `then` on it and closes it.
      auto open = [&](int command, const char* picture, const std::function<void(QDialog&)>& then = {}) {
        test::WhenDialogOpens<QDialog>([&, picture](QDialog& d) {
          measure(&d, picture);
          if (then) then(d);
          d.reject();
        });
        rig.logic->OnCommand(command);
      };

      MainOptions options;
      options.edition = edition;
      options.open_file = std::string(IOM_SOURCE_DIR) + "/examples/demo.qvl";
      rig.Open(options);
      rig.logic->OnCommand(kCmdFind);
      measure(rig.view.get(), "main-window");

      open(kCmdLinkSettings, "link-settings");
      if (edition == Edition::Full) open(kCmdSetAddress, "address");
      open(kCmdAdd, "editor-condition", [&](QDialog& editor) {  // the action side too
        auto* side = editor.findChild<QAbstractButton*>(edition == Edition::Full ? "radioAction" : "checkSide");
        ASSERT_NE(side, nullptr);
        test::Click(side);
        measure(&editor, "editor-action");
      });
      open(kCmdEditPackets, "packet-list", [&](QDialog& packets) {
        auto* wizard = packets.findChild<QPushButton*>("buttonWizard");
        if (wizard == nullptr || !wizard->isVisible()) return;
        test::WhenDialogOpens<QDialog>([&](QDialog& relay) {
          measure(&relay, "relay-generator");
          relay.reject();
        });
        test::Click(wizard);
      });
      open(kCmdExport, "export");
      open(kCmdAbout, "about");
      open(kCmdHelp, "help", [&](QDialog& help) {
        test::WhenDialogOpens<QDialog>([&](QDialog& guide) {
          measure(&guide, "guide");
          guide.reject();
        });
        test::Click(help.findChild<QPushButton*>("buttonGuide"));
      });

      rig.logic->OnCommand(kCmdTrafficMonitor);
      if (auto* monitor = rig.view->findChild<gui::TrafficMonitorView*>()) measure(monitor, "traffic-monitor");

      const ModuleComparison comparison = EveryMark();
      const CompareDialog compare(comparison, edition, 1);
      gui::CompareDialogView compare_view(compare, nullptr);
      compare_view.show();
      measure(&compare_view, "compare");

      // The list of recovery copies with a copy in each state.
      test::ScriptedPrompter copies_prompter;
      RecoveryInfo untitled;
      RecoveryCopiesDialog copies(
          {{"/home/user/projects/line-3/press.qvl", CopyTimeText(1700000010), "12", StateText(RecoveryState::Offered),
            "", true},
           {CopyProjectText(untitled), CopyTimeText(1700000017), "3", StateText(RecoveryState::Older), "", true},
           {CopyProjectText(untitled), CopyTimeText(0), "—", StateText(RecoveryState::Damaged), "", false}},
          copies_prompter, "iomconf", [](std::size_t) {});
      gui::RecoveryCopiesDialogView copies_view(copies, nullptr);
      copies_view.show();
      measure(&copies_view, "recovery-copies");

      // Every window was reached (the serial-only edition has no address dialog).
      QStringList expected = {"iom::gui::MainWindowView", "iom::gui::LinkSettingsDialogView",
                              "iom::gui::AddressDialogView", "iom::ConditionActionDialogView",
                              "iom::PacketListDialogView", "iom::RelayCommandDialogView",
                              "iom::gui::ExportDialogView", "iom::gui::AboutDialogView",
                              "iom::gui::HelpDialogView", "iom::gui::GuideView",
                              "iom::gui::TrafficMonitorView", "iom::gui::CompareDialogView",
                              "iom::gui::RecoveryCopiesDialogView"};
      if (edition != Edition::Full) expected.removeOne("iom::gui::AddressDialogView");
      for (const QString& name : expected) EXPECT_TRUE(seen.contains(name)) << name.toStdString();
    }
  }
  ChooseLanguage(Language::Chinese, LanguageSource::CommandLine);
  QCoreApplication::removeTranslator(&forms);
}

}  // namespace
}  // namespace iom
