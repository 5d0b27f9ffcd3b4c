// SPDX-License-Identifier: GPL-3.0-or-later
#include "ViewSync.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QFontMetrics>
#include <QLineEdit>
#include <QProxyStyle>
#include <QStyle>
#include <algorithm>

#include "editor/EditorState.h"

namespace iom {
namespace {

// Entries shown at once before the popup scrolls; the longest lists hold 255.
constexpr int kVisibleEntries = 20;

// Some styles (Fusion among them) drop a list that cannot be typed into down as a menu
// as tall as the screen, scrolled only by arrows, whatever the entry limit says. With
// this style every combo box drops a scrolling list of kVisibleEntries entries.
class ListPopupStyle : public QProxyStyle {
 public:
  int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                QStyleHintReturn* answer) const override {
    if (hint == QStyle::SH_ComboBox_Popup) return 0;
    return QProxyStyle::styleHint(hint, option, widget, answer);
  }
};

// One style per window, owned by the window, so it outlives the window's combo boxes.
QStyle* ListPopupStyleOf(QWidget* window) {
  if (auto* style = window->findChild<ListPopupStyle*>(QString(), Qt::FindDirectChildrenOnly)) return style;
  auto* style = new ListPopupStyle;
  style->setParent(window);
  return style;
}

void FitPopupWidth(QComboBox* combo) {
  QAbstractItemView* view = combo->view();
  const QFontMetrics metrics(view->font());
  int widest = 0;
  for (int i = 0; i < combo->count(); ++i) widest = std::max(widest, metrics.horizontalAdvance(combo->itemText(i)));
  const int scroll_bar = view->style()->pixelMetric(QStyle::PM_ScrollBarExtent);
  const int margins = 4 * view->style()->pixelMetric(QStyle::PM_FocusFrameHMargin) + 16;
  view->setMinimumWidth(widest + scroll_bar + margins);
}

}  // namespace

QSize TemplateSize(int dlu_x, int dlu_y) { return QSize((dlu_x * 6 + 3) / 4, (dlu_y * 13 + 7) / 8); }

void PrepareCombo(QComboBox* combo) {
  combo->setStyle(ListPopupStyleOf(combo->window()));
  combo->setMaxVisibleItems(kVisibleEntries);
  combo->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
  combo->setMinimumContentsLength(8);
  if (combo->isEditable()) {
    combo->setInsertPolicy(QComboBox::NoInsert);
    combo->setCompleter(nullptr);
  }
}

void SetTextIfChanged(QLineEdit* edit, const QString& text) {
  if (edit->text() != text) edit->setText(text);
}

void ShowItems(QComboBox* combo, const std::vector<std::string>& items) {
  bool same = combo->count() == static_cast<int>(items.size());
  for (int i = 0; same && i < combo->count(); ++i)
    same = combo->itemText(i) == ToQt(items[static_cast<std::size_t>(i)]);
  if (same) return;
  combo->clear();
  QStringList list;
  list.reserve(static_cast<qsizetype>(items.size()));
  for (const std::string& item : items) list.append(ToQt(item));
  combo->addItems(list);
  FitPopupWidth(combo);
}

void ShowCombo(QComboBox* combo, const ComboState& state) {
  ShowItems(combo, state.items);
  const int selected = state.HasEntry(state.selected) ? state.selected : -1;
  if (combo->currentIndex() != selected) combo->setCurrentIndex(selected);
  if (combo->isEditable()) SetTextIfChanged(combo->lineEdit(), ToQt(state.text));
}

}  // namespace iom
