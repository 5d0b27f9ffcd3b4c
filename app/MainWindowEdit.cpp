// SPDX-License-Identifier: GPL-3.0-or-later
// The main window's commands that change the program entry by entry, moving entries,
// and the clipboard buffer. Each change is one step of the edit history.
#include "app/MainWindow.h"
#include "editor/ConditionActionDialog.h"
#include "platform/Translate.h"

namespace iom {
namespace {

constexpr const char* kNoteCaption = N_("注意：");
constexpr const char* kWarningCaption = N_("警告");
constexpr const char* kNoSelection = N_("您没有选择信息！");

EditStep StepOf(EditOp op, int selection_before, int selection_after) {
  EditStep step;
  step.selection_before = selection_before;
  step.selection_after = selection_after;
  step.ops.push_back(std::move(op));
  return step;
}

}  // namespace

std::optional<Instruction> MainWindow::RunEditor(const Instruction& start) {
  ConditionActionDialog editor(m_options.edition, &m_session, m_prompter);
  editor.m_entry = start;
  editor.Start();
  const bool ok = m_dialogs.RunEditor(editor);
  // The editor is gone: a late remote report must not reach it.
  m_session.ForgetWindow(&editor);
  if (!ok) return std::nullopt;
  return editor.m_entry;
}

void MainWindow::OnAdd() {
  const int s = m_selected;
  std::optional<Instruction> entry = RunEditor(Instruction());
  if (!entry) return;
  const std::size_t index =
      s >= 0 && static_cast<std::size_t>(s) < m_document.Program().Count() ? static_cast<std::size_t>(s) + 1 : m_document.Program().Count();
  Commit(StepOf(EditOp::Insert(index, {*entry}), s, s + 1));
}

void MainWindow::OnAddBefore() { AddNextToSelection(/*before=*/true); }
void MainWindow::OnAddAfter() { AddNextToSelection(/*before=*/false); }

void MainWindow::AddNextToSelection(bool before) {
  const int s = m_selected;
  if (s < 0) {
    m_prompter.Message(Tr(kNoSelection), Tr(kNoteCaption));
    return;
  }
  std::optional<Instruction> entry = RunEditor(Instruction());
  if (!entry) return;
  const int row = before ? s : s + 1;
  // A read from the module may have replaced the program while the editor was open.
  const std::size_t index = std::min(static_cast<std::size_t>(row), m_document.Program().Count());
  Commit(StepOf(EditOp::Insert(index, {*entry}), s, row));
}

void MainWindow::OnModify() {
  const int s = m_selected;
  if (s < 0) return;
  std::optional<Instruction> entry = RunEditor(m_document.Program().At(static_cast<std::size_t>(s)));
  // A transfer that ran meanwhile may have shortened the program.
  const auto index = static_cast<std::size_t>(s);
  if (entry && index < m_document.Program().Count() && !(*entry == m_document.Program().At(index))) {
    Commit(StepOf(EditOp::Replace(index, {m_document.Program().At(index)}, {*entry}), s, s));
    return;
  }
  Select(s);
}

void MainWindow::OnDelete() {
  const int s = m_selected;
  if (s < 0) {
    m_prompter.Message(Tr(kNoSelection), Tr(kNoteCaption));
    return;
  }
  if (!m_prompter.AskYesNo(Tr("确认要删除本条信息吗？"), Tr(kWarningCaption))) return;
  const auto index = static_cast<std::size_t>(s);
  if (index >= m_document.Program().Count()) return;
  Commit(StepOf(EditOp::Remove(index, {m_document.Program().At(index)}), s, s));
}

void MainWindow::OnDeleteAll() {
  if (!m_prompter.AskYesNo(Tr("确认要删除全部信息吗？"), Tr(kWarningCaption))) return;
  if (m_document.Program().Count() == 0) {
    Select(-1);
    return;
  }
  Commit(StepOf(EditOp::Remove(0, m_document.Program().Entries()), m_selected, -1));
}

void MainWindow::OnMoveUp() { MoveSelected(-1); }
void MainWindow::OnMoveDown() { MoveSelected(+1); }

// Moves the selected entry one place; at either end, or with nothing selected, nothing
// happens.
void MainWindow::MoveSelected(int delta) {
  const int s = m_selected;
  const int to = s + delta;
  if (s < 0 || to < 0 || static_cast<std::size_t>(to) >= m_document.Program().Count()) return;
  Commit(StepOf(EditOp::MoveEntry(static_cast<std::size_t>(s), static_cast<std::size_t>(to)), s, to));
}

void MainWindow::OnRowDropped(int row, int before) {
  const int count = static_cast<int>(m_document.Program().Count());
  if (row < 0 || row >= count || before < 0 || before > count) return;
  // Dropped before itself or before the entry behind it: it stays where it is.
  const int to = before > row ? before - 1 : before;
  if (to == row) {
    Select(row);
    return;
  }
  Commit(StepOf(EditOp::MoveEntry(static_cast<std::size_t>(row), static_cast<std::size_t>(to)), m_selected, to));
}

void MainWindow::OnAppendCopy() {
  if (m_selected < 0) return;
  m_clipboard.Append(m_document.Program().At(static_cast<std::size_t>(m_selected)));
}

void MainWindow::OnClearAndCopy() {
  if (m_selected < 0) return;
  m_clipboard.RemoveAll();
  m_clipboard.Append(m_document.Program().At(static_cast<std::size_t>(m_selected)));
}

void MainWindow::OnClearBuffer() { m_clipboard.RemoveAll(); }

void MainWindow::OnPasteEnd() {
  if (m_clipboard.Count() == 0) {
    Select(-1);
    return;
  }
  Commit(StepOf(EditOp::Insert(m_document.Program().Count(), m_clipboard.Entries()), m_selected, -1));
}

void MainWindow::OnPasteSelection() {
  const int s = m_selected;
  if (s < 0) return;
  const std::size_t c = m_clipboard.Count();
  if (c == 0) {
    Select(s);
    return;
  }
  Commit(StepOf(EditOp::Insert(static_cast<std::size_t>(s) + 1, m_clipboard.Entries()), s, s + static_cast<int>(c)));
}

}  // namespace iom
