// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/Gbk.h"

#include <iconv.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdint>

#include "platform/Utf8.h"

namespace iom {
namespace {

const iconv_t kNoConverter = reinterpret_cast<iconv_t>(-1);

// One converter per direction and thread; iconv_open is far too slow to call per text.
// Should the C library lack a conversion, the converter converts nothing, so ASCII
// still passes and every other character takes the fallback of its caller.
class Converter {
 public:
  Converter(const char* to, const char* from) : m_cd(iconv_open(to, from)) {}
  ~Converter() {
    if (m_cd != kNoConverter) iconv_close(m_cd);
  }
  Converter(const Converter&) = delete;
  Converter& operator=(const Converter&) = delete;

  // Converts as much of [in, in+len) as possible into out. Returns the number of input
  // bytes consumed; stops at the first sequence it cannot convert.
  std::size_t Convert(const char* in, std::size_t len, std::string& out) {
    if (m_cd == kNoConverter) return 0;
    iconv(m_cd, nullptr, nullptr, nullptr, nullptr);
    char* src = const_cast<char*>(in);
    std::size_t left = len;
    char buf[1024];
    while (left > 0) {
      char* dst = buf;
      std::size_t room = sizeof buf;
      std::size_t rc = iconv(m_cd, &src, &left, &dst, &room);
      out.append(buf, static_cast<std::size_t>(dst - buf));
      if (rc == static_cast<std::size_t>(-1) && errno != E2BIG) break;
    }
    return len - left;
  }

 private:
  iconv_t m_cd;
};

Converter& ToGbk() { thread_local Converter c("CP936", "UTF-8"); return c; }
Converter& ToGb18030() { thread_local Converter c("GB18030", "UTF-8"); return c; }
Converter& FromGbk() { thread_local Converter c("UTF-8", "CP936"); return c; }
Converter& FromGb18030() { thread_local Converter c("UTF-8", "GB18030"); return c; }

bool IsAscii(std::string_view s) {
  for (unsigned char c : s)
    if (c >= 0x80) return false;
  return true;
}

// Encodes one UTF-8 character (utf8.substr(pos, n)) to GBK, falling back to GB18030.
void EncodeOne(std::string_view ch, std::string& out) {
  std::string tmp;
  if (ToGbk().Convert(ch.data(), ch.size(), tmp) == ch.size()) {
    out += tmp;
    return;
  }
  tmp.clear();
  if (ToGb18030().Convert(ch.data(), ch.size(), tmp) == ch.size()) {
    out += tmp;
    return;
  }
  out += '?';
}

// An escape is the UTF-8 form of U+DC80..U+DCFF: ED B2 80 .. ED B3 BF, standing for
// the byte 0x80..0xFF. Decoding never gives a surrogate, so no text holds one.
constexpr unsigned char kEscapeLead = 0xED;

bool IsEscape(std::string_view s, std::size_t pos) {
  if (pos + 2 >= s.size() || static_cast<unsigned char>(s[pos]) != kEscapeLead) return false;
  const auto second = static_cast<unsigned char>(s[pos + 1]);
  const auto third = static_cast<unsigned char>(s[pos + 2]);
  return (second == 0xB2 || second == 0xB3) && (third & 0xC0) == 0x80;
}

char EscapedByte(std::string_view s, std::size_t pos) {
  return static_cast<char>(0x80 | (s[pos + 1] & 0x01) << 6 | (s[pos + 2] & 0x3F));
}

void AppendEscape(unsigned char byte, std::string& out) {
  if (byte < 0x80) {  // every such byte is a character of its own; never reached
    out += static_cast<char>(byte);
    return;
  }
  out += static_cast<char>(kEscapeLead);
  out += static_cast<char>(0xB2 | (byte >> 6 & 0x01));
  out += static_cast<char>(0x80 | (byte & 0x3F));
}

bool IsFourByteGb18030(std::string_view s, std::size_t i) {
  if (i + 3 >= s.size()) return false;
  auto b = [&](std::size_t k) { return static_cast<unsigned char>(s[i + k]); };
  return b(0) >= 0x81 && b(0) <= 0xFE && b(1) >= 0x30 && b(1) <= 0x39 && b(2) >= 0x81 &&
         b(2) <= 0xFE && b(3) >= 0x30 && b(3) <= 0x39;
}


// The encodings of recently met characters, one slot per character: a short text such
// as a name costs a converter call for every character otherwise, which is far more
// than the character itself. EncodeOne depends on the character's bytes alone.
class EncodedCharacters {
 public:
  // Appends the encoding of the UTF-8 sequence `ch` (1 to 4 bytes).
  void Append(std::string_view ch, std::string& out) {
    std::uint32_t key = 0;
    for (char c : ch) key = key << 8 | static_cast<unsigned char>(c);
    Slot& slot = m_slots[(key ^ key >> 9) % kSlots];
    if (slot.length == 0 || slot.key != key || slot.key_length != ch.size()) {
      std::string encoded;
      EncodeOne(ch, encoded);
      if (encoded.size() > sizeof slot.bytes) {  // not expected: no slot for it
        out += encoded;
        return;
      }
      slot.key = key;
      slot.key_length = static_cast<std::uint8_t>(ch.size());
      slot.length = static_cast<std::uint8_t>(encoded.size());
      std::copy(encoded.begin(), encoded.end(), slot.bytes);
    }
    out.append(slot.bytes, slot.length);
  }

 private:
  struct Slot {
    std::uint32_t key = 0;
    std::uint8_t key_length = 0;
    std::uint8_t length = 0;  // 0: empty
    char bytes[4] = {};
  };
  static constexpr std::size_t kSlots = 512;
  std::array<Slot, kSlots> m_slots{};
};

}  // namespace

std::string Utf8ToGbk(std::string_view utf8) {
  if (IsAscii(utf8)) return std::string(utf8);
  thread_local EncodedCharacters characters;
  std::string out;
  out.reserve(utf8.size());
  for (std::size_t pos = 0; pos < utf8.size();) {
    if (static_cast<unsigned char>(utf8[pos]) < 0x80) {
      out += utf8[pos++];
      continue;
    }
    if (IsEscape(utf8, pos)) {
      out += EscapedByte(utf8, pos);
      pos += 3;
      continue;
    }
    const std::size_t n = DecodeUtf8(utf8, pos).sequence;
    characters.Append(utf8.substr(pos, n), out);
    pos += n;
  }
  return out;
}

std::string GbkToUtf8(std::string_view gbk) {
  if (IsAscii(gbk)) return std::string(gbk);
  std::string out;
  out.reserve(gbk.size() * 3 / 2);
  std::size_t pos = 0;
  while (pos < gbk.size()) {
    // Every character the code page decodes encodes back to the same bytes.
    pos += FromGbk().Convert(gbk.data() + pos, gbk.size() - pos, out);
    if (pos >= gbk.size()) break;
    // What the code page lacks may be a GB18030 sequence written by Utf8ToGbk: four
    // bytes, or two bytes that GB18030 assigns where the code page has nothing. Taken
    // only when it encodes back to the same bytes (A2 E3 decodes to the euro sign,
    // which is 80 here), else the byte is kept as an escape.
    const std::size_t n = GbkCharLength(gbk, pos);
    if (n > 1) {
      std::string tmp;
      if (FromGb18030().Convert(gbk.data() + pos, n, tmp) == n && !tmp.empty() &&
          Utf8ToGbk(tmp) == gbk.substr(pos, n)) {
        out += tmp;
        pos += n;
        continue;
      }
    }
    AppendEscape(static_cast<unsigned char>(gbk[pos]), out);
    ++pos;
  }
  return out;
}

std::string ShownText(std::string_view utf8) {
  if (!HasRawBytes(utf8)) return std::string(utf8);
  std::string out;
  out.reserve(utf8.size());
  for (std::size_t pos = 0; pos < utf8.size();) {
    if (IsEscape(utf8, pos)) {
      out += "\xEF\xBF\xBD";  // U+FFFD
      pos += 3;
    } else {
      out += utf8[pos++];
    }
  }
  return out;
}

bool HasRawBytes(std::string_view utf8) {
  for (std::size_t pos = utf8.find(static_cast<char>(kEscapeLead)); pos != std::string_view::npos;
       pos = utf8.find(static_cast<char>(kEscapeLead), pos + 1)) {
    if (IsEscape(utf8, pos)) return true;
  }
  return false;
}

std::size_t GbkLength(std::string_view utf8) {
  if (IsAscii(utf8)) return utf8.size();
  return Utf8ToGbk(utf8).size();
}

std::size_t GbkCharLength(std::string_view gbk, std::size_t pos) {
  if (pos >= gbk.size()) return 0;
  unsigned char c = static_cast<unsigned char>(gbk[pos]);
  if (c < 0x81 || c == 0xFF) return 1;
  if (IsFourByteGb18030(gbk, pos)) return 4;
  if (pos + 1 < gbk.size()) {
    unsigned char t = static_cast<unsigned char>(gbk[pos + 1]);
    if (t >= 0x40 && t <= 0xFE && t != 0x7F) return 2;
  }
  return 1;
}

std::string Utf8ToGbkLimited(std::string_view utf8, std::size_t max_bytes) {
  std::string gbk = Utf8ToGbk(utf8);
  if (gbk.size() <= max_bytes) return gbk;
  std::size_t pos = 0;
  while (pos < gbk.size()) {
    std::size_t n = GbkCharLength(gbk, pos);
    if (pos + n > max_bytes) break;
    pos += n;
  }
  gbk.resize(pos);
  return gbk;
}

}  // namespace iom
