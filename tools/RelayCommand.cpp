// SPDX-License-Identifier: GPL-3.0-or-later
#include "tools/RelayCommand.h"

#include "tools/HexText.h"

namespace iom {

// Turns a function name and raw byte values into an eight-byte relay command, and such a command
// into hex text. The name is resolved first, so an unknown one ends the build before any byte is
// laid out.
std::optional<std::uint8_t> RelayFunctionCode(std::string_view name) {
  for (const RelayFunction& f : kRelayFunctions)
    if (name == f.name || name == Tr(f.name)) return f.code;  // the Chinese name, or the one shown
  return std::nullopt;
}

std::optional<RelayCommand> BuildRelayCommand(std::uint8_t address, std::string_view function_name,
                                              std::uint8_t d1, std::uint8_t d2, std::uint8_t d3,
                                              std::uint8_t d4) {
  const std::optional<std::uint8_t> code = RelayFunctionCode(function_name);
  if (!code) return std::nullopt;
  RelayCommand command{kRelayStartByte, address, *code, d1, d2, d3, d4, 0};
  unsigned sum = 0;
  // Stops before the last slot, which is reserved for the sum itself.
  for (std::size_t i = 0; i + 1 < kRelayCommandSize; ++i) sum += command[i];
  // The cast keeps the low byte: address FF, code 10 and zero data give 55 + FF + 10 = 164 hex,
  // stored as 64.
  command[kRelayCommandSize - 1] = static_cast<std::uint8_t>(sum);
  return command;
}

std::string FormatRelayCommand(const RelayCommand& command) {
  std::string text;
  for (std::uint8_t b : command) {
    // The text is empty only before the first byte, so no space leads or trails.
    if (!text.empty()) text += ' ';
    text += ByteToHex(b);
  }
  return text;
}

}  // namespace iom
