// SPDX-License-Identifier: GPL-3.0-or-later
// The module's other services: its clock, the packet list, remote-control reports,
// and the LAN connect sequence.
#include <array>
#include <string>
#include <vector>

#include "link/Frame.h"
#include "link/LanLink.h"
#include "link/ModuleSession.h"
#include "link/ModuleTime.h"
#include "model/Bytes.h"

namespace iom {

namespace {

constexpr std::uint16_t kClockIndex = 0;

}  // namespace

void ModuleSession::CalibrateClock() {
  const auto t = static_cast<std::uint32_t>(m_host.NowUtc() + kModuleZoneOffset);
  std::array<std::uint8_t, kClockBytes> data{};
  WriteU32BE(data.data(), t);
  SendSetClock(kClockIndex, data.data(), data.size());
  // Told at once, whether or not the frame could be sent; the module's
  // acknowledgement is left to whatever operation is current.
  Outcome outcome = NewOutcome(Operation::SetClock, OutcomeStatus::Done);
  outcome.clock = t;
  End(std::move(outcome));
}

void ModuleSession::ReadModuleClock() {
  Begin(OperationState::ReadClock);
  m_last_clock.reset();
  SendQuery(kQueryClock);
}

void ModuleSession::WritePacketList() {
  if (auto refusal = StartRefusal(Operation::WritePackets)) return End(std::move(*refusal));
  // The packets as they are now are what goes out, whatever is edited meanwhile.
  m_check.PacketsSent(m_host.Packets());
  m_position = 0;
  Begin(OperationState::WritePackets);
  m_purpose = ReadPurpose::Window;
  m_host.SetProgressRange(0, m_verify_after_write ? 2 * kModulePackets : kModulePackets);
  SendPacketRecord(0, m_check.SentPackets()[0]);
}

void ModuleSession::ReadPacketList(ReportReceiver* window) {
  m_packet_list_window = window;
  if (auto refusal = StartRefusal(Operation::ReadPackets)) return End(std::move(*refusal));
  StartPacketRead();
}

void ModuleSession::StartPacketRead() {
  Begin(OperationState::ReadPackets);
  m_purpose = ReadPurpose::Window;
  m_position = 0;
  m_incomplete.clear();
  m_window_read = WindowRead::Packets;
  m_host.PacketReadStarted();
  OpenReadCheck(false, true);
  SendReadPacket(0);
  m_host.SetProgressRange(0, kModulePackets);
}

void ModuleSession::SendPacket(int p) {
  if (p < 0 || p >= kModulePackets) return;
  DataPacket& packet = m_host.Packets()[static_cast<std::size_t>(p)];
  if (std::string overlong = OverlongPacketText(p, packet); !overlong.empty()) {
    End(NewOutcome(Operation::SendPacket, OutcomeStatus::NotStarted, OutcomeReason::OverlongPackets,
                   std::move(overlong)));
    return;
  }
  SendPacketRecord(p, PacketRecord(packet));
}

void ModuleSession::SendPacketRecord(int p, const ByteImage& record) {
  SendWritePacket(static_cast<std::uint16_t>(p), record.data(), record.size());
}

void ModuleSession::RequestRemoteReport(RemoteKind kind, ReportReceiver* window) {
  if (kind == RemoteKind::Wireless) {
    Begin(OperationState::LearnWireless);
    m_report_window = window;
    SendQuery(kQueryWireless);
  } else if (HasInfraredLearning(m_host.GetEdition())) {
    Begin(OperationState::LearnInfrared);
    m_report_window = window;
    SendQuery(kQueryInfrared);
  }
}

bool ModuleSession::ConnectLan(LanLink& lan, const std::string& address, int port,
                               std::chrono::milliseconds timeout, std::string* error) {
  const Edition edition = m_host.GetEdition();
  if (!HasLanLink(edition)) return false;
  // The choice of the LAN link stands even when the connection fails; frames are then
  // lost until the next connect.
  m_link.m_link_mode = kLinkLan;
  m_link.m_lan_address = address;
  m_link.m_tcp_port = port;
  m_link.SetLan(&lan);
  const bool connected = lan.Connect(address, port, timeout, LanSink(), error);
  if (connected) {
    End(NewOutcome(Operation::ConnectLan, OutcomeStatus::Done));
  } else {
    End(NewOutcome(Operation::ConnectLan, OutcomeStatus::LinkFailed, OutcomeReason::ConnectFailed,
                   LanFailureExplanation(lan.LastError(), address, port)));
  }
  return connected;
}

}  // namespace iom
