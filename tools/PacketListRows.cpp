// SPDX-License-Identifier: GPL-3.0-or-later
#include "tools/PacketListRows.h"

#include <cstdio>

#include "platform/Gbk.h"
#include "platform/Translate.h"

namespace iom {
namespace {

constexpr const char* kLineBreakMark = "↵";
constexpr const char* kZeroByteMark = "␀";

// A packet's text as one row shows it: on one line, every line break (CR LF, CR or LF)
// as a mark, a zero byte as a mark, a byte that is no character as U+FFFD. A string
// packet whose bytes its text does not give back (a zero byte and what follows) shows
// its bytes.
std::string RowText(const DataPacket& p) {
  const std::string text = p.m_is_hex == 0 && p.HasExactBytes() ? GbkToUtf8(p.StringBytes()) : p.m_text;
  std::string row;
  row.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    switch (text[i]) {
      case '\r':
        if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
        row += kLineBreakMark;
        break;
      case '\n': row += kLineBreakMark; break;
      case '\0': row += kZeroByteMark; break;
      default: row += text[i];
    }
  }
  return ShownText(row);
}

}  // namespace

std::string PacketListRow(const PacketTable& packets, int slot) {
  return PacketListRow(packets[static_cast<std::size_t>(slot)], slot);
}

std::string PacketListRow(const DataPacket& p, int slot) {
  char number[16];
  std::snprintf(number, sizeof number, "%02d ", slot + 1);
  std::string row = number;
  if (!p.IsEmpty()) {
    // A flag other than exactly 0 or 1 (from a damaged file or module) shows no prefix.
    if (p.m_is_hex == 1) row += Tr("字节：");
    else if (p.m_is_hex == 0) row += Tr("字符串：");
    row += RowText(p);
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
