#include "tools/PacketListRows.h"

#include <cstdio>

namespace iom {

std::string PacketListRow(const PacketTable& packets, int slot) {
  return PacketListRow(packets[static_cast<std::size_t>(slot)], slot);
}

std::string PacketListRow(const DataPacket& p, int slot) {
  char number[16];
  std::snprintf(number, sizeof number, "%02d ", slot + 1);
  std::string row = number;
  if (!p.m_text.empty()) {
    // A flag other than exactly 0 or 1 (from a damaged file or module) shows no prefix.
    if (p.m_is_hex == 1) row += "字节：";
    else if (p.m_is_hex == 0) row += "字符串：";
    row += p.m_text;
  }
  return row;
}

std::vector<std::string> PacketListRows(const PacketTable& packets) {
  std::vector<std::string> rows;
  rows.reserve(kModulePackets);
  for (int slot = 0; slot < kModulePackets; ++slot) rows.push_back(PacketListRow(packets, slot));
  return rows;
}

}  // namespace iom
