// SPDX-License-Identifier: GPL-3.0-or-later
#include "batch/TargetOutcome.h"

#include <algorithm>

#include "link/TransferCheck.h"

namespace iom::batch {
namespace {

// Turns the results of checks and targets into the words, entry numbers and exit statuses a batch
// reports. A verify and a compare both pass through Summarize, which names the outcome and has
// NoteEntries sort the diff rows into lists; the public function for each then adds the readable
// lines. ResultText builds on ResultName, while BatchStatus folds statuses such as those
// ResultStatus gives into one. Nothing is kept between calls.
const char* OutcomeName(CheckStatus status) {
  switch (status) {
    case CheckStatus::Same: return "same";
    case CheckStatus::Differs: return "differs";
    case CheckStatus::Unchecked: break;
  }
  return "unchecked";
}

// The entries of the program side that differ, the module's extra entries, and those
// compared in part.
void NoteEntries(const ImageDiff& diff, CheckSummary& summary) {
  for (const DiffRow& row : diff.rows) {
    if (row.kind == DiffKind::Same) {
      // A Same row must have its left side set, as it is dereferenced untested. Rows count from 0
      // and entries from 1, so left 4 is listed as entry 5.
      if (row.in_part) summary.in_part.push_back(static_cast<std::uint32_t>(*row.left + 1));
    } else if (row.left) {
      summary.differing_entries.push_back(static_cast<std::uint32_t>(*row.left + 1));
    } else if (row.right) {
      summary.extra_entries.push_back(static_cast<std::uint32_t>(*row.right + 1));
    }
  }
}

// What a verify and a compare (VerifyResult, ModuleComparison) share: the outcome, and
// for a check that was made, the entries, the header and the packets that differ.
template <typename Check>
CheckSummary Summarize(const Check& check) {
  CheckSummary summary;
  summary.outcome = OutcomeName(check.status);
  if (check.status == CheckStatus::Unchecked) return summary;
  NoteEntries(check.program, summary);
  summary.header_differs = check.header_differs;
  for (int slot : check.differing_packets) summary.differing_packets.push_back(static_cast<std::uint32_t>(slot + 1));
  return summary;
}

}  // namespace

CheckSummary SummarizeVerify(const VerifyResult& verify, const InstructionList& written,
                             const std::vector<std::string>& packet_rows, const ModuleContents& module,
                             Edition edition) {
  CheckSummary summary = Summarize(verify);
  if (verify.status == CheckStatus::Differs)
    summary.lines = VerifyDifferenceLines(verify, written, packet_rows, module, edition);
  return summary;
}

CheckSummary SummarizeComparison(const ModuleComparison& comparison, Edition edition) {
  CheckSummary summary = Summarize(comparison);
  if (comparison.status == CheckStatus::Unchecked) return summary;
  summary.lines = ComparisonDifferenceLines(comparison, edition);
  // The note is added for Same too, so lines can be filled although nothing differs.
  if (const std::string note = BoundNote(comparison); !note.empty()) summary.lines.push_back(note);
  return summary;
}

const char* ResultName(TargetResult result) {
  switch (result) {
    case TargetResult::Ok: return "ok";
    case TargetResult::Differs: return "differs";
    case TargetResult::NoAnswer: return "no answer";
    case TargetResult::LinkFailed: return "link failed";
    case TargetResult::Incomplete: return "incomplete";
    case TargetResult::Failed: return "failed";
    case TargetResult::Interrupted: return "interrupted";
  }
  return "failed";
}

std::string ResultText(const TargetOutcome& outcome) {
  std::string text = ResultName(outcome.result);
  // verified is optional: an unset value does not equal false, so only a target that recorded
  // false gets the suffix.
  if (outcome.result == TargetResult::Ok && outcome.verified == false) text += " (not verified)";
  return text;
}

std::string EntriesText(const TargetOutcome& outcome) {
  if (!outcome.reached) return std::to_string(outcome.entries);
  const Reached& r = *outcome.reached;
  return r.phase + " " + std::to_string(r.done) + "/" + (r.total > 0 ? std::to_string(r.total) : "?");
}

int ResultStatus(TargetResult result) {
  switch (result) {
    case TargetResult::Ok: return kExitOk;
    case TargetResult::Differs: return kExitDiffers;
    case TargetResult::NoAnswer: return kExitNoAnswer;
    default: return kExitFailed;
  }
}

int BatchStatus(const std::vector<int>& statuses) {
  int status = kExitOk;
  // Ranks are separate from the status numbers, since 1 must lose to 3; an unlisted status ranks
  // with kExitFailed. For {1, 4, 3} the status goes 0, 1, 4 and stays 4. An empty list gives
  // kExitOk.
  auto severity = [](int s) { return s == kExitDiffers ? 3 : s == kExitNoAnswer ? 2 : s == kExitOk ? 0 : 1; };
  for (int s : statuses)
    if (severity(s) > severity(status)) status = s;
  return status;
}

}  // namespace iom::batch
