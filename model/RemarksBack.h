// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Remarks never travel to the module, so a program read from it comes without them.
// The remarks of the program it replaces are given back where the two programs are
// plainly the same: the two are lined up as the verify and the compare line them up
// (DiffImages), and an entry read gets the remark of the entry it lines up with when
// both images are equal and the entry lies in a run of at least two such equal entries
// in a row, or when the two programs are equal as a whole. A single equal entry among
// differences (a common entry that happens to stand there) gets nothing.
#include <cstddef>
#include <string>
#include <vector>

#include "editions/Edition.h"
#include "model/InstructionList.h"

namespace iom {

struct RemarkBack {
  std::size_t index = 0;  // of the entry read
  std::string remark;     // the remark it gets
};

// Entries of `read` that get a remark from `before`, in ascending order. Entries whose
// remark would not change (an empty one, or the same as they have) are left out.
std::vector<RemarkBack> RemarksBack(const InstructionList& before, const InstructionList& read, Edition edition);

// Gives the entries of `read` their remarks back.
void GiveRemarksBack(const InstructionList& before, InstructionList& read, Edition edition);

}  // namespace iom
