// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/RecoveryCopiesDialog.h"

#include <utility>

namespace iom {

// Backs a list of recovery copies from which one can be opened or deleted. m_rows maps the rows
// still listed to indexes in m_items, and m_selected is a position in m_rows, or -1 for none.
// Deleting shortens m_rows alone, so item indexes stay valid.
std::vector<std::string> RecoveryCopiesDialog::ColumnTitles() {
  return {Tr("工程"), Tr("时间"), Tr("程序条数"), Tr("状态")};
}

RecoveryCopiesDialog::RecoveryCopiesDialog(std::vector<Item> items, Prompter& prompter, std::string caption,
                                           RemoveFn remove)
    : m_items(std::move(items)), m_prompter(prompter), m_caption(std::move(caption)), m_remove(std::move(remove)) {
  for (std::size_t i = 0; i < m_items.size(); ++i) m_rows.push_back(i);
  if (!m_rows.empty()) m_selected = 0;
}

void RecoveryCopiesDialog::OnSelect(int row) {
  m_selected = row >= 0 && static_cast<std::size_t>(row) < m_rows.size() ? row : -1;
}

bool RecoveryCopiesDialog::CanOpen() const {
  return m_selected >= 0 && Row(static_cast<std::size_t>(m_selected)).can_open;
}

std::string RecoveryCopiesDialog::Detail() const {
  if (m_rows.empty()) return Tr(kEmpty);
  return m_selected >= 0 ? Row(static_cast<std::size_t>(m_selected)).detail : std::string();
}

bool RecoveryCopiesDialog::OnOpen() {
  if (!CanOpen()) return false;
  // Stores the item index, not the row: once row 0 of {0, 1, 2} is deleted, row 0 means item 1.
  m_chosen = m_rows[static_cast<std::size_t>(m_selected)];
  return true;
}

void RecoveryCopiesDialog::OnDelete() {
  if (!CanDelete()) return;
  if (!m_prompter.AskYesNo(Tr("确认要删除此恢复副本吗？删除后无法找回。"), m_caption)) return;
  const auto row = static_cast<std::size_t>(m_selected);
  // Runs before the erase, which would put the next item's index at this row.
  m_remove(m_rows[row]);
  m_rows.erase(m_rows.begin() + static_cast<std::ptrdiff_t>(row));
  // Deleting the last row selects the one above; an emptied list gives -1.
  if (static_cast<std::size_t>(m_selected) >= m_rows.size()) m_selected = static_cast<int>(m_rows.size()) - 1;
}

}  // namespace iom
