// SPDX-License-Identifier: GPL-3.0-or-later
// What the session does with each good answer: the operation in progress alone
// decides what a frame means; its letter only told the assembler where it ended.
#include <algorithm>
#include <string>

#include "link/Frame.h"
#include "link/ModuleSession.h"
#include "link/ModuleTime.h"
#include "model/Bytes.h"

namespace iom {

namespace {

constexpr std::size_t kFrameDataOffset = 3;  // address, letter, count byte
constexpr std::size_t kCrcSize = 2;

}  // namespace

void ModuleSession::DispatchFrame(const std::uint8_t* frame, std::size_t length) {
  ++m_frames_dispatched;
  // Copy the data out first: a message box below may let further bytes reach the
  // assembler's buffer before this frame has been dealt with.
  FrameData d;
  if (length > kFrameDataOffset + kCrcSize) {
    d.count = std::min(length - kFrameDataOffset - kCrcSize, d.bytes.size());
    std::copy_n(frame + kFrameDataOffset, d.count, d.bytes.begin());
  }
  if (m_read.sentinel) {
    ReadClosed();
    return;
  }
  switch (m_state) {
    case OperationState::Idle:
      break;
    case OperationState::WriteProgram:
      DispatchWriteProgram();
      break;
    case OperationState::ReadProgram:
      DispatchReadProgram(d);
      break;
    case OperationState::ReadPackets:
      DispatchReadPackets(d);
      break;
    case OperationState::WritePackets:
      DispatchWritePackets();
      break;
    case OperationState::ReadClock:
      DispatchReadClock(d);
      break;
    case OperationState::LearnWireless:
      DispatchRemoteReport(d, false);
      break;
    case OperationState::LearnInfrared:
      // The serial-only edition never learns infrared codes.
      if (HasInfraredLearning(m_host.GetEdition())) DispatchRemoteReport(d, true);
      break;
  }
}

void ModuleSession::FinishTransfer() {
  m_read = ReadCheck{};
  m_state = OperationState::Idle;
  m_position = 0;
  m_host.SetProgressPos(0);
  NoteTransferState();
}

void ModuleSession::NoteTransferState() {
  const bool running = TransferRunning();
  if (running == m_transfer_told) return;
  m_transfer_told = running;
  m_host.TransferRunningChanged(running);
}

void ModuleSession::Begin(OperationState state) {
  GiveUpWindowRead();
  m_read = ReadCheck{};
  m_state = state;
}

void ModuleSession::GiveUpWindowRead() {
  const WindowRead read = m_window_read;
  m_window_read = WindowRead::None;
  if (read == WindowRead::Program) m_host.ProgramReadAbandoned();
  if (read == WindowRead::Packets) m_host.PacketReadAbandoned();
}

void ModuleSession::DispatchWriteProgram() {
  if (m_position < m_check.Sent().images.size()) {
    ++m_position;
    SendProgramRecord(m_position);
    m_host.SetProgressPos(static_cast<int>(m_position));
    return;
  }
  if (m_verify_after_write) {
    StartReadBack(ReadPurpose::Verify, false);
    return;
  }
  FinishTransfer();
  End(WriteOutcome(false, OutcomeStatus::Done));
}

void ModuleSession::DispatchReadProgram(const FrameData& d) {
  const bool window = m_purpose == ReadPurpose::Window;
  if (m_position == 0) {
    m_record_count = d[kImageHeaderCount] * 256u + d[kImageHeaderCount + 1];
    m_header_format = d[kImageHeaderFormat] * 256 + d[kImageHeaderFormat + 1];
    if (window) m_host.SetProgressRange(0, static_cast<int>(m_record_count));
  }
  if (!window) {
    // A read-back keeps every record as it arrived, the header included.
    if (!StoreReadBackRecord(d)) return;
  } else if (m_position > 0 && m_header_format == kImageFormatWord) {
    StoreProgramRecord(d);
  }
  if (m_position < m_record_count) {
    ++m_position;
    SendReadRecord(static_cast<std::uint16_t>(m_position));
    if (window) m_host.SetProgressPos(static_cast<int>(m_position));
    else SetReadBackProgress(m_position);
    return;
  }
  if (!window) {
    EndReadBack(false);
    return;
  }
  CloseRead();
}

void ModuleSession::FinishWindowRead(bool packets) {
  FinishTransfer();
  m_window_read = WindowRead::None;
  if (packets) {
    m_host.PacketReadFinished();
    if (m_packet_list_window != nullptr) m_packet_list_window->OnModuleReport(0, 0);
  } else {
    m_host.ProgramReadFinished();
  }
  Outcome outcome = NewOutcome(packets ? Operation::ReadPackets : Operation::ReadProgram, OutcomeStatus::Done);
  outcome.incomplete = m_incomplete;
  End(std::move(outcome));
}

void ModuleSession::StoreProgramRecord(const FrameData& d) {
  // d[0] is the image length. The module answers a fixed number of bytes per record,
  // so a longer image (a text or data entry) arrives cut short: the bytes that did not
  // arrive read as 0, and the entry is named to the user at the end of the read.
  Instruction entry;
  const std::size_t image_length = d[0];
  for (std::size_t i = 0; i < image_length; ++i) entry.SetImageByte(static_cast<std::uint8_t>(i), d[i]);
  const bool clamped = entry.ClampRunLength();
  if (image_length > d.count || clamped) NoteIncomplete(m_position);
  m_host.ProgramEntryRead(entry);
}

void ModuleSession::DispatchReadPackets(const FrameData& d) {
  const bool window = m_purpose == ReadPurpose::Window;
  if (!window) {
    if (!StoreReadBackPacket(d)) return;
  } else if (d[0] >= kPacketRecordHeader && m_position < static_cast<std::uint32_t>(kModulePackets)) {
    DataPacket packet;
    const std::size_t wanted = d[0] - kPacketRecordHeader;
    const std::size_t arrived = d.count > kPacketRecordHeader ? d.count - kPacketRecordHeader : 0;
    // A record that claims more bytes than arrived keeps only those that did.
    const std::size_t length = std::min(wanted, arrived);
    if (length < wanted || d.count < kPacketRecordHeader) NoteIncomplete(m_position + 1);
    packet.m_length = static_cast<std::uint8_t>(length);
    packet.m_is_hex = d[1];
    packet.m_bytes.fill(0);
    std::copy_n(d.bytes.begin() + kPacketRecordHeader, length, packet.m_bytes.begin());
    packet.Decode();
    m_host.PacketRead(m_position, packet);
  }
  if (m_position < static_cast<std::uint32_t>(kModulePackets - 1)) {
    ++m_position;
    SendReadPacket(static_cast<std::uint16_t>(m_position));
    if (window) m_host.SetProgressPos(static_cast<int>(m_position));
    else SetReadBackProgress(m_position);
    return;
  }
  if (!window) {
    EndReadBack(true);
    return;
  }
  CloseRead();
}

void ModuleSession::DispatchWritePackets() {
  if (m_position < static_cast<std::uint32_t>(kModulePackets - 1)) {
    ++m_position;
    SendPacketRecord(static_cast<int>(m_position), m_check.SentPackets()[m_position]);
    m_host.SetProgressPos(static_cast<int>(m_position));
    return;
  }
  if (m_verify_after_write) {
    StartReadBack(ReadPurpose::Verify, true);
    return;
  }
  FinishTransfer();
  End(WriteOutcome(true, OutcomeStatus::Done));
}

void ModuleSession::DispatchReadClock(const FrameData& d) {
  Begin(OperationState::Idle);
  m_last_clock = ReadU32BE(d.bytes.data());
  Outcome outcome = NewOutcome(Operation::ReadClock, OutcomeStatus::Done);
  outcome.clock = m_last_clock;
  End(std::move(outcome));
}

void ModuleSession::DispatchRemoteReport(const FrameData& d, bool infrared) {
  Begin(OperationState::Idle);
  const std::uint32_t parameter = ReadU32BE(d.bytes.data());
  const std::uint32_t code = ReadU32BE(d.bytes.data() + 4);
  Outcome outcome = NewOutcome(Operation::LearnRemote, OutcomeStatus::Done);
  outcome.report = std::make_pair(parameter, code);
  outcome.infrared = infrared;
  End(std::move(outcome));
  // The editor hears of the report only once the box is closed; it may have left the
  // slot meanwhile.
  if (m_report_window != nullptr) m_report_window->OnModuleReport(parameter, code);
}

void ModuleSession::NoteIncomplete(std::uint32_t number) {
  if (m_incomplete.empty() || m_incomplete.back() != number) m_incomplete.push_back(number);
}

}  // namespace iom
