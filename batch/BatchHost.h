// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The module session's window for one link of a batch: the program and packets the
// current target works on (the batch's project, shared by every link, or the target's
// own for a read), and what the session has finished. An owner that follows the
// target (TargetObserver) is told each outcome and the transfer's progress.
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "link/ModuleHost.h"
#include "link/Outcome.h"
#include "platform/Clock.h"

namespace iom::batch {

// What the owner of a target follows while it runs (the command line's single
// command shows it as it happens); every part may be empty.
struct TargetObserver {
  std::function<void(const Outcome&)> outcome;     // each outcome the session ends with
  std::function<bool(const MessageSpec&)> confirm;  // the operation's question: true to go on
  std::function<void(int, int)> progress_range;
  std::function<void(int)> progress_pos;
};

class BatchHost : public ModuleHost {
 public:
  BatchHost(Edition edition, ClockFn clock, const TargetObserver& observer)
      : m_edition(edition), m_clock(std::move(clock)), m_observer(observer) {}

  // What the next target works on; the host keeps neither.
  void Use(InstructionList* program, PacketTable* packets);
  void ResetFlags() {
    m_verified = m_compared = m_quiet = false;
    m_outcome.reset();
  }
  // The owner is not told the outcomes that follow (an operation given up once its link went).
  void Quiet() { m_quiet = true; }
  // What the target's last operation came to (none yet).
  const std::optional<Outcome>& LastOutcome() const { return m_outcome; }
  // Its texts, one box a line ("" when none).
  std::string OutcomeText() const;

  InstructionList& Program() override;
  PacketTable& Packets() override;
  void ProgramChanged() override {}
  void SetProgressRange(int low, int high) override {
    if (m_observer.progress_range) m_observer.progress_range(low, high);
  }
  void SetProgressPos(int pos) override {
    if (m_observer.progress_pos) m_observer.progress_pos(pos);
  }
  void OperationEnded(const Outcome& outcome) override;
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
  ClockFn m_clock;
  const TargetObserver& m_observer;
  InstructionList* m_program = nullptr;
  PacketTable* m_packets = nullptr;
  // Stand-ins while a target uses none (a clock command): made when first asked for.
  std::unique_ptr<InstructionList> m_no_program;
  std::unique_ptr<PacketTable> m_no_packets;
  std::int64_t m_now = 0;
  bool m_verified = false;
  bool m_compared = false;
  bool m_quiet = false;
  std::optional<Outcome> m_outcome;
};

}  // namespace iom::batch
