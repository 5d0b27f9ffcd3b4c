#pragma once
// User-defined data packets: the text the user typed (hex or a plain string) and the
// bytes it encodes to. The table has 1000 slots; packets 1 to 32 (slots 0 to 31) are
// edited and transferred, a project file may name any slot.
#include <array>
#include <cstdint>
#include <string>

namespace iom {

constexpr int kPacketSlots = 1000;
constexpr int kModulePackets = 32;
constexpr int kPacketEditLimit = 50;  // bytes a packet typed in the editor may hold

struct DataPacket {
  DataPacket() { Clear(); }

  void Clear();
  // Rebuilds m_bytes/m_length from m_text. Returns m_length.
  std::uint8_t Encode();
  // One byte of the encoded packet (low 8 bits of the index are used).
  std::uint8_t ByteAt(unsigned index) const;
  // Rebuilds m_text from m_bytes/m_length. Returns m_length.
  std::uint8_t Decode();

  std::string m_text;  // UTF-8
  std::array<std::uint8_t, 256> m_bytes;
  std::int32_t m_is_hex;
  std::uint8_t m_length;

 private:
  std::string m_encoded_text;  // the GBK form of m_text that the last Encode produced
};

using PacketTable = std::array<DataPacket, kPacketSlots>;

}  // namespace iom
