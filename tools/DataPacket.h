// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// User-defined data packets: the text the user typed (hex or a plain string) and the
// bytes it encodes to. The table has 1000 slots; packets 1 to 32 (slots 0 to 31) are
// edited and transferred, a project file may name any slot.
#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace iom {

constexpr int kPacketSlots = 1000;
constexpr int kModulePackets = 32;
constexpr int kPacketEditLimit = 50;  // bytes a packet typed in the editor may hold
// Bytes a packet may send: its stored record is its length byte (bytes + 2), its mode
// byte and its bytes, and the length byte holds at most 255.
constexpr std::size_t kMaxPacketBytes = 253;

struct DataPacket {
  DataPacket() { Clear(); }

  void Clear();
  // Rebuilds m_bytes/m_length from m_text. Returns m_length. A string longer than the
  // 255 bytes m_bytes can hold is cut there, and hex text longer than the hex reader
  // takes gives no bytes; the module transfer sends SentBytes instead and refuses both
  // (see OverlongPacketText).
  std::uint8_t Encode();
  // One byte of the encoded packet (low 8 bits of the index are used).
  std::uint8_t ByteAt(unsigned index) const;
  // Rebuilds m_text from m_bytes/m_length. Returns m_length. A string packet whose
  // bytes its text cannot give back (a zero byte and what follows it) keeps them exact
  // (see SetStringBytes); bytes that are not valid GBK stay in the text as escapes.
  std::uint8_t Decode();

  // A string packet from its exact bytes: the text is what they decode to (up to the
  // first zero), and when that text would encode to other bytes, the bytes are kept
  // beside it and sent instead, as long as the text is not changed.
  void SetStringBytes(std::string_view bytes);
  // The bytes a string packet sends: its exact bytes while they stand, else its text
  // in GBK.
  std::string StringBytes() const;
  // True when the text alone does not give back the bytes a string packet sends.
  bool HasExactBytes() const;
  // Every byte the packet stands for as the user sees it, however many: one for each
  // token of its hex text (none for bad hex text), or a string packet's StringBytes.
  // These are the bytes a write sends and its verify expects; a packet whose bytes
  // cannot all go out (see OverlongPacketText) is refused, never sent in part.
  std::string SentBytes() const;
  // True for a hex packet whose text is hex text longer than the hex reader takes
  // (kMaxHexTextLength): Encode gives it no bytes at all.
  bool HexTextTooLong() const;
  // Nothing to send and nothing to keep: no text, no exact bytes.
  bool IsEmpty() const;

  std::string m_text;  // UTF-8
  std::array<std::uint8_t, 256> m_bytes;
  std::int32_t m_is_hex;
  std::uint8_t m_length;

 private:
  // Keeps `bytes` beside the text when the text does not encode to them.
  void KeepExact(std::string_view bytes);

  std::string m_encoded_text;  // the bytes the last Encode produced
  std::string m_exact;         // exact bytes of a string packet (see SetStringBytes)
  std::string m_exact_text;    // the text they decode to
};

using PacketTable = std::array<DataPacket, kPacketSlots>;

// Why packet slot + 1 cannot go to a module as the user sees it, or "" when it can: a
// string longer than a record holds ("数据包 N 超长：300 字节，最多 253 字节"), or hex
// text longer than the hex reader takes, which would go out as an empty packet ("数据包
// N 超长：十六进制文本 299 个字符（100 字节），最多 253 个字符"). Only a hand-edited
// project file or JSON form holds such a packet: the editor takes no more than 50 bytes.
std::string OverlongPacketText(int slot, const DataPacket& packet);
// That text for each of packets 1 to 32 that cannot go to a module as it is.
std::vector<std::string> OverlongPackets(const PacketTable& packets);

// A text with its line breaks as a Windows multi-line edit gives them: every line
// feed, and every carriage return, becomes CR LF.
std::string WithCrLf(std::string_view text);

}  // namespace iom
