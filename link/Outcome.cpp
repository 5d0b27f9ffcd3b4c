// SPDX-License-Identifier: GPL-3.0-or-later
// The one place where what an operation came to becomes the texts the user reads.
#include "link/Outcome.h"

#include <cstdio>

#include "link/ModuleTime.h"
#include "link/TransferCheck.h"
#include "platform/Format.h"
#include "platform/Prompter.h"
#include "platform/Translate.h"

namespace iom {
namespace {

// N_ only marks these strings; each use passes them through Tr, so the language in force at that
// moment decides the text.
constexpr const char* kWarningCaption = N_("警告");
constexpr const char* kReportCaption = N_("注意");
constexpr const char* kConfirmCaptionFormat = N_("警告 目标地址%u");

constexpr const char* kOpenSerialFirstText = N_("请先打开串口");
constexpr const char* kTooManyEntriesText = N_("程序条目超过65535条，无法写入模块。");
constexpr const char* kConnectedText = N_("建立连接成功");
constexpr const char* kConnectFailedText = N_("建立连接失败");
constexpr const char* kAllReadText = N_("全部数据已读取完毕！");
constexpr const char* kUnverifiedMark = N_("（未校验）");
constexpr const char* kWirelessReportFormat = N_("接收到无线遥控信号，遥控参数:%u 遥控码:%u");
constexpr const char* kInfraredReportFormat = N_("接收到红外遥控信号，遥控参数:%u 遥控码:%u");
constexpr const char* kNoAnswerFormat = N_("模块无应答（地址%u）");
constexpr const char* kDamagedAnswerFormat = N_("模块的应答有误（地址%u）：校验和错误或应答不完整");
constexpr const char* kLinkLostText = N_("连接已断开");
constexpr const char* kCompareFailedLead = N_("未能比较：");
constexpr const char* kProgramIncompleteText = N_("模块中的程序不完整，请重新写入。");
constexpr const char* kUncertainAnswersText =
    N_("模块重复或迟发了应答，无法确定哪个应答属于哪条请求（重新读取一次仍是如此）");
constexpr const char* kReadFailedLead = N_("未能读取：");
constexpr const char* kReadDiscardedText = N_("读到的数据已丢弃，原有内容未改变。");
constexpr const char* kOpenSerialText = N_("请打开串口！");
constexpr const char* kOpenSerialCaption = N_("注意：");
constexpr const char* kApplicationErrorCaption = "Application Error";

// How many numbers the incomplete-read box names before it only gives the total.
constexpr std::size_t kMaxNamedItems = 20;
// This lead ends with the opening half of a phrase, so the text after the numbers has to begin
// with " 条" to close it.
constexpr const char* kIncompleteEntriesLead = N_("以下条目从模块读回的数据不完整，请核对后再使用：\n第 ");
constexpr const char* kIncompleteEntriesTail = N_("\n（模块每条记录只返回14字节，较长的文本或数据条目无法完整读回。）");
constexpr const char* kIncompletePacketsLead = N_("以下数据包从模块读回的数据不完整，请核对后再使用：\n数据包 ");

// The default caption is evaluated at every call, so it is translated then and not once at
// start-up.
MessageSpec Notice(std::string text, std::string caption = Tr(kNoticeCaption)) {
  return MessageSpec{std::move(text), std::move(caption)};
}

MessageSpec Warning(std::string text, std::string caption = Tr(kNoticeCaption)) {
  return MessageSpec{std::move(text), std::move(caption), MsgButtons::Ok, MsgIcon::Warning};
}

// With 25 items the first 20 are named and the ending gives the total of 25; with exactly 20 all
// are named and no total follows. An empty list would leave the lead without a number, so the
// caller checks for that first.
std::string IncompleteText(const std::vector<std::uint32_t>& items, bool packets) {
  std::string numbers;
  for (std::size_t i = 0; i < items.size() && i < kMaxNamedItems; ++i) {
    if (i > 0) numbers += Tr("、");
    numbers += std::to_string(items[i]);
  }
  const bool capped = items.size() > kMaxNamedItems;
  if (packets) return Tr(kIncompletePacketsLead) + numbers + (capped ? Format(Tr(" 等，共 %zu 个"), items.size()) : "");
  return Tr(kIncompleteEntriesLead) + numbers + (capped ? Format(Tr(" 条等，共 %zu 条"), items.size()) : Tr(" 条")) +
         Tr(kIncompleteEntriesTail);
}

bool IsWrite(Operation operation) {
  return operation == Operation::WriteProgram || operation == Operation::WritePackets;
}

}  // namespace

// These words bypass Tr and therefore stay the same in every language. A value outside the
// enumerators ends at the final return.
const char* StatusName(OutcomeStatus status) {
  switch (status) {
    case OutcomeStatus::NotStarted: return "not started";
    case OutcomeStatus::Done: return "done";
    case OutcomeStatus::Differs: return "differs";
    case OutcomeStatus::NoAnswer: return "no answer";
    case OutcomeStatus::DamagedAnswer: return "damaged answer";
    case OutcomeStatus::LinkFailed: return "link failed";
    case OutcomeStatus::Cancelled: return "cancelled";
    case OutcomeStatus::Declined: return "declined";
  }
  return "not started";
}

// The extern declarations in the header give these two external linkage; a const pointer at
// namespace scope would otherwise be private to this file.
const char* const kReadAllQuestion = N_("继续进行将会擦除当前界面的信息并以目标板信息取代，继续吗？");
const char* const kWriteAllQuestion = N_("继续进行将会擦除所有目标板内部的信息并以当前信息取代，继续吗？");

// Only a lost link combines a fixed text with the details. The two answer failures name the
// address and drop the details, and reasons without a case of their own return the details
// unchanged, untranslated here.
std::string EndingText(OutcomeReason reason, std::uint8_t address, const std::string& details) {
  switch (reason) {
    case OutcomeReason::NoAnswer: return Format(Tr(kNoAnswerFormat), unsigned{address});
    case OutcomeReason::DamagedAnswer: return Format(Tr(kDamagedAnswerFormat), unsigned{address});
    case OutcomeReason::LinkLost: return std::string(Tr(kLinkLostText)) + "\n" + details;
    case OutcomeReason::UncertainAnswers: return Tr(kUncertainAnswersText);
    default: return details;
  }
}

// The operation is set to Link whatever was running, and OutcomeMessages tests for that before it
// looks at the status. The remaining fields, address included, keep their defaults.
Outcome LinkOutcome(OutcomeReason reason, std::string details) {
  Outcome outcome;
  outcome.operation = Operation::Link;
  outcome.status = OutcomeStatus::LinkFailed;
  outcome.reason = reason;
  outcome.details = std::move(details);
  return outcome;
}

// Cases that settle an outcome return from the switch; those that break go on to the shared ending
// below it. The tests before the switch must stay first: a refused LAN connection, for example,
// would otherwise be shown as a failed one.
std::vector<MessageSpec> OutcomeMessages(const Outcome& o) {
  if (o.operation == Operation::Link) {
    if (o.reason == OutcomeReason::SerialLinkClosed) return {MessageSpec{Tr(kOpenSerialText), Tr(kOpenSerialCaption)}};
    return {MessageSpec{o.details, kApplicationErrorCaption, MsgButtons::Ok, MsgIcon::Stop}};
  }
  if (o.status == OutcomeStatus::Declined) return {};
  // A refusal for a reason not listed here produces no box.
  if (o.status == OutcomeStatus::NotStarted) {
    switch (o.reason) {
      case OutcomeReason::SerialPortClosed: return {Notice(Tr(kOpenSerialFirstText))};
      case OutcomeReason::TooManyEntries: return {Notice(Tr(kTooManyEntriesText))};
      case OutcomeReason::OverlongPackets: return {Warning(o.details)};
      default: return {};
    }
  }
  const char* title = AppTitle(o.edition);
  switch (o.operation) {
    case Operation::ConnectLan:
      // Both branches return, so any status other than Done, even Cancelled, gets the failure box
      // here.
      if (o.Succeeded()) return {Notice(Tr(kConnectedText), title)};
      return {Warning(std::string(Tr(kConnectFailedText)) + "\n" + o.details, title)};
    case Operation::SetClock:
    case Operation::ReadClock:
      // The value is tested as well as the status because the optional is dereferenced. Done
      // without a clock shows nothing, as the shared ending returns an empty list for success.
      if (o.Succeeded() && o.clock) return {Notice(ModuleTimeText(*o.clock), title)};
      break;
    case Operation::LearnRemote:
      if (o.Succeeded() && o.report) {
        return {Notice(Format(o.infrared ? Tr(kInfraredReportFormat) : Tr(kWirelessReportFormat), o.report->first,
                              o.report->second),
                       Tr(kReportCaption))};
      }
      break;
    case Operation::Compare:
      // The comparison is tested last, so the line below can dereference it. This case never
      // reaches the shared ending: the text comes from the comparison's own reason, not from
      // EndingText.
      if (o.status == OutcomeStatus::Done || o.status == OutcomeStatus::Differs ||
          o.status == OutcomeStatus::Cancelled || !o.comparison)
        return {};
      return {Warning(Tr(kCompareFailedLead) + o.comparison->reason)};
    case Operation::ReadProgram:
    case Operation::ReadPackets:
      if (o.Succeeded()) {
        // The completion box comes first, and the list of incomplete items follows as a second box
        // only when there is something to name.
        std::vector<MessageSpec> boxes{Notice(Tr(kAllReadText))};
        if (!o.incomplete.empty())
          boxes.push_back(Notice(IncompleteText(o.incomplete, o.operation == Operation::ReadPackets)));
        return boxes;
      }
      // Only this reason adds that the data was discarded; other failed reads break and get the
      // plain ending text.
      if (o.reason == OutcomeReason::UncertainAnswers) {
        return {Warning(Tr(kReadFailedLead) + EndingText(o.reason, o.address, o.details) + "\n" +
                        Tr(kReadDiscardedText))};
      }
      break;
    case Operation::WriteProgram:
    case Operation::WritePackets:
      // Cancellation is tested before the verify result, so a verify stopped halfway is not
      // reported as a finding. The presence of a verify result is what tells a stopped verify from
      // a stopped write.
      if (o.status == OutcomeStatus::Cancelled) {
        // A program write stopped before its last record leaves the module with a header
        // for the whole program and only part of it; a stopped verify changed nothing.
        if (o.operation == Operation::WriteProgram && !o.verify) return {Warning(Tr(kProgramIncompleteText), Tr(kWarningCaption))};
        return {};
      }
      // A verify result takes precedence over the status: a write that was read back shows the
      // verify's message instead of the "all written" text below.
      if (o.verify) {
        const VerifyResult& v = *o.verify;
        // Stands in for the program when no written program was kept, so the null pointer is not
        // dereferenced. Being static, it is built once.
        static const InstructionList kNone;
        const std::string text = VerifyMessage(v, o.written ? o.written->program : kNone, o.written_packet_rows,
                                               o.module, o.edition);
        if (v.status == CheckStatus::Same) return {Notice(text)};
        return {Warning(text, Tr(kWarningCaption))};
      }
      if (o.Succeeded()) {
        const char* text = Tr(o.operation == Operation::WritePackets ? kAllPacketsWrittenText : kAllWrittenText);
        return {Notice(std::string(text) + (o.say_unverified ? Tr(kUnverifiedMark) : ""))};
      }
      break;
    // A packet sent successfully gets no box, while a failed one gets the shared ending. Link has
    // already returned at the top and is listed only to complete the switch.
    case Operation::SendPacket:
    case Operation::Link:
      break;
  }
  // A cancelled clock, remote or read operation ends silently here, as does a success that had no
  // value to show.
  if (o.status == OutcomeStatus::Cancelled || o.Succeeded()) return {};
  // Ended before its last answer.
  const std::string why = EndingText(o.reason, o.address, o.details);
  // A program write arriving here has no verify result and was neither finished nor cancelled, so
  // the module may hold part of a program. With no answer from address 1, the box reads
  // "模块无应答（地址1）" and then, on a new line, the request to write again.
  const bool broken_program = o.operation == Operation::WriteProgram;
  return {Warning(broken_program ? why + "\n" + Tr(kProgramIncompleteText) : why)};
}

// Both kinds of write share one question, and of the reads only ReadProgram asks. ReadPackets and
// the rest leave the pointer null and return nullopt, which tells the caller there is nothing to
// ask. For address 1 the caption is "警告 目标地址1".
std::optional<MessageSpec> ConfirmationFor(Operation operation, std::uint8_t address) {
  const char* question = nullptr;
  if (IsWrite(operation)) question = Tr(kWriteAllQuestion);
  if (operation == Operation::ReadProgram) question = Tr(kReadAllQuestion);
  if (question == nullptr) return std::nullopt;
  return MessageSpec{question, Format(Tr(kConfirmCaptionFormat), unsigned{address}), MsgButtons::YesNo, MsgIcon::Question};
}

}  // namespace iom
