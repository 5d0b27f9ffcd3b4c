// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The packet list window: packets 1 to 32, the packet text being edited and its
// "16进制" flag. It renders the logic's state and forwards the user's actions; the
// wizard opens the relay generator through the logic's own dialog runner.
#include <QDialog>
#include <memory>

namespace Ui {
class PacketListDialogView;
}

namespace iom {

class PacketListDialog;

class PacketListDialogView : public QDialog {
  Q_OBJECT

 public:
  PacketListDialogView(PacketListDialog& logic, QWidget* parent = nullptr);
  ~PacketListDialogView() override;

  // Every way of closing ("退出", Enter, Escape, the close box) ends the same way: the
  // logic's exit; confirmed edits are already in the table.
  void accept() override;
  void reject() override;

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  // Enter in the packet text closes the dialog rather than starting a new line.
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void ConnectControls();
  void Render();
  void Close(DialogCode code);

  PacketListDialog& m_logic;
  std::unique_ptr<Ui::PacketListDialogView> m_ui;
};

}  // namespace iom
