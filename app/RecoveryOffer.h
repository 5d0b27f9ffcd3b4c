// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What start-up and the list of recovery copies (文件 ▸ 恢复副本…) make of a copy left
// by an earlier window: whether it is offered, and the words that tell it from any
// other copy (its time to the second, its entries, its first difference from the
// project on disk).
#include <cstdint>
#include <optional>
#include <string>

#include "app/RecoveryStore.h"
#include "editions/Edition.h"

namespace iom {

enum class RecoveryState {
  Offered,       // reads whole and is newer than its project: offered at start-up
  OtherProject,  // as Offered, but start-up opened another project, asked for by name
  Older,         // older than its project (saved since): not offered
  Damaged,       // does not read whole: never offered, moved aside
};

// `asked_for`: the project named on the command line, if any. Only its own copies are
// offered then, so that a copy of other work never takes the place of the project the
// user asked for.
RecoveryState StateOf(const LeftCopy& left, const std::optional<std::string>& asked_for);

// Whether two paths name the same project file.
bool SameProject(const std::string& a, const std::string& b);

// The time of a copy as the user reads it: local time, to the second ("—" for 0: not known).
std::string CopyTimeText(std::int64_t seconds);
// The copy's project, or 未命名工程.
std::string CopyProjectText(const RecoveryInfo& info);
// The first rule in which the copy differs from the project on disk ("与工程文件的第一
// 处不同：规则 3，…"); for untitled work, or a project that cannot be read, the copy's
// first rule.
std::string FirstDifference(const RecoveryContents& copy, const std::string& project, Edition edition);
// The detail under the offer of a copy: its project, its entries and its first
// difference, one a line.
std::string OfferDetail(const LeftCopy& left, Edition edition);
// The question that offers a copy.
std::string OfferQuestion(const RecoveryInfo& info);
// One line of the notice of copies that start-up did not offer.
std::string NoticeLine(const LeftCopy& left, RecoveryState state, const std::string& damaged_folder);
// The notice itself, above its lines, and the way to the copies below them.
std::string NoticeText(std::size_t copies);
std::string NoticeTail();
// The state as the list of copies shows it.
std::string StateText(RecoveryState state);

}  // namespace iom
