// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/OperationPrompts.h"

namespace iom {

// Puts a module operation's outcome or opening question before the user; ConfirmStart sends a
// refusal through ShowOutcome, so it appears in the same boxes as any other outcome.
void ShowOutcome(Prompter& prompter, const Outcome& outcome) {
  for (const MessageSpec& box : OutcomeMessages(outcome)) prompter.Show(box);
}

bool ConfirmStart(const ModuleSession& session, Operation operation, Prompter& prompter, Outcome* stopped) {
  if (std::optional<Outcome> refusal = session.StartRefusal(operation)) {
    ShowOutcome(prompter, *refusal);
    // Moved only after ShowOutcome has read it.
    if (stopped != nullptr) *stopped = std::move(*refusal);
    return false;
  }
  const std::uint8_t address = session.Link().m_target_address;
  const std::optional<MessageSpec> question = ConfirmationFor(operation, address);
  // No question means start at once; an answer other than Yes counts as declined.
  if (!question || prompter.Show(*question) == MsgAnswer::Yes) return true;
  if (stopped != nullptr) {
    *stopped = Outcome{};
    stopped->operation = operation;
    stopped->status = OutcomeStatus::Declined;
    stopped->address = address;
  }
  return false;
}

}  // namespace iom
