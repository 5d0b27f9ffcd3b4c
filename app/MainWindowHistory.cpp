// SPDX-License-Identifier: GPL-3.0-or-later
// The main window's side of the edit history: each change is carried out by the
// document, and the listing, the selection and the view follow it. Reads from the
// module are collected by the document as they arrive and become one step when they
// end.
#include "app/MainWindow.h"

namespace iom {

std::uint64_t MainWindow::Commit(EditStep step) {
  const int selection = step.selection_after;
  const std::uint64_t id = m_document.Commit(std::move(step));
  if (id == 0) return 0;
  Select(selection);
  ShowEditState();
  return id;
}

// Ends a read from the module into the program or the packets that is still running
// (nothing read is kept). Returns whether one ran.
bool MainWindow::StopWindowRead() {
  if (!m_document.ReadRunning()) return false;
  m_session.SetState(OperationState::Idle);  // the session tells us: ProgramReadAbandoned
  m_document.DropProgramRead();
  m_document.DropPacketRead();
  SetProgressPos(0);
  return true;
}

// Undo and redo wait while a transfer runs: a read would go on filling a program it no
// longer belongs to, and a verify or compare would lose what it is reading.
void MainWindow::OnUndo() {
  if (m_session.TransferRunning()) return;
  const EditStep* step = m_document.Undo();
  if (step == nullptr) return;
  Select(step->selection_before);
  ShowEditState();
}

void MainWindow::OnRedo() {
  if (m_session.TransferRunning()) return;
  const EditStep* step = m_document.Redo();
  if (step == nullptr) return;
  Select(step->selection_after);
  ShowEditState();
}

void MainWindow::ShowRowsChanged(const RowSpan& changed) {
  if (m_view == nullptr) return;
  if (!changed.Empty()) m_view->ShowRowsChanged(static_cast<int>(changed.first), static_cast<int>(changed.end));
  m_view->ShowSizeLabel(SizeLabel(m_listing.ProgramSize()));
}

void MainWindow::EntriesInserted(std::size_t index, std::size_t count) {
  const RowSpan changed = m_listing.Inserted(index, count);
  if (m_view != nullptr) m_view->ShowRowsInserted(static_cast<int>(index), static_cast<int>(count));
  ShowRowsChanged(changed);
}

void MainWindow::EntriesRemoved(std::size_t index, std::size_t count) {
  const RowSpan changed = m_listing.Removed(index, count);
  if (m_view != nullptr) m_view->ShowRowsRemoved(static_cast<int>(index), static_cast<int>(count));
  ShowRowsChanged(changed);
}

void MainWindow::EntriesChanged(std::size_t index, std::size_t count) { ShowRowsChanged(m_listing.Changed(index, count)); }

void MainWindow::EntryMoved(std::size_t from, std::size_t to) { ShowRowsChanged(m_listing.Moved(from, to)); }

// The module session's reads: what they find reaches the program or the packets only
// when they end (see ProjectDocument).
void MainWindow::ProgramReadStarted() { m_document.StartProgramRead(); }

void MainWindow::ProgramEntryRead(const Instruction& entry) { m_document.AddReadEntry(entry); }

void MainWindow::ProgramReadFinished() {
  std::optional<EditStep> step = m_document.EndProgramRead(m_selected);
  if (!step) return;
  Commit(std::move(*step));
  Select(-1);
}

void MainWindow::ProgramReadAbandoned() { m_document.DropProgramRead(); }

void MainWindow::PacketReadStarted() { m_document.StartPacketRead(); }

void MainWindow::PacketRead(std::size_t slot, const DataPacket& packet) { m_document.AddReadPacket(slot, packet); }

void MainWindow::PacketReadFinished() {
  if (std::optional<EditStep> step = m_document.EndPacketRead(m_selected)) Commit(std::move(*step));
}

void MainWindow::PacketReadAbandoned() { m_document.DropPacketRead(); }

}  // namespace iom
