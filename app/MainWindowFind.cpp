// SPDX-License-Identifier: GPL-3.0-or-later
// The main window's find bar.
#include "app/MainWindow.h"

namespace iom {

void MainWindow::OnFindOpen() {
  m_find.Open();
  if (m_view != nullptr) m_view->ShowFind(m_find.State());
}

void MainWindow::OnFindTextEdited(const std::string& text) {
  m_find.SetText(text);
  if (m_view != nullptr) m_view->ShowFind(m_find.State());
}

void MainWindow::OnFind(bool forward) {
  // The bar shows what was found, or that nothing was.
  m_find.Open();
  const std::optional<std::size_t> row = m_find.Find(m_document.Program(), m_options.edition, m_selected, forward);
  if (row) Select(static_cast<int>(*row));
  if (m_view != nullptr) m_view->ShowFind(m_find.State());
}

void MainWindow::OnFindClose() {
  m_find.Close();
  if (m_view != nullptr) m_view->ShowFind(m_find.State());
}

}  // namespace iom
