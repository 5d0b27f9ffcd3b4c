// Writing the program to the module and reading it back: record 0 is the image
// header, records 1 to count the instructions' byte images in list order. Each answer
// makes the dispatcher send the next record.
#include <cstdio>
#include <string>
#include <vector>

#include "link/Frame.h"
#include "link/ModuleSession.h"

namespace iom {

namespace {

// Record numbers and the header's count are 16 bits wide.
constexpr std::size_t kMaxProgramRecords = 0xFFFF;

constexpr const char* kConfirmCaptionFormat = "警告 目标地址%u";
constexpr const char* kOpenSerialFirstText = "请先打开串口";
constexpr const char* kTooManyEntriesText = "程序条目超过65535条，无法写入模块。";

// How many numbers the incomplete-read box names before it only gives the total.
constexpr std::size_t kMaxNamedItems = 20;
constexpr const char* kIncompleteEntriesLead = "以下条目从模块读回的数据不完整，请核对后再使用：\n第 ";
constexpr const char* kIncompleteEntriesTail = "\n（模块每条记录只返回14字节，较长的文本或数据条目无法完整读回。）";
constexpr const char* kIncompletePacketsLead = "以下数据包从模块读回的数据不完整，请核对后再使用：\n数据包 ";

}  // namespace

const char* const kReadAllQuestion = "继续进行将会擦除当前界面的信息并以目标板信息取代，继续吗？";
const char* const kWriteAllQuestion = "继续进行将会擦除所有目标板内部的信息并以当前信息取代，继续吗？";

bool ModuleSession::SerialPortMissing() {
  if (!m_link.SerialChosen() || m_link.SerialOpen()) return false;
  m_host.GetPrompter().Message(kOpenSerialFirstText, kNoticeCaption);
  return true;
}

bool ModuleSession::ConfirmTransfer(const char* question) {
  char caption[64];
  std::snprintf(caption, sizeof caption, kConfirmCaptionFormat, unsigned{m_link.m_target_address});
  if (SerialPortMissing()) return false;
  // With the LAN link chosen the connection itself is not tested.
  return m_host.GetPrompter().AskYesNo(question, caption);
}

void ModuleSession::WriteAll() { WriteAll(nullptr); }

void ModuleSession::WriteAll(std::shared_ptr<const OutgoingProgram> program) {
  if (!ConfirmTransfer(kWriteAllQuestion)) return;
  const std::size_t count = program ? program->program.Count() : m_host.Program().Count();
  if (count > kMaxProgramRecords) {
    m_host.GetPrompter().Message(kTooManyEntriesText, kNoticeCaption);
    return;
  }
  // The program as it is now is what goes out, whatever is edited meanwhile.
  m_check.ProgramSent(program ? std::move(program) : MakeOutgoingProgram(m_host.Program(), m_host.GetEdition()));
  m_position = 0;
  Begin(OperationState::WriteProgram);
  m_purpose = ReadPurpose::Window;
  // With a verify the bar covers the write and the read-back.
  const int records = static_cast<int>(count + 1);
  m_host.SetProgressRange(0, m_verify_after_write ? 2 * records : records);
  SendProgramRecord(0);
}

void ModuleSession::ReadAll() {
  if (!ConfirmTransfer(kReadAllQuestion)) return;
  Begin(OperationState::ReadProgram);
  m_purpose = ReadPurpose::Window;
  m_position = 0;
  m_record_count = 0;
  m_header_format = 0;
  m_incomplete.clear();
  // Until the read has ended the host may take back what it did with the program.
  m_window_read = WindowRead::Program;
  m_host.ProgramReadStarted();
  SendReadRecord(0);
  m_host.SetProgressRange(0, 1);  // the count comes with the first answer
}

void ModuleSession::SendProgramRecord(std::uint32_t k) {
  if (k == 0) {
    const ByteImage header = ImageHeader(m_check.Sent().images);
    SendWriteRecord(0, header.data(), header.size());
    return;
  }
  if (k > m_check.Sent().images.size() || k > kMaxProgramRecords) return;
  const ByteImage& image = m_check.Sent().images[k - 1];
  SendWriteRecord(static_cast<std::uint16_t>(k), image.data(), image.size());
}

ProgramSummary ModuleSession::ProgramImageSummary() const {
  return SummarizeImages(ProgramImages(m_host.Program(), m_host.GetEdition()));
}

void ModuleSession::ShowIncomplete(bool packets) {
  if (m_incomplete.empty()) return;
  std::string numbers;
  for (std::size_t i = 0; i < m_incomplete.size() && i < kMaxNamedItems; ++i) {
    if (i > 0) numbers += "、";
    numbers += std::to_string(m_incomplete[i]);
  }
  const bool capped = m_incomplete.size() > kMaxNamedItems;
  const std::string total = std::to_string(m_incomplete.size());
  std::string text;
  if (packets) {
    text = kIncompletePacketsLead + numbers + (capped ? " 等，共 " + total + " 个" : "");
  } else {
    text = kIncompleteEntriesLead + numbers + " 条" + (capped ? "等，共 " + total + " 条" : "") +
           kIncompleteEntriesTail;
  }
  m_host.GetPrompter().Message(text, kNoticeCaption);
}

}  // namespace iom
