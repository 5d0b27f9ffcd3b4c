// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Logic of the list of recovery copies (文件 ▸ 恢复副本…): every copy that earlier
// windows left, with its project, time, entries and state, and under the list what
// tells the selected one apart (its first difference from the project, or why it is
// damaged). 打开 closes the list with the chosen copy, which the main window then
// opens; 删除 deletes the selected copy at once, after a question.
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/Prompter.h"
#include "platform/Translate.h"

namespace iom {

class RecoveryCopiesDialog {
 public:
  static constexpr const char* kCaption = N_("恢复副本");
  static constexpr const char* kOpen = N_("打开");
  static constexpr const char* kDelete = N_("删除");
  static constexpr const char* kClose = N_("关闭");
  static constexpr const char* kEmpty = N_("没有恢复副本。");
  // The columns: 工程, 时间, 程序条数, 状态.
  static std::vector<std::string> ColumnTitles();

  struct Item {
    std::string project;
    std::string time;
    std::string entries;
    std::string state;
    std::string detail;  // shown under the list while the item is selected
    bool can_open = false;
  };
  // Deletes the copy of item `index` (an index into the items given).
  using RemoveFn = std::function<void(std::size_t index)>;

  RecoveryCopiesDialog(std::vector<Item> items, Prompter& prompter, std::string caption, RemoveFn remove);

  std::size_t RowCount() const { return m_rows.size(); }
  const Item& Row(std::size_t row) const { return m_items[m_rows[row]]; }
  int Selected() const { return m_selected; }
  // The user selected a row (-1: none).
  void OnSelect(int row);
  bool CanOpen() const;
  bool CanDelete() const { return m_selected >= 0; }
  // The selected item's detail, or kEmpty when the list is empty.
  std::string Detail() const;

  // 打开: true when the dialog closes to open the selected copy (Chosen()).
  bool OnOpen();
  // 删除: asks, then deletes the selected copy; its row goes, and the next is selected.
  void OnDelete();
  // The item to open (an index into the items given), after OnOpen.
  std::optional<std::size_t> Chosen() const { return m_chosen; }

 private:
  std::vector<Item> m_items;
  std::vector<std::size_t> m_rows;  // the items still listed
  Prompter& m_prompter;
  std::string m_caption;
  RemoveFn m_remove;
  int m_selected = -1;
  std::optional<std::size_t> m_chosen;
};

}  // namespace iom
