// Reading the module back into a scratch copy for a verify after a write or for a
// compare with the project, and giving up an operation whose answer does not come.
#include <algorithm>
#include <cstdio>

#include "link/Frame.h"
#include "link/FrameTrace.h"
#include "link/ModuleSession.h"
#include "tools/PacketListRows.h"

namespace iom {

namespace {

// Why a verify or a compare that the user stopped has no verdict.
constexpr const char* kStoppedText = "已中止";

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
    outcome.written_packets = m_written_packets;
    outcome.written_packet_rows = m_written_packet_rows;
  } else {
    outcome.written = m_written;
  }
  outcome.say_unverified = m_say_unverified;
  return outcome;
}

void ModuleSession::CompareWithModule() {
  if (auto refusal = StartRefusal(Operation::Compare)) return End(std::move(*refusal));
  m_comparison = ModuleComparison{};
  m_comparison.project = m_host.Program();
  m_comparison.project_packets = PacketRecordsOf(m_host.Packets());
  m_comparison.project_packet_rows = PacketListRows(m_host.Packets());
  // The header tells how many records there are; until then the bar covers it and the packets.
  m_host.SetProgressRange(0, 1 + kModulePackets);
  StartReadBack(ReadPurpose::Compare, false);
}

void ModuleSession::StartReadBack(ReadPurpose purpose, bool packets) {
  m_purpose = purpose;
  m_position = 0;
  if (packets) {
    Begin(OperationState::ReadPackets);
    m_contents.packets = {};
    m_progress_base = purpose == ReadPurpose::Verify ? kModulePackets : static_cast<int>(m_record_count + 1);
    SendReadPacket(0);
  } else {
    Begin(OperationState::ReadProgram);
    m_contents = ModuleContents{};
    m_record_count = 0;
    m_header_format = 0;
    m_progress_base = purpose == ReadPurpose::Verify ? static_cast<int>(m_written->images.size() + 1) : 0;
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
    m_contents.header = std::move(data);
    if (m_purpose == ReadPurpose::Verify) {
      // The records written are the ones to read back. A header other than the one
      // written is itself the difference, and its count says nothing to go by.
      if (m_contents.header == ImageHeader(m_written->images)) return true;
      m_verify = VerifyResult{};
      m_verify.header_differs = true;
      FinishVerify(CheckStatus::Differs, "");
      return false;
    }
    // A compare reads what the header says, as far as its image size has room for.
    m_comparison.header_records = m_record_count;
    m_record_count = std::min(m_record_count, RecordsRoomFor(m_contents.header));
    m_host.SetProgressRange(0, static_cast<int>(m_record_count + 1 + kModulePackets));
    return true;
  }
  Instruction entry;
  for (std::size_t i = 0; i < data[0] && i < data.size(); ++i) entry.SetImageByte(static_cast<std::uint8_t>(i), data[i]);
  entry.ClampRunLength();
  m_contents.program.Append(entry);
  m_contents.records.push_back(std::move(data));
  return true;
}

bool ModuleSession::StoreReadBackPacket(const FrameData& d) {
  if (m_position >= static_cast<std::uint32_t>(kModulePackets)) return true;
  ByteImage record(d.bytes.begin(), d.bytes.begin() + static_cast<std::ptrdiff_t>(d.count));
  // A packet record names its own length; one that arrived shorter cannot be compared.
  if (record.empty() || record.size() < std::min<std::size_t>(record[0], kMaxResponseData)) {
    char text[160];
    std::snprintf(text, sizeof text, "模块返回的数据包 %u 不完整（%zu 字节）", m_position + 1, record.size());
    if (m_purpose == ReadPurpose::Verify) FinishVerify(CheckStatus::Unchecked, text, OutcomeStatus::DamagedAnswer, OutcomeReason::UnusableAnswer);
    else FinishCompare(CheckStatus::Unchecked, text, OutcomeStatus::DamagedAnswer, OutcomeReason::UnusableAnswer);
    return false;
  }
  m_contents.packets[m_position] = std::move(record);
  return true;
}

void ModuleSession::EndReadBack(bool packets) {
  if (m_purpose == ReadPurpose::Verify) {
    m_verify = VerifyResult{};
    m_verify.packets = packets;
    if (packets) {
      m_verify.written_packets = m_written_packets;
      m_verify.differing_packets = ComparePackets(m_written_packets, m_contents);
      m_verify.packets_in_part = PacketsComparedInPart(m_written_packets, m_verify.differing_packets);
      FinishVerify(m_verify.differing_packets.empty() ? CheckStatus::Same : CheckStatus::Differs, "");
      return;
    }
    m_verify.program = CompareProgram(m_written->images, m_contents);
    m_verify.header_differs = m_contents.header != ImageHeader(m_written->images);
    const bool same = m_verify.program.Equal() && !m_verify.header_differs;
    FinishVerify(same ? CheckStatus::Same : CheckStatus::Differs, "");
    return;
  }
  if (!packets) {
    StartReadBack(ReadPurpose::Compare, true);
    return;
  }
  m_comparison.module = m_contents;
  const std::vector<ByteImage> images = ProgramImages(m_comparison.project, m_host.GetEdition());
  m_comparison.program = CompareProgram(images, m_contents);
  // A header follows from the entries: it is a difference of its own only when the
  // entries are alike, or when it names more of them than it has room for.
  m_comparison.header_differs = m_contents.header != ImageHeader(images) &&
                                (m_comparison.program.Equal() || m_comparison.header_records > m_record_count);
  m_comparison.differing_packets = ComparePackets(m_comparison.project_packets, m_contents);
  const bool same = m_comparison.program.Equal() && !m_comparison.header_differs &&
                    m_comparison.differing_packets.empty();
  FinishCompare(same ? CheckStatus::Same : CheckStatus::Differs, "");
}

void ModuleSession::FinishVerify(CheckStatus status, const std::string& reason, OutcomeStatus ending,
                                 OutcomeReason why) {
  const bool packets = m_state == OperationState::ReadPackets;
  FinishTransfer();
  if (status == CheckStatus::Unchecked) {
    m_verify = VerifyResult{};
    m_verify.packets = packets;
  }
  m_verify.status = status;
  m_verify.reason = reason;
  Outcome outcome = WriteOutcome(packets, StatusOf(status, ending));
  outcome.reason = why;
  outcome.verify = m_verify;
  outcome.module = m_contents;
  End(std::move(outcome));
  m_host.VerifyFinished(m_verify);
}

void ModuleSession::FinishCompare(CheckStatus status, const std::string& reason, OutcomeStatus ending,
                                  OutcomeReason why) {
  FinishTransfer();
  m_comparison.status = status;
  m_comparison.reason = reason;
  Outcome outcome = NewOutcome(Operation::Compare, StatusOf(status, ending), why);
  outcome.comparison = m_comparison;
  End(std::move(outcome));
  m_host.CompareFinished(m_comparison);
}

bool ModuleSession::AwaitsPromptAnswer() const {
  return m_state != OperationState::Idle && m_state != OperationState::LearnWireless &&
         m_state != OperationState::LearnInfrared;
}

bool ModuleSession::TransferRunning() const { return Progress().phase != TransferPhase::None; }

void ModuleSession::AbandonOperation(AbandonReason reason) {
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
    FinishVerify(CheckStatus::Unchecked, kStoppedText, OutcomeStatus::Cancelled, OutcomeReason::StoppedByUser);
    return true;
  }
  if (reading && m_purpose == ReadPurpose::Compare) {
    FinishCompare(CheckStatus::Unchecked, kStoppedText, OutcomeStatus::Cancelled, OutcomeReason::StoppedByUser);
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
      return {TransferPhase::WriteProgram, m_position, static_cast<std::uint32_t>(m_written->images.size())};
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
