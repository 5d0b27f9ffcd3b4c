// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Commands for separate relay boards that the module drives over its data ports: eight
// bytes (start byte, board address, function code, four data bytes, checksum), shown
// as upper-case hex text so that they can be pasted into a data packet.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/Translate.h"

namespace iom {

struct RelayFunction {
  const char* name;   // as the function list shows it
  std::uint8_t code;  // function code byte of the command
};

// The function list, in the order the generator shows it. A name is looked up by its
// exact text in this order, never by its position.
inline constexpr std::array<RelayFunction, 10> kRelayFunctions{{
    {N_("查询"), 0x10},
    {N_("关闭某一路"), 0x11},
    {N_("打开某一路"), 0x12},
    {N_("翻转某一路"), 0x20},
    {N_("命令执行"), 0x13},
    {N_("组断开"), 0x14},
    {N_("组吸合"), 0x15},
    {N_("组翻转"), 0x16},
    {N_("延时断开某一路"), 0x21},
    {N_("延时吸合某一路"), 0x22},
}};

constexpr std::uint8_t kRelayStartByte = 0x55;
constexpr std::size_t kRelayCommandSize = 8;

// Shown (caption kNoticeCaption) when the function name matches none of the list.
constexpr const char* kRelayNoFunctionText = N_("请选择功能码");

using RelayCommand = std::array<std::uint8_t, kRelayCommandSize>;

// Function code of the first entry whose name equals `name` exactly; nothing when
// none does.
std::optional<std::uint8_t> RelayFunctionCode(std::string_view name);

// The command for a board address, a function name and four data bytes; nothing when
// the name is not one of the list. The last byte is the sum of the first seven,
// modulo 256.
std::optional<RelayCommand> BuildRelayCommand(std::uint8_t address, std::string_view function_name,
                                              std::uint8_t d1, std::uint8_t d2, std::uint8_t d3,
                                              std::uint8_t d4);

// "55 01 10 00 00 00 01 67": two upper-case digits a byte, single spaces, no space
// at the end.
std::string FormatRelayCommand(const RelayCommand& command);

}  // namespace iom
