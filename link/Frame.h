// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Frame layouts of the module protocol. The configurator sends request frames (S, T,
// U: address, letter, index, length, CRC; 8 bytes) and data frames (V, W, X: address,
// letter, index, n, n, data, CRC; n + 9 bytes). The module answers a request with a
// read response (address, letter, N, N data bytes, CRC) and a data frame with an
// 8-byte acknowledgement (address, letter, four bytes, CRC).
#include <cstddef>
#include <cstdint>
#include <vector>

namespace iom {

constexpr std::uint8_t kLetterReadRecord = 'S';
constexpr std::uint8_t kLetterReadPacket = 'T';
constexpr std::uint8_t kLetterQuery = 'U';
constexpr std::uint8_t kLetterWriteRecord = 'V';
constexpr std::uint8_t kLetterWritePacket = 'W';
constexpr std::uint8_t kLetterSetClock = 'X';

constexpr std::uint16_t kReadRecordLength = 14;  // length field of an S request
constexpr std::size_t kRequestFrameSize = 8;
constexpr std::size_t kAckFrameSize = 8;
constexpr std::size_t kDataFrameOverhead = 9;
constexpr std::size_t kReadResponseOverhead = 5;
constexpr std::size_t kMaxDataBytes = 255;
constexpr std::size_t kMaxResponseData = 251;

// A data frame: address, letter, index (2 bytes), length (2 bytes), then the count byte
// and the data.
constexpr std::size_t kDataCount = 6;
constexpr std::size_t kDataStart = 7;
// The module's clock in an X frame and in the answer to a clock query.
constexpr std::size_t kClockBytes = 4;
// A packet record: its length byte and its mode byte, then the packet.
constexpr std::size_t kPacketRecordHeader = 2;

// The program image header, record 0 of the program on the module (14 bytes).
constexpr std::size_t kImageHeaderSize = 14;
constexpr std::uint16_t kImageFormatWord = 2;     // the only format whose records are kept
constexpr std::size_t kImageHeaderFormat = 2;     // format word, big-endian
constexpr std::size_t kImageHeaderCount = 4;      // instruction count, big-endian
constexpr std::size_t kImageHeaderImageSize = 6;  // sum of the image lengths, 4 bytes big-endian
constexpr std::size_t kImageHeaderCrc = 10;       // CRC-16/MODBUS of the images, low byte first

// Query kinds of the U request.
constexpr std::uint16_t kQueryClock = 0;
constexpr std::uint16_t kQueryWireless = 1;
constexpr std::uint16_t kQueryInfrared = 2;

inline bool IsRequestLetter(std::uint8_t letter) {
  return letter == kLetterReadRecord || letter == kLetterReadPacket || letter == kLetterQuery;
}
inline bool IsDataLetter(std::uint8_t letter) {
  return letter == kLetterWriteRecord || letter == kLetterWritePacket || letter == kLetterSetClock;
}

// Appends the CRC of `frame` to it, low byte first.
void AppendCrc(std::vector<std::uint8_t>& frame);
// True when the last two bytes of frame[0, length) are the CRC of the bytes before.
bool HasGoodCrc(const std::uint8_t* frame, std::size_t length);

std::vector<std::uint8_t> BuildRequestFrame(std::uint8_t address, std::uint8_t letter, std::uint16_t index);
std::vector<std::uint8_t> BuildDataFrame(std::uint8_t address, std::uint8_t letter, std::uint16_t index,
                                         const std::uint8_t* data, std::size_t n);

// The module's side, used by the simulator and tests.
std::vector<std::uint8_t> BuildReadResponse(std::uint8_t address, std::uint8_t letter, const std::uint8_t* data,
                                            std::size_t n);
std::vector<std::uint8_t> BuildAck(std::uint8_t address, std::uint8_t letter, const std::uint8_t extra[4]);

}  // namespace iom
