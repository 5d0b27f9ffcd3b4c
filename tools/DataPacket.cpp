#include "tools/DataPacket.h"

#include <algorithm>

#include "platform/Gbk.h"
#include "tools/HexText.h"

namespace iom {

void DataPacket::Clear() {
  m_text.clear();
  m_bytes.fill(0);
  m_is_hex = 0;
  m_length = 0;
  m_encoded_text.clear();
}

std::uint8_t DataPacket::Encode() {
  if (m_is_hex != 0) {
    m_length = IsHexText(m_text) ? static_cast<std::uint8_t>(ParseHexBytes(m_text, m_bytes.data())) : 0;
    return m_length;
  }
  // A string packet sends its GBK bytes. A text longer than the record can hold (only a
  // hand-edited project file can carry one) is cut at 255 bytes, on a character boundary,
  // rather than sending its length modulo 256.
  m_encoded_text = Utf8ToGbkLimited(m_text, 255);
  m_length = static_cast<std::uint8_t>(m_encoded_text.size());
  std::copy(m_encoded_text.begin(), m_encoded_text.end(), m_bytes.begin());
  return m_length;
}

std::uint8_t DataPacket::ByteAt(unsigned index) const {
  index &= 0xFF;
  if (m_is_hex != 0) return m_bytes[index];
  return index < m_encoded_text.size() ? static_cast<std::uint8_t>(m_encoded_text[index]) : 0;
}

std::uint8_t DataPacket::Decode() {
  m_text.clear();
  if (m_is_hex != 0) {
    m_text = FormatHexBytes(m_bytes.data(), m_length);
    m_text += ' ';
    if (m_length == 0) m_text.clear();
  } else {
    std::size_t end = 0;
    while (end < m_bytes.size() && m_bytes[end] != 0) ++end;
    m_text = GbkToUtf8(std::string_view(reinterpret_cast<const char*>(m_bytes.data()), end));
  }
  m_encoded_text = Utf8ToGbk(m_text);
  return m_length;
}

}  // namespace iom
