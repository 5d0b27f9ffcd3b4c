// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The user's side of a module operation: the question asked before it starts and the
// boxes shown for what it came to. The session asks and shows nothing itself.
#include "link/ModuleSession.h"
#include "link/Outcome.h"
#include "platform/Prompter.h"

namespace iom {

// Shows the boxes of `outcome` (OutcomeMessages), one after the other.
void ShowOutcome(Prompter& prompter, const Outcome& outcome);

// Before `operation` starts: what refuses it (the serial port not open, packets too long)
// is shown and false returned; else its question, if it has one, is asked under the
// target's address. True: start it. `stopped` (optional) gets what stopped it: the
// refusal, or a Declined outcome.
bool ConfirmStart(const ModuleSession& session, Operation operation, Prompter& prompter, Outcome* stopped = nullptr);

}  // namespace iom
