// SPDX-License-Identifier: GPL-3.0-or-later
#include "Texts.h"
#include "FindBarView.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "ViewSync.h"

namespace iom::gui {

// Lays out the find bar and turns its signals into the three callbacks its owner sets, while Show
// carries state the other way, into the field and status label. The bar does no searching and does
// not hide itself: closing only calls on_close, and the bar disappears when Show receives a state
// that is not open.
FindBarView::FindBarView(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("findBar"));
  auto* layout = new QHBoxLayout(this);
  layout->setContentsMargins(4, 2, 4, 2);
  layout->addWidget(new QLabel(QTr("查找："), this));
  m_field = new QLineEdit(this);
  m_field->setObjectName(QStringLiteral("findText"));
  m_field->setClearButtonEnabled(true);
  layout->addWidget(m_field, 1);
  auto* previous = new QPushButton(QTr("上一个"), this);
  auto* next = new QPushButton(QTr("下一个"), this);
  previous->setObjectName(QStringLiteral("findPrevious"));
  next->setObjectName(QStringLiteral("findNext"));
  layout->addWidget(previous);
  layout->addWidget(next);
  m_status = new QLabel(this);
  m_status->setObjectName(QStringLiteral("findStatus"));
  m_status->setMinimumWidth(60);
  layout->addWidget(m_status);
  auto* close = new QPushButton(QTr("关闭"), this);
  close->setObjectName(QStringLiteral("findClose"));
  layout->addWidget(close);
  // Without auto-default, Enter on a focused button does not click it; Space still does.
  for (QPushButton* button : {previous, next, close}) button->setAutoDefault(false);

  // Calling an empty std::function throws, so each callback is tested first. textEdited leaves out
  // changes made by Show, which therefore do not come back as user edits.
  connect(m_field, &QLineEdit::textEdited, this, [this](const QString& text) {
    if (on_text_edited) on_text_edited(ToUtf8(text));
  });
  connect(m_field, &QLineEdit::returnPressed, this, [this] {
    if (on_find) on_find(true);
  });
  connect(next, &QPushButton::clicked, this, [this] {
    if (on_find) on_find(true);
  });
  connect(previous, &QPushButton::clicked, this, [this] {
    if (on_find) on_find(false);
  });
  connect(close, &QPushButton::clicked, this, [this] {
    if (on_close) on_close();
  });
}

void FindBarView::Show(const FindState& state) {
  // Read before setVisible changes it. isHidden looks at the bar's own flag, so a parent not yet
  // on screen does not count as a closed bar.
  const bool opening = state.open && isHidden();
  SetTextIfChanged(m_field, ToQt(state.text));
  m_status->setText(ToQt(state.status));
  setVisible(state.open);
  // Only on the change from closed to open: selecting the text at each update would let the next
  // typed letter replace it.
  if (opening) {
    m_field->setFocus(Qt::ShortcutFocusReason);
    m_field->selectAll();
  }
}

void FindBarView::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Escape && on_close) {
    on_close();
    return;
  }
  QWidget::keyPressEvent(event);
}

}  // namespace iom::gui
