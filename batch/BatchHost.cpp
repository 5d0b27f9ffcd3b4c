// SPDX-License-Identifier: GPL-3.0-or-later
#include "batch/BatchHost.h"

namespace iom::batch {

// Gives a session the current target's program and packets and keeps its last outcome. Use stores
// borrowed pointers, which must stay valid while the session works; for a null one, Program and
// Packets return a default object the host owns.
void BatchHost::Use(InstructionList* program, PacketTable* packets) {
  m_program = program;
  m_packets = packets;
}

void BatchHost::OperationEnded(const Outcome& outcome) {
  m_outcome = outcome;
  // Quiet silences the observer alone; the outcome is stored either way.
  if (!m_quiet && m_observer.outcome) m_observer.outcome(outcome);
}

std::string BatchHost::OutcomeText() const {
  std::string text;
  if (!m_outcome) return text;
  for (const MessageSpec& box : OutcomeMessages(*m_outcome)) text += (text.empty() ? "" : "\n") + box.text;
  return text;
}

InstructionList& BatchHost::Program() {
  if (m_program != nullptr) return *m_program;
  if (!m_no_program) m_no_program = std::make_unique<InstructionList>();
  return *m_no_program;
}

PacketTable& BatchHost::Packets() {
  if (m_packets != nullptr) return *m_packets;
  if (!m_no_packets) m_no_packets = std::make_unique<PacketTable>();
  return *m_no_packets;
}

}  // namespace iom::batch
