// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The module commands a batch runs, each on every target of every link.
#include <cstdint>
#include <optional>
#include <string_view>

#include "link/Outcome.h"

namespace iom::batch {

enum class BatchOperation : std::uint8_t {
  Write,         // the program, verified unless told not to
  Read,          // the program, into a file per target
  Compare,       // the module's program and packets against a project
  PacketsWrite,  // the packet list, verified unless told not to
  PacketsRead,   // the packet list, into a file per target
  ClockSet,
  ClockGet,
  Learn,         // one remote-control report (one module only: a person presses the key)
};

// The operation a command names ("write", "packets-read", "learn", ...), none for another command.
std::optional<BatchOperation> BatchOperationNamed(std::string_view command);
// The command's name, as the report's "operation" field gives it.
const char* OperationName(BatchOperation operation);

// The session's operation it runs (its outcomes and its question name it).
Operation SessionOperation(BatchOperation operation);

// What an operation works with.
constexpr bool WritesModule(BatchOperation o) { return o == BatchOperation::Write || o == BatchOperation::PacketsWrite; }
constexpr bool ReadsIntoFile(BatchOperation o) { return o == BatchOperation::Read || o == BatchOperation::PacketsRead; }
constexpr bool NeedsProject(BatchOperation o) { return WritesModule(o) || o == BatchOperation::Compare; }
constexpr bool OnSeveralModules(BatchOperation o) { return o != BatchOperation::Learn; }
constexpr bool OnPackets(BatchOperation o) { return o == BatchOperation::PacketsWrite || o == BatchOperation::PacketsRead; }

}  // namespace iom::batch
