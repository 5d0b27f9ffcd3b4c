// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Logic of the link settings dialog: link mode (serial or LAN), serial port, the two
// auto-open flags, the LAN address and TCP port. The view shows `controls` and writes
// the user's changes back into it; the buttons read the controls into the fields.
#include <cstdint>
#include <string>
#include <vector>

#include "editions/Edition.h"
#include "platform/Prompter.h"

namespace iom {

constexpr int kComPortCount = 255;

struct PortItem {
  std::string name;    // "COM%d"
  std::string device;  // the device behind it on this machine
  bool present;        // the device exists now
};

// The text of a port list item: the COM name, the device beside it, and a mark when
// the device is there now ("COM1  /dev/ttyUSB0  （已接入）").
std::string PortItemLabel(const PortItem& item);

class LinkSettingsDialog {
 public:
  LinkSettingsDialog(Edition edition, Prompter& prompter);

  // Caption of the dialog: "端口设置", or "串口设置" in the serial-only edition.
  const char* Caption() const;
  bool HasLanControls() const { return m_edition == Edition::Full; }

  // On opening: fills the port list and shows every field in the controls.
  void Start(std::vector<PortItem> ports);

  // Radio buttons (full edition): read every control back, validating the TCP port.
  void OnLinkModeClicked(int mode);
  // "连接": reads every control; returns true when the dialog closes with OK (the TCP
  // port is valid). The port index becomes the selected item (255 when none).
  bool OnConnect();
  // "取消": reads the controls (a bad TCP port is reported but does not keep the
  // dialog open); the port index stays as it was.
  void OnCancel();

  // What the controls show; the view keeps it in step with the widgets.
  struct Controls {
    int link_mode = 0;
    int port_selection = -1;  // -1: no item selected (the user typed into the field)
    bool auto_com = false;
    bool auto_file = false;
    std::string ip;
    std::string tcp_port;
  };
  Controls controls;
  const std::vector<PortItem>& Ports() const { return m_ports; }

  // Fields, filled by the caller before Start() and read after the dialog closes.
  int m_link_mode = 0;
  int m_port_index = 0;  // 0-based; COM(index + 1)
  bool m_auto_com = false;
  bool m_auto_file = false;
  std::string m_ip;
  std::uint32_t m_tcp_port = 8080;

 private:
  bool ReadControls();  // false when the TCP port is invalid (message shown)

  Edition m_edition;
  Prompter& m_prompter;
  std::vector<PortItem> m_ports;
};

}  // namespace iom
