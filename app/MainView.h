// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What the main window logic needs of its view: it pushes every change of the visible
// state (which rows changed, labels, selection, title, progress, find bar, recent files)
// and asks it to close. The view takes a row's text from MainWindow::Rows() when it
// draws the row, forwards user events to MainWindow and holds no decisions of its own.
#include <string>
#include <vector>

#include "app/FindBar.h"

namespace iom {

class MainView {
 public:
  virtual ~MainView() = default;
  // The rows were replaced as a whole.
  virtual void ShowRowsReset() = 0;
  // Rows [first, first + count) were inserted or removed.
  virtual void ShowRowsInserted(int first, int count) = 0;
  virtual void ShowRowsRemoved(int first, int count) = 0;
  // The text of rows [first, end) changed.
  virtual void ShowRowsChanged(int first, int end) = 0;
  virtual void ShowSizeLabel(const std::string& label) = 0;
  virtual void ShowAddressLabel(const std::string& label) = 0;
  virtual void ShowSelection(int row) = 0;  // -1: no row selected
  virtual void ShowTitle(const std::string& title) = 0;
  // Whether the title carries the modified mark.
  virtual void ShowModified(bool modified) = 0;
  virtual void ShowUndoState(bool can_undo, bool can_redo) = 0;
  virtual void ShowFind(const FindState& find) = 0;
  // The items of 文件 ▸ 最近打开, most recent first (empty: the submenu is disabled).
  virtual void ShowRecentFiles(const std::vector<std::string>& items) = 0;
  virtual void ShowProgressRange(int low, int high) = 0;
  virtual void ShowProgressPos(int pos) = 0;
  virtual void CloseWindow() = 0;
  // The status line: the link and what a transfer is doing.
  virtual void ShowStatus(const std::string& /*text*/) {}
  // What the progress bar covers when that is more than the status line's phase
  // ("写入并校验"); "" for the percentage alone.
  virtual void ShowProgressLabel(const std::string& /*label*/) {}
  // The check mark of a checkable menu item.
  virtual void ShowCommandChecked(int /*id*/, bool /*checked*/) {}
  // Whether a modal box or dialog is open: the timer then opens none of its own.
  virtual bool ModalOpen() const { return false; }
};

}  // namespace iom
