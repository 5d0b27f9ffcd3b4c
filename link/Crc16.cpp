// SPDX-License-Identifier: GPL-3.0-or-later
#include "link/Crc16.h"

#include <array>

namespace iom {
namespace {

// Byte-wise table of the reflected polynomial, built once at compile time.
constexpr std::array<std::uint16_t, 256> MakeTable() {
  std::array<std::uint16_t, 256> table{};
  for (unsigned i = 0; i < 256; ++i) {
    std::uint16_t crc = static_cast<std::uint16_t>(i);
    // Shifts out the low bit and folds in the polynomial when that bit was 1; entry 1 ends as
    // 0xC0C1.
    for (int bit = 0; bit < 8; ++bit) crc = (crc & 1) ? static_cast<std::uint16_t>((crc >> 1) ^ 0xA001) : crc >> 1;
    table[i] = crc;
  }
  return table;
}

constexpr std::array<std::uint16_t, 256> kTable = MakeTable();

}  // namespace

std::uint16_t Crc16Modbus(const std::uint8_t* bytes, std::size_t count) {
  return Crc16ModbusUpdate(kCrc16Initial, bytes, count);
}

std::uint16_t Crc16ModbusUpdate(std::uint16_t crc, const std::uint8_t* bytes, std::size_t count) {
  // The low CRC byte mixed with the input byte picks the entry that stands for eight single-bit
  // steps. With count 0 the CRC comes back unchanged.
  for (std::size_t i = 0; i < count; ++i) crc = static_cast<std::uint16_t>((crc >> 8) ^ kTable[(crc ^ bytes[i]) & 0xFF]);
  return crc;
}

}  // namespace iom
