// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A quick reader of JSON text that hands its values, one event at a time, to a handler
// of the JSON library's event interface (null, boolean, number_integer,
// number_unsigned, number_float, string, start_object, key, end_object, start_array,
// end_array). It takes every well-formed text. On anything else Read() is false: either
// a fault, at FaultByte(), or a form it leaves to the library (LeftToLibrary(): a number
// it cannot place in a double's range, nesting deeper than 256), which the caller then
// reads again with the library's parser.
//
// Unlike the library it copies no value the handler does not keep: before each string
// value it asks the handler's KeepsString(), and a string it does not keep reaches the
// handler empty; a key longer than Handler::kLongestKey (no member the handler looks
// for is longer) reaches it as the empty key, which names nothing either; a fractional
// number reaches it without its text. So reading takes no memory beyond the text and
// what the handler keeps.
#include <charconv>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <string>
#include <string_view>

#include "platform/Utf8.h"

namespace iom {

template <class Handler>
class JsonQuickReader {
 public:
  JsonQuickReader(std::string_view text, Handler& handler)
      : m_begin(text.data()), m_p(text.data()), m_end(text.data() + text.size()), m_handler(handler) {}

  // After a false Read(): whether the text holds a form left to the library, else the
  // place of the fault (1 for the first byte).
  bool LeftToLibrary() const { return m_to_library; }
  std::size_t FaultByte() const { return static_cast<std::size_t>(m_p - m_begin) + 1; }

  bool Read() {
    constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
    if (std::string_view(m_p, static_cast<std::size_t>(m_end - m_p)).substr(0, 3) == kByteOrderMark) m_p += 3;
    SkipSpace();
    if (!Value(0)) return false;
    SkipSpace();
    return m_p == m_end;
  }

 private:
  static constexpr int kMaxDepth = 256;
  static constexpr std::size_t kAll = std::numeric_limits<std::size_t>::max();

  void SkipSpace() {
    while (m_p != m_end && (*m_p == ' ' || *m_p == '\n' || *m_p == '\r' || *m_p == '\t')) ++m_p;
  }
  bool Literal(std::string_view word) {
    if (static_cast<std::size_t>(m_end - m_p) < word.size() || std::string_view(m_p, word.size()) != word) return false;
    m_p += word.size();
    return true;
  }
  bool Value(int depth) {
    if (m_p == m_end) return false;
    switch (*m_p) {
      case '{': return Deeper(depth) && Object(depth + 1);
      case '[': return Deeper(depth) && Array(depth + 1);
      case '"': return String(m_handler.KeepsString() ? kAll : 0) && m_handler.string(m_text);
      case 't': return Literal("true") && m_handler.boolean(true);
      case 'f': return Literal("false") && m_handler.boolean(false);
      case 'n': return Literal("null") && m_handler.null();
      default: return Number();
    }
  }
  bool Deeper(int depth) {
    if (depth < kMaxDepth) return true;
    m_to_library = true;
    return false;
  }
  bool Object(int depth) {
    ++m_p;
    m_handler.start_object(static_cast<std::size_t>(-1));
    SkipSpace();
    if (m_p != m_end && *m_p == '}') return ++m_p, m_handler.end_object();
    for (;;) {
      if (m_p == m_end || *m_p != '"' || !String(Handler::kLongestKey)) return false;
      m_handler.key(m_text);
      SkipSpace();
      if (m_p == m_end || *m_p != ':') return false;
      ++m_p;
      SkipSpace();
      if (!Value(depth)) return false;
      SkipSpace();
      if (m_p == m_end) return false;
      if (*m_p == '}') return ++m_p, m_handler.end_object();
      if (*m_p != ',') return false;
      ++m_p;
      SkipSpace();
    }
  }
  bool Array(int depth) {
    ++m_p;
    m_handler.start_array(static_cast<std::size_t>(-1));
    SkipSpace();
    if (m_p != m_end && *m_p == ']') return ++m_p, m_handler.end_array();
    for (;;) {
      if (!Value(depth)) return false;
      SkipSpace();
      if (m_p == m_end) return false;
      if (*m_p == ']') return ++m_p, m_handler.end_array();
      if (*m_p != ',') return false;
      ++m_p;
      SkipSpace();
    }
  }
  bool Digits() {
    const char* start = m_p;
    while (m_p != m_end && *m_p >= '0' && *m_p <= '9') ++m_p;
    return m_p != start;
  }
  // A number as the library reads it: a whole number that fits 64 bits (signed when
  // negative) is whole, anything else a double.
  bool Number() {
    const char* start = m_p;
    const bool negative = *m_p == '-';
    if (negative) ++m_p;
    if (m_p == m_end) return false;
    if (*m_p == '0') {
      ++m_p;
    } else if (!Digits()) {
      return false;
    }
    bool whole = true;
    if (m_p != m_end && *m_p == '.') {
      ++m_p;
      if (!Digits()) return false;
      whole = false;
    }
    if (m_p != m_end && (*m_p == 'e' || *m_p == 'E')) {
      ++m_p;
      if (m_p != m_end && (*m_p == '+' || *m_p == '-')) ++m_p;
      if (!Digits()) return false;
      whole = false;
    }
    if (whole) {
      if (negative) {
        std::int64_t v = 0;
        if (std::from_chars(start, m_p, v).ec == std::errc()) return m_handler.number_integer(v);
      } else {
        std::uint64_t v = 0;
        if (std::from_chars(start, m_p, v).ec == std::errc()) return m_handler.number_unsigned(v);
      }
    }
    double v = 0;
    if (std::from_chars(start, m_p, v).ec != std::errc() || !std::isfinite(v)) {
      m_to_library = true;  // beyond a double's range either way: the library decides
      return false;
    }
    return m_handler.number_float(v, m_no_text);
  }
  // Four hex digits of a \u escape.
  bool Code(std::uint32_t& code) {
    if (m_end - m_p < 4) return false;
    code = 0;
    for (int i = 0; i < 4; ++i) {
      const char c = *m_p++;
      const int digit = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
      if (digit < 0) return false;
      code = code * 16 + static_cast<std::uint32_t>(digit);
    }
    return true;
  }
  // After "\u": one character, a pair of surrogates for one beyond U+FFFF.
  bool Escape(std::string& into) {
    std::uint32_t code = 0;
    if (!Code(code) || (code >= 0xDC00 && code <= 0xDFFF)) return false;
    if (code >= 0xD800 && code <= 0xDBFF) {
      std::uint32_t low = 0;
      if (!Literal("\\u") || !Code(low) || low < 0xDC00 || low > 0xDFFF) return false;
      code = 0x10000 + ((code - 0xD800) << 10) + (low - 0xDC00);
    }
    if (code < 0x80) {
      into += static_cast<char>(code);
    } else if (code < 0x800) {
      into += static_cast<char>(0xC0 | (code >> 6));
      into += static_cast<char>(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
      into += static_cast<char>(0xE0 | (code >> 12));
      into += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
      into += static_cast<char>(0x80 | (code & 0x3F));
    } else {
      into += static_cast<char>(0xF0 | (code >> 18));
      into += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
      into += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
      into += static_cast<char>(0x80 | (code & 0x3F));
    }
    return true;
  }
  // The string at m_p into m_text when it takes at most `keep` bytes, else "" (checked
  // all the same).
  bool String(std::size_t keep) {
    ++m_p;
    m_text.clear();
    bool kept = keep > 0;
    for (;;) {
      // A run of characters taken as they stand, up to the quote, an escape or a fault.
      const char* run = m_p;
      while (m_p != m_end) {
        const auto c = static_cast<unsigned char>(*m_p);
        if (c >= 0x80) {
          const Utf8Char ch = DecodeUtf8(std::string_view(m_p, static_cast<std::size_t>(m_end - m_p)), 0);
          if (ch.code == kNotUtf8) return false;
          m_p += ch.length;
        } else if (c >= 0x20 && c != '"' && c != '\\') {
          ++m_p;
        } else {
          break;
        }
      }
      if (kept && m_text.size() + static_cast<std::size_t>(m_p - run) > keep) {
        kept = false;  // longer than the handler takes: checked, not kept
        m_text.clear();
      }
      if (kept) m_text.append(run, m_p);
      if (m_p == m_end) return false;
      const auto c = static_cast<unsigned char>(*m_p);
      if (c < 0x20) return false;
      if (c == '"') {
        ++m_p;
        return true;
      }
      // c is the backslash
      if (++m_p == m_end) return false;
      if (*m_p == 'u') {
        ++m_p;
        if (!Escape(m_scratch)) return false;
        if (kept) m_text += m_scratch;
        m_scratch.clear();
      } else {
        const char* escapes = "\"\\/bfnrt";
        const char* plain = "\"\\/\b\f\n\r\t";
        const char* at = std::char_traits<char>::find(escapes, 8, *m_p);
        if (at == nullptr) return false;
        if (kept) m_text += plain[at - escapes];
        ++m_p;
      }
      if (kept && m_text.size() > keep) {
        kept = false;  // longer than the handler takes: checked, not kept
        m_text.clear();
      }
    }
  }

  const char* m_begin;
  const char* m_p;
  const char* m_end;
  Handler& m_handler;
  bool m_to_library = false;
  std::string m_text;
  std::string m_scratch;
  std::string m_no_text;
};

}  // namespace iom
