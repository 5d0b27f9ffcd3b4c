#include "platform/ProfileFile.h"

#include <array>
#include <memory>
#include <unordered_map>

#include "platform/FileIo.h"
#include "platform/Gbk.h"

namespace iom {
namespace {

constexpr std::uint32_t kNoLine = 0xFFFFFFFFu;
constexpr std::uint32_t kNoSection = 0xFFFFFFFFu;
// A section with up to this many keys is searched key by key: its key lines usually lie
// side by side in memory, which beats a hash lookup. A larger one gets its own hash map,
// so that a damaged file with huge sections still costs O(1) a lookup.
constexpr std::uint32_t kLinearSearchKeys = 16;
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

// Whether the GBK name `raw` equals the folded name `folded` once folded itself.
bool FoldedEquals(std::string_view raw, std::string_view folded) {
  if (raw.size() != folded.size()) return false;
  for (std::size_t pos = 0; pos < raw.size();) {
    const char c = raw[pos];
    if (static_cast<unsigned char>(c) < 0x80) {
      if ((c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c) != folded[pos]) return false;
      ++pos;
      continue;
    }
    const std::size_t n = GbkCharLength(raw, pos);
    if (raw.compare(pos, n, folded, pos, n) != 0) return false;
    pos += n;
  }
  return true;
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

// An integer value as the classic reader takes it: of the value's first 29 characters,
// leading control characters and blanks are skipped, then an optional sign, then "0x",
// "0o" or "0b" (lower case only) for base 16, 8 or 2, else base 10, then digits up to the
// first character that is none of that base. The number wraps modulo 2^32 and a '-'
// negates it in 32 bits. Anything that is no number reads 0.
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
    return 36;
  };
  std::uint32_t value = 0;
  for (; pos < text.size() && digit(text[pos]) < base; ++pos) value = value * base + digit(text[pos]);
  return negative ? 0u - value : value;
}

// 32 bytes: a project of 100,000 entries has over a million lines.
struct Line {
  std::size_t offset = 0;      // in the file's bytes, or in the written-lines store
  std::uint32_t length = 0;    // without the line end
  std::uint32_t next = kNoLine;
  std::uint32_t next_key = kNoLine;  // next key line of the same section
  Span name;                   // key name or section name, within the line
  Eol eol = Eol::None;
  LineKind kind = LineKind::Blank;
  bool written = false;        // the text lives in the written-lines store
};

static_assert(sizeof(Line) == 32);

// The lines of a file, in chunks of at most 2 MB. One vector of a large file's lines
// would be a block above the allocator's mapping threshold (32 MB), which is mapped
// afresh, and page-faulted afresh, on every load and save; chunks are reused. A chunk
// grows like any vector, so a small file takes little memory.
class LineTable {
 public:
  std::uint32_t size() const { return m_size; }
  Line& operator[](std::uint32_t i) { return m_chunks[i >> kChunkBits][i & kChunkMask]; }
  const Line& operator[](std::uint32_t i) const { return m_chunks[i >> kChunkBits][i & kChunkMask]; }
  void reserve(std::size_t lines) { m_chunks.reserve((lines >> kChunkBits) + 1); }
  std::uint32_t push_back(const Line& line) {
    if ((m_size & kChunkMask) == 0) m_chunks.emplace_back();
    m_chunks.back().push_back(line);
    return m_size++;
  }

 private:
  static constexpr std::uint32_t kChunkBits = 16;
  static constexpr std::uint32_t kChunkMask = (1u << kChunkBits) - 1;
  std::vector<std::vector<Line>> m_chunks;
  std::uint32_t m_size = 0;
};

struct Section {
  std::uint32_t header;        // its header line
  std::uint32_t last_body;     // last non-blank line of the section (its header if none)
  std::uint32_t first_key = kNoLine;
  std::uint32_t last_key = kNoLine;
  std::uint32_t key_count = 0;
  // Folded key name -> first line of that name, once the section has many keys.
  std::unique_ptr<std::unordered_map<std::string, std::uint32_t>> large_index;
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
  LineTable m_lines;           // linked in file order from m_head
  std::uint32_t m_head = kNoLine;
  std::uint32_t m_tail = kNoLine;
  std::vector<Section> m_sections;
  std::unordered_map<std::string, std::uint32_t> m_section_index;  // folded GBK name -> section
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

  std::string_view NameOf(const Line& line) const { return TextOf(line).substr(line.name.begin, line.name.length); }
  std::string_view ValueOf(const Line& line) const;

  void Parse();
  void ClassifyLine(Line& line) const;
  void IndexLine(std::uint32_t index, std::uint32_t& current_section);

  std::uint32_t FindSection(std::string_view folded) const {
    auto it = m_section_index.find(std::string(folded));
    return it == m_section_index.end() ? kNoSection : it->second;
  }
  std::uint32_t FindKey(std::string_view section, std::string_view key) const {
    std::uint32_t s = FindSection(Convert(section).folded);
    return s == kNoSection ? kNoLine : FindKeyIn(s, Convert(key).folded);
  }
  std::uint32_t FindKeyIn(std::uint32_t section, std::string_view folded) const;
  void AddKey(std::uint32_t section, std::uint32_t index);
  std::string_view SectionName(const Section& section) const { return NameOf(m_lines[section.header]); }

  std::uint32_t AddLine(std::string_view text, LineKind kind, Span name);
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
  line.name = equals == std::string_view::npos ? all : Trimmed(text, begin, equals);
}

// The value of a key line, blanks trimmed, quotes kept: what follows the first '='.
std::string_view ProfileFile::Impl::ValueOf(const Line& line) const {
  std::string_view text = TextOf(line);
  std::size_t equals = text.find('=', line.name.begin + line.name.length);
  if (equals == std::string_view::npos) return {};
  Span value = Trimmed(text, equals + 1, text.size());
  return text.substr(value.begin, value.length);
}

void ProfileFile::Impl::IndexLine(std::uint32_t index, std::uint32_t& current_section) {
  const Line& line = m_lines[index];
  if (line.kind == LineKind::Blank) return;
  if (line.kind == LineKind::Section) {
    auto [it, added] =
        m_section_index.try_emplace(FoldGbk(NameOf(line)), static_cast<std::uint32_t>(m_sections.size()));
    if (added) {
      m_sections.push_back({index, index});
      current_section = it->second;
    } else {
      current_section = kNoSection;  // a later duplicate is ignored as a whole
    }
    return;
  }
  if (current_section == kNoSection) return;  // before the first section, or in a duplicate
  AddKey(current_section, index);
  m_sections[current_section].last_body = index;
}

// Adds key line `index` at the end of the section's keys. A later key of a name already
// present is kept but never found: the first one wins.
void ProfileFile::Impl::AddKey(std::uint32_t section, std::uint32_t index) {
  Section& s = m_sections[section];
  if (s.last_key == kNoLine) {
    s.first_key = index;
  } else {
    m_lines[s.last_key].next_key = index;
  }
  s.last_key = index;
  ++s.key_count;
  if (s.large_index) {
    s.large_index->try_emplace(FoldGbk(NameOf(m_lines[index])), index);
  } else if (s.key_count > kLinearSearchKeys) {
    s.large_index = std::make_unique<std::unordered_map<std::string, std::uint32_t>>();
    for (std::uint32_t i = s.first_key; i != kNoLine; i = m_lines[i].next_key)
      s.large_index->try_emplace(FoldGbk(NameOf(m_lines[i])), i);
  }
}

std::uint32_t ProfileFile::Impl::FindKeyIn(std::uint32_t section, std::string_view folded) const {
  const Section& s = m_sections[section];
  if (s.large_index) {
    auto it = s.large_index->find(std::string(folded));
    return it == s.large_index->end() ? kNoLine : it->second;
  }
  for (std::uint32_t i = s.first_key; i != kNoLine; i = m_lines[i].next_key)
    if (FoldedEquals(NameOf(m_lines[i]), folded)) return i;
  return kNoLine;
}

void ProfileFile::Impl::Parse() {
  std::uint32_t current_section = kNoSection;
  const std::size_t size = m_bytes.size();
  // Size the tables once: growing the section index step by step would rehash, and
  // visit every node, again and again.
  std::size_t lines = 1, headers = m_bytes.starts_with('[');
  for (std::size_t i = 0; i < size; ++i) {
    const bool line_end = m_bytes[i] == '\n' || (m_bytes[i] == '\r' && (i + 1 == size || m_bytes[i + 1] != '\n'));
    lines += line_end;
    headers += line_end && i + 1 < size && m_bytes[i + 1] == '[';
  }
  m_lines.reserve(lines);
  m_sections.reserve(headers);
  m_section_index.reserve(headers);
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
    const std::uint32_t index = m_lines.push_back(line);
    LinkAfter(m_tail, index);
    IndexLine(index, current_section);
  }
}

std::uint32_t ProfileFile::Impl::AddLine(std::string_view text, LineKind kind, Span name) {
  Line line;
  line.offset = m_written.size();
  line.length = static_cast<std::uint32_t>(text.size());
  line.written = true;
  line.eol = Eol::CrLf;
  line.kind = kind;
  line.name = name;
  m_written.append(text);
  return m_lines.push_back(line);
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
      AddLine("[" + section.gbk + "]", LineKind::Section, {1, static_cast<std::uint32_t>(section.gbk.size())});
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
  return GbkToUtf8(Unquoted(m_impl->ValueOf(m_impl->m_lines[index])));
}

std::string ProfileFile::GetString(std::string_view section, std::string_view key) const {
  return Get(section, key).value_or(std::string());
}

std::uint32_t ProfileFile::GetInt(std::string_view section, std::string_view key) const {
  std::uint32_t index = m_impl->FindKey(section, key);
  if (index == kNoLine) return 0;
  return ParseInt(Unquoted(m_impl->ValueOf(m_impl->m_lines[index])));
}

std::optional<ProfileFile::SectionRef> ProfileFile::FindSection(std::string_view section) const {
  const std::uint32_t s = m_impl->FindSection(m_impl->Convert(section).folded);
  if (s == kNoSection) return std::nullopt;
  return SectionRef{s};
}

std::optional<std::string> ProfileFile::Get(SectionRef section, std::string_view key) const {
  std::uint32_t index = m_impl->FindKeyIn(section.index, m_impl->Convert(key).folded);
  if (index == kNoLine) return std::nullopt;
  return GbkToUtf8(Unquoted(m_impl->ValueOf(m_impl->m_lines[index])));
}

std::string ProfileFile::GetString(SectionRef section, std::string_view key) const {
  return Get(section, key).value_or(std::string());
}

std::uint32_t ProfileFile::GetInt(SectionRef section, std::string_view key) const {
  std::uint32_t index = m_impl->FindKeyIn(section.index, m_impl->Convert(key).folded);
  if (index == kNoLine) return 0;
  return ParseInt(Unquoted(m_impl->ValueOf(m_impl->m_lines[index])));
}

void ProfileFile::Reserve(std::size_t lines, std::size_t sections, std::size_t text_bytes) {
  Impl& impl = *m_impl;
  impl.m_lines.reserve(impl.m_lines.size() + lines);
  impl.m_sections.reserve(impl.m_sections.size() + sections);
  impl.m_section_index.reserve(impl.m_section_index.size() + sections);
  impl.m_written.reserve(impl.m_written.size() + text_bytes);
}

void ProfileFile::Set(std::string_view section, std::string_view key, std::string_view value) {
  Impl& impl = *m_impl;
  const std::string stored = StoredValue(Utf8ToGbk(value));
  const Name section_name = impl.Convert(section);
  std::uint32_t s = impl.FindSection(section_name.folded);
  if (s == kNoSection) s = impl.AddSection(section_name);
  const Name key_name = impl.Convert(key);
  const std::uint32_t existing = impl.FindKeyIn(s, key_name.folded);
  if (existing != kNoLine) {
    // A value stored exactly so already stays as it is: re-saving an unchanged project
    // then rewrites nothing.
    if (impl.ValueOf(impl.m_lines[existing]) != stored) impl.ReplaceValue(existing, stored);
    return;
  }
  const auto key_length = static_cast<std::uint32_t>(key_name.gbk.size());
  const std::uint32_t index = impl.AddLine(key_name.gbk + "=" + stored, LineKind::Key, {0, key_length});
  impl.LinkAfter(impl.m_sections[s].last_body, index);
  impl.m_sections[s].last_body = index;
  impl.AddKey(s, index);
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
