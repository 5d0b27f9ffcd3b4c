// Reading the module back into a scratch copy for a verify after a write or for a
// compare with the project, and giving up an operation whose answer does not come.
#include <algorithm>
#include <cstdio>

#include "link/Frame.h"
#include "link/FrameTrace.h"
#include "link/ModuleSession.h"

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
  m_check.StartCompare(m_host.Program(), m_host.Packets());
  // The header tells how many records there are; until then the bar covers it and the packets.
  m_host.SetProgressRange(0, 1 + kModulePackets);
  StartReadBack(ReadPurpose::Compare, false);
}

void ModuleSession::StartReadBack(ReadPurpose purpose, bool packets) {
  m_purpose = purpose;
  m_position = 0;
  if (packets) {
    Begin(OperationState::ReadPackets);
    m_check.StartPacketRead();
    m_progress_base = purpose == ReadPurpose::Verify ? kModulePackets : static_cast<int>(m_record_count + 1);
    SendReadPacket(0);
  } else {
    Begin(OperationState::ReadProgram);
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
    if (m_purpose == ReadPurpose::Verify) FinishVerify(CheckStatus::Unchecked, unusable);
    else FinishCompare(CheckStatus::Unchecked, unusable);
    return false;
  }
  if (m_position == 0) {
    m_check.StoreHeader(std::move(data));
    if (m_purpose == ReadPurpose::Verify) {
      // The records written are the ones to read back. A header other than the one
      // written is itself the difference, and its count says nothing to go by.
      if (m_check.HeaderAsSent()) return true;
      m_check.HeaderDiffers();
      FinishVerify(CheckStatus::Differs, "");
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
    std::snprintf(text, sizeof text, "模块返回的数据包 %u 不完整（%zu 字节）", m_position + 1, record.size());
    if (m_purpose == ReadPurpose::Verify) FinishVerify(CheckStatus::Unchecked, text);
    else FinishCompare(CheckStatus::Unchecked, text);
    return false;
  }
  m_check.StorePacket(m_position, std::move(record));
  return true;
}

void ModuleSession::EndReadBack(bool packets) {
  if (m_purpose == ReadPurpose::Verify) {
    FinishVerify(m_check.JudgeVerify(packets), "");
    return;
  }
  if (!packets) {
    StartReadBack(ReadPurpose::Compare, true);
    return;
  }
  FinishCompare(m_check.JudgeComparison(m_record_count, m_host.GetEdition()), "");
}

void ModuleSession::FinishVerify(CheckStatus status, const std::string& reason) {
  const bool packets = m_state == OperationState::ReadPackets;
  FinishTransfer();
  const VerifyResult& result = m_check.EndVerify(status, reason, packets);
  const std::string text = m_check.VerifyText(m_host.GetEdition());
  if (status == CheckStatus::Same) m_host.GetPrompter().Message(text, kNoticeCaption);
  else m_host.GetPrompter().Message(text, kWarningCaption, MsgButtons::Ok, MsgIcon::Warning);
  m_host.VerifyFinished(result);
}

void ModuleSession::FinishCompare(CheckStatus status, const std::string& reason) {
  FinishTransfer();
  const ModuleComparison& comparison = m_check.EndCompare(status, reason);
  if (status == CheckStatus::Unchecked) {
    m_host.GetPrompter().Message(kCompareFailedLead + reason, kNoticeCaption, MsgButtons::Ok, MsgIcon::Warning);
  }
  m_host.CompareFinished(comparison);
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
