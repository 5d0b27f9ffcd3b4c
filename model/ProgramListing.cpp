// SPDX-License-Identifier: GPL-3.0-or-later
#include "model/ProgramListing.h"

#include <algorithm>
#include <limits>

#include "model/Listing.h"
#include "platform/Utf8.h"

namespace iom {

// Keeps a measured record of each listing row beside the program, so that an edit costs the
// touched rows and a recount of the rule numbers behind them. Measure fills in width and image
// length, Recount sets the rule counters, and Inserted, Removed, Changed and Moved combine the two
// and return the rows to redraw. They read the program as it stands after the edit, so the program
// must be changed first and each edit reported before the next. Row renders its text on demand
// with the stored counter, and TextColumns supplies the widths.
std::size_t TextColumns(const std::string& text) {
  // An upper bound for a window's font: a CJK font may draw any character beyond ASCII
  // ("…", "→") as wide as a Chinese one, so each takes two columns unless it has no
  // width at all (a combining mark), as on a terminal.
  std::size_t columns = 0;
  for (std::size_t i = 0; i < text.size();) {
    const Utf8Char c = DecodeUtf8(text, i);
    columns += c.code < 0x80 ? 1 : CharColumns(c.code) == 0 ? 0 : 2;
    i += c.length;
  }
  return columns;
}

bool ProgramListing::StartsRule(std::size_t i) const {
  return iom::StartsRule(m_program.At(i), i > 0 ? &m_program.At(i - 1) : nullptr);
}

ProgramListing::RowInfo ProgramListing::Measure(std::size_t i) const {
  const Instruction& entry = m_program.At(i);
  RowInfo info;
  // The join word of an action follows from the action alone; that of a condition
  // from the one before it too: the widest its own head flag allows is counted.
  // The words are measured in the language shown (Chinese: 20 and 6 columns).
  std::size_t join = TextColumns(JoinWord(entry, nullptr));
  // The probe keeps the entry's own head flag and tries both values of or_previous behind a
  // default entry that stands in for a preceding condition. Together with the word for no
  // predecessor this covers what a later edit in front of the entry can produce, so its width need
  // not be measured again then.
  if (!entry.m_is_action) {
    const Instruction condition;
    Instruction probe = entry;
    for (const std::uint8_t or_previous : {0, 1}) {
      probe.m_or_previous = or_previous;
      join = std::max(join, TextColumns(JoinWord(probe, &condition)));
    }
  }
  // The width is kept in 16 bits: a wider row is recorded as 65535 instead of wrapping to a small
  // number.
  info.columns = static_cast<std::uint16_t>(
      std::min<std::size_t>(TextColumns(entry.Text(m_edition)) + join, std::numeric_limits<std::uint16_t>::max()));
  info.length = entry.ImageLength(m_edition);
  return info;
}

void ProgramListing::Reset() {
  m_rows.assign(m_program.Count(), RowInfo{});
  m_size = 0;
  std::uint32_t rule = 0;
  for (std::size_t i = 0; i < m_rows.size(); ++i) {
    m_rows[i] = Measure(i);
    if (StartsRule(i)) ++rule;
    m_rows[i].rule = rule;
    m_size += m_rows[i].length;
  }
}

// Whether a row starts a rule depends on its entry and the one before. Once both are untouched and
// the counter matches the old one, the counters behind it match too, and the count can stop. Rows
// before `settled` are rewritten without that test, since their stored counters may be new or out
// of place.
std::size_t ProgramListing::Recount(std::size_t from, std::size_t settled) {
  std::uint32_t rule = from > 0 ? m_rows[from - 1].rule : 0;
  for (std::size_t i = from; i < m_rows.size(); ++i) {
    if (StartsRule(i)) ++rule;
    if (i >= settled && m_rows[i].rule == rule) return i;
    m_rows[i].rule = rule;
  }
  return m_rows.size();
}

// Takes rows 1, 1, 2, 2 (condition, action, twice) and a condition and action inserted at 2: the
// counters become 1, 1, 2, 2, 3, 3 and the span returned is [4, 6).
RowSpan ProgramListing::Inserted(std::size_t first, std::size_t count) {
  std::vector<RowInfo> added(count);
  for (std::size_t k = 0; k < count; ++k) {
    added[k] = Measure(first + k);
    m_size += added[k].length;
  }
  m_rows.insert(m_rows.begin() + static_cast<std::ptrdiff_t>(first), added.begin(), added.end());
  const std::size_t behind = first + count;
  const std::size_t end = Recount(first, behind + 1);
  // The row right behind has a new predecessor, so its join word may differ even if its counter
  // does not; it is included whenever it exists. After an insertion at the end the span is empty.
  return {behind, std::max(end, std::min(behind + 1, m_rows.size()))};
}

RowSpan ProgramListing::Removed(std::size_t first, std::size_t count) {
  const auto begin = m_rows.begin() + static_cast<std::ptrdiff_t>(first);
  // The entries are already gone from the program, so their lengths must come from the stored rows
  // before these are erased.
  for (auto it = begin; it != begin + static_cast<std::ptrdiff_t>(count); ++it) m_size -= it->length;
  m_rows.erase(begin, begin + static_cast<std::ptrdiff_t>(count));
  const std::size_t end = Recount(first, first + 1);
  return {first, std::max(end, std::min(first + 1, m_rows.size()))};
}

RowSpan ProgramListing::Changed(std::size_t first, std::size_t count) {
  for (std::size_t k = first; k < first + count; ++k) {
    // The old length has to leave the sum before Measure overwrites the row.
    m_size -= m_rows[k].length;
    const std::uint32_t rule = m_rows[k].rule;
    m_rows[k] = Measure(k);
    m_rows[k].rule = rule;
    m_size += m_rows[k].length;
  }
  const std::size_t behind = first + count;
  const std::size_t end = Recount(first, behind + 1);
  return {first, std::max(end, std::min(behind + 1, m_rows.size()))};
}

// Repeats the rotation of InstructionList::Move on the stored rows: moving 1 to 3 turns a b c d
// into a c d b. Widths and lengths travel with their entries, so the size sum stays as it is and
// just the counters are redone.
RowSpan ProgramListing::Moved(std::size_t from, std::size_t to) {
  const auto at = [this](std::size_t i) { return m_rows.begin() + static_cast<std::ptrdiff_t>(i); };
  if (from < to) std::rotate(at(from), at(from + 1), at(to + 1));
  else if (to < from) std::rotate(at(to), at(from), at(from + 1));
  const std::size_t first = std::min(from, to);
  const std::size_t behind = std::max(from, to) + 1;
  const std::size_t end = Recount(first, behind + 1);
  return {first, std::max(end, std::min(behind + 1, m_rows.size()))};
}

std::string ProgramListing::Row(std::size_t i) const {
  const Instruction* prev = i > 0 ? &m_program.At(i - 1) : nullptr;
  return ListingRow(m_program.At(i), prev, StartsRule(i) ? m_rows[i].rule : 0, m_edition);
}

std::size_t ProgramListing::WidestRowColumns() const {
  std::size_t widest = 0;
  for (const RowInfo& row : m_rows) widest = std::max<std::size_t>(widest, row.columns);
  // The counter does not fall from row to row, so the last row holds the highest number. With 12
  // rules the number takes 2 + 3 = 5 columns, with 100 rules 6.
  const std::size_t rules = m_rows.empty() ? 0 : m_rows.back().rule;
  const std::size_t number = std::max(std::to_string(rules).size() + kNumberGapColumns, kNoNumberColumns);
  return widest + number;
}

}  // namespace iom
