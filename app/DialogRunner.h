// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Opens the modal dialogs. Each dialog's behaviour lives in a toolkit-free logic class;
// the runner shows a view bound to that object and returns when the user closes it.
// The GUI implements it with Qt dialogs; tests script the user's actions on the logic.
namespace iom {

class ConditionActionDialog;
class LinkSettingsDialog;
class AddressDialog;
class PacketListDialog;
class RelayCommandDialog;
class HelpDialog;
struct AboutContent;
class CompareDialog;
class ExportDialog;
class TrafficMonitor;
class RecoveryCopiesDialog;

class DialogRunner {
 public:
  virtual ~DialogRunner() = default;
  // Each returns true when the dialog was closed with OK.
  virtual bool RunEditor(ConditionActionDialog& dialog) = 0;
  virtual bool RunLinkSettings(LinkSettingsDialog& dialog) = 0;
  virtual bool RunAddress(AddressDialog& dialog) = 0;
  virtual void RunPacketList(PacketListDialog& dialog) = 0;
  virtual bool RunRelay(RelayCommandDialog& dialog) = 0;
  virtual void RunHelp(HelpDialog& dialog) = 0;
  virtual void RunAbout(const AboutContent& about) = 0;
  // The module's program beside the project's.
  virtual void RunCompare(CompareDialog& /*dialog*/) {}
  // The export dialog: true on 确定.
  virtual bool RunExport(ExportDialog& /*dialog*/) { return false; }
  // Shows the traffic monitor window, which is not modal (or brings it to the front).
  virtual void ShowTrafficMonitor(TrafficMonitor& /*monitor*/) {}
  // The list of recovery copies (文件 ▸ 恢复副本…); it closes with 打开 or 关闭.
  virtual void RunRecoveryCopies(RecoveryCopiesDialog& /*dialog*/) {}
};

}  // namespace iom
