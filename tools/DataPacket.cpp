// SPDX-License-Identifier: GPL-3.0-or-later
#include "tools/DataPacket.h"

#include <algorithm>

#include "platform/Format.h"
#include "platform/Gbk.h"
#include "tools/HexText.h"
#include "platform/Translate.h"

namespace iom {

// Converts a packet between the text a user edits and the bytes a module exchanges. Encode turns
// m_text into a record that ByteAt reads out, Decode goes the other way, and SentBytes gives the
// bytes without cutting them. m_exact and m_exact_text work as a pair: the bytes count only while
// m_text equals the text stored with them, so an edit needs no extra call. OverlongPackets names
// the packets that do not fit.
void DataPacket::Clear() {
  m_text.clear();
  m_bytes.fill(0);
  m_is_hex = 0;
  m_length = 0;
  m_encoded_text.clear();
  m_exact.clear();
  m_exact_text.clear();
}

void DataPacket::SetStringBytes(std::string_view bytes) {
  // KeepExact compares against m_text, so the text must be set first. Without a zero byte, find
  // gives npos and everything is decoded.
  m_text = GbkToUtf8(bytes.substr(0, bytes.find('\0')));
  KeepExact(bytes);
}

void DataPacket::KeepExact(std::string_view bytes) {
  if (Utf8ToGbk(m_text) == bytes) {
    m_exact.clear();
    m_exact_text.clear();
  } else {
    // The bytes "AB", 0, "CD" give the text "AB", which encodes to two bytes instead of five, so
    // all five are stored.
    m_exact.assign(bytes);
    m_exact_text = m_text;
  }
}

// An edit leaves the stored bytes in place but unused; changing the text back makes them count
// again.
bool DataPacket::HasExactBytes() const { return !m_exact.empty() && m_text == m_exact_text; }

std::string DataPacket::StringBytes() const { return HasExactBytes() ? m_exact : Utf8ToGbk(m_text); }

std::string DataPacket::SentBytes() const {
  if (m_is_hex == 0) return StringBytes();
  // HexTokenBytes has no length limit, unlike the ParseHexBytes that Encode uses.
  return IsHexText(m_text) ? HexTokenBytes(m_text) : std::string();
}

bool DataPacket::HexTextTooLong() const {
  if (m_is_hex == 0 || !IsHexText(m_text)) return false;
  // Outer spaces are left out because ParseHexBytes trims them before it measures.
  std::size_t first = 0, last = m_text.size();
  while (first < last && m_text[first] == ' ') ++first;
  while (last > first && m_text[last - 1] == ' ') --last;
  return last - first > kMaxHexTextLength;
}

// A packet that starts with a zero byte has no text but still has bytes to send.
bool DataPacket::IsEmpty() const { return m_text.empty() && !HasExactBytes(); }

std::uint8_t DataPacket::Encode() {
  if (m_is_hex != 0) {
    m_length = IsHexText(m_text) ? static_cast<std::uint8_t>(ParseHexBytes(m_text, m_bytes.data())) : 0;
    return m_length;
  }
  // A string packet sends its GBK bytes. A text longer than the record can hold (only a
  // hand-edited project file can carry one) is cut at 255 bytes, on a character boundary,
  // rather than sending its length modulo 256.
  m_encoded_text = HasExactBytes() ? m_exact.substr(0, 255) : Utf8ToGbkLimited(m_text, 255);
  m_length = static_cast<std::uint8_t>(m_encoded_text.size());
  std::copy(m_encoded_text.begin(), m_encoded_text.end(), m_bytes.begin());
  return m_length;
}

std::uint8_t DataPacket::ByteAt(unsigned index) const {
  // The index wraps at 256, which also keeps the m_bytes access in range.
  index &= 0xFF;
  if (m_is_hex != 0) return m_bytes[index];
  return index < m_encoded_text.size() ? static_cast<std::uint8_t>(m_encoded_text[index]) : 0;
}

std::uint8_t DataPacket::Decode() {
  m_text.clear();
  if (m_is_hex != 0) {
    m_text = FormatHexBytes(m_bytes.data(), m_length);
    // Text that is not empty ends in a space: 0A FF becomes "0a ff ".
    m_text += ' ';
    if (m_length == 0) m_text.clear();
  } else {
    // The text runs up to the first zero of the record's bytes; the bytes the module
    // holds are the first m_length of them.
    std::size_t end = 0;
    while (end < m_bytes.size() && m_bytes[end] != 0) ++end;
    const auto* bytes = reinterpret_cast<const char*>(m_bytes.data());
    m_text = GbkToUtf8(std::string_view(bytes, end));
    // The text may end before or after m_length, so the record's own bytes are compared with it
    // here.
    KeepExact(std::string_view(bytes, m_length));
  }
  // Lets ByteAt serve a string packet straight after Decode, without an Encode.
  m_encoded_text = m_is_hex != 0 ? Utf8ToGbk(m_text) : StringBytes();
  return m_length;
}

std::string OverlongPacketText(int slot, const DataPacket& packet) {
  const std::size_t count = packet.SentBytes().size();
  // This goes before the byte count: 100 two-digit tokens take 299 characters but give only 100
  // bytes, which would pass the limit below.
  if (packet.HexTextTooLong()) {
    // Hex text holds only ASCII characters: its length is its length in characters.
    const std::size_t first = packet.m_text.find_first_not_of(' ');
    // With two leading spaces and 299 characters, first is 2 and the last position is 300, so 300
    // + 1 - 2 = 299.
    const std::size_t length = packet.m_text.find_last_not_of(' ') + 1 - first;
    return Format(Tr("数据包 %d 超长：十六进制文本 %zu 个字符（%zu 字节），最多 %zu 个字符"), slot + 1, length, count,
                  kMaxHexTextLength);
  }
  if (count > kMaxPacketBytes) return Format(Tr("数据包 %d 超长：%zu 字节，最多 %zu 字节"), slot + 1, count, kMaxPacketBytes);
  return {};
}

std::vector<std::string> OverlongPackets(const PacketTable& packets) {
  std::vector<std::string> texts;
  for (int slot = 0; slot < kModulePackets; ++slot) {
    std::string text = OverlongPacketText(slot, packets[static_cast<std::size_t>(slot)]);
    if (!text.empty()) texts.push_back(std::move(text));
  }
  return texts;
}

std::string WithCrLf(std::string_view text) {
  std::string out;
  out.reserve(text.size() + 8);
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\r' || text[i] == '\n') {
      out += "\r\n";
      // A CR LF pair is one break, so its line feed is skipped; "\r\n\n" still gives two breaks.
      if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
    } else {
      out += text[i];
    }
  }
  return out;
}

}  // namespace iom
