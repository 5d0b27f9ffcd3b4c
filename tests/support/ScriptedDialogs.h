// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A DialogRunner for tests: each dialog is handed to a script that plays the user's
// part on the dialog's logic and says how it was closed.
#include <functional>

#include "app/DialogRunner.h"
#include "tools/HelpDialog.h"

namespace iom::test {

// Passes each dialog to a replaceable function that acts on it in the user's place, and returns
// that function's answer to the caller as the dialog's result. A test assigns the functions it
// needs before the code under test opens the dialog. Those left alone change nothing, and where a
// result is due they return false. The About box has no function; its content is kept for the test
// to read.
class ScriptedDialogs : public DialogRunner {
 public:
  std::function<bool(ConditionActionDialog&)> editor = [](ConditionActionDialog&) { return false; };
  std::function<bool(LinkSettingsDialog&)> link_settings = [](LinkSettingsDialog&) { return false; };
  std::function<bool(AddressDialog&)> address = [](AddressDialog&) { return false; };
  std::function<void(PacketListDialog&)> packet_list = [](PacketListDialog&) {};
  std::function<bool(RelayCommandDialog&)> relay = [](RelayCommandDialog&) { return false; };
  std::function<void(HelpDialog&)> help = [](HelpDialog&) {};
  std::function<void(CompareDialog&)> compare = [](CompareDialog&) {};
  std::function<bool(ExportDialog&)> export_dialog = [](ExportDialog&) { return false; };
  std::function<void(TrafficMonitor&)> traffic_monitor = [](TrafficMonitor&) {};
  std::function<void(RecoveryCopiesDialog&)> recovery_copies = [](RecoveryCopiesDialog&) {};
  int about_runs = 0;
  AboutContent about;  // what the last About box showed
  int editor_runs = 0;

  bool RunEditor(ConditionActionDialog& d) override {
    // Counted before the script runs, so during the first run the script already sees 1.
    ++editor_runs;
    return editor(d);
  }
  bool RunLinkSettings(LinkSettingsDialog& d) override { return link_settings(d); }
  bool RunAddress(AddressDialog& d) override { return address(d); }
  void RunPacketList(PacketListDialog& d) override { packet_list(d); }
  bool RunRelay(RelayCommandDialog& d) override { return relay(d); }
  void RunHelp(HelpDialog& d) override { help(d); }
  void RunAbout(const AboutContent& shown) override {
    // A box shown twice leaves 2 here, but only the second content below.
    ++about_runs;
    about = shown;
  }
  void RunCompare(CompareDialog& d) override { compare(d); }
  bool RunExport(ExportDialog& d) override { return export_dialog(d); }
  void ShowTrafficMonitor(TrafficMonitor& m) override { traffic_monitor(m); }
  void RunRecoveryCopies(RecoveryCopiesDialog& d) override { recovery_copies(d); }
};

}  // namespace iom::test
