// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The rows of the packet list: packets 1 to 32, each "NN " followed, when the packet is
// not empty, by "字节：" (hex) or "字符串：" (string) and its text, on one line: a line
// break shows as ↵, a zero byte as ␀, a byte that is no character as U+FFFD.
#include <string>
#include <vector>

#include "tools/DataPacket.h"

namespace iom {

std::string PacketListRow(const PacketTable& packets, int slot);
// The row of `packet` shown as packet number slot + 1.
std::string PacketListRow(const DataPacket& packet, int slot);
std::vector<std::string> PacketListRows(const PacketTable& packets);

}  // namespace iom
