// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What a user does to a dialog, for the view tests: find a control by name, choose an
// entry of a combo box's list, type text (Chinese arrives as an input method commit:
// QTest's key clicks take ASCII only) and click.
#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QInputMethodEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QTest>
#include <QWidget>
#include <string>

namespace iom::test {

template <class T>
T* Find(const QWidget& parent, const char* name) {
  T* child = parent.findChild<T*>(QString::fromLatin1(name));
  EXPECT_NE(child, nullptr) << "no control " << name;
  return child;
}

// Opens the list, moves to the entry and presses Enter, as a user picks from the list.
inline void ChooseFromList(QComboBox* combo, int row) {
  combo->showPopup();
  QAbstractItemView* list = combo->view();
  list->setCurrentIndex(list->model()->index(row, combo->modelColumn()));
  QTest::keyClick(list, Qt::Key_Return);
}

// Types UTF-8 text into a widget at its cursor: ASCII as key clicks, anything else as
// one input method commit per run of non-ASCII characters.
inline void Type(QWidget* target, const std::string& utf8) {
  const QString text = QString::fromStdString(utf8);
  QString run;
  bool run_is_ascii = true;
  auto flush = [&] {
    if (run.isEmpty()) return;
    if (run_is_ascii) {
      QTest::keyClicks(target, run);
    } else {
      QInputMethodEvent commit;
      commit.setCommitString(run);
      QApplication::sendEvent(target, &commit);
    }
    run.clear();
  };
  for (const QChar c : text) {
    const bool ascii = c.unicode() < 0x80;
    if (ascii != run_is_ascii) flush();
    run_is_ascii = ascii;
    run += c;
  }
  flush();
}

inline void TypeInto(QComboBox* combo, const std::string& utf8) { Type(combo->lineEdit(), utf8); }

// Selects the whole text of the field first, so the typing replaces it.
inline void TypeOver(QLineEdit* edit, const std::string& utf8) {
  edit->selectAll();
  Type(edit, utf8);
}
inline void TypeOver(QComboBox* combo, const std::string& utf8) { TypeOver(combo->lineEdit(), utf8); }

inline void Click(QWidget* widget) { QTest::mouseClick(widget, Qt::LeftButton); }

inline void ClickRow(QListWidget* list, int row) {
  const QRect rect = list->visualItemRect(list->item(row));
  QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, rect.center());
}

inline std::string Utf8(const QString& text) { return text.toStdString(); }

}  // namespace iom::test
