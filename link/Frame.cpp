// SPDX-License-Identifier: GPL-3.0-or-later
#include "link/Frame.h"

#include <algorithm>

#include "link/Crc16.h"

namespace iom {

// Builds the protocol's frames and checks their CRC. Each builder lays out its fields, 16-bit ones
// high byte first, and ends with AppendCrc, which covers what the vector already holds and so has
// to come last. HasGoodCrc recomputes the same value over a received frame.
void AppendCrc(std::vector<std::uint8_t>& frame) {
  const std::uint16_t crc = Crc16Modbus(frame.data(), frame.size());
  frame.push_back(static_cast<std::uint8_t>(crc & 0xFF));
  frame.push_back(static_cast<std::uint8_t>(crc >> 8));
}

bool HasGoodCrc(const std::uint8_t* frame, std::size_t length) {
  // Keeps length - 2 from wrapping round, since the length is unsigned.
  if (length < 2) return false;
  const std::uint16_t crc = Crc16Modbus(frame, length - 2);
  return frame[length - 2] == (crc & 0xFF) && frame[length - 1] == (crc >> 8);
}

std::vector<std::uint8_t> BuildRequestFrame(std::uint8_t address, std::uint8_t letter, std::uint16_t index) {
  // An S request carries length 14, others 0. Address 1, S, index 1 gives 01 53 00 01 00 0E before
  // the CRC.
  const std::uint16_t length = letter == kLetterReadRecord ? kReadRecordLength : 0;
  std::vector<std::uint8_t> frame{address,
                                  letter,
                                  static_cast<std::uint8_t>(index >> 8),
                                  static_cast<std::uint8_t>(index),
                                  static_cast<std::uint8_t>(length >> 8),
                                  static_cast<std::uint8_t>(length)};
  AppendCrc(frame);
  return frame;
}

std::vector<std::uint8_t> BuildDataFrame(std::uint8_t address, std::uint8_t letter, std::uint16_t index,
                                         const std::uint8_t* data, std::size_t n) {
  // The count has to fit the single byte at offset 6, so a longer payload is cut to 255 bytes.
  if (n > kMaxDataBytes) n = kMaxDataBytes;
  std::vector<std::uint8_t> frame(7 + n);
  frame[0] = address;
  frame[1] = letter;
  frame[2] = static_cast<std::uint8_t>(index >> 8);
  frame[3] = static_cast<std::uint8_t>(index);
  frame[4] = static_cast<std::uint8_t>(n >> 8);
  frame[5] = static_cast<std::uint8_t>(n);
  frame[6] = static_cast<std::uint8_t>(n);
  std::copy(data, data + n, frame.begin() + 7);
  AppendCrc(frame);
  return frame;
}

std::vector<std::uint8_t> BuildReadResponse(std::uint8_t address, std::uint8_t letter, const std::uint8_t* data,
                                            std::size_t n) {
  // Cut so that the whole answer stays within 256 bytes: 3 + 251 + 2.
  if (n > kMaxResponseData) n = kMaxResponseData;
  std::vector<std::uint8_t> frame(3 + n);
  frame[0] = address;
  frame[1] = letter;
  frame[2] = static_cast<std::uint8_t>(n);
  std::copy(data, data + n, frame.begin() + 3);
  AppendCrc(frame);
  return frame;
}

std::vector<std::uint8_t> BuildAck(std::uint8_t address, std::uint8_t letter, const std::uint8_t extra[4]) {
  std::vector<std::uint8_t> frame{address, letter, extra[0], extra[1], extra[2], extra[3]};
  AppendCrc(frame);
  return frame;
}

}  // namespace iom
