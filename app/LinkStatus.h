// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The main window's status line: which link is in use and whether it is open, then,
// while a transfer runs, what it is doing ("串口 COM3 已打开    写入 120/2000").
#include <string>

#include "link/ModuleSession.h"

namespace iom {

struct LinkState {
  bool lan_chosen = false;
  bool serial_open = false;
  int com = 0;  // the open serial port's COM number
  bool lan_connected = false;
  std::string lan_address;
  int tcp_port = 0;
};

std::string LinkStatusText(const LinkState& link, const TransferProgress& progress);
// What the progress bar covers: a write that is verified runs the bar over the write
// and the read-back, while the status line counts each phase on its own.
std::string ProgressLabel(const TransferProgress& progress, bool verify_after_write);

}  // namespace iom
