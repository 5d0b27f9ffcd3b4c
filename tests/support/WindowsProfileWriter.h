// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Files laid out byte for byte as the Windows private-profile functions write them
// (WritePrivateProfileStringA, code page 936), for files "from an existing installation":
// "[section]" and "key=value" lines ending in CR LF, no blank lines; an existing key is
// rewritten in place, a new key goes after the last line of its section, a new section
// at the end of the file. Names are given in UTF-8 and stored in GBK; a value is stored
// as the very bytes given, valid GBK or not. Names match ignoring ASCII case.
#include <cstdint>
#include <string>
#include <vector>

namespace iom::test {

class WindowsProfileWriter {
 public:
  WindowsProfileWriter() = default;
  // Continues an existing file (its lines end in CR LF).
  explicit WindowsProfileWriter(const std::string& file_bytes);

  void Write(const std::string& section, const std::string& key, const std::string& value_bytes);
  void WriteInt(const std::string& section, const std::string& key, std::int64_t value);

  std::string Bytes() const;

 private:
  std::vector<std::string> m_lines;  // without their line ends
};

}  // namespace iom::test
