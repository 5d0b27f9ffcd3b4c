#pragma once
// Private-profile (INI) files as the classic Windows functions read and write them:
// GBK on disk, UTF-8 here. A file is loaded once, read and updated in memory, and
// written once, atomically (temporary file in the same folder, then rename), keeping
// every line this code does not own. Lookups and updates are O(1) on average, so a
// project of n entries loads and saves in time linear in n.
//
// Reading: CR, LF or CR LF end a line; blanks around names and values are ignored; a
// value of two or more characters enclosed in one pair of equal quotes is read without
// them; a section header runs from '[' to the last ']' of its line; names match ignoring
// the case of ASCII letters only; the first section and the first key of a name win (a
// later duplicate section is ignored as a whole); a line without '=' is a key without a
// value. String values are read whole (no length cut).
//
// Writing: an existing key is replaced in place; a new key goes at the end of its
// section, a new section at the end of the file as "[section]"; every line written ends
// in CR LF. A value that starts or ends with a blank, or is itself enclosed in a pair of
// equal quotes, is written wrapped in double quotes so that it reads back unchanged.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace iom {

class ProfileFile {
 public:
  ProfileFile();
  ~ProfileFile();
  ProfileFile(ProfileFile&&) noexcept;
  ProfileFile& operator=(ProfileFile&&) noexcept;

  // Parses the bytes of a file (GBK). Never fails: any bytes give some profile.
  static ProfileFile Parse(std::string_view gbk_bytes);

  // Loads a file. A file that does not exist loads as an empty profile (exists() false).
  // A file that exists but cannot be read returns nullopt with `error` set.
  static std::optional<ProfileFile> Load(const std::string& path, std::string* error = nullptr);

  bool exists() const;  // true when Load found the file

  bool HasSection(std::string_view section) const;
  // nullopt when the section or the key is missing.
  std::optional<std::string> Get(std::string_view section, std::string_view key) const;
  // Missing string: "".
  std::string GetString(std::string_view section, std::string_view key) const;
  // Missing or non-numeric integer: 0. Optional sign, decimal digits up to the first
  // other character, taken to 32 bits as the Windows function does.
  std::uint32_t GetInt(std::string_view section, std::string_view key) const;

  void Set(std::string_view section, std::string_view key, std::string_view value);
  void SetInt(std::string_view section, std::string_view key, std::int64_t value);

  // Number of distinct (first-occurrence) sections.
  std::size_t SectionCount() const;

  // The whole file as GBK bytes.
  std::string Serialize() const;

  // Writes Serialize() atomically to path. On failure the file on disk is unchanged,
  // false is returned and `error` says why (the system's text).
  bool Save(const std::string& path, std::string* error = nullptr) const;

 private:
  struct Impl;
  std::unique_ptr<Impl> m_impl;
};

}  // namespace iom
