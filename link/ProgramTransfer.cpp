// SPDX-License-Identifier: GPL-3.0-or-later
// Writing the program to the module and reading it back: record 0 is the image
// header, records 1 to count the instructions' byte images in list order. Each answer
// makes the dispatcher send the next record.
#include <string>
#include <vector>

#include "link/Frame.h"
#include "link/ModuleSession.h"
#include "tools/DataPacket.h"

namespace iom {

namespace {

// Record numbers and the header's count are 16 bits wide.
constexpr std::size_t kMaxProgramRecords = 0xFFFF;

}  // namespace

bool ModuleSession::SerialPortMissing() const { return m_link.SerialChosen() && !m_link.SerialOpen(); }

std::optional<Outcome> ModuleSession::StartRefusal(Operation operation) const {
  if (operation == Operation::WritePackets) {
    const std::vector<std::string> overlong = OverlongPackets(m_host.Packets());
    if (!overlong.empty()) {
      std::string text;
      for (const std::string& line : overlong) text += (text.empty() ? "" : "\n") + line;
      return NewOutcome(operation, OutcomeStatus::NotStarted, OutcomeReason::OverlongPackets, std::move(text));
    }
  }
  const bool transfer = operation == Operation::WriteProgram || operation == Operation::ReadProgram ||
                        operation == Operation::WritePackets || operation == Operation::ReadPackets ||
                        operation == Operation::Compare;
  // With the LAN link chosen the connection itself is not tested.
  if (transfer && SerialPortMissing())
    return NewOutcome(operation, OutcomeStatus::NotStarted, OutcomeReason::SerialPortClosed);
  return std::nullopt;
}

Outcome ModuleSession::NewOutcome(Operation operation, OutcomeStatus status, OutcomeReason reason,
                                  std::string details) const {
  Outcome outcome;
  outcome.operation = operation;
  outcome.status = status;
  outcome.reason = reason;
  outcome.details = std::move(details);
  outcome.address = m_link.m_target_address;
  outcome.edition = m_host.GetEdition();
  return outcome;
}

void ModuleSession::End(Outcome outcome) {
  m_outcome = std::move(outcome);
  m_host.OperationEnded(m_outcome);
}

void ModuleSession::WriteAll() { WriteAll(nullptr); }

void ModuleSession::WriteAll(std::shared_ptr<const OutgoingProgram> program) {
  if (auto refusal = StartRefusal(Operation::WriteProgram)) return End(std::move(*refusal));
  const std::size_t count = program ? program->program.Count() : m_host.Program().Count();
  if (count > kMaxProgramRecords)
    return End(NewOutcome(Operation::WriteProgram, OutcomeStatus::NotStarted, OutcomeReason::TooManyEntries));
  // The program as it is now is what goes out, whatever is edited meanwhile.
  // A write starts: the last verdict no longer stands until this one's verify ends.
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
  if (auto refusal = StartRefusal(Operation::ReadProgram)) return End(std::move(*refusal));
  StartProgramRead();
}

void ModuleSession::StartProgramRead() {
  Begin(OperationState::ReadProgram);
  m_purpose = ReadPurpose::Window;
  m_position = 0;
  m_record_count = 0;
  m_header_format = 0;
  m_incomplete.clear();
  // Until the read has ended the host may take back what it did with the program.
  m_window_read = WindowRead::Program;
  m_host.ProgramReadStarted();
  OpenReadCheck(true, false);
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

}  // namespace iom
