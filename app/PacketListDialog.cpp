// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/PacketListDialog.h"
#include "app/OperationPrompts.h"

#include "app/RelayCommandDialog.h"
#include "link/ModuleSession.h"
#include "platform/Gbk.h"
#include "tools/HexText.h"
#include "tools/PacketListRows.h"
#include "platform/Translate.h"

namespace iom {
namespace {

std::string_view TrimWhite(std::string_view s) {
  auto white = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f'; };
  while (!s.empty() && white(s.front())) s.remove_prefix(1);
  while (!s.empty() && white(s.back())) s.remove_suffix(1);
  return s;
}

}  // namespace

PacketListDialog::PacketListDialog(Edition edition, PacketTable& packets, ModuleSession& session,
                                   DialogRunner& dialogs, Prompter& prompter)
    : m_edition(edition), m_packets(packets), m_session(session), m_dialogs(dialogs), m_prompter(prompter) {
  Refresh();
}

PacketListDialog::~PacketListDialog() { m_session.ForgetWindow(this); }

void PacketListDialog::Refresh() {
  m_controls.rows = PacketListRows(m_packets);
  m_controls.selected = -1;
  // The packet text stays what the edit box shows, so a confirm right after a refresh
  // stores what the user sees rather than an empty text.
}

void PacketListDialog::OnSelectionChanged(int row) {
  if (row < 0 || row >= kModulePackets) {
    m_controls.selected = -1;
    return;
  }
  m_controls.selected = row;
  const DataPacket& p = m_packets[static_cast<std::size_t>(row)];
  m_packet_text = p.m_text;
  m_hex_flag = p.m_is_hex != 0 ? 1 : 0;
  m_controls.edit_text = m_packet_text;
  m_controls.hex_checked = m_hex_flag != 0;
}

void PacketListDialog::OnTextEdited(const std::string& text) {
  // The packet keeps its line breaks as CR LF (a command ending in CR LF pasted in),
  // in its text, in its byte count and in the bytes sent.
  m_controls.edit_text = WithCrLf(text);
  m_packet_text = m_controls.edit_text;
  m_hex_flag = m_controls.hex_checked ? 1 : 0;
  if (m_hex_flag) CheckHexText(m_packet_text, m_prompter);
}

void PacketListDialog::OnHexClicked(bool checked) {
  m_controls.hex_checked = checked;
  m_packet_text = m_controls.edit_text;
  m_hex_flag = checked ? 1 : 0;
}

void PacketListDialog::OnConfirm() {
  const int row = m_controls.selected;
  if (row < 0) return;
  std::size_t count = 0;
  if (m_hex_flag) {
    // A hex text too long to be read into bytes counts as over the limit.
    count = GbkLength(TrimWhite(m_packet_text)) > 253 ? kPacketEditLimit + 1 : CountHexBytes(m_packet_text);
  } else {
    count = GbkLength(m_packet_text);
  }
  if (count > static_cast<std::size_t>(kPacketEditLimit)) {
    m_prompter.Message(Tr(kTooLong), AppTitle(m_edition), MsgButtons::Ok, MsgIcon::Warning);
    return;
  }
  DataPacket& p = m_packets[static_cast<std::size_t>(row)];
  const DataPacket before = p;
  p.m_is_hex = m_hex_flag;
  p.m_text = m_packet_text;
  Refresh();
  m_controls.selected = row;
  if (m_stored) m_stored(row, before);
}

void PacketListDialog::OnWizard() {
  RelayCommandDialog relay(m_edition, m_prompter);
  if (!m_dialogs.RunRelay(relay) || relay.Output().empty()) return;
  m_packet_text += relay.Output();
  CheckHexText(m_packet_text, m_prompter);
  m_hex_flag = 1;
  m_controls.edit_text = m_packet_text;
  m_controls.hex_checked = true;
}

void PacketListDialog::OnWriteToModule() {
  if (ConfirmStart(m_session, Operation::WritePackets, m_prompter)) m_session.WritePacketList();
}

void PacketListDialog::OnReadFromModule() {
  m_session.SetPacketListWindow(this);
  m_session.ReadPacketList(this);
}

void PacketListDialog::OnModuleReport(std::uint32_t, std::uint32_t) {
  Refresh();
  if (m_changed) m_changed();
}

}  // namespace iom
