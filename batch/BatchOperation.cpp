// SPDX-License-Identifier: GPL-3.0-or-later
#include "batch/BatchOperation.h"

#include <array>
#include <utility>

namespace iom::batch {
namespace {

// Ties each batch operation to its command word and to the session operation that carries it out.
// Both name lookups scan this one table, so a word that is recognised is also the word reported
// back. The size is spelled out, so a new operation needs it raised with its row.
constexpr std::array<std::pair<BatchOperation, const char*>, 8> kNames = {{
    {BatchOperation::Write, "write"},
    {BatchOperation::Read, "read"},
    {BatchOperation::Compare, "compare"},
    {BatchOperation::PacketsWrite, "packets-write"},
    {BatchOperation::PacketsRead, "packets-read"},
    {BatchOperation::ClockSet, "clock-set"},
    {BatchOperation::ClockGet, "clock-get"},
    {BatchOperation::Learn, "learn"},
}};

}  // namespace

Operation SessionOperation(BatchOperation operation) {
  switch (operation) {
    case BatchOperation::Write: return Operation::WriteProgram;
    case BatchOperation::Read: return Operation::ReadProgram;
    case BatchOperation::Compare: return Operation::Compare;
    case BatchOperation::PacketsWrite: return Operation::WritePackets;
    case BatchOperation::PacketsRead: return Operation::ReadPackets;
    case BatchOperation::ClockSet: return Operation::SetClock;
    case BatchOperation::ClockGet: return Operation::ReadClock;
    case BatchOperation::Learn: break;
  }
  // Learn breaks out of the switch and lands here. With no default label, a compiler can still
  // warn about an enumerator that has no case.
  return Operation::LearnRemote;
}

std::optional<BatchOperation> BatchOperationNamed(std::string_view command) {
  for (const auto& [operation, name] : kNames)
    if (command == name) return operation;
  return std::nullopt;
}

const char* OperationName(BatchOperation operation) {
  for (const auto& [o, name] : kNames)
    if (o == operation) return name;
  return "";
}

}  // namespace iom::batch
