// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/WindowsProfileWriter.h"

#include "platform/Gbk.h"

namespace iom::test {
namespace {

// Keeps a profile file as a list of lines and edits that list in place. The constructor splits
// existing bytes, Write looks for the section's header and then for the key below it, and Bytes
// joins the lines again. Section and key names are converted to GBK before they are compared or
// stored.
bool SameName(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    const auto fold = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    if (fold(a[i]) != fold(b[i])) return false;
  }
  return true;
}

bool IsHeader(const std::string& line) { return !line.empty() && line.front() == '[' && line.back() == ']'; }

}  // namespace

WindowsProfileWriter::WindowsProfileWriter(const std::string& file_bytes) {
  for (std::size_t pos = 0; pos < file_bytes.size();) {
    std::size_t end = file_bytes.find("\r\n", pos);
    if (end == std::string::npos) end = file_bytes.size();
    m_lines.push_back(file_bytes.substr(pos, end - pos));
    // Skips the CR LF. After a last line without one, pos passes the size and the loop ends.
    pos = end + 2;
  }
}

void WindowsProfileWriter::Write(const std::string& section, const std::string& key,
                                 const std::string& value_bytes) {
  const std::string header = "[" + Utf8ToGbk(section) + "]";
  const std::string name = Utf8ToGbk(key);
  const std::string line = name + "=" + value_bytes;
  std::size_t s = 0;
  while (s < m_lines.size() && !(IsHeader(m_lines[s]) && SameName(m_lines[s], header))) ++s;
  if (s == m_lines.size()) {
    m_lines.push_back(header);
    m_lines.push_back(line);
    return;
  }
  // The scan stops at the next header or at the end of the list, so when the key is missing, end
  // is already the place to insert it.
  std::size_t end = s + 1;
  for (; end < m_lines.size() && !IsHeader(m_lines[end]); ++end) {
    const std::string& existing = m_lines[end];
    // The '=' must follow the name directly, so writing "ab" leaves "abc=1" alone.
    if (existing.size() > name.size() && existing[name.size()] == '=' &&
        SameName(existing.substr(0, name.size()), name)) {
      // The whole line is replaced, so the key takes the spelling of this call.
      m_lines[end] = line;
      return;
    }
  }
  m_lines.insert(m_lines.begin() + static_cast<std::ptrdiff_t>(end), line);
}

void WindowsProfileWriter::WriteInt(const std::string& section, const std::string& key, std::int64_t value) {
  Write(section, key, std::to_string(value));
}

std::string WindowsProfileWriter::Bytes() const {
  std::string bytes;
  for (const std::string& line : m_lines) bytes += line + "\r\n";
  return bytes;
}

}  // namespace iom::test
