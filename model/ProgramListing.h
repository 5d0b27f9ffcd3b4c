// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The listing of the program the main window shows, kept up to date piece by piece:
// a row's text is rendered only when it is asked for, and after a change only the rule
// numbers behind it are counted again, as far as they differ. Holds 8 bytes a row (the
// rule counter, the image length and the text width of each entry).
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "editions/Edition.h"
#include "model/InstructionList.h"

namespace iom {

// Rows [first, end).
struct RowSpan {
  std::size_t first = 0;
  std::size_t end = 0;
  bool Empty() const { return end <= first; }
  bool operator==(const RowSpan&) const = default;
};

class ProgramListing {
 public:
  // Follows `program`, which must outlive it; Reset() before the first use.
  ProgramListing(const InstructionList& program, Edition edition) : m_program(program), m_edition(edition) {}

  // The program was replaced as a whole.
  void Reset();
  // Entries [first, first + count) were inserted. Returns the rows behind them whose
  // text changed (a new join word, a new rule number).
  RowSpan Inserted(std::size_t first, std::size_t count);
  // `count` entries were removed at `first`. Returns the rows from `first` on whose
  // text changed.
  RowSpan Removed(std::size_t first, std::size_t count);
  // Entries [first, first + count) changed in place. Returns the rows whose text
  // changed, these included.
  RowSpan Changed(std::size_t first, std::size_t count);
  // The entry at `from` was moved to `to`. Returns the rows whose text changed.
  RowSpan Moved(std::size_t from, std::size_t to);

  std::size_t Count() const { return m_rows.size(); }
  // The text of row i, as RenderListing would give it.
  std::string Row(std::size_t i) const;
  // The sum of the image lengths.
  std::uint32_t ProgramSize() const { return m_size; }
  // The width of the widest row in columns (an ASCII character takes one, any other
  // two), from the widest entry text, the widest join word it can have and the widest
  // rule number; an upper bound for sizing the list without shaping every row.
  std::size_t WidestRowColumns() const;

 private:
  struct RowInfo {
    std::uint32_t rule = 0;     // the number of rules that start at or before this row
    std::uint16_t columns = 0;  // width of the entry's join word and text
    std::uint8_t length = 0;    // the entry's image length
  };

  RowInfo Measure(std::size_t i) const;
  bool StartsRule(std::size_t i) const;
  // Counts the rules again from `from`, stopping at the first row at or after `settled`
  // whose counter came out as before (from there on nothing differs). Returns where it
  // stopped.
  std::size_t Recount(std::size_t from, std::size_t settled);

  const InstructionList& m_program;
  Edition m_edition;
  std::vector<RowInfo> m_rows;
  std::uint32_t m_size = 0;
};

// Display width of UTF-8 text in columns (see WidestRowColumns).
std::size_t TextColumns(const std::string& text);

}  // namespace iom
