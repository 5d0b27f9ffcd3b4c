// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/FindBar.h"
#include "platform/Translate.h"

#include <algorithm>
#include <string_view>

namespace iom {
namespace {

// Finds the row whose text contains the bar's text, folding only ASCII letters. The needle is
// folded once and the rows one by one until the first match; the outcome goes into the status,
// cleared beforehand.
char FoldAscii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

std::string Folded(std::string_view text) {
  std::string folded(text);
  std::transform(folded.begin(), folded.end(), folded.begin(), FoldAscii);
  return folded;
}

}  // namespace

std::optional<std::size_t> FindBar::Find(const InstructionList& program, Edition edition, int selected,
                                         bool forward) {
  m_state.status.clear();
  if (m_state.text.empty()) return std::nullopt;
  const std::string needle = Folded(m_state.text);
  const std::size_t n = program.Count();
  // Rows in search order: those after the selection (before it, looking back), wrapping
  // round, the selected row last.
  const bool has_selection = selected >= 0 && static_cast<std::size_t>(selected) < n;
  // Without a selection, k = 1 lands on row 0 forward or n - 1 back. With no rows n - 1 wraps, but
  // the loop never runs.
  const std::size_t start = has_selection ? static_cast<std::size_t>(selected) : (forward ? n - 1 : 0);
  for (std::size_t k = 1; k <= n; ++k) {
    // With n = 5 and row 1 selected, forward visits 2, 3, 4, 0, 1 and back 0, 4, 3, 2, 1.
    const std::size_t row = forward ? (start + k) % n : (start + n - k % n) % n;
    if (Folded(program.At(row).Text(edition)).find(needle) != std::string::npos) return row;
  }
  m_state.status = Tr(kNotFound);
  return std::nullopt;
}

}  // namespace iom
