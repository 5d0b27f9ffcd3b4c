// The main window's commands that change the program entry by entry, and the
// clipboard buffer.
#include "app/MainDialog.h"
#include "editor/ConditionActionDialog.h"

namespace iom {
namespace {

// Changes the program one entry at a time and copies entries to and from the clipboard buffer.
// Adding and modifying run the editor on a separate entry, and the program is touched only after
// the user accepts. Commands take their position from the selected row, and those that change the
// program rebuild the listing before selecting a row in it. Copying and clearing the buffer leave
// the listing alone.
constexpr const char* kNoteCaption = "注意：";
constexpr const char* kWarningCaption = "警告";
constexpr const char* kNoSelection = "您没有选择信息！";

}  // namespace

// The editor works on its own copy of start, so a cancelled dialog yields nullopt and the caller's
// entry stays as it was.
std::optional<Instruction> MainDialog::RunEditor(const Instruction& start) {
  ConditionActionDialog editor(m_options.edition, &m_session, m_prompter);
  editor.m_entry = start;
  editor.Start();
  const bool ok = m_dialogs.RunEditor(editor);
  // The editor is gone: a late remote report must not reach it.
  m_session.ForgetWindow(&editor);
  if (!ok) return std::nullopt;
  return editor.m_entry;
}

void MainDialog::OnAdd() {
  const int s = m_selected;
  std::optional<Instruction> entry = RunEditor(Instruction());
  if (!entry) return;
  if (s >= 0 && static_cast<std::size_t>(s) < m_program.Count()) m_program.InsertAfter(static_cast<std::size_t>(s), *entry);
  else m_program.Append(*entry);
  RenderListing();
  Select(s + 1);
}

void MainDialog::OnAddBefore() { AddNextToSelection(/*before=*/true); }
void MainDialog::OnAddAfter() { AddNextToSelection(/*before=*/false); }

void MainDialog::AddNextToSelection(bool before) {
  const int s = m_selected;
  if (s < 0) {
    m_prompter.Message(kNoSelection, kNoteCaption);
    return;
  }
  std::optional<Instruction> entry = RunEditor(Instruction());
  if (!entry) return;
  // The row serves as both insertion index and new selection: with row 4 selected, before gives 4
  // and pushes the old entry to 5, after gives 5.
  const int row = before ? s : s + 1;
  // A read from the module may have replaced the program while the editor was open.
  if (static_cast<std::size_t>(row) <= m_program.Count()) m_program.InsertBefore(static_cast<std::size_t>(row), *entry);
  else m_program.Append(*entry);
  RenderListing();
  Select(row);
}

void MainDialog::OnModify() {
  const int s = m_selected;
  if (s < 0) return;
  std::optional<Instruction> entry = RunEditor(m_program.At(static_cast<std::size_t>(s)));
  // A transfer that ran meanwhile may have shortened the program.
  if (entry && static_cast<std::size_t>(s) < m_program.Count()) m_program.SetAt(static_cast<std::size_t>(s), *entry);
  RenderListing();
  Select(s);
}

void MainDialog::OnDelete() {
  const int s = m_selected;
  if (s < 0) {
    m_prompter.Message(kNoSelection, kNoteCaption);
    return;
  }
  if (!m_prompter.AskYesNo("确认要删除本条信息吗？", kWarningCaption)) return;
  // Checked again after the question, since the program may have become shorter while it was open.
  if (static_cast<std::size_t>(s) >= m_program.Count()) return;
  m_program.RemoveAt(static_cast<std::size_t>(s));
  RenderListing();
  Select(s);
}

void MainDialog::OnDeleteAll() {
  if (!m_prompter.AskYesNo("确认要删除全部信息吗？", kWarningCaption)) return;
  m_program.RemoveAll();
  RenderListing();
}

void MainDialog::OnAppendCopy() {
  if (m_selected < 0) return;
  m_clipboard.Append(m_program.At(static_cast<std::size_t>(m_selected)));
}

void MainDialog::OnClearAndCopy() {
  // Tested before the buffer is emptied, so without a selection the earlier copies survive.
  if (m_selected < 0) return;
  m_clipboard.RemoveAll();
  m_clipboard.Append(m_program.At(static_cast<std::size_t>(m_selected)));
}

void MainDialog::OnClearBuffer() { m_clipboard.RemoveAll(); }

void MainDialog::OnPasteEnd() {
  for (std::size_t i = 0; i < m_clipboard.Count(); ++i) m_program.Append(m_clipboard.At(i));
  RenderListing();
}

void MainDialog::OnPasteSelection() {
  const int s = m_selected;
  if (s < 0) return;
  const std::size_t c = m_clipboard.Count();
  // Adding i keeps the buffer's order: with s = 2 and three entries they land in rows 3, 4 and 5,
  // and row 5 is selected. An empty buffer reselects s.
  for (std::size_t i = 0; i < c; ++i) m_program.InsertAfter(static_cast<std::size_t>(s) + i, m_clipboard.At(i));
  RenderListing();
  Select(s + static_cast<int>(c));
}

}  // namespace iom
