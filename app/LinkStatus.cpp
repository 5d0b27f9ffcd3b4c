// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/LinkStatus.h"
#include "platform/Translate.h"

namespace iom {
namespace {

// Builds the status line and the progress bar's label from plain snapshots of the link and the
// transfer, keeping no state of its own. The line is the link part followed, while a phase is
// running, by its word and its count.
constexpr const char* kNotConnected = N_("未连接");
constexpr const char* kGap = "    ";

const char* PhaseWord(TransferPhase phase) {
  switch (phase) {
    case TransferPhase::WriteProgram: return Tr("写入");
    case TransferPhase::ReadProgram: return Tr("读取");
    case TransferPhase::VerifyProgram: return Tr("校验");
    case TransferPhase::WritePackets: return Tr("写入数据包");
    case TransferPhase::ReadPackets: return Tr("读取数据包");
    case TransferPhase::VerifyPackets: return Tr("校验数据包");
    case TransferPhase::Compare: return Tr("比较");
    case TransferPhase::None: break;
  }
  // Null means no transfer is running, and LinkStatusText then leaves out the whole transfer part.
  return nullptr;
}

}  // namespace

std::string LinkStatusText(const LinkState& link, const TransferProgress& progress) {
  std::string text;
  // The chosen link alone decides: an open serial port is not mentioned while LAN is chosen.
  if (link.lan_chosen) {
    text = link.lan_connected
               ? Tr("局域网 ") + link.lan_address + ":" + std::to_string(link.tcp_port) + Tr(" 已连接")
               : Tr(kNotConnected);
  } else {
    text = link.serial_open ? Tr("串口 COM") + std::to_string(link.com) + Tr(" 已打开") : Tr(kNotConnected);
  }
  if (const char* word = PhaseWord(progress.phase)) {
    text += kGap;
    text += word;
    text += " " + std::to_string(progress.done);
    // A total of 0 gives the bare count, "120" instead of "120/2000".
    if (progress.total > 0) text += "/" + std::to_string(progress.total);
  }
  return text;
}

std::string ProgressLabel(const TransferProgress& progress, bool verify_after_write) {
  switch (progress.phase) {
    case TransferPhase::WriteProgram:
    case TransferPhase::VerifyProgram:
    case TransferPhase::WritePackets:
    case TransferPhase::VerifyPackets:
      // Writing and verifying share one label, so it stays the same when one phase passes to the
      // next; reads and comparisons have none.
      return verify_after_write ? Tr("写入并校验") : "";
    default:
      return "";
  }
}

}  // namespace iom
