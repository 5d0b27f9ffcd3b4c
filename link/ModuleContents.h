// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The module's program and packets as they travel: the byte images and image header
// that a write sends, the packet records, and what a read-back gathers from the module
// (kept apart from the window's program and packets).
#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "editions/Edition.h"
#include "model/ImageDiff.h"
#include "model/InstructionList.h"
#include "tools/DataPacket.h"

namespace iom {

struct ProgramSummary {
  std::uint32_t size = 0;      // sum of the image lengths
  std::uint16_t crc = 0xFFFF;  // CRC-16/MODBUS of the images end to end
};

// The byte image of every entry, in list order.
std::vector<ByteImage> ProgramImages(const InstructionList& program, Edition edition);
ProgramSummary SummarizeImages(const std::vector<ByteImage>& images);
// Record 0: format word 2, the entry count, the image size and CRC.
ByteImage ImageHeader(const std::vector<ByteImage>& images);

// A program ready to go out: its entries and their byte images, made once. Sessions
// that write the same program to several modules share one, read-only.
struct OutgoingProgram {
  InstructionList program;
  std::vector<ByteImage> images;
};
std::shared_ptr<const OutgoingProgram> MakeOutgoingProgram(InstructionList program, Edition edition);

// The stored packet record of a packet as it is sent: length byte (bytes + 2), mode
// byte, then every byte the packet stands for as the user sees it (SentBytes; Encode
// updates the packet's own bytes). A packet that cannot go out as it is (more than
// kMaxPacketBytes bytes, or hex text the hex reader does not take) is never sent (see
// OverlongPackets); its record holds every byte all the same, so that a verify or a
// compare never takes what a module holds for it.
ByteImage PacketRecord(DataPacket& packet);
using PacketRecords = std::array<ByteImage, kModulePackets>;
PacketRecords PacketRecordsOf(PacketTable& packets);

// What a read-back found on the module: each answer's data exactly as it arrived.
struct ModuleContents {
  ByteImage header;                // record 0
  std::vector<ByteImage> records;  // records 1 to the header's count
  InstructionList program;         // the same records as entries (remarks empty)
  std::array<std::optional<ByteImage>, kModulePackets> packets;  // packet records 0 to 31
};

// A stored packet record turned back into a packet (text decoded from its bytes); a
// record too short to hold a packet leaves it empty.
DataPacket PacketFromRecord(const ByteImage& record);

}  // namespace iom
