// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Big-endian 32-bit numbers: every multi-byte number in instruction bodies and
// frames uses this order.
#include <cstdint>

namespace iom {

inline std::uint32_t ReadU32BE(const std::uint8_t* b) {
  return (std::uint32_t{b[0]} << 24) | (std::uint32_t{b[1]} << 16) | (std::uint32_t{b[2]} << 8) |
         std::uint32_t{b[3]};
}

inline void WriteU32BE(std::uint8_t* b, std::uint32_t v) {
  b[0] = static_cast<std::uint8_t>(v >> 24);
  b[1] = static_cast<std::uint8_t>(v >> 16);
  b[2] = static_cast<std::uint8_t>(v >> 8);
  b[3] = static_cast<std::uint8_t>(v);
}

}  // namespace iom
