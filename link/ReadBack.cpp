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

constexpr const char* kWarningCaption = "警告";
constexpr const char* kNoAnswerFormat = "模块无应答（地址%u）";
constexpr const char* kDamagedAnswerFormat = "模块的应答有误（地址%u）：校验和错误或应答不完整";
constexpr const char* kCompareFailedLead = "未能比较：";
constexpr const char* kLinkLostText = "连接已断开";
constexpr const char* kProgramIncompleteText = "模块中的程序不完整，请重新写入。";

}  // namespace

std::string ModuleSession::AddressText(const char* format) const {
  char text[160];
  std::snprintf(text, sizeof text, format, unsigned{m_link.m_target_address});
  return text;
}

void ModuleSession::CompareWithModule() {
  if (SerialPortMissing()) return;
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
    if (m_purpose == ReadPurpose::Verify) FinishVerify(CheckStatus::Unchecked, unusable);
    else FinishCompare(CheckStatus::Unchecked, unusable);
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
    if (m_purpose == ReadPurpose::Verify) FinishVerify(CheckStatus::Unchecked, text);
    else FinishCompare(CheckStatus::Unchecked, text);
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

void ModuleSession::FinishVerify(CheckStatus status, const std::string& reason) {
  const bool packets = m_state == OperationState::ReadPackets;
  FinishTransfer();
  if (status == CheckStatus::Unchecked) {
    m_verify = VerifyResult{};
    m_verify.packets = packets;
  }
  m_verify.status = status;
  m_verify.reason = reason;
  const std::string text = VerifyMessage(m_verify, m_written->program, m_written_packet_rows, m_contents, m_host.GetEdition());
  if (status == CheckStatus::Same) m_host.GetPrompter().Message(text, kNoticeCaption);
  else m_host.GetPrompter().Message(text, kWarningCaption, MsgButtons::Ok, MsgIcon::Warning);
  m_host.VerifyFinished(m_verify);
}

void ModuleSession::FinishCompare(CheckStatus status, const std::string& reason) {
  FinishTransfer();
  m_comparison.status = status;
  m_comparison.reason = reason;
  if (status == CheckStatus::Unchecked) {
    m_host.GetPrompter().Message(kCompareFailedLead + reason, kNoticeCaption, MsgButtons::Ok, MsgIcon::Warning);
  }
  m_host.CompareFinished(m_comparison);
}

bool ModuleSession::AwaitsPromptAnswer() const {
  return m_state != OperationState::Idle && m_state != OperationState::LearnWireless &&
         m_state != OperationState::LearnInfrared;
}

bool ModuleSession::TransferRunning() const { return Progress().phase != TransferPhase::None; }

void ModuleSession::AbandonOperation(AbandonReason reason) {
  EndEarly(AddressText(reason == AbandonReason::NoAnswer ? kNoAnswerFormat : kDamagedAnswerFormat));
}

void ModuleSession::LinkLost(const std::string& reason) { EndEarly(kLinkLostText + ("\n" + reason)); }

bool ModuleSession::StopOperation() {
  if (!TransferRunning()) return false;
  // Nothing more is sent; an answer to the frame already on its way finds nobody
  // waiting for it.
  const bool writing = m_state == OperationState::WriteProgram;
  m_awaited.reset();
  GiveUpWindowRead();
  FinishTransfer();
  if (writing) m_host.GetPrompter().Message(kProgramIncompleteText, kWarningCaption, MsgButtons::Ok, MsgIcon::Warning);
  return true;
}

void ModuleSession::EndEarly(const std::string& why) {
  m_awaited.reset();
  if (m_state == OperationState::Idle) return;
  GiveUpWindowRead();
  const bool reading = m_state == OperationState::ReadProgram || m_state == OperationState::ReadPackets;
  if (reading && m_purpose == ReadPurpose::Verify) {
    FinishVerify(CheckStatus::Unchecked, why);
    return;
  }
  if (reading && m_purpose == ReadPurpose::Compare) {
    FinishCompare(CheckStatus::Unchecked, why);
    return;
  }
  // A program write that ends before its last record leaves the module with a header
  // for the whole program and only part of it.
  const bool writing = m_state == OperationState::WriteProgram;
  FinishTransfer();
  m_host.GetPrompter().Message(writing ? why + "\n" + kProgramIncompleteText : why, kNoticeCaption, MsgButtons::Ok,
                               MsgIcon::Warning);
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
