// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/ProfileSyntax.h"

#include "platform/Gbk.h"

namespace iom::profile {
namespace {

// Blanks, quotes, '=', CR and LF are all below 0x40, so none of them can be the second
// byte of a GBK character (0x40..0xFE) or a byte of a four-byte GB18030 sequence
// (0x30..0x39, 0x81..0xFE): searching for them byte by byte is safe. Only '[' and ']'
// need a walk over whole characters.
bool IsQuote(char c) { return c == '"' || c == '\''; }

char FoldAscii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// GbkCharLength, with the one-byte characters that make up most names taken at once.
std::size_t CharLength(std::string_view gbk, std::size_t pos) {
  return static_cast<unsigned char>(gbk[pos]) < 0x80 ? 1 : GbkCharLength(gbk, pos);
}

std::string_view Trimmed(std::string_view text) {
  std::size_t begin = 0, end = text.size();
  while (begin < end && IsBlank(text[begin])) ++begin;
  while (end > begin && IsBlank(text[end - 1])) --end;
  return text.substr(begin, end - begin);
}

// Position of the last ']' that stands as a character of its own in line[from..), or npos.
std::size_t LastClosingBracket(std::string_view line, std::size_t from) {
  std::size_t found = std::string_view::npos;
  for (std::size_t pos = from; pos < line.size();) {
    if (line[pos] == ']') found = pos;
    pos += CharLength(line, pos);
  }
  return found;
}

// The folded bytes of a name, one at a time, without building the folded string.
class FoldedBytes {
 public:
  explicit FoldedBytes(std::string_view raw) : m_raw(raw) {}
  bool AtEnd() const { return m_pos >= m_raw.size(); }
  char Next() {
    if (m_pos >= m_char_end) {
      m_char_end = m_pos + CharLength(m_raw, m_pos);
      if (m_char_end == m_pos + 1) return FoldAscii(m_raw[m_pos++]);
    }
    return m_raw[m_pos++];
  }

 private:
  std::string_view m_raw;
  std::size_t m_pos = 0;
  std::size_t m_char_end = 0;
};

}  // namespace

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

LineSpan LineAt(std::string_view text, std::size_t begin) {
  std::size_t end = begin;
  while (end < text.size() && text[end] != '\r' && text[end] != '\n') ++end;
  LineSpan line{begin, end - begin, 0};
  if (end < text.size()) line.eol = text[end] == '\r' && end + 1 < text.size() && text[end + 1] == '\n' ? 2 : 1;
  return line;
}

LineKind Classify(std::string_view line) {
  const std::string_view all = Trimmed(line);
  if (all.empty()) return LineKind::Blank;
  if (all.front() == '[' && LastClosingBracket(all, 1) != std::string_view::npos) return LineKind::Section;
  return LineKind::Key;
}

std::string_view SectionName(std::string_view header_line) {
  const std::string_view all = Trimmed(header_line);
  const std::size_t close = LastClosingBracket(all, 1);
  if (all.empty() || close == std::string_view::npos) return {};
  return Trimmed(all.substr(1, close - 1));
}

std::string_view KeyName(std::string_view key_line) {
  return Trimmed(key_line.substr(0, key_line.find('=')));
}

std::string_view KeyNameAt(std::string_view text, std::size_t begin) {
  std::size_t end = begin;
  while (end < text.size() && text[end] != '=' && text[end] != '\r' && text[end] != '\n') ++end;
  return Trimmed(text.substr(begin, end - begin));
}

std::string_view KeyValue(std::string_view key_line) {
  const std::size_t equals = key_line.find('=');
  if (equals == std::string_view::npos) return {};
  return Trimmed(key_line.substr(equals + 1));
}

std::string_view Unquoted(std::string_view value) {
  if (value.size() >= 2 && IsQuote(value.front()) && value.front() == value.back())
    return value.substr(1, value.size() - 2);
  return value;
}

std::string StoredValue(std::string gbk) {
  for (char& c : gbk)
    if (c == '\r' || c == '\n') c = ' ';
  if (gbk.empty()) return gbk;
  const bool needs_quotes = IsBlank(gbk.front()) || IsBlank(gbk.back()) ||
                            (gbk.size() >= 2 && IsQuote(gbk.front()) && gbk.front() == gbk.back());
  return needs_quotes ? "\"" + gbk + "\"" : gbk;
}

std::uint32_t ParseInt(std::string_view text) {
  constexpr std::size_t kCountedChars = 29;
  text = text.substr(0, kCountedChars);
  std::size_t pos = 0;
  while (pos < text.size() && static_cast<unsigned char>(text[pos]) <= ' ') ++pos;
  bool negative = false;
  if (pos < text.size() && (text[pos] == '+' || text[pos] == '-')) negative = text[pos++] == '-';
  std::uint32_t base = 10;
  if (pos + 1 < text.size() && text[pos] == '0') {
    switch (text[pos + 1]) {
      case 'x': base = 16; break;
      case 'o': base = 8; break;
      case 'b': base = 2; break;
      default: break;
    }
    if (base != 10) pos += 2;
  }
  auto digit = [](char c) -> std::uint32_t {
    if (c >= '0' && c <= '9') return static_cast<std::uint32_t>(c - '0');
    if (c >= 'a' && c <= 'z') return static_cast<std::uint32_t>(c - 'a' + 10);
    if (c >= 'A' && c <= 'Z') return static_cast<std::uint32_t>(c - 'A' + 10);
    return 36;  // no digit of any base
  };
  std::uint32_t value = 0;
  for (; pos < text.size() && digit(text[pos]) < base; ++pos) value = value * base + digit(text[pos]);
  return negative ? 0u - value : value;
}

std::string FoldGbk(std::string_view gbk) {
  std::string folded;
  folded.reserve(gbk.size());
  for (FoldedBytes bytes(gbk); !bytes.AtEnd();) folded += bytes.Next();
  return folded;
}

bool FoldedEquals(std::string_view raw, std::string_view folded) {
  if (raw.size() != folded.size()) return false;
  FoldedBytes bytes(raw);
  for (char c : folded)
    if (bytes.Next() != c) return false;
  return true;
}

int FoldedCompare(std::string_view a, std::string_view b) {
  FoldedBytes x(a), y(b);
  while (!x.AtEnd() && !y.AtEnd()) {
    const auto cx = static_cast<unsigned char>(x.Next());
    const auto cy = static_cast<unsigned char>(y.Next());
    if (cx != cy) return cx < cy ? -1 : 1;
  }
  return x.AtEnd() ? (y.AtEnd() ? 0 : -1) : 1;
}

std::uint32_t FoldedHash(std::string_view raw) {
  std::uint32_t h = 2166136261u;  // FNV-1a
  for (FoldedBytes bytes(raw); !bytes.AtEnd();) {
    h ^= static_cast<unsigned char>(bytes.Next());
    h *= 16777619u;
  }
  // Mix the low bits into the high ones: tables take their slot from the high bits.
  h ^= h >> 16;
  h *= 0x85EBCA6Bu;
  h ^= h >> 13;
  h *= 0xC2B2AE35u;
  h ^= h >> 16;
  return h;
}

}  // namespace iom::profile
