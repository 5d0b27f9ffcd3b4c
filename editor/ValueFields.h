// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The value fields of the editor (parameters 3 and 4): what each side and kind keeps
// in them, how a typed text is stored in the entry's value area and how the stored
// values are shown.
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/Translate.h"
#include "editions/Edition.h"
#include "model/Instruction.h"

namespace iom {

class Prompter;

// Kind codes with rules of their own in the editor.
inline constexpr int kConditionWirelessKind = 9;
inline constexpr int kConditionInfraredKind = 10;
inline constexpr int kConditionSwitchStateKind = 18;
inline constexpr int kActionWirelessKind = 7;
inline constexpr int kActionInfraredKind = 8;
inline constexpr int kActionModbusKind = 13;
// Condition kind 18 starts with state 3, "断开到闭合".
inline constexpr std::uint8_t kInitialSwitchState = 3;

// The most bytes a typed text (send or receive a fixed string) is stored with.
inline constexpr std::size_t kMaxTypedTextBytes = 200;

// Shown when a hex text is valid but longer than the hex reader takes; the data
// stored before stay.
inline constexpr const char* kHexTooLongText = N_("数据太长：十六进制文本最多253个字符");
inline constexpr const char* kHexTooLongCaption = N_("警告：");

// What parameter 3 holds for an entry's side and kind.
enum class ValueField { None, Number, Text, HexData, TimeOfDay };

ValueField Param3Field(const Instruction& entry, Edition edition);
// True when parameter 4 holds a second number (the remote-control and Modbus kinds).
bool HasParam4(const Instruction& entry, Edition edition);

// A typed number: leading white space, an optional sign, the decimal digits up to the
// first other character (none: 0), taken to 32 bits, so -1 gives 0xFFFFFFFF.
std::uint32_t ReadTypedNumber(std::string_view text);

// A typed time of day: the decimal digits of the text, every other character ignored;
// exactly six give hour, minute and second (no range check), otherwise nothing.
std::optional<std::array<std::uint8_t, 3>> ReadTypedTime(std::string_view text);

// Stores a typed parameter-3 text into the entry as its kind wants. Hex data that is
// not valid (CheckHexText may show its warning) and a time without exactly six digits
// leave the entry unchanged. Returns true when the entry was written.
bool StoreParam3(Instruction& entry, std::string_view text, Edition edition, Prompter& prompter);
// Stores a typed parameter-4 text as value 2 for the kinds that have it.
bool StoreParam4(Instruction& entry, std::string_view text, Edition edition);

// The texts an action entry shows in its value fields (empty for a field it lacks).
std::string ActionParam3Text(const Instruction& entry);
std::string ActionParam4Text(const Instruction& entry);

}  // namespace iom
