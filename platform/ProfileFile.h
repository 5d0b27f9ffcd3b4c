// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Private-profile (INI) files as the Windows private-profile functions read and write them:
// GBK on disk, UTF-8 here. A file is loaded once, read and updated in memory, and
// written once, atomically (temporary file in the same folder, then rename), keeping
// every line this code does not own. A section is found by hashing, a key by a short
// search in its section (by halves in a large one), so a project of n entries loads
// and saves in time linear in n.
//
// Reading: CR, LF or CR LF end a line; blanks (space, tab) around names and values are
// ignored; a value of two or more characters enclosed in one pair of equal quotes
// (" or ') is read without them; a section header runs from '[' to the last ']' of its
// line (found on GBK characters, so the second byte of a character such as 乚, 81 5D,
// never closes it), blanks inside the brackets are ignored and text after the ']' is
// ignored; a line that starts with '[' but has no ']' is an ordinary key line. Names
// match ignoring the case of ASCII letters only; the first section and the first key of
// a name win (a later duplicate section is ignored as a whole). A line without '=' is a
// key without a value (reads as ""). A line of blanks only is no key. ';' has no special
// meaning: ";x=1" is the key ";x". Key lines before the first section are kept but no
// lookup reaches them. String values are read whole (no length cut). Bytes that are not
// valid GBK read as escapes (see Gbk.h) and are written back as the same bytes, so a
// value read and set again is stored exactly as it was; untouched lines stay as they are.
//
// Writing: an existing key is replaced in place, as "<its name as in the file>=<value>"
// (a line whose value already stands exactly as it would be written is left alone);
// a new key goes after the last non-blank line of its section (blank lines that separate
// it from the next section stay where they are); a new section goes at the end of the
// file as "[section]". Every line written ends in CR LF; untouched lines keep their bytes
// and line ends, and a last line without a line break gets CR LF only when something is
// added after it. A value that starts or ends with a blank, or is itself enclosed in a
// pair of equal quotes, is written wrapped in double quotes so that it reads back
// unchanged. A line break cannot be stored in a value: CR and LF are written as blanks.
// Names given to Set must be usable as names: no '=', CR or LF, no blanks at either end,
// and a key name must not start with '['.
//
// Size: a file larger than kMaxProfileFileBytes is refused by Load. Whatever a file
// holds, reading it takes at most about four times its size: the file's bytes, and per
// line no more than a few bytes of index (nothing for blank lines and lines no lookup
// can reach). Written lines cost memory in proportion to what was written.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/OutputTarget.h"

namespace iom {

constexpr std::size_t kMaxProfileFileBytes = std::size_t{256} << 20;

class ProfileFile {
 public:
  ProfileFile();
  ~ProfileFile();
  ProfileFile(ProfileFile&&) noexcept;
  ProfileFile& operator=(ProfileFile&&) noexcept;

  // Parses the bytes of a file (GBK). Never fails: any bytes give some profile. A text
  // larger than kMaxProfileFileBytes is kept as it is but not read: no section is found.
  static ProfileFile Parse(std::string_view gbk_bytes);

  // Loads a file. A file that does not exist loads as an empty profile (exists() false).
  // A file that exists but cannot be read (or is not a regular file, or is larger than
  // kMaxProfileFileBytes) returns nullopt with `error` set.
  static std::optional<ProfileFile> Load(const std::string& path, std::string* error = nullptr);

  bool exists() const;  // true when Load found the file
  // The bytes the profile was parsed from (a loaded file's contents), edits not included.
  std::string_view LoadedBytes() const;

  bool HasSection(std::string_view section) const;
  // nullopt when the section or the key is missing.
  std::optional<std::string> Get(std::string_view section, std::string_view key) const;
  // Missing string: "".
  std::string GetString(std::string_view section, std::string_view key) const;
  // Missing or non-numeric integer: 0. Read as the Windows function reads it: of the
  // first 29 characters, leading characters up to ' ' skipped, an optional sign, "0x",
  // "0o" or "0b" for base 16, 8 or 2, digits up to the first other character, taken to
  // 32 bits (a negative number gives its two's complement: "-1" reads 4294967295).
  std::uint32_t GetInt(std::string_view section, std::string_view key) const;

  // Makes room for about this many more lines, sections and bytes of written text, so
  // that a large write does not keep growing (and copying) its tables. Only a hint.
  void Reserve(std::size_t lines, std::size_t sections, std::size_t text_bytes);

  // A section looked up once and then read key by key, for readers that take many keys
  // of one section: the same results as naming the section in every call.
  struct SectionRef {
    std::uint32_t index;
  };
  std::optional<SectionRef> FindSection(std::string_view section) const;
  std::optional<std::string> Get(SectionRef section, std::string_view key) const;
  std::string GetString(SectionRef section, std::string_view key) const;
  std::uint32_t GetInt(SectionRef section, std::string_view key) const;

  void Set(std::string_view section, std::string_view key, std::string_view value);
  void SetInt(std::string_view section, std::string_view key, std::int64_t value);

  // Number of distinct (first-occurrence) sections.
  std::size_t SectionCount() const;
  // Their names, in file order, as they stand in the file (blanks trimmed); only those
  // that start with `prefix` (ASCII case ignored) when one is given.
  std::vector<std::string> SectionNames(std::string_view prefix = {}) const;

  // The whole file as GBK bytes.
  std::string Serialize() const;

  // The bytes this profile holds in memory: the file's bytes, its indexes and what was
  // written since (hash maps of written keys estimated).
  std::size_t MemoryUse() const;

  // Not for use by several threads at once, even for reading: lookups keep a small
  // cache of converted names.

  // Writes Serialize() to path as every writer does (WriteOutput: a file atomically, a
  // device or FIFO written into, a link followed or, for `OutputLinks::Own`, replaced).
  // On failure a file on disk is unchanged, false is returned and `error` says why.
  [[nodiscard]] bool Save(const std::string& path, std::string* error = nullptr,
                          OutputLinks links = OutputLinks::Follow) const;

 private:
  struct Impl;
  std::unique_ptr<Impl> m_impl;
};

}  // namespace iom
