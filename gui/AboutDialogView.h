// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The About box ("关于"): the program icon, the maker's greeting, the version and the
// settings file in use, and "确定".
#include <QDialog>
#include <memory>

namespace Ui {
class AboutDialog;
}

namespace iom {
struct AboutContent;
}

namespace iom::gui {

class AboutDialogView : public QDialog {
  Q_OBJECT

 public:
  AboutDialogView(const AboutContent& about, QWidget* parent);
  ~AboutDialogView() override;

 private:
  std::unique_ptr<Ui::AboutDialog> m_ui;
};

}  // namespace iom::gui
