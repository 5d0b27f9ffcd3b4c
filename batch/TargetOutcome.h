// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What one target of a batch came to, for the progress lines, the table and the
// report.
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "editions/Edition.h"
#include "link/Outcome.h"

namespace iom::batch {

// The exit status a result stands for: the command line's, and the report's "exit_status".
constexpr int kExitOk = 0;
constexpr int kExitFailed = 1;
constexpr int kExitNoAnswer = 3;
constexpr int kExitDiffers = 4;

enum class TargetResult {
  Ok,           // done (and verified, when a verify was asked for)
  Differs,      // a verify or a compare found the module holding something else
  NoAnswer,     // the module was silent, or its answers could not be used
  LinkFailed,   // the link did not open, or was lost
  Incomplete,   // a read saved what came, but not all of it came whole
  Failed,       // anything else: a file that could not be read or saved
  Interrupted,  // stopped by Ctrl+C (or never started because of it)
};

// What a failed target's `error` stands for, for an owner that words some failures
// itself (the command line's single command); the table and the report use `error`.
enum class TargetFailure {
  None,           // `error` says it all
  Told,           // the session's outcomes said it (their boxes)
  LinkNotOpened,  // the link did not open: a serial port's reason in `detail`, a LAN's in its outcome
  Unreadable,     // the file a read updates could not be read (`detail`: why)
  NotSaved,       // what was read could not be saved (`detail`: why)
};

struct TargetOutcome;

// "ok", "differs", "no answer", "link failed", "incomplete", "failed", "interrupted".
const char* ResultName(TargetResult result);
// The result as the table and the progress lines show it: ResultName, and for a write
// that was not read back "ok (not verified)".
std::string ResultText(const TargetOutcome& outcome);
// The entries column: the entries, or for a target that stopped on the way the phase
// and how far it got ("write 37/300").
std::string EntriesText(const TargetOutcome& outcome);
// The exit status the result stands for: 0, 4, 3, 1 (the last four).
int ResultStatus(TargetResult result);
// The status of a batch: 0 when every target succeeded, else the most severe: 4 over
// 3 over 1.
int BatchStatus(const std::vector<int>& statuses);

// The verify of a write, or the outcome of a compare.
struct CheckSummary {
  std::string outcome;                       // "same", "differs", "unchecked"
  std::vector<std::uint32_t> differing_entries;  // program entries (from 1) that differ
  std::vector<std::uint32_t> extra_entries;      // entries (from 1) only the module holds
  std::vector<std::uint32_t> differing_packets;  // packets (from 1) that differ
  std::vector<std::uint32_t> in_part;            // long entries compared on their first bytes
  bool header_differs = false;
  std::vector<std::string> lines;            // every difference, as the user reads it
};

// A verify of what was written (`written`, and the packet rows written), and a
// compare with a project, for the table and the report.
CheckSummary SummarizeVerify(const VerifyResult& verify, const InstructionList& written,
                             const std::vector<std::string>& packet_rows, const ModuleContents& module,
                             Edition edition);
CheckSummary SummarizeComparison(const ModuleComparison& comparison, Edition edition);

// How far a target got that ended before its work was done: the phase it was in, and
// the records (entries or packets) of that phase the module had answered.
struct Reached {
  std::string phase;  // "write", "verify", "read", ... as the progress lines name it
  std::uint32_t done = 0;
  std::uint32_t total = 0;  // 0 while not known (a read before the module's header)
};

struct TargetOutcome {
  std::size_t target = 0;  // index in the batch
  TargetResult result = TargetResult::Interrupted;
  std::chrono::system_clock::time_point started{};
  double seconds = 0;
  std::uint32_t entries = 0;     // program entries, or packets (a target that stopped: those it got through)
  std::uint64_t bytes = 0;       // image size, or packet record bytes
  std::optional<std::uint16_t> crc;
  std::optional<CheckSummary> check;
  std::optional<std::uint32_t> clock;  // the module clock read or set
  std::string output_file;             // read, packets-read: the file written
  std::optional<std::string> output_sha256;  // and the digest of the bytes written to it
  std::optional<Reached> reached;      // a target that stopped on the way
  std::optional<bool> verified;        // write, packets-write: whether a read-back checked the module
  std::string error;                   // why, when not ok
  TargetFailure failure = TargetFailure::None;
  std::string detail;                  // the failure's own reason (see TargetFailure)
  std::optional<Outcome> outcome;      // what the session's operation came to, when it ran
};

}  // namespace iom::batch
