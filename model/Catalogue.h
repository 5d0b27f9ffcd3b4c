// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The fixed vocabulary of conditions and actions: pure lookups from codes to Chinese
// names. The same functions fill the editor's option lists (the list for a parameter
// is the names of codes 1, 2, 3 ... up to the first empty name, so list position p
// stands for code p + 1) and name the codes stored in an Instruction.
#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "editions/Edition.h"

namespace iom {

struct KindInfo {
  std::string name;          // "" for a code outside the table
  std::uint8_t image_length;  // 0 for a code outside the table
};

// Conditions. `run_length` is body 3, used only by the byte-run kinds 16 and 17.
KindInfo ConditionKindName(Edition edition, int kind, std::uint8_t run_length);
std::string ConditionParam1Name(Edition edition, int kind, int code);
std::string ConditionParam2Name(Edition edition, int kind, int code);
std::string ConditionStateName(Edition edition, int kind, int code);
std::string ConditionValueText(Edition edition, const std::array<std::uint8_t, 256>& body);

// Actions. `run_length` is body 3, used only by the byte-run kinds 10 and 11.
KindInfo ActionKindName(int kind, std::uint8_t run_length);
std::string ActionParam1Name(int kind, int code);
std::string ActionParam2Name(int kind, int code);

// Names of codes 1, 2, ... (at most 255) up to the first empty name.
std::vector<std::string> BuildOptionList(const std::function<std::string(int code)>& name_of);

// Shared name tables.
std::string SwitchStateName(int code);   // condition side: 断开 ... 状态翻转
std::string BaudRateName(int code);      // both sides: 波特率：600 ... 波特率：115200
std::string TimeOfDayText(std::uint8_t hour, std::uint8_t minute, std::uint8_t second,
                          const char* hour_suffix, const char* minute_suffix, const char* second_suffix);

}  // namespace iom
