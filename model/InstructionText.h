// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The single line of text the program listing shows for one entry.
#include <string>

#include "editions/Edition.h"
#include "model/Instruction.h"

namespace iom {

std::string InstructionText(const Instruction& entry, Edition edition);

}  // namespace iom
