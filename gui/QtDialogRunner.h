// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// DialogRunner on Qt: shows each dialog's view modally over the dialog that is open,
// else over the owner (the main window), and reports how it was closed.
#include <QPointer>
#include <QWidget>

#include "app/DialogRunner.h"

namespace iom::gui {

class QtDialogRunner : public DialogRunner {
 public:
  explicit QtDialogRunner(QWidget* owner = nullptr) : m_owner(owner) {}
  void SetOwner(QWidget* owner) { m_owner = owner; }

  bool RunEditor(ConditionActionDialog& dialog) override;
  bool RunLinkSettings(LinkSettingsDialog& dialog) override;
  bool RunAddress(AddressDialog& dialog) override;
  void RunPacketList(PacketListDialog& dialog) override;
  bool RunRelay(RelayCommandDialog& dialog) override;
  void RunHelp(HelpDialog& dialog) override;
  void RunAbout(const AboutContent& about) override;
  void RunCompare(CompareDialog& dialog) override;
  bool RunExport(ExportDialog& dialog) override;
  void ShowTrafficMonitor(TrafficMonitor& monitor) override;
  void RunRecoveryCopies(RecoveryCopiesDialog& dialog) override;
  // The traffic monitor window while it is open (for tests and screenshots).
  QWidget* TrafficMonitorWindow() const { return m_monitor.data(); }

 private:
  QWidget* Parent() const;

  QPointer<QWidget> m_owner;
  QPointer<QWidget> m_monitor;
};

}  // namespace iom::gui
