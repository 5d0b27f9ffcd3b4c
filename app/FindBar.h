// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The find bar of the main window: the text looked for and what the last search found.
// A search looks through the entries' texts (the instruction text with its remark, as
// the listing shows them after the join word), ASCII letters in either case, from the
// row after the selected one (before it, looking back) round to the selected row.
#include <cstddef>
#include <optional>
#include <string>

#include "editions/Edition.h"
#include "model/InstructionList.h"
#include "platform/Translate.h"

namespace iom {

struct FindState {
  bool open = false;
  std::string text;
  std::string status;  // "" or kNotFound
  bool operator==(const FindState&) const = default;
};

class FindBar {
 public:
  static constexpr const char* kNotFound = N_("未找到");

  const FindState& State() const { return m_state; }
  void Open() { m_state.open = true; }
  void Close() {
    m_state.open = false;
    m_state.status.clear();
  }
  void SetText(const std::string& text) {
    m_state.text = text;
    m_state.status.clear();
  }
  // Looks for the text from `selected` (-1: none) on, forward or back, wrapping round.
  // Returns the row found; without one the status says so. An empty text finds nothing
  // and says nothing.
  std::optional<std::size_t> Find(const InstructionList& program, Edition edition, int selected, bool forward);

 private:
  FindState m_state;
};

}  // namespace iom
