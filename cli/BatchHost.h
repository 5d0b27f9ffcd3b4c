// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The module session's window for one link of a batch: the program and packets the
// current target works on (the batch's project, shared by every link, or the target's
// own for a read), and what the session has finished.
#include <memory>
#include <optional>
#include <string>

#include "cli/BatchPrompter.h"
#include "link/ModuleHost.h"
#include "link/Outcome.h"
#include "platform/Clock.h"

namespace iom::cli {

class BatchHost : public ModuleHost {
 public:
  BatchHost(Edition edition, BatchPrompter& prompter) : m_edition(edition), m_prompter(prompter) {}

  // What the next target works on; the host keeps neither.
  void Use(InstructionList* program, PacketTable* packets);
  void ResetFlags() {
    m_verified = m_compared = false;
    m_outcome.reset();
  }
  // What the target's last operation came to (none yet).
  const std::optional<Outcome>& LastOutcome() const { return m_outcome; }
  // Its texts, one box a line ("" when none).
  std::string OutcomeText() const;

  InstructionList& Program() override;
  PacketTable& Packets() override;
  void ProgramChanged() override {}
  void SetProgressRange(int, int) override {}
  void SetProgressPos(int) override {}
  void OperationEnded(const Outcome& outcome) override { m_outcome = outcome; }
  Edition GetEdition() const override { return m_edition; }
  std::int64_t NowUtc() override { return m_now = m_clock(); }
  void VerifyFinished(const VerifyResult&) override { m_verified = true; }
  void CompareFinished(const ModuleComparison&) override { m_compared = true; }

  bool Verified() const { return m_verified; }
  bool Compared() const { return m_compared; }
  // The time the session last asked for (the clock it sent).
  std::int64_t LastNow() const { return m_now; }

 private:
  Edition m_edition;
  BatchPrompter& m_prompter;
  InstructionList* m_program = nullptr;
  PacketTable* m_packets = nullptr;
  // Stand-ins while a target uses none (a clock command): made when first asked for.
  std::unique_ptr<InstructionList> m_no_program;
  std::unique_ptr<PacketTable> m_no_packets;
  ClockFn m_clock = SystemClock();
  std::int64_t m_now = 0;
  bool m_verified = false;
  bool m_compared = false;
  std::optional<Outcome> m_outcome;
};

}  // namespace iom::cli
