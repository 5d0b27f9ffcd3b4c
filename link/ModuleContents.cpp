// SPDX-License-Identifier: GPL-3.0-or-later
#include "link/ModuleContents.h"

#include <algorithm>
#include <string>

#include "link/Crc16.h"
#include "link/Frame.h"
#include "model/Bytes.h"

namespace iom {

// Builds the byte forms in which a program and its packets travel, and turns stored packet records
// back into packets. Program entries become images, whose total size and running CRC go into the
// image header. Packets take a separate path: each is encoded and then wrapped behind a length
// byte and a mode byte, which PacketFromRecord undoes.
static_assert(kMaxPacketBytes + kPacketRecordHeader == kMaxDataBytes, "the length byte holds the whole record");

std::vector<ByteImage> ProgramImages(const InstructionList& program, Edition edition) {
  std::vector<ByteImage> images;
  images.reserve(program.Count());
  for (std::size_t i = 0; i < program.Count(); ++i) {
    const Instruction& entry = program.At(i);
    ByteImage image(entry.ImageLength(edition));
    for (std::size_t j = 0; j < image.size(); ++j) image[j] = entry.ImageByte(static_cast<std::uint8_t>(j), edition);
    images.push_back(std::move(image));
  }
  return images;
}

std::shared_ptr<const OutgoingProgram> MakeOutgoingProgram(InstructionList program, Edition edition) {
  auto outgoing = std::make_shared<OutgoingProgram>();
  // The images must be made before the next line moves the program away.
  outgoing->images = ProgramImages(program, edition);
  outgoing->program = std::move(program);
  return outgoing;
}

ProgramSummary SummarizeImages(const std::vector<ByteImage>& images) {
  std::uint16_t crc = kCrc16Initial;
  std::uint32_t size = 0;
  for (const ByteImage& image : images) {
    // The CRC carries over from image to image, so the result is that of one continuous block; an
    // empty list leaves the initial value and size 0.
    crc = Crc16ModbusUpdate(crc, image.data(), image.size());
    size += static_cast<std::uint32_t>(image.size());
  }
  return ProgramSummary{size, crc};
}

ByteImage ImageHeader(const std::vector<ByteImage>& images) {
  const ProgramSummary summary = SummarizeImages(images);
  const std::size_t count = images.size();
  ByteImage header(kImageHeaderSize, 0);
  // Only the low byte of the format word is set, as the header starts out zeroed.
  header[kImageHeaderFormat + 1] = static_cast<std::uint8_t>(kImageFormatWord);
  header[kImageHeaderCount] = static_cast<std::uint8_t>(count >> 8);
  header[kImageHeaderCount + 1] = static_cast<std::uint8_t>(count);
  WriteU32BE(&header[kImageHeaderImageSize], summary.size);
  // The CRC goes low byte first, unlike the count and size: 0x1234 is stored as 0x34, 0x12, while
  // a count of 300 is stored as 0x01, 0x2C.
  header[kImageHeaderCrc] = static_cast<std::uint8_t>(summary.crc & 0xFF);
  header[kImageHeaderCrc + 1] = static_cast<std::uint8_t>(summary.crc >> 8);
  return header;
}

ByteImage PacketRecord(DataPacket& packet) {
  packet.Encode();  // the packet's bytes as last sent, as far as they fit
  const std::string bytes = packet.SentBytes();
  ByteImage record;
  record.reserve(bytes.size() + kPacketRecordHeader);
  // A packet that cannot go out as it is never sent (the transfer refuses it); its
  // record keeps every byte, so that it never equals what a module holds.
  record.push_back(static_cast<std::uint8_t>(std::min(bytes.size() + kPacketRecordHeader, kMaxDataBytes)));
  record.push_back(static_cast<std::uint8_t>(packet.m_is_hex & 0xFF));
  record.insert(record.end(), bytes.begin(), bytes.end());
  return record;
}

PacketRecords PacketRecordsOf(PacketTable& packets) {
  PacketRecords records;
  for (std::size_t p = 0; p < records.size(); ++p) records[p] = PacketRecord(packets[p]);
  return records;
}

DataPacket PacketFromRecord(const ByteImage& record) {
  DataPacket packet;
  // A length byte smaller than the record header would make the subtraction below wrap to a huge
  // length.
  if (record.size() < kPacketRecordHeader || record[0] < kPacketRecordHeader) return packet;
  // The shorter of the claimed and the actual length counts, so a record cut short is not read
  // past its end: a length byte of 10 with three bytes following the header gives 3.
  const std::size_t length = std::min<std::size_t>(record[0] - kPacketRecordHeader, record.size() - kPacketRecordHeader);
  packet.m_length = static_cast<std::uint8_t>(length);
  packet.m_is_hex = record[1];
  std::copy_n(record.begin() + kPacketRecordHeader, length, packet.m_bytes.begin());
  packet.Decode();
  return packet;
}

}  // namespace iom
