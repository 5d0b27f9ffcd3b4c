// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// GBK text at the boundaries. In memory every text is UTF-8; files and the bytes
// that travel to the module are Windows code page 936. A character that code page
// lacks is written as its four-byte GB18030 sequence so that nothing typed is lost.
//
// Bytes that are no character (0xFF, a lead byte without its trail, a sequence that
// would encode back to other bytes) are carried through memory as they came: each
// becomes an escape, the UTF-8 form of a lone surrogate U+DC80..U+DCFF that no text
// ever holds, and encodes back to its byte. So a text read from a file or a module is
// written and sent as the very bytes it came as. An escape is no character to show:
// ShownText gives the text with each of them as U+FFFD.
#include <cstddef>
#include <string>
#include <string_view>

namespace iom {

// UTF-8 -> GBK bytes. An escape gives back its byte; other invalid UTF-8 input bytes
// become '?'.
std::string Utf8ToGbk(std::string_view utf8);

// GBK bytes -> UTF-8. Never fails and loses nothing: a byte that decodes to no
// character becomes an escape, so Utf8ToGbk(GbkToUtf8(b)) == b for any bytes b.
std::string GbkToUtf8(std::string_view gbk);

// The text as a person is shown it: every escape (a byte that is no character) as
// U+FFFD. Only for showing; what is stored or sent keeps the escapes.
std::string ShownText(std::string_view utf8);

// True when the text holds an escape.
bool HasRawBytes(std::string_view utf8);

// Number of bytes the UTF-8 text takes in GBK.
std::size_t GbkLength(std::string_view utf8);

// The longest leading part of the UTF-8 text whose GBK form takes at most
// max_bytes bytes, returned as GBK bytes; never cuts inside a character.
std::string Utf8ToGbkLimited(std::string_view utf8, std::size_t max_bytes);

// Length in bytes of the GBK character that starts at gbk[pos] (1, 2 or 4),
// judged on the lead byte and what follows; 1 for a stray byte.
std::size_t GbkCharLength(std::string_view gbk, std::size_t pos);

}  // namespace iom
