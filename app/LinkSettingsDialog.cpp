// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/LinkSettingsDialog.h"

#include "app/NumberField.h"
#include "platform/Translate.h"

namespace iom {

// Carries the dialog's values from the m_ fields into the controls and back. Start fills the
// controls from the fields, and the button handlers go through ReadControls, which stores what it
// can and reports a bad TCP port. Only OnConnect takes over the port selection.
std::string PortItemLabel(const PortItem& item) {
  std::string label = item.name;
  if (!item.device.empty()) label += "  " + item.device;
  if (item.present) label += Tr("  （已接入）");
  return label;
}

LinkSettingsDialog::LinkSettingsDialog(Edition edition, Prompter& prompter) : m_edition(edition), m_prompter(prompter) {}

const char* LinkSettingsDialog::Caption() const { return m_edition == Edition::Full ? Tr("端口设置") : Tr("串口设置"); }

void LinkSettingsDialog::Start(std::vector<PortItem> ports) {
  m_ports = std::move(ports);
  controls.link_mode = m_link_mode;
  // An index outside the list, such as the 255 OnConnect stores for no selection when at most 255
  // items are listed, shows as no selection.
  controls.port_selection = m_port_index >= 0 && m_port_index < static_cast<int>(m_ports.size()) ? m_port_index : -1;
  controls.auto_com = m_auto_com;
  controls.auto_file = m_auto_file;
  controls.ip = m_ip;
  controls.tcp_port = std::to_string(m_tcp_port);
}

bool LinkSettingsDialog::ReadControls() {
  m_auto_com = controls.auto_com;
  m_auto_file = controls.auto_file;
  if (m_edition != Edition::Full) return true;
  m_link_mode = controls.link_mode;
  m_ip = controls.ip;
  NumberFieldResult port = CheckNumberField(controls.tcp_port, 0, 65535);
  if (!port.ok) {
    // The flags, mode and address are already stored by now; only m_tcp_port keeps its earlier
    // value.
    m_prompter.Message(port.message, AppTitle(m_edition), MsgButtons::Ok, MsgIcon::Warning);
    return false;
  }
  m_tcp_port = port.value;
  return true;
}

void LinkSettingsDialog::OnLinkModeClicked(int mode) {
  controls.link_mode = mode;
  ReadControls();
}

bool LinkSettingsDialog::OnConnect() {
  if (!ReadControls()) return false;
  // The mask turns -1 into 255 and leaves 0 to 254 unchanged.
  m_port_index = controls.port_selection & 0xFF;
  return true;
}

void LinkSettingsDialog::OnCancel() { ReadControls(); }

}  // namespace iom
