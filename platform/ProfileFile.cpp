#include "platform/ProfileFile.h"

#include <array>
#include <cstring>
#include <unordered_map>

#include "platform/FileIo.h"
#include "platform/Gbk.h"

namespace iom {
namespace {

constexpr std::uint32_t kNoLine = 0xFFFFFFFFu;
constexpr std::uint32_t kNoSection = 0xFFFFFFFFu;
constexpr std::string_view kLineBreak = "\r\n";

enum class Eol : std::uint8_t { None, Cr, Lf, CrLf };
enum class LineKind : std::uint8_t { Blank, Section, Key };

std::string_view EolBytes(Eol eol) {
  switch (eol) {
    case Eol::Cr: return "\r";
    case Eol::Lf: return "\n";
    case Eol::CrLf: return "\r\n";
    case Eol::None: break;
  }
  return {};
}

// Blanks, quotes, '=', CR and LF are all below 0x40, so none of them can be the second
// byte of a GBK character (0x40..0xFE) or a byte of a four-byte GB18030 sequence
// (0x30..0x39, 0x81..0xFE): searching for them byte by byte is safe. Only '[' and ']'
// need a walk over whole characters.
bool IsBlank(char c) { return c == ' ' || c == '\t'; }

bool IsQuote(char c) { return c == '"' || c == '\''; }

bool IsAscii(std::string_view s) {
  for (char c : s)
    if (static_cast<unsigned char>(c) >= 0x80) return false;
  return true;
}

// Names are compared in their GBK form with ASCII letters lower-cased. Only characters
// of one byte are folded: the second byte of a double-byte character may be a letter
// (丄 is 81 41) and must stay as it is.
std::string FoldGbk(std::string_view gbk) {
  std::string folded(gbk);
  for (std::size_t pos = 0; pos < folded.size();) {
    char& c = folded[pos];
    if (static_cast<unsigned char>(c) < 0x80) {
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
      ++pos;
    } else {
      pos += GbkCharLength(folded, pos);
    }
  }
  return folded;
}

// Position of the last ']' that stands as a character of its own in gbk[from, to), or npos.
std::size_t LastClosingBracket(std::string_view gbk, std::size_t from, std::size_t to) {
  std::size_t found = std::string_view::npos;
  std::string_view line = gbk.substr(0, to);
  for (std::size_t pos = from; pos < to;) {
    if (line[pos] == ']') found = pos;
    pos += GbkCharLength(line, pos);
  }
  return found;
}

struct Span {
  std::uint32_t begin = 0;
  std::uint32_t length = 0;
};

// Narrows [begin, end) of text to its non-blank part.
Span Trimmed(std::string_view text, std::size_t begin, std::size_t end) {
  while (begin < end && IsBlank(text[begin])) ++begin;
  while (end > begin && IsBlank(text[end - 1])) --end;
  return {static_cast<std::uint32_t>(begin), static_cast<std::uint32_t>(end - begin)};
}

std::string_view Unquoted(std::string_view value) {
  if (value.size() >= 2 && IsQuote(value.front()) && value.front() == value.back())
    return value.substr(1, value.size() - 2);
  return value;
}

// The form a value is stored in: line breaks become blanks, and a value that would lose
// its outer blanks or quotes on reading is wrapped in double quotes.
std::string StoredValue(std::string gbk) {
  for (char& c : gbk)
    if (c == '\r' || c == '\n') c = ' ';
  if (gbk.empty()) return gbk;
  const bool needs_quotes = IsBlank(gbk.front()) || IsBlank(gbk.back()) ||
                            (gbk.size() >= 2 && IsQuote(gbk.front()) && gbk.front() == gbk.back());
  return needs_quotes ? "\"" + gbk + "\"" : gbk;
}

std::uint32_t ParseInt(std::string_view text) {
  std::size_t pos = 0;
  bool negative = false;
  if (pos < text.size() && (text[pos] == '+' || text[pos] == '-')) negative = text[pos++] == '-';
  std::uint32_t value = 0;
  for (; pos < text.size() && text[pos] >= '0' && text[pos] <= '9'; ++pos)
    value = value * 10u + static_cast<std::uint32_t>(text[pos] - '0');
  return negative ? 0u - value : value;
}

struct Line {
  std::size_t offset = 0;      // in the file's bytes, or in the written-lines store
  std::uint32_t length = 0;    // without the line end
  std::uint32_t next = kNoLine;
  Span name;                   // key name or section name, within the line
  Span value;                  // key value (trimmed, quotes kept), within the line
  Eol eol = Eol::None;
  LineKind kind = LineKind::Blank;
  bool written = false;        // the text lives in the written-lines store
};

struct Section {
  std::uint32_t header;        // its header line
  std::uint32_t last_body;     // last non-blank line of the section (its header if none)
};

// A name as the caller spells it (UTF-8), in GBK and folded for lookups.
struct Name {
  std::string utf8;
  std::string gbk;
  std::string folded;
};

}  // namespace

struct ProfileFile::Impl {
  std::string m_bytes;         // the file as loaded
  std::string m_written;       // text of lines written since (append-only)
  std::vector<Line> m_lines;   // linked in file order from m_head
  std::uint32_t m_head = kNoLine;
  std::uint32_t m_tail = kNoLine;
  std::vector<Section> m_sections;
  std::unordered_map<std::string, std::uint32_t> m_section_index;  // folded GBK name -> section
  std::unordered_map<std::string, std::uint32_t> m_key_index;      // KeyId -> line
  bool m_exists = false;
  // Recently converted non-ASCII names: readers and writers ask for the same section
  // and the same few keys many times in a row, and converting costs far more than a
  // lookup.
  mutable std::array<Name, 4> m_names;
  mutable std::size_t m_next_name = 0;

  Name Convert(std::string_view utf8) const;

  std::string_view TextOf(const Line& line) const {
    const std::string& store = line.written ? m_written : m_bytes;
    return std::string_view(store).substr(line.offset, line.length);
  }

  static std::string KeyId(std::uint32_t section, std::string_view folded_key) {
    std::string id(sizeof section, '\0');
    std::memcpy(id.data(), &section, sizeof section);
    id.append(folded_key);
    return id;
  }

  void Parse();
  void ClassifyLine(Line& line) const;
  void IndexLine(std::uint32_t index, std::uint32_t& current_section);

  std::uint32_t FindSection(std::string_view folded) const {
    auto it = m_section_index.find(std::string(folded));
    return it == m_section_index.end() ? kNoSection : it->second;
  }
  std::uint32_t FindKey(std::string_view section, std::string_view key) const {
    std::uint32_t s = FindSection(Convert(section).folded);
    if (s == kNoSection) return kNoLine;
    auto it = m_key_index.find(KeyId(s, Convert(key).folded));
    return it == m_key_index.end() ? kNoLine : it->second;
  }
  std::string_view SectionName(const Section& section) const {
    const Line& header = m_lines[section.header];
    return TextOf(header).substr(header.name.begin, header.name.length);
  }

  std::uint32_t AddLine(std::string_view text, LineKind kind, Span name, Span value);
  void LinkAfter(std::uint32_t prev, std::uint32_t index);
  std::uint32_t AddSection(const Name& section);
  void ReplaceValue(std::uint32_t index, std::string_view stored_value);
};

void ProfileFile::Impl::ClassifyLine(Line& line) const {
  std::string_view text = TextOf(line);
  Span all = Trimmed(text, 0, text.size());
  line.kind = LineKind::Blank;
  if (all.length == 0) return;
  const std::size_t begin = all.begin, end = all.begin + all.length;
  if (text[begin] == '[') {
    std::size_t close = LastClosingBracket(text, begin + 1, end);
    if (close != std::string_view::npos) {
      line.kind = LineKind::Section;
      line.name = Trimmed(text, begin + 1, close);
      return;
    }
  }
  line.kind = LineKind::Key;
  std::size_t equals = text.substr(0, end).find('=', begin);
  if (equals == std::string_view::npos) {
    line.name = all;
    line.value = {static_cast<std::uint32_t>(end), 0};
  } else {
    line.name = Trimmed(text, begin, equals);
    line.value = Trimmed(text, equals + 1, end);
  }
}

void ProfileFile::Impl::IndexLine(std::uint32_t index, std::uint32_t& current_section) {
  const Line& line = m_lines[index];
  if (line.kind == LineKind::Blank) return;
  std::string folded = FoldGbk(TextOf(line).substr(line.name.begin, line.name.length));
  if (line.kind == LineKind::Section) {
    auto [it, added] = m_section_index.try_emplace(std::move(folded), static_cast<std::uint32_t>(m_sections.size()));
    if (added) {
      m_sections.push_back({index, index});
      current_section = it->second;
    } else {
      current_section = kNoSection;  // a later duplicate is ignored as a whole
    }
    return;
  }
  if (current_section == kNoSection) return;  // before the first section, or in a duplicate
  m_key_index.try_emplace(KeyId(current_section, folded), index);
  m_sections[current_section].last_body = index;
}

void ProfileFile::Impl::Parse() {
  std::uint32_t current_section = kNoSection;
  const std::size_t size = m_bytes.size();
  std::size_t pos = 0;
  while (pos < size) {
    std::size_t end = pos;
    while (end < size && m_bytes[end] != '\r' && m_bytes[end] != '\n') ++end;
    Line line;
    line.offset = pos;
    line.length = static_cast<std::uint32_t>(end - pos);
    if (end < size && m_bytes[end] == '\r') {
      line.eol = end + 1 < size && m_bytes[end + 1] == '\n' ? Eol::CrLf : Eol::Cr;
    } else if (end < size) {
      line.eol = Eol::Lf;
    }
    pos = end + EolBytes(line.eol).size();
    ClassifyLine(line);
    const auto index = static_cast<std::uint32_t>(m_lines.size());
    m_lines.push_back(line);
    LinkAfter(m_tail, index);
    IndexLine(index, current_section);
  }
}

std::uint32_t ProfileFile::Impl::AddLine(std::string_view text, LineKind kind, Span name, Span value) {
  Line line;
  line.offset = m_written.size();
  line.length = static_cast<std::uint32_t>(text.size());
  line.written = true;
  line.eol = Eol::CrLf;
  line.kind = kind;
  line.name = name;
  line.value = value;
  m_written.append(text);
  m_lines.push_back(line);
  return static_cast<std::uint32_t>(m_lines.size() - 1);
}

// Links line `index` after line `prev` (at the head when prev is kNoLine).
void ProfileFile::Impl::LinkAfter(std::uint32_t prev, std::uint32_t index) {
  if (prev == kNoLine) {
    m_lines[index].next = m_head;
    m_head = index;
  } else {
    m_lines[index].next = m_lines[prev].next;
    m_lines[prev].next = index;
  }
  if (prev == m_tail) m_tail = index;
}

std::uint32_t ProfileFile::Impl::AddSection(const Name& section) {
  const std::uint32_t index =
      AddLine("[" + section.gbk + "]", LineKind::Section, {1, static_cast<std::uint32_t>(section.gbk.size())}, {});
  LinkAfter(m_tail, index);
  const auto s = static_cast<std::uint32_t>(m_sections.size());
  m_sections.push_back({index, index});
  m_section_index.emplace(section.folded, s);
  return s;
}

Name ProfileFile::Impl::Convert(std::string_view utf8) const {
  if (IsAscii(utf8)) return {std::string(utf8), std::string(utf8), FoldGbk(utf8)};
  for (const Name& name : m_names)
    if (name.utf8 == utf8) return name;
  Name& slot = m_names[m_next_name];
  m_next_name = (m_next_name + 1) % m_names.size();
  slot.utf8.assign(utf8);
  slot.gbk = Utf8ToGbk(utf8);
  slot.folded = FoldGbk(slot.gbk);
  return slot;
}
void ProfileFile::Impl::ReplaceValue(std::uint32_t index, std::string_view stored_value) {
  const Line& old = m_lines[index];
  std::string text(TextOf(old).substr(old.name.begin, old.name.length));
  const auto name_length = static_cast<std::uint32_t>(text.size());
  text += '=';
  text.append(stored_value);
  Line& line = m_lines[index];
  line.offset = m_written.size();
  line.length = static_cast<std::uint32_t>(text.size());
  line.written = true;
  line.eol = Eol::CrLf;
  line.name = {0, name_length};
  line.value = {name_length + 1, static_cast<std::uint32_t>(stored_value.size())};
  m_written.append(text);
}

ProfileFile::ProfileFile() : m_impl(std::make_unique<Impl>()) {}
ProfileFile::~ProfileFile() = default;
ProfileFile::ProfileFile(ProfileFile&&) noexcept = default;
ProfileFile& ProfileFile::operator=(ProfileFile&&) noexcept = default;

ProfileFile ProfileFile::Parse(std::string_view gbk_bytes) {
  ProfileFile file;
  file.m_impl->m_bytes.assign(gbk_bytes);
  file.m_impl->Parse();
  return file;
}

std::optional<ProfileFile> ProfileFile::Load(const std::string& path, std::string* error) {
  ProfileFile file;
  switch (ReadWholeFile(path, kMaxProfileFileBytes, file.m_impl->m_bytes, error)) {
    case ReadOutcome::Failed: return std::nullopt;
    case ReadOutcome::Missing: return file;
    case ReadOutcome::Read: break;
  }
  file.m_impl->m_exists = true;
  file.m_impl->Parse();
  return file;
}

bool ProfileFile::exists() const { return m_impl->m_exists; }

bool ProfileFile::HasSection(std::string_view section) const {
  return m_impl->FindSection(m_impl->Convert(section).folded) != kNoSection;
}

std::optional<std::string> ProfileFile::Get(std::string_view section, std::string_view key) const {
  std::uint32_t index = m_impl->FindKey(section, key);
  if (index == kNoLine) return std::nullopt;
  const Line& line = m_impl->m_lines[index];
  return GbkToUtf8(Unquoted(m_impl->TextOf(line).substr(line.value.begin, line.value.length)));
}

std::string ProfileFile::GetString(std::string_view section, std::string_view key) const {
  return Get(section, key).value_or(std::string());
}

std::uint32_t ProfileFile::GetInt(std::string_view section, std::string_view key) const {
  std::uint32_t index = m_impl->FindKey(section, key);
  if (index == kNoLine) return 0;
  const Line& line = m_impl->m_lines[index];
  return ParseInt(Unquoted(m_impl->TextOf(line).substr(line.value.begin, line.value.length)));
}

void ProfileFile::Set(std::string_view section, std::string_view key, std::string_view value) {
  Impl& impl = *m_impl;
  const std::string stored = StoredValue(Utf8ToGbk(value));
  const Name section_name = impl.Convert(section);
  std::uint32_t s = impl.FindSection(section_name.folded);
  if (s == kNoSection) s = impl.AddSection(section_name);
  const Name key_name = impl.Convert(key);
  std::string id = Impl::KeyId(s, key_name.folded);
  auto it = impl.m_key_index.find(id);
  if (it != impl.m_key_index.end()) {
    impl.ReplaceValue(it->second, stored);
    return;
  }
  const auto key_length = static_cast<std::uint32_t>(key_name.gbk.size());
  const std::uint32_t index = impl.AddLine(key_name.gbk + "=" + stored, LineKind::Key, {0, key_length},
                                           {key_length + 1, static_cast<std::uint32_t>(stored.size())});
  impl.LinkAfter(impl.m_sections[s].last_body, index);
  impl.m_sections[s].last_body = index;
  impl.m_key_index.emplace(std::move(id), index);
}

void ProfileFile::SetInt(std::string_view section, std::string_view key, std::int64_t value) {
  Set(section, key, std::to_string(value));
}

std::size_t ProfileFile::SectionCount() const { return m_impl->m_sections.size(); }

std::vector<std::string> ProfileFile::SectionNames(std::string_view prefix) const {
  const std::string folded_prefix = m_impl->Convert(prefix).folded;
  std::vector<std::string> names;
  for (const Section& s : m_impl->m_sections) {
    std::string_view name = m_impl->SectionName(s);
    if (name.size() < folded_prefix.size() || FoldGbk(name.substr(0, folded_prefix.size())) != folded_prefix)
      continue;
    names.push_back(GbkToUtf8(name));
  }
  return names;
}

std::string ProfileFile::Serialize() const {
  const Impl& impl = *m_impl;
  std::string out;
  out.reserve(impl.m_bytes.size() + impl.m_written.size() + 2 * impl.m_lines.size());
  for (std::uint32_t i = impl.m_head; i != kNoLine; i = impl.m_lines[i].next) {
    const Line& line = impl.m_lines[i];
    out.append(impl.TextOf(line));
    // A last line without a line break gets one when something now follows it.
    out.append(line.eol == Eol::None && line.next != kNoLine ? kLineBreak : EolBytes(line.eol));
  }
  return out;
}

bool ProfileFile::Save(const std::string& path, std::string* error) const {
  return WriteFileAtomically(path, Serialize(), error);
}

}  // namespace iom
