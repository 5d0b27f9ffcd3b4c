// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/ProfileFile.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <memory>
#include <unordered_map>
#include <utility>

#include "platform/ChunkedTable.h"
#include "platform/FileIo.h"
#include "platform/Gbk.h"
#include "platform/NameTable.h"
#include "platform/ProfileSyntax.h"
#include "platform/RecentKeys.h"

namespace iom {
namespace {

using profile::LineKind;
using profile::LineSpan;

constexpr std::uint32_t kNone = 0xFFFFFFFFu;
// Set in a key entry or a section header that refers to a written line rather than to
// a line of the file's bytes (whose offsets stay below 2^31: files are smaller).
constexpr std::uint32_t kWrittenBit = 0x80000000u;
// A section with up to this many keys is searched key by key: its key lines lie side
// by side in the file, which beats any index. A larger one is sorted once and searched
// by halves, so that a damaged file with huge sections still reads quickly.
constexpr std::size_t kLinearSearchKeys = 16;
constexpr std::string_view kLineBreak = "\r\n";

// Sorts n key lines by their names' hashes, then by offset, moving each hash along with
// its line. A heap sort: in place, whatever the order it is given.
void SortByHash(std::uint32_t* keys, std::uint32_t* hashes, std::size_t n) {
  auto less = [&](std::size_t a, std::size_t b) {
    return hashes[a] != hashes[b] ? hashes[a] < hashes[b] : keys[a] < keys[b];
  };
  auto swap = [&](std::size_t a, std::size_t b) {
    std::swap(keys[a], keys[b]);
    std::swap(hashes[a], hashes[b]);
  };
  auto sift_down = [&](std::size_t root, std::size_t size) {
    for (std::size_t child = 2 * root + 1; child < size; root = child, child = 2 * root + 1) {
      if (child + 1 < size && less(child, child + 1)) ++child;
      if (!less(root, child)) return;
      swap(root, child);
    }
  };
  for (std::size_t i = n / 2; i-- > 0;) sift_down(i, n);
  for (std::size_t size = n; size > 1; --size) {
    swap(0, size - 1);
    sift_down(0, size - 1);
  }
}

// A section found in the file or added since. Its key lines are keys[keys_begin] up to
// the next found section's keys_begin; an added section has none there.
struct SectionRec {
  std::uint32_t header;      // offset of its header line, or kWrittenBit | written line
  std::uint32_t keys_begin;
};

// A line written since loading: a new header or key, or the new text of a file's line.
struct WrittenLine {
  std::size_t offset;               // in the written-text store
  std::uint32_t length;
  std::uint32_t next = kNone;       // next added key line of the same section
  std::uint32_t replaces = kNone;   // offset of the file's line it stands for
  std::uint32_t hash = 0;           // an added key line's FoldedHash of its name
};

// What was written into one section: the key lines added after its last line (in
// order), and whether some of its own key lines have new text.
struct SectionEdits {
  std::uint32_t first_added = kNone;
  std::uint32_t last_added = kNone;
  std::uint32_t added = 0;
  bool replaced = false;
  // Folded key name -> added line, once many keys were added.
  std::unique_ptr<std::unordered_map<std::string, std::uint32_t>> added_index;
};

// A name as the caller spells it (UTF-8), in GBK and folded for lookups.
struct Name {
  std::string utf8;
  std::string gbk;
  std::string folded;
  std::uint32_t hash = 0;  // FoldedHash of the name
  bool filled = false;     // a slot of the cache that holds a name
};

bool IsAscii(std::string_view s) {
  for (char c : s)
    if (static_cast<unsigned char>(c) >= 0x80) return false;
  return true;
}

// Counts what a text holds, so that its tables are sized once.
struct LineCounts {
  std::size_t headers = 0;
  std::size_t keys = 0;
};

// Keys before the first header are not counted: no lookup reaches them.
LineCounts CountLines(std::string_view text) {
  LineCounts counts;
  for (std::size_t pos = 0; pos < text.size();) {
    const LineSpan span = profile::LineAt(text, pos);
    switch (profile::Classify(text.substr(span.begin, span.length))) {
      case LineKind::Section: ++counts.headers; break;
      case LineKind::Key: counts.keys += counts.headers > 0; break;
      case LineKind::Blank: break;
    }
    pos = span.End();
  }
  return counts;
}

}  // namespace

struct ProfileFile::Impl {
  FileBytes m_bytes;                    // the file as loaded
  std::vector<std::uint32_t> m_keys;    // key lines of the found sections, see SectionRec
  ChunkedTable<SectionRec> m_sections;  // found ones in file order, then added ones
  std::uint32_t m_found_sections = 0;
  NameTable m_table;                    // section numbers by name
  std::string m_written;                // text of the lines written since (append-only)
  std::vector<WrittenLine> m_lines;
  std::vector<std::uint32_t> m_edit_of;  // per section: its SectionEdits, or kNone
  std::vector<SectionEdits> m_edits;
  bool m_exists = false;
  // Recently converted names, one slot per hash of the name as given: readers and
  // writers ask for the same section and the same few keys many times in a row, and
  // converting costs far more than a lookup. The slots keep their room, so a name
  // converted again allocates nothing.
  mutable std::array<Name, 32> m_names;
  // The hashes of the key names of the small section searched last, worked out on its
  // first search, so that reading its keys one by one compares numbers, not names.
  mutable std::uint32_t m_hashed_section = kNone;
  mutable std::array<std::uint32_t, kLinearSearchKeys> m_key_hashes{};
  // The section found last: a writer sets the keys of one section one after another.
  mutable std::string m_last_folded;
  mutable std::uint32_t m_last_section = kNone;

  // The name in a slot of the cache: valid until the next conversion.
  const Name& Convert(std::string_view utf8) const;

  std::string_view WrittenText(std::uint32_t line) const {
    return std::string_view(m_written).substr(m_lines[line].offset, m_lines[line].length);
  }
  std::string_view FileLine(std::uint32_t offset) const {
    const LineSpan span = profile::LineAt(m_bytes, offset);
    return std::string_view(m_bytes).substr(span.begin, span.length);
  }
  // The text of a key entry or a header, wherever it lives.
  std::string_view TextOf(std::uint32_t entry) const {
    return (entry & kWrittenBit) != 0 ? WrittenText(entry & ~kWrittenBit) : FileLine(entry);
  }
  std::string_view KeyNameOf(std::uint32_t entry) const {
    return (entry & kWrittenBit) != 0 ? profile::KeyName(WrittenText(entry & ~kWrittenBit))
                                      : profile::KeyNameAt(m_bytes, entry);
  }
  std::uint32_t KeyHashOf(std::uint32_t entry) const { return profile::FoldedHash(KeyNameOf(entry)); }
  std::string_view SectionNameOf(std::uint32_t s) const { return profile::SectionName(TextOf(m_sections[s].header)); }
  // The file offset of the line a key entry stands for.
  std::uint32_t OriginOf(std::uint32_t entry) const {
    return (entry & kWrittenBit) != 0 ? m_lines[entry & ~kWrittenBit].replaces : entry;
  }

  std::pair<std::uint32_t, std::uint32_t> KeyRange(std::uint32_t s) const {
    if (s >= m_found_sections) return {0, 0};
    const std::uint32_t end =
        s + 1 < m_found_sections ? m_sections[s + 1].keys_begin : static_cast<std::uint32_t>(m_keys.size());
    return {m_sections[s].keys_begin, end};
  }

  void Parse();
  void AddFileKey(std::uint32_t s, std::uint32_t offset, std::unique_ptr<RecentKeys>& recent);
  void EndSection(std::uint32_t s);
  void MakeRoomInTable(std::size_t sections);
  // Recognises the section of that name (raw or folded).
  auto SameSection(std::string_view name) const {
    return [this, name](std::uint32_t s) {
      const std::string_view candidate = SectionNameOf(s);
      return candidate.size() == name.size() && profile::FoldedCompare(candidate, name) == 0;
    };
  }
  // The section of that name (raw or folded) and hash, or kNone.
  std::uint32_t FindSection(std::string_view name, std::uint32_t hash) const;
  std::uint32_t FindSection(const Name& name) const;
  std::uint32_t AddSection(const Name& section);

  std::uint32_t FindFileKey(std::uint32_t s, const Name& key) const;
  std::uint32_t FindAddedKey(std::uint32_t s, const Name& key) const;
  // The text of the key line, or an empty optional when the section lacks the key.
  std::optional<std::string_view> FindKeyLine(std::uint32_t s, const Name& key) const;

  SectionEdits& EditsOf(std::uint32_t s);
  // Adds a written line "<a><b><c>", built in place in the store.
  std::uint32_t AddWritten(std::string_view a, std::string_view b, std::string_view c, std::uint32_t replaces);
  void AddKey(std::uint32_t s, const Name& key, std::string_view stored);
  void SetStored(std::string_view section, std::string_view key, std::string_view stored);

  void AppendSectionEdits(std::uint32_t s, std::string& out, std::size_t& copied) const;
  std::size_t MemoryUse() const;
};

void ProfileFile::Impl::Parse() {
  // A text this large is kept as it is but not read, so that offsets fit 31 bits.
  if (m_bytes.size() > kMaxProfileFileBytes) return;
  const LineCounts counts = CountLines(m_bytes);
  m_keys.reserve(counts.keys);
  MakeRoomInTable(counts.headers);
  std::unique_ptr<RecentKeys> recent;  // made for the first large section
  std::uint32_t current = kNone;
  for (std::size_t pos = 0; pos < m_bytes.size();) {
    const LineSpan span = profile::LineAt(m_bytes, pos);
    const std::string_view line = std::string_view(m_bytes).substr(span.begin, span.length);
    const auto offset = static_cast<std::uint32_t>(pos);
    pos = span.End();
    switch (profile::Classify(line)) {
      case LineKind::Blank: break;
      case LineKind::Key:
        if (current != kNone) AddFileKey(current, offset, recent);  // else before any section, or in a duplicate
        break;
      case LineKind::Section: {
        if (current != kNone) EndSection(current);
        const std::string_view name = profile::SectionName(line);
        const std::uint32_t added = m_sections.size();
        if (m_table.FindOrPlace(profile::FoldedHash(name), added, SameSection(name)) != kNone) {
          current = kNone;  // a later duplicate is ignored as a whole
          break;
        }
        current = added;
        m_sections.push_back({offset, static_cast<std::uint32_t>(m_keys.size())});
        break;
      }
    }
  }
  if (current != kNone) EndSection(current);
  m_found_sections = m_sections.size();
}

// Keeps key line `offset` of section s, the last section read so far. Once the section
// is large, a line whose name it already holds nearby is left out.
void ProfileFile::Impl::AddFileKey(std::uint32_t s, std::uint32_t offset, std::unique_ptr<RecentKeys>& recent) {
  const std::size_t held = m_keys.size() - m_sections[s].keys_begin;
  if (held < kLinearSearchKeys) {
    m_keys.push_back(offset);
    return;
  }
  if (!recent) recent = std::make_unique<RecentKeys>();
  auto remember = [&](std::uint32_t key) {
    const std::string_view name = profile::KeyNameAt(m_bytes, key);
    const std::uint32_t earlier = recent->Swap(s, profile::FoldedHash(name), key);
    return earlier != RecentKeys::kNoKey && profile::FoldedCompare(profile::KeyNameAt(m_bytes, earlier), name) == 0;
  };
  if (held == kLinearSearchKeys) {  // the section becomes large with this key
    m_keys.push_back(offset);
    for (std::size_t i = m_sections[s].keys_begin; i < m_keys.size(); ++i) remember(m_keys[i]);
    return;
  }
  if (!remember(offset)) m_keys.push_back(offset);
}

// A large section is sorted by the hashes of its names, and among equal hashes in file
// order, so that the first of equal names is found first. The hashes are worked out
// once and sorted beside the lines, rather than comparing names; the sort is done in
// place, so that the only memory it takes is the hashes' (as much as the lines').
void ProfileFile::Impl::EndSection(std::uint32_t s) {
  const std::size_t begin = m_sections[s].keys_begin;
  if (m_keys.size() - begin <= kLinearSearchKeys) return;
  std::vector<std::uint32_t> hashes(m_keys.size() - begin);
  for (std::size_t i = 0; i < hashes.size(); ++i) hashes[i] = KeyHashOf(m_keys[begin + i]);
  SortByHash(m_keys.data() + begin, hashes.data(), hashes.size());
}

// Makes room for this many sections in all: sized once for a file's headers, grown
// for added sections.
void ProfileFile::Impl::MakeRoomInTable(std::size_t sections) {
  if (m_table.HasRoomFor(sections) && m_table.size() > 0) return;
  m_table.Reset(sections);
  for (std::uint32_t s = 0; s < m_sections.size(); ++s) m_table.Place(s, profile::FoldedHash(SectionNameOf(s)));
}

std::uint32_t ProfileFile::Impl::FindSection(std::string_view name, std::uint32_t hash) const {
  return m_table.Find(hash, SameSection(name));
}

std::uint32_t ProfileFile::Impl::FindSection(const Name& name) const {
  if (m_last_section != kNone && name.folded == m_last_folded) return m_last_section;
  const std::uint32_t s = FindSection(name.folded, name.hash);
  if (s != kNone) {
    m_last_section = s;
    m_last_folded.assign(name.folded);
  }
  return s;
}

std::uint32_t ProfileFile::Impl::AddSection(const Name& section) {
  MakeRoomInTable(m_sections.size() + 1);
  const std::uint32_t s = m_sections.size();
  const std::uint32_t header = AddWritten("[", section.gbk, "]", kNone);
  m_sections.push_back({kWrittenBit | header, static_cast<std::uint32_t>(m_keys.size())});
  m_table.Place(s, section.hash);
  EditsOf(s);
  return s;
}

std::uint32_t ProfileFile::Impl::FindFileKey(std::uint32_t s, const Name& key) const {
  const std::string_view folded = key.folded;
  const auto [begin, end] = KeyRange(s);
  if (begin == end) return kNone;
  const std::uint32_t hash = key.hash;
  if (end - begin <= kLinearSearchKeys) {
    // A replaced line keeps its name, so the hashes stay valid after writes.
    if (m_hashed_section != s) {
      for (std::uint32_t i = begin; i < end; ++i) m_key_hashes[i - begin] = KeyHashOf(m_keys[i]);
      m_hashed_section = s;
    }
    for (std::uint32_t i = begin; i < end; ++i)
      if (m_key_hashes[i - begin] == hash && profile::FoldedEquals(KeyNameOf(m_keys[i]), folded)) return i;
    return kNone;
  }
  const auto last = m_keys.begin() + end;
  auto it = std::lower_bound(m_keys.begin() + begin, last, hash,
                             [this](std::uint32_t entry, std::uint32_t h) { return KeyHashOf(entry) < h; });
  for (; it != last && KeyHashOf(*it) == hash; ++it)
    if (profile::FoldedEquals(KeyNameOf(*it), folded)) return static_cast<std::uint32_t>(it - m_keys.begin());
  return kNone;
}

std::uint32_t ProfileFile::Impl::FindAddedKey(std::uint32_t s, const Name& key) const {
  const std::string_view folded = key.folded;
  if (s >= m_edit_of.size() || m_edit_of[s] == kNone) return kNone;
  const SectionEdits& edits = m_edits[m_edit_of[s]];
  if (edits.added_index) {
    const auto it = edits.added_index->find(std::string(folded));
    return it == edits.added_index->end() ? kNone : it->second;
  }
  const std::uint32_t hash = key.hash;
  for (std::uint32_t line = edits.first_added; line != kNone; line = m_lines[line].next)
    if (m_lines[line].hash == hash && profile::FoldedEquals(profile::KeyName(WrittenText(line)), folded)) return line;
  return kNone;
}

std::optional<std::string_view> ProfileFile::Impl::FindKeyLine(std::uint32_t s, const Name& key) const {
  const std::uint32_t i = FindFileKey(s, key);
  if (i != kNone) return TextOf(m_keys[i]);
  const std::uint32_t added = FindAddedKey(s, key);
  if (added != kNone) return WrittenText(added);
  return std::nullopt;
}

SectionEdits& ProfileFile::Impl::EditsOf(std::uint32_t s) {
  if (m_edit_of.size() < m_sections.size()) m_edit_of.resize(m_sections.size(), kNone);
  if (m_edit_of[s] == kNone) {
    m_edit_of[s] = static_cast<std::uint32_t>(m_edits.size());
    m_edits.emplace_back();
  }
  return m_edits[m_edit_of[s]];
}

std::uint32_t ProfileFile::Impl::AddWritten(std::string_view a, std::string_view b, std::string_view c,
                                            std::uint32_t replaces) {
  const std::size_t length = a.size() + b.size() + c.size();
  m_lines.push_back({m_written.size(), static_cast<std::uint32_t>(length), kNone, replaces});
  m_written.append(a).append(b).append(c);
  return static_cast<std::uint32_t>(m_lines.size() - 1);
}

void ProfileFile::Impl::AddKey(std::uint32_t s, const Name& key, std::string_view stored) {
  const std::uint32_t line = AddWritten(key.gbk, "=", stored, kNone);
  m_lines[line].hash = key.hash;
  SectionEdits& edits = EditsOf(s);
  if (edits.last_added == kNone) {
    edits.first_added = line;
  } else {
    m_lines[edits.last_added].next = line;
  }
  edits.last_added = line;
  ++edits.added;
  if (edits.added_index) {
    edits.added_index->try_emplace(key.folded, line);
  } else if (edits.added > kLinearSearchKeys) {
    edits.added_index = std::make_unique<std::unordered_map<std::string, std::uint32_t>>();
    for (std::uint32_t i = edits.first_added; i != kNone; i = m_lines[i].next)
      edits.added_index->try_emplace(profile::FoldGbk(profile::KeyName(WrittenText(i))), i);
  }
}

const Name& ProfileFile::Impl::Convert(std::string_view utf8) const {
  std::uint32_t h = 2166136261u;  // FNV-1a
  for (char c : utf8) h = (h ^ static_cast<unsigned char>(c)) * 16777619u;
  Name& slot = m_names[(h ^ h >> 16) % m_names.size()];
  if (slot.filled && slot.utf8 == utf8) return slot;
  slot.filled = true;
  slot.utf8.assign(utf8);
  if (IsAscii(utf8)) {
    slot.gbk.assign(utf8);
  } else {
    slot.gbk = Utf8ToGbk(utf8);
  }
  slot.folded = profile::FoldGbk(slot.gbk);
  slot.hash = profile::FoldedHash(slot.folded);
  return slot;
}

// Writes the file's bytes up to and through section s, with its edits: key lines with
// new text in their place, added key lines after its last non-blank line.
void ProfileFile::Impl::AppendSectionEdits(std::uint32_t s, std::string& out, std::size_t& copied) const {
  const SectionEdits& edits = m_edits[m_edit_of[s]];
  const auto [begin, end] = KeyRange(s);
  auto copy_to = [&](std::size_t offset) {
    out.append(m_bytes, copied, offset - copied);
    copied = offset;
  };
  if (edits.replaced) {
    std::vector<std::uint32_t> replaced;
    for (std::uint32_t i = begin; i < end; ++i)
      if ((m_keys[i] & kWrittenBit) != 0) replaced.push_back(m_keys[i] & ~kWrittenBit);
    // A large section is sorted by hash: put its new lines back in file order.
    std::sort(replaced.begin(), replaced.end(),
              [this](std::uint32_t a, std::uint32_t b) { return m_lines[a].replaces < m_lines[b].replaces; });
    for (std::uint32_t line : replaced) {
      const std::uint32_t offset = m_lines[line].replaces;
      copy_to(offset);
      out.append(WrittenText(line));
      out.append(kLineBreak);
      copied = profile::LineAt(m_bytes, offset).End();
    }
  }
  if (edits.first_added == kNone) return;
  // After the last non-blank line of the section: the last key line it holds, or a
  // later one that was left out as a repeat; its header when it has none.
  std::uint32_t last = m_sections[s].header;
  for (std::uint32_t i = begin; i < end; ++i) last = std::max(last, OriginOf(m_keys[i]));
  for (std::size_t pos = profile::LineAt(m_bytes, last).End(); pos < m_bytes.size();) {
    const LineSpan span = profile::LineAt(m_bytes, pos);
    const LineKind kind = profile::Classify(std::string_view(m_bytes).substr(span.begin, span.length));
    if (kind == LineKind::Section) break;
    if (kind == LineKind::Key) last = static_cast<std::uint32_t>(pos);
    pos = span.End();
  }
  copy_to(std::max<std::size_t>(copied, profile::LineAt(m_bytes, last).End()));
  // A last line without a line break gets one now that something follows it.
  if (!out.empty() && out.back() != '\n' && out.back() != '\r') out.append(kLineBreak);
  for (std::uint32_t line = edits.first_added; line != kNone; line = m_lines[line].next) {
    out.append(WrittenText(line));
    out.append(kLineBreak);
  }
}

std::size_t ProfileFile::Impl::MemoryUse() const {
  std::size_t bytes = sizeof(Impl) + m_bytes.capacity() + m_written.capacity();
  bytes += m_keys.capacity() * sizeof(std::uint32_t) + m_sections.MemoryUse();
  bytes += m_table.MemoryUse() + m_lines.capacity() * sizeof(WrittenLine);
  bytes += m_edit_of.capacity() * sizeof(std::uint32_t) + m_edits.capacity() * sizeof(SectionEdits);
  for (const SectionEdits& edits : m_edits) {
    if (!edits.added_index) continue;
    // A node holds the name and the line number; the buckets are pointers.
    bytes += edits.added_index->size() * (sizeof(std::string) + 3 * sizeof(void*)) +
             edits.added_index->bucket_count() * sizeof(void*);
  }
  return bytes;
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

std::string_view ProfileFile::LoadedBytes() const { return m_impl->m_bytes; }

bool ProfileFile::HasSection(std::string_view section) const { return FindSection(section).has_value(); }

std::optional<ProfileFile::SectionRef> ProfileFile::FindSection(std::string_view section) const {
  const std::uint32_t s = m_impl->FindSection(m_impl->Convert(section));
  if (s == kNone) return std::nullopt;
  return SectionRef{s};
}

std::optional<std::string> ProfileFile::Get(std::string_view section, std::string_view key) const {
  const std::optional<SectionRef> s = FindSection(section);
  return s ? Get(*s, key) : std::nullopt;
}

std::string ProfileFile::GetString(std::string_view section, std::string_view key) const {
  return Get(section, key).value_or(std::string());
}

std::uint32_t ProfileFile::GetInt(std::string_view section, std::string_view key) const {
  const std::optional<SectionRef> s = FindSection(section);
  return s ? GetInt(*s, key) : 0;
}

std::optional<std::string> ProfileFile::Get(SectionRef section, std::string_view key) const {
  const std::optional<std::string_view> line = m_impl->FindKeyLine(section.index, m_impl->Convert(key));
  if (!line) return std::nullopt;
  return GbkToUtf8(profile::Unquoted(profile::KeyValue(*line)));
}

std::string ProfileFile::GetString(SectionRef section, std::string_view key) const {
  return Get(section, key).value_or(std::string());
}

std::uint32_t ProfileFile::GetInt(SectionRef section, std::string_view key) const {
  const std::optional<std::string_view> line = m_impl->FindKeyLine(section.index, m_impl->Convert(key));
  return line ? profile::ParseInt(profile::Unquoted(profile::KeyValue(*line))) : 0;
}

void ProfileFile::Reserve(std::size_t lines, std::size_t sections, std::size_t text_bytes) {
  Impl& impl = *m_impl;
  impl.m_lines.reserve(impl.m_lines.size() + lines + sections);
  impl.m_sections.reserve(impl.m_sections.size() + sections);
  impl.m_edits.reserve(impl.m_edits.size() + sections);
  impl.m_edit_of.reserve(impl.m_sections.size() + sections);
  impl.m_written.reserve(impl.m_written.size() + text_bytes);
  impl.MakeRoomInTable(impl.m_sections.size() + sections);
}

void ProfileFile::Set(std::string_view section, std::string_view key, std::string_view value) {
  m_impl->SetStored(section, key, profile::StoredValue(Utf8ToGbk(value)));
}

void ProfileFile::SetInt(std::string_view section, std::string_view key, std::int64_t value) {
  // Digits and a sign are stored as they are: no conversion, no quoting.
  char digits[24];
  const auto [end, ec] = std::to_chars(digits, digits + sizeof digits, value);
  m_impl->SetStored(section, key, std::string_view(digits, static_cast<std::size_t>(end - digits)));
}

void ProfileFile::Impl::SetStored(std::string_view section, std::string_view key, std::string_view stored) {
  std::uint32_t s = FindSection(Convert(section));
  if (s == kNone) s = AddSection(Convert(section));
  const Name& key_name = Convert(key);
  // A value stored exactly so already stays as it is: re-saving an unchanged project
  // then rewrites nothing. A line with a new value keeps its name as spelled there
  // (copied first: the line may lie in the store the new one is appended to).
  const std::uint32_t i = FindFileKey(s, key_name);
  if (i != kNone) {
    const std::uint32_t entry = m_keys[i];
    const std::string_view line = TextOf(entry);
    if (profile::KeyValue(line) == stored) return;
    const std::string name(profile::KeyName(line));
    m_keys[i] = kWrittenBit | AddWritten(name, "=", stored, OriginOf(entry));
    EditsOf(s).replaced = true;
    return;
  }
  const std::uint32_t added = FindAddedKey(s, key_name);
  if (added == kNone) {
    AddKey(s, key_name, stored);
    return;
  }
  if (profile::KeyValue(WrittenText(added)) == stored) return;
  const std::string name(profile::KeyName(WrittenText(added)));
  WrittenLine& line = m_lines[added];
  line.offset = m_written.size();
  line.length = static_cast<std::uint32_t>(name.size() + 1 + stored.size());
  m_written.append(name).append("=").append(stored);
}

std::size_t ProfileFile::SectionCount() const { return m_impl->m_sections.size(); }

std::vector<std::string> ProfileFile::SectionNames(std::string_view prefix) const {
  const std::string folded_prefix = m_impl->Convert(prefix).folded;
  std::vector<std::string> names;
  for (std::uint32_t s = 0; s < m_impl->m_sections.size(); ++s) {
    const std::string_view name = m_impl->SectionNameOf(s);
    if (name.size() < folded_prefix.size()) continue;
    if (profile::FoldedCompare(name.substr(0, folded_prefix.size()), folded_prefix) != 0) continue;
    names.push_back(GbkToUtf8(name));
  }
  return names;
}

std::string ProfileFile::Serialize() const {
  const Impl& impl = *m_impl;
  std::string out;
  out.reserve(impl.m_bytes.size() + impl.m_written.size() + 2 * impl.m_lines.size() + 2);
  std::size_t copied = 0;
  const std::size_t edited = std::min<std::size_t>(impl.m_found_sections, impl.m_edit_of.size());
  for (std::uint32_t s = 0; s < edited; ++s)
    if (impl.m_edit_of[s] != kNone) impl.AppendSectionEdits(s, out, copied);
  out.append(impl.m_bytes, copied);
  for (std::uint32_t s = impl.m_found_sections; s < impl.m_sections.size(); ++s) {
    if (!out.empty() && out.back() != '\n' && out.back() != '\r') out.append(kLineBreak);
    out.append(impl.TextOf(impl.m_sections[s].header));
    out.append(kLineBreak);
    const SectionEdits& edits = impl.m_edits[impl.m_edit_of[s]];
    for (std::uint32_t line = edits.first_added; line != kNone; line = impl.m_lines[line].next) {
      out.append(impl.WrittenText(line));
      out.append(kLineBreak);
    }
  }
  return out;
}

std::size_t ProfileFile::MemoryUse() const { return m_impl->MemoryUse(); }

bool ProfileFile::Save(const std::string& path, std::string* error, OutputLinks links) const {
  return WriteOutput(path, Serialize(), error, links);
}

}  // namespace iom
