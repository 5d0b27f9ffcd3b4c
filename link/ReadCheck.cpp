// SPDX-License-Identifier: GPL-3.0-or-later
// Whether a read's answers can be believed. A read answer carries no record number, so
// an answer the module gives twice is taken for the answer to the next request, and
// every later answer shifts by one without a sign. A read therefore ends with one more
// request of another letter (kSentinelQuery): the module answers in order, so when its
// answer comes every answer of the read has come, and a shifted read has left its last
// answer untaken. A read that met such an answer is read once more; when the second
// attempt meets one too, the read ends without a result. What this cannot see: a module
// that, in the same read, both repeats an answer after the next request went out and
// leaves a later request unanswered evens the count out (each answer then taken is one
// place off until the lost request); only an answer of another letter after every
// request would catch that, at the cost of a second frame per record.
#include "link/ModuleSession.h"
#include "platform/Translate.h"

namespace iom {

void ModuleSession::OpenReadCheck(bool program, bool packets) {
  m_read = ReadCheck{};
  m_read.program = program;
  m_read.packets = packets;
}

void ModuleSession::CloseRead() {
  m_read.sentinel = true;
  SendQuery(kSentinelQuery);
}

void ModuleSession::ReadClosed() {
  m_read.sentinel = false;
  if (m_read.strays == 0) {
    ConcludeRead();
  } else if (!m_read.repeated) {
    ReadAgain();
  } else {
    ReadUncertain();
  }
}

void ModuleSession::ConcludeRead() {
  const bool packets = m_state == OperationState::ReadPackets;
  switch (m_purpose) {
    case ReadPurpose::Window:
      FinishWindowRead(packets);
      return;
    case ReadPurpose::Verify:
      // A header other than the one written is itself the difference: nothing after it
      // was read.
      if (m_read.header_differs) {
        m_check.HeaderDiffers();
        FinishVerify(CheckStatus::Differs, "");
      } else {
        FinishVerify(m_check.JudgeVerify(packets), "");
      }
      return;
    case ReadPurpose::Compare:
      FinishCompare(m_check.JudgeComparison(m_record_count, m_host.GetEdition()), "");
      return;
  }
}

// The read starts again from its first request; whatever the first attempt found is
// dropped (a read into the window puts the program or the packets back first).
void ModuleSession::ReadAgain() {
  const bool packets = m_state == OperationState::ReadPackets;
  switch (m_purpose) {
    case ReadPurpose::Window:
      GiveUpWindowRead();
      if (packets) StartPacketRead();
      else StartProgramRead();
      break;
    case ReadPurpose::Verify:
      StartReadBack(ReadPurpose::Verify, packets);
      break;
    case ReadPurpose::Compare:
      StartReadBack(ReadPurpose::Compare, false);
      break;
  }
  m_read.repeated = true;
}

void ModuleSession::ReadUncertain() {
  const std::string why = EndingText(OutcomeReason::UncertainAnswers, m_link.m_target_address, "");
  switch (m_purpose) {
    case ReadPurpose::Window: {
      const Operation operation = m_state == OperationState::ReadPackets ? Operation::ReadPackets : Operation::ReadProgram;
      // Nothing read is kept: the host puts back what the read replaced.
      GiveUpWindowRead();
      FinishTransfer();
      End(NewOutcome(operation, OutcomeStatus::DamagedAnswer, OutcomeReason::UncertainAnswers));
      return;
    }
    case ReadPurpose::Verify:
      FinishVerify(CheckStatus::Unchecked, why, OutcomeStatus::DamagedAnswer, OutcomeReason::UncertainAnswers);
      return;
    case ReadPurpose::Compare:
      FinishCompare(CheckStatus::Unchecked, why, OutcomeStatus::DamagedAnswer, OutcomeReason::UncertainAnswers);
      return;
  }
}

}  // namespace iom
