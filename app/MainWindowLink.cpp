// SPDX-License-Identifier: GPL-3.0-or-later
// The main window's link commands: opening the serial link, the link settings dialog,
// connecting over the LAN, the target address and the packet list dialog.
#include <cstdio>

#include "app/AddressDialog.h"
#include "app/LinkSupervisor.h"
#include "app/LinkSettingsDialog.h"
#include "app/MainWindow.h"
#include "app/OperationPrompts.h"
#include "app/PacketListDialog.h"
#include "link/LanLink.h"
#include "link/PortMap.h"
#include "link/SerialPort.h"
#include "platform/Format.h"
#include "platform/Translate.h"

namespace iom {

// Connects the window to the module over a serial port or the LAN, and runs the link dialogs. The
// link mode held in m_link decides which path applies: a module command first passes through
// EnsureConnected, which dials the LAN when needed, and then goes to the session. When a link is
// lost, the operation running on it ends through the session, or a box tells the user if there is
// none. Values accepted in a dialog are copied back into the link state, the settings or the edit
// history.
std::vector<PortItem> PortItems(const PortMap& map) {
  std::vector<PortItem> items;
  items.reserve(kComPortCount);
  for (int com = 1; com <= kComPortCount; ++com) {
    std::string device = map.DevicePath(com);
    // Worked out before the path is moved into the item below, which would leave the string
    // unspecified. An empty path counts as not present and is not probed.
    const bool present = !device.empty() && DevicePresent(device);
    items.push_back({ComName(com), std::move(device), present});
  }
  return items;
}

namespace {

constexpr const char* kNoteCaption = N_("注意：");

}  // namespace

// The caller changes only the wording and caption of the boxes; opening and its result are the
// same for both. The link is marked open only after the monitor has started, and marked closed on
// failure.
bool MainWindow::OpenSerialLink(int port_index, OpenCaller caller) {
  // The index counts from zero and port numbers from one: index 2 opens COM3.
  const int portnr = port_index + 1;
  const std::string device = m_settings.Ports().DevicePath(portnr);
  SerialOpenResult result = m_serial->Open(portnr, device);
  const bool startup = caller == OpenCaller::StartUp;
  const char* caption = startup ? Tr(kNoticeCaption) : Tr(kNoteCaption);
  if (result.Ok()) {
    m_serial->StartMonitor([this](const std::uint8_t* b, std::size_t n, int source) { OnModuleBytes(b, n, source); });
    m_serial->SetLinkOpen(true);
    char text[64];
    if (startup) std::snprintf(text, sizeof text, Tr("COM%d已打开"), portnr);
    else std::snprintf(text, sizeof text, Tr("串口已打开~~~~"));
    m_prompter.Message(text, caption);
    return true;
  }
  m_serial->SetLinkOpen(false);
  std::string text = startup ? Tr("串口打开失败") : Tr("串口未连接！");
  text += "\n" + OpenFailureExplanation(result, device);
  m_prompter.Message(text, caption, MsgButtons::Ok, MsgIcon::Warning);
  return false;
}

// A link that goes away, serial port or LAN alike, ends the operation that runs on it
// at once, with the reason; without one a box says the link has gone, and the status
// line shows the rest.
void MainWindow::OnSerialLost() {
  m_serial->SetLinkOpen(false);
  const std::string where = ComName(m_serial->PortNumber()) + "  " + m_serial->Device();
  // A serial port can go while the LAN is the chosen link. The running operation does not depend
  // on it then, so it goes on and only the box appears.
  if (m_link.SerialChosen() && m_session.State() != OperationState::Idle) {
    m_session.LinkLost(Tr("串口已断开：") + where);
  } else {
    m_prompter.Message(Tr("串口已断开！\n") + where, Tr(kNoteCaption), MsgButtons::Ok, MsgIcon::Warning);
  }
  m_supervisor->Tick();
}

void MainWindow::OnLanLost(int error) {
  // During shutdown the loss is ignored: no box is shown and the supervisor is not ticked.
  if (m_shut_down) return;
  const std::string where = m_link.m_lan_address + ":" + std::to_string(m_link.m_tcp_port);
  if (!m_link.SerialChosen() && m_session.State() != OperationState::Idle) {
    m_session.LinkLost(Tr("局域网 ") + where + Tr("：") + LanLostReason(error));
  } else {
    m_prompter.Message(Format(Tr("局域网连接已断开！\n%s：%s"), where.c_str(), LanLostReason(error).c_str()),
                       Tr(kNoteCaption), MsgButtons::Ok, MsgIcon::Warning);
  }
  m_supervisor->Tick();
}

bool MainWindow::EnsureConnected() {
  // True here does not mean that a serial port is open, only that there is no LAN connection to
  // make.
  if (m_link.SerialChosen() || m_lan == nullptr) return true;  // the session asks for an open port
  // An open socket is not enough: unless it is also receiving, a new connection is made.
  if (m_lan->IsOpen() && m_lan->Receiving()) return true;
  const std::string& address = m_link.m_lan_address;
  const int port = m_link.m_tcp_port;
  m_link.SetLan(m_lan.get());
  if (m_lan->Connect(address, port, kLanConnectTimeout, m_session.LanSink())) {
    m_supervisor->Tick();
    return true;
  }
  m_prompter.Message(Tr("未连接\n") + LanFailureExplanation(m_lan->LastError(), address, port), Caption(),
                     MsgButtons::Ok, MsgIcon::Warning);
  return false;
}

void MainWindow::RunModuleCommand(const std::function<void()>& command) {
  // After a failed connection the command is dropped without another message, since
  // EnsureConnected has already shown the reason.
  if (EnsureConnected()) command();
}

// Connects when needed, asks the operation's question, and starts it on a yes.
void MainWindow::RunConfirmed(Operation operation, void (ModuleSession::*start)()) {
  RunModuleCommand([this, operation, start] {
    if (ConfirmStart(m_session, operation, m_prompter)) (m_session.*start)();
  });
}

void MainWindow::OnLinkSettings() {
  LinkSettingsDialog dialog(m_options.edition, m_prompter);
  dialog.m_link_mode = m_link.m_link_mode;
  const AppSettings& settings = m_settings.Values();
  dialog.m_port_index = settings.m_com_num;
  dialog.m_auto_com = settings.m_auto_com;
  dialog.m_auto_file = settings.m_auto_file;
  dialog.m_ip = m_link.m_lan_address;
  dialog.m_tcp_port = static_cast<std::uint32_t>(m_link.m_tcp_port);
  dialog.Start(PortItems(m_settings.Ports()));
  const bool ok = m_dialogs.RunLinkSettings(dialog);

  bool changed = false;
  if (ok) {
    if (HasLanLink(m_options.edition)) m_link.m_link_mode = dialog.m_link_mode;
    // Tested after the new mode is stored, so the choice just made in the dialog decides which
    // link is opened.
    if (m_link.SerialChosen()) {
      // The port is opened before the comparison, so a newly chosen port that fails to open does
      // not count as a change by itself.
      if (OpenSerialLink(dialog.m_port_index, OpenCaller::LinkSettings) &&
          dialog.m_port_index != settings.m_com_num)
        changed = true;
    } else {
      m_session.ConnectLan(*m_lan, dialog.m_ip, static_cast<int>(dialog.m_tcp_port));
    }
  }
  if (changed || dialog.m_auto_com != settings.m_auto_com || dialog.m_auto_file != settings.m_auto_file) {
    // The old link mode passed here is replaced inside KeepLinkSettings by the current one when
    // the edition has a LAN link.
    KeepLinkSettings({settings.m_com_or_tcp, dialog.m_port_index, dialog.m_auto_com, dialog.m_auto_file});
    WriteSettings();
  }
}

void MainWindow::OnSetAddress() {
  AddressDialog dialog(m_options.edition, m_prompter, m_link.m_target_address);
  if (!m_dialogs.RunAddress(dialog)) return;
  m_link.m_target_address = dialog.Value();
  m_address_label = AddressLabel(m_link.m_target_address);
  if (m_view != nullptr) m_view->ShowAddressLabel(m_address_label);
}

void MainWindow::OnEditPackets() {
  PacketListDialog dialog(m_options.edition, m_document.Packets(), m_session, m_dialogs, m_prompter);
  // Each packet stored is a step of the edit history.
  dialog.SetStoredCallback([this](int slot, const DataPacket& before) {
    // The document must already hold the new packet when this runs; the callback brings only the
    // earlier one.
    const DataPacket& after = m_document.Packets()[static_cast<std::size_t>(slot)];
    // Storing a packet with the same text and the same hex flag adds no undo step.
    if (after.m_text == before.m_text && after.m_is_hex == before.m_is_hex) return;
    std::vector<PacketChange> changes{{static_cast<std::size_t>(slot), before, after}};
    EditStep step;
    // Undo selects the first value and redo the second, so both return to the row selected now.
    step.selection_before = step.selection_after = m_selected;
    step.ops.push_back(EditOp::PacketSlots(std::move(changes)));
    m_document.Record(std::move(step));
    ShowEditState();
  });
  m_dialogs.RunPacketList(dialog);
  // The dialog is gone: the end of a read it started must not reach it.
  m_session.ForgetWindow(&dialog);
}

}  // namespace iom
