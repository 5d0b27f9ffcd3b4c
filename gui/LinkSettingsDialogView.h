// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The link settings dialog ("端口设置", or "串口设置" in the serial-only edition): the
// link choice, the serial port list with the device beside each COM name, the two
// auto-open flags, the LAN address and TCP port. It shows the logic's controls and
// writes the user's changes back into them; the buttons are the logic's.
#include <QDialog>
#include <memory>

namespace Ui {
class LinkSettingsDialog;
}

namespace iom {
class LinkSettingsDialog;
}

namespace iom::gui {

class LinkSettingsDialogView : public QDialog {
  Q_OBJECT

 public:
  LinkSettingsDialogView(LinkSettingsDialog& logic, QWidget* parent);
  ~LinkSettingsDialogView() override;

  // "连接" (also Enter): closes with OK when the logic accepts the fields.
  void accept() override;
  // "取消", Escape and the close box.
  void reject() override;

 private:
  void Render();
  void Connect();

  LinkSettingsDialog& m_logic;
  std::unique_ptr<Ui::LinkSettingsDialog> m_ui;
};

}  // namespace iom::gui
