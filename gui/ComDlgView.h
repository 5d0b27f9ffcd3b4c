#pragma once
// The link settings dialog ("端口设置", or "串口设置" in the serial-only edition): the
// link choice, the serial port list with the device beside each COM name, the two
// auto-open flags, the LAN address and TCP port. It shows the logic's controls and
// writes the user's changes back into them; the buttons are the logic's.
#include <QDialog>
#include <memory>

namespace Ui {
class ComDlg;
}

namespace iom {
class Com_Dlg;
}

namespace iom::gui {

class ComDlgView : public QDialog {
  Q_OBJECT

 public:
  ComDlgView(Com_Dlg& logic, QWidget* parent);
  ~ComDlgView() override;

  // "连接" (also Enter): closes with OK when the logic accepts the fields.
  void accept() override;
  // "取消", Escape and the close box.
  void reject() override;

 private:
  void Render();
  void Connect();

  Com_Dlg& m_logic;
  std::unique_ptr<Ui::ComDlg> m_ui;
};

}  // namespace iom::gui
