#pragma once
// GBK text at the boundaries. In memory every text is UTF-8; files and the bytes
// that travel to the module are Windows code page 936. A character that code page
// lacks is written as its four-byte GB18030 sequence so that nothing typed is lost.
#include <cstddef>
#include <string>
#include <string_view>

namespace iom {

// UTF-8 -> GBK bytes. Invalid UTF-8 input bytes become '?'.
std::string Utf8ToGbk(std::string_view utf8);

// GBK bytes -> UTF-8. Lenient: a byte that decodes to nothing becomes U+FFFD.
std::string GbkToUtf8(std::string_view gbk);

// Number of bytes the UTF-8 text takes in GBK.
std::size_t GbkLength(std::string_view utf8);

// The longest leading part of the UTF-8 text whose GBK form takes at most
// max_bytes bytes, returned as GBK bytes; never cuts inside a character.
std::string Utf8ToGbkLimited(std::string_view utf8, std::size_t max_bytes);

// Length in bytes of the GBK character that starts at gbk[pos] (1, 2 or 4),
// judged on the lead byte and what follows; 1 for a stray byte.
std::size_t GbkCharLength(std::string_view gbk, std::size_t pos);

}  // namespace iom
