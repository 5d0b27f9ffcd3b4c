// SPDX-License-Identifier: GPL-3.0-or-later
// Fuzzes the private-profile reader and the project reader's use of it: any bytes must
// parse without crashing, and what is written through the writer must read back.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/ProfileFile.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view bytes(reinterpret_cast<const char*>(data), size);
  iom::ProfileFile profile = iom::ProfileFile::Parse(bytes);
  (void)profile.GetInt("num", "num");
  (void)profile.GetString("第0条", "备注");
  (void)profile.GetString("type", "type");

  // Keys and values taken from the input itself, written and read back.
  const std::size_t cut = size / 3;
  const std::string section(bytes.substr(0, cut / 2));
  const std::string key(bytes.substr(cut / 2, cut - cut / 2));
  const std::string value(bytes.substr(cut));
  bool plain = !key.empty() && !section.empty();
  // Printable ASCII names without the characters that structure a line, and a
  // printable value: everything the program itself ever writes has this shape.
  for (char c : section + key)
    if (c <= ' ' || c > '~' || c == '=' || c == '[' || c == ']') plain = false;
  for (char c : value)
    if (c < ' ' || c > '~') plain = false;
  if (plain) {
    profile.Set(section, key, value);
    iom::ProfileFile again = iom::ProfileFile::Parse(profile.Serialize());
    if (again.Get(section, key) != profile.Get(section, key)) __builtin_trap();
  }
  return 0;
}
