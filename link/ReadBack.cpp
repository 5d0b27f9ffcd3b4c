// SPDX-License-Identifier: GPL-3.0-or-later
// Reading the module back into a scratch copy for a verify after a write or for a
// compare with the project, and giving up an operation whose answer does not come.
#include <algorithm>
#include <cstdio>

#include "link/Frame.h"
#include "link/FrameTrace.h"
#include "link/ModuleSession.h"
#include "platform/Translate.h"

namespace iom {

namespace {

// Why a verify or a compare that the user stopped has no verdict.
constexpr const char* kStoppedText = N_("已中止");

OutcomeStatus StatusOf(CheckStatus check, OutcomeStatus unchecked) {
  if (check == CheckStatus::Same) return OutcomeStatus::Done;
  if (check == CheckStatus::Differs) return OutcomeStatus::Differs;
  return unchecked;
}

}  // namespace

Operation ModuleSession::CurrentOperation() const {
  const bool verify = m_purpose == ReadPurpose::Verify, compare = m_purpose == ReadPurpose::Compare;
  switch (m_state) {
    case OperationState::WriteProgram: return Operation::WriteProgram;
    case OperationState::WritePackets: return Operation::WritePackets;
    case OperationState::ReadProgram:
      return verify ? Operation::WriteProgram : compare ? Operation::Compare : Operation::ReadProgram;
    case OperationState::ReadPackets:
      return verify ? Operation::WritePackets : compare ? Operation::Compare : Operation::ReadPackets;
    case OperationState::LearnWireless:
    case OperationState::LearnInfrared: return Operation::LearnRemote;
    case OperationState::ReadClock:
    case OperationState::Idle: break;
  }
  return Operation::ReadClock;
}

Outcome ModuleSession::WriteOutcome(bool packets, OutcomeStatus status) const {
  Outcome outcome = NewOutcome(packets ? Operation::WritePackets : Operation::WriteProgram, status);
  if (packets) {
    outcome.written_packets = m_check.SentPackets();
    outcome.written_packet_rows = m_check.SentPacketRows();
  } else {
    outcome.written = m_check.SentProgram();
  }
  outcome.say_unverified = m_say_unverified;
  return outcome;
}

void ModuleSession::CompareWithModule() {
  if (auto refusal = StartRefusal(Operation::Compare)) return End(std::move(*refusal));
  m_check.StartCompare(m_host.Program(), m_host.Packets());
  // The header tells how many records there are; until then the bar covers it and the packets.
  m_host.SetProgressRange(0, 1 + kModulePackets);
  StartReadBack(ReadPurpose::Compare, false);
}

void ModuleSession::StartReadBack(ReadPurpose purpose, bool packets) {
  m_purpose = purpose;
  m_position = 0;
  // A compare's packets follow its program in one read: what its program part met counts.
  const ReadCheck program_part = m_read;
  if (packets) {
    Begin(OperationState::ReadPackets);
    if (purpose == ReadPurpose::Compare) m_read = program_part;
    else OpenReadCheck(false, true);
    m_check.StartPacketRead();
    m_progress_base = purpose == ReadPurpose::Verify ? kModulePackets : static_cast<int>(m_record_count + 1);
    SendReadPacket(0);
  } else {
    Begin(OperationState::ReadProgram);
    OpenReadCheck(true, purpose == ReadPurpose::Compare);
    m_check.StartProgramRead();
    m_record_count = 0;
    m_header_format = 0;
    m_progress_base = purpose == ReadPurpose::Verify ? static_cast<int>(m_check.Sent().images.size() + 1) : 0;
    SendReadRecord(0);
  }
  SetReadBackProgress(0);
}

void ModuleSession::SetReadBackProgress(std::uint32_t position) {
  m_host.SetProgressPos(m_progress_base + static_cast<int>(position));
}

bool ModuleSession::StoreReadBackRecord(const FrameData& d) {
  ByteImage data(d.bytes.begin(), d.bytes.begin() + static_cast<std::ptrdiff_t>(d.count));
  const std::string unusable = ShortRecordReason(m_position, data);
  if (!unusable.empty()) {
    if (m_purpose == ReadPurpose::Verify) FinishVerify(CheckStatus::Unchecked, unusable, OutcomeStatus::DamagedAnswer, OutcomeReason::UnusableAnswer);
    else FinishCompare(CheckStatus::Unchecked, unusable, OutcomeStatus::DamagedAnswer, OutcomeReason::UnusableAnswer);
    return false;
  }
  if (m_position == 0) {
    m_check.StoreHeader(std::move(data));
    if (m_purpose == ReadPurpose::Verify) {
      // The records written are the ones to read back. A header other than the one
      // written is itself the difference, and its count says nothing to go by.
      if (m_check.HeaderAsSent()) return true;
      m_read.header_differs = true;
      CloseRead();
      return false;
    }
    // A compare reads what the header says, as far as its image size has room for.
    m_check.SetHeaderRecords(m_record_count);
    m_record_count = std::min(m_record_count, RecordsRoomFor(m_check.Contents().header));
    m_host.SetProgressRange(0, static_cast<int>(m_record_count + 1 + kModulePackets));
    return true;
  }
  m_check.StoreRecord(std::move(data));
  return true;
}

bool ModuleSession::StoreReadBackPacket(const FrameData& d) {
  if (m_position >= static_cast<std::uint32_t>(kModulePackets)) return true;
  ByteImage record(d.bytes.begin(), d.bytes.begin() + static_cast<std::ptrdiff_t>(d.count));
  // A packet record names its own length; one that arrived shorter cannot be compared.
  if (record.empty() || record.size() < std::min<std::size_t>(record[0], kMaxResponseData)) {
    char text[160];
    std::snprintf(text, sizeof text, Tr("模块返回的数据包 %u 不完整（%zu 字节）"), m_position + 1, record.size());
    if (m_purpose == ReadPurpose::Verify) FinishVerify(CheckStatus::Unchecked, text, OutcomeStatus::DamagedAnswer, OutcomeReason::UnusableAnswer);
    else FinishCompare(CheckStatus::Unchecked, text, OutcomeStatus::DamagedAnswer, OutcomeReason::UnusableAnswer);
    return false;
  }
  m_check.StorePacket(m_position, std::move(record));
  return true;
}

void ModuleSession::EndReadBack(bool packets) {
  // A compare reads its packets next; their answers close its program part.
  if (m_purpose == ReadPurpose::Compare && !packets) {
    StartReadBack(ReadPurpose::Compare, true);
    return;
  }
  CloseRead();
}

void ModuleSession::FinishVerify(CheckStatus status, const std::string& reason, OutcomeStatus ending,
                                 OutcomeReason why) {
  const bool packets = m_state == OperationState::ReadPackets;
  FinishTransfer();
  const VerifyResult& result = m_check.EndVerify(status, reason, packets);
  Outcome outcome = WriteOutcome(packets, StatusOf(status, ending));
  outcome.reason = why;
  outcome.verify = result;
  outcome.module = m_check.Contents();
  End(std::move(outcome));
  m_host.VerifyFinished(result);
}

void ModuleSession::FinishCompare(CheckStatus status, const std::string& reason, OutcomeStatus ending,
                                  OutcomeReason why) {
  FinishTransfer();
  const ModuleComparison& comparison = m_check.EndCompare(status, reason);
  Outcome outcome = NewOutcome(Operation::Compare, StatusOf(status, ending), why);
  outcome.comparison = comparison;
  End(std::move(outcome));
  m_host.CompareFinished(comparison);
}

bool ModuleSession::AwaitsPromptAnswer() const {
  return m_state != OperationState::Idle && m_state != OperationState::LearnWireless &&
         m_state != OperationState::LearnInfrared;
}

bool ModuleSession::TransferRunning() const { return Progress().phase != TransferPhase::None; }

void ModuleSession::AbandonOperation(AbandonReason reason) {
  // Acknowledgements were refused for naming other frames, and the one awaited never
  // came: the module may not echo (any longer), and has to show it again.
  if (m_ack_refused) m_echoes[m_link.m_target_address] = 0;
  if (reason == AbandonReason::NoAnswer) EndEarly(OutcomeStatus::NoAnswer, OutcomeReason::NoAnswer, "");
  else EndEarly(OutcomeStatus::DamagedAnswer, OutcomeReason::DamagedAnswer, "");
}

void ModuleSession::LinkLost(const std::string& reason) {
  EndEarly(OutcomeStatus::LinkFailed, OutcomeReason::LinkLost, reason);
}

bool ModuleSession::StopOperation() {
  if (!TransferRunning()) return false;
  // Nothing more is sent; an answer to the frame already on its way finds nobody
  // waiting for it.
  m_awaited.reset();
  GiveUpWindowRead();
  const bool reading = m_state == OperationState::ReadProgram || m_state == OperationState::ReadPackets;
  // A verify or a compare stopped has no verdict: its owner hears so.
  if (reading && m_purpose == ReadPurpose::Verify) {
    FinishVerify(CheckStatus::Unchecked, Tr(kStoppedText), OutcomeStatus::Cancelled, OutcomeReason::StoppedByUser);
    return true;
  }
  if (reading && m_purpose == ReadPurpose::Compare) {
    FinishCompare(CheckStatus::Unchecked, Tr(kStoppedText), OutcomeStatus::Cancelled, OutcomeReason::StoppedByUser);
    return true;
  }
  const Operation operation = CurrentOperation();
  FinishTransfer();
  if (operation == Operation::WriteProgram || operation == Operation::WritePackets) {
    Outcome outcome = WriteOutcome(operation == Operation::WritePackets, OutcomeStatus::Cancelled);
    outcome.reason = OutcomeReason::StoppedByUser;
    End(std::move(outcome));
  } else {
    End(NewOutcome(operation, OutcomeStatus::Cancelled, OutcomeReason::StoppedByUser));
  }
  return true;
}

void ModuleSession::EndEarly(OutcomeStatus status, OutcomeReason reason, const std::string& details) {
  m_awaited.reset();
  if (m_state == OperationState::Idle) return;
  GiveUpWindowRead();
  const bool reading = m_state == OperationState::ReadProgram || m_state == OperationState::ReadPackets;
  const std::string why = EndingText(reason, m_link.m_target_address, details);
  if (reading && m_purpose == ReadPurpose::Verify) {
    FinishVerify(CheckStatus::Unchecked, why, status, reason);
    return;
  }
  if (reading && m_purpose == ReadPurpose::Compare) {
    FinishCompare(CheckStatus::Unchecked, why, status, reason);
    return;
  }
  const Operation operation = CurrentOperation();
  FinishTransfer();
  // A program write that ends before its last record leaves the module with a header
  // for the whole program and only part of it: the outcome's texts say so.
  Outcome outcome = operation == Operation::WriteProgram || operation == Operation::WritePackets
                        ? WriteOutcome(operation == Operation::WritePackets, status)
                        : NewOutcome(operation, status);
  outcome.reason = reason;
  outcome.details = details;
  End(std::move(outcome));
}

TransferProgress ModuleSession::Progress() const {
  const bool verify = m_purpose == ReadPurpose::Verify;
  const bool compare = m_purpose == ReadPurpose::Compare;
  const std::uint32_t packets = kModulePackets;
  switch (m_state) {
    case OperationState::WriteProgram:
      return {TransferPhase::WriteProgram, m_position, static_cast<std::uint32_t>(m_check.Sent().images.size())};
    case OperationState::ReadProgram:
      if (compare) return {TransferPhase::Compare, m_position, m_position == 0 ? 0 : m_record_count + packets};
      return {verify ? TransferPhase::VerifyProgram : TransferPhase::ReadProgram, m_position, m_record_count};
    case OperationState::WritePackets:
      return {TransferPhase::WritePackets, m_position + 1, packets};
    case OperationState::ReadPackets:
      if (compare) return {TransferPhase::Compare, m_record_count + m_position + 1, m_record_count + packets};
      return {verify ? TransferPhase::VerifyPackets : TransferPhase::ReadPackets, m_position + 1, packets};
    default:
      return {};
  }
}

void ModuleSession::SetTrace(FrameTrace* trace) {
  FlushNoise();
  m_trace = trace;
  m_link.SetTrace(trace);
}

void ModuleSession::FlushNoise() {
  if (m_trace != nullptr && !m_noise.empty()) m_trace->RecordNoise(m_noise.data(), m_noise.size());
  m_noise.clear();
}

void ModuleSession::TraceReceived(std::uint8_t b) {
  switch (m_assembler.LastEvent()) {
    case ResponseAssembler::Event::Skipped:
    case ResponseAssembler::Event::Replaced:
      m_noise.push_back(b);
      break;
    case ResponseAssembler::Event::Stored:
      FlushNoise();
      break;
    case ResponseAssembler::Event::Complete:
      break;  // recorded by the caller, which holds the frame
    case ResponseAssembler::Event::Damaged: {
      FlushNoise();
      const auto frame = m_assembler.Gathered();
      m_trace->RecordReceived(frame.data(), frame.size(), false);
      break;
    }
  }
}

}  // namespace iom
