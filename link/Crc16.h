#pragma once
#include <cstddef>
#include <cstdint>

namespace iom {

// CRC-16/MODBUS: reflected polynomial 0xA001, initial value 0xFFFF, no final XOR.
// In a frame the value travels low byte first, then high byte, as in Modbus RTU.
std::uint16_t Crc16Modbus(const std::uint8_t* bytes, std::size_t count);

}  // namespace iom
