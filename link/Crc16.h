// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <cstddef>
#include <cstdint>

namespace iom {

// CRC-16/MODBUS: reflected polynomial 0xA001, initial value 0xFFFF, no final XOR.
// In a frame the value travels low byte first, then high byte, as in Modbus RTU.
std::uint16_t Crc16Modbus(const std::uint8_t* bytes, std::size_t count);

// The same over several pieces: start from kCrc16Initial and feed them in order.
constexpr std::uint16_t kCrc16Initial = 0xFFFF;
std::uint16_t Crc16ModbusUpdate(std::uint16_t crc, const std::uint8_t* bytes, std::size_t count);

}  // namespace iom
