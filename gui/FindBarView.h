// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The find bar under the program list: the text field, 上一个 / 下一个, what the last
// search said, and 关闭. It shows the logic's FindState and forwards what the user
// does; Enter in the field finds the next row, Esc closes the bar.
#include <QWidget>
#include <functional>
#include <string>

#include "app/FindBar.h"

class QLabel;
class QLineEdit;

namespace iom::gui {

class FindBarView : public QWidget {
  Q_OBJECT

 public:
  explicit FindBarView(QWidget* parent = nullptr);

  static constexpr int kHeight = 28;

  std::function<void(const std::string&)> on_text_edited;
  std::function<void(bool forward)> on_find;
  std::function<void()> on_close;

  // Shows the state; the field takes the focus when the bar opens.
  void Show(const FindState& state);

  QLineEdit* Field() const { return m_field; }
  QLabel* Status() const { return m_status; }

 protected:
  void keyPressEvent(QKeyEvent* event) override;

 private:
  QLineEdit* m_field = nullptr;
  QLabel* m_status = nullptr;
};

}  // namespace iom::gui
