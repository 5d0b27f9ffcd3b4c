// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Frames for the simulator's tests.
#include <cstdint>
#include <vector>

#include "link/Frame.h"

namespace iom::test {

using Bytes = std::vector<std::uint8_t>;

// Builds the frames that simulator tests send and expect, using address 1 unless a test names
// another, and joins them into one byte stream where needed.
inline Bytes Request(std::uint8_t letter, std::uint16_t index, std::uint8_t address = 1) {
  return BuildRequestFrame(address, letter, index);
}
inline Bytes Data(std::uint8_t letter, std::uint16_t index, const Bytes& data, std::uint8_t address = 1) {
  return BuildDataFrame(address, letter, index, data.data(), data.size());
}
inline Bytes Response(std::uint8_t letter, const Bytes& data, std::uint8_t address = 1) {
  return BuildReadResponse(address, letter, data.data(), data.size());
}
inline Bytes Ack(std::uint8_t letter, std::uint16_t index, std::uint16_t n, std::uint8_t address = 1) {
  // Both numbers go high byte first: index 0x0102 with n 5 gives 01 02 00 05.
  const std::uint8_t extra[4] = {static_cast<std::uint8_t>(index >> 8), static_cast<std::uint8_t>(index),
                                 static_cast<std::uint8_t>(n >> 8), static_cast<std::uint8_t>(n)};
  return BuildAck(address, letter, extra);
}
// `a` is a copy, so the caller's frame stays as it was and calls can be nested to join several
// frames.
inline Bytes Cat(Bytes a, const Bytes& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

}  // namespace iom::test
