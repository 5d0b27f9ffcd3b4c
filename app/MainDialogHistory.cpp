// The main window's edit history: every change of the program and the packet table is
// carried out here as recorded operations, so that it can be undone and redone, and
// the listing and the view are told which rows it touched. Reads from the module are
// recorded as they arrive, as one step.
#include <algorithm>

#include "app/MainDialog.h"
#include "model/RemarksBack.h"

namespace iom {

void MainDialog::StartHistory() {
  m_history.Clear();
  ShowEditState();
}

std::uint64_t MainDialog::Commit(EditStep step) {
  if (step.ops.empty() && !step.save_target) return 0;
  for (const EditOp& op : step.ops) Apply(op, /*forward=*/true);
  if (step.save_target) SetSaveTarget(step.save_target->after);
  const int selection = step.selection_after;
  const std::uint64_t id = m_history.Record(std::move(step));
  Select(selection);
  ShowEditState();
  return id;
}

// Ends a read from the module into the program or the packets that is still running
// (nothing read is kept). Returns whether one ran.
bool MainDialog::StopWindowRead() {
  if (!m_program_read && !m_packets_read) return false;
  m_session.SetState(OperationState::Idle);  // the session tells us: ProgramReadAbandoned
  m_program_read.reset();
  m_packets_read.reset();
  SetProgressPos(0);
  return true;
}

// Undo and redo wait while a transfer runs: a read would go on filling a program it no
// longer belongs to, and a verify or compare would lose what it is reading.
void MainDialog::OnUndo() {
  if (!m_history.CanUndo() || m_session.TransferRunning()) return;
  const EditStep* step = m_history.Undo();
  if (step == nullptr) return;
  for (auto op = step->ops.rbegin(); op != step->ops.rend(); ++op) Apply(*op, /*forward=*/false);
  if (step->save_target) SetSaveTarget(step->save_target->before);
  Select(step->selection_before);
  ShowEditState();
}

void MainDialog::OnRedo() {
  if (!m_history.CanRedo() || m_session.TransferRunning()) return;
  const EditStep* step = m_history.Redo();
  if (step == nullptr) return;
  for (const EditOp& op : step->ops) Apply(op, /*forward=*/true);
  if (step->save_target) SetSaveTarget(step->save_target->after);
  Select(step->selection_after);
  ShowEditState();
}

void MainDialog::Apply(const EditOp& op, bool forward) {
  switch (op.kind) {
    case EditOp::Kind::Insert:
      if (forward) ApplyInsert(op.index, op.entries);
      else ApplyRemove(op.index, op.entries.Count());
      break;
    case EditOp::Kind::Remove:
      if (forward) ApplyRemove(op.index, op.entries.Count());
      else ApplyInsert(op.index, op.entries);
      break;
    case EditOp::Kind::Replace: {
      const std::size_t n = op.ReplaceCount();
      std::vector<Instruction> entries;
      entries.reserve(n);
      for (std::size_t k = 0; k < n; ++k) entries.push_back(op.entries.At(forward ? n + k : k));
      ApplyReplace(op.index, entries);
      break;
    }
    case EditOp::Kind::Move:
      if (forward) ApplyMove(op.index, op.to);
      else ApplyMove(op.to, op.index);
      break;
    case EditOp::Kind::Packets:
      for (const PacketChange& change : op.packets) (*m_packets)[change.slot] = forward ? change.after : change.before;
      break;
  }
  if (m_view != nullptr && op.kind != EditOp::Kind::Packets) m_view->ShowSizeLabel(SizeLabel(m_listing.ProgramSize()));
}

void MainDialog::ApplyInsert(std::size_t index, const PackedEntries& entries) {
  if (entries.Empty()) return;
  m_program.InsertRange(index, entries.All());
  const RowSpan changed = m_listing.Inserted(index, entries.Count());
  if (m_view == nullptr) return;
  m_view->ShowRowsInserted(static_cast<int>(index), static_cast<int>(entries.Count()));
  if (!changed.Empty()) m_view->ShowRowsChanged(static_cast<int>(changed.first), static_cast<int>(changed.end));
}

void MainDialog::ApplyRemove(std::size_t index, std::size_t count) {
  if (count == 0) return;
  m_program.RemoveRange(index, count);
  const RowSpan changed = m_listing.Removed(index, count);
  if (m_view == nullptr) return;
  m_view->ShowRowsRemoved(static_cast<int>(index), static_cast<int>(count));
  if (!changed.Empty()) m_view->ShowRowsChanged(static_cast<int>(changed.first), static_cast<int>(changed.end));
}

void MainDialog::ApplyReplace(std::size_t index, const std::vector<Instruction>& entries) {
  for (std::size_t k = 0; k < entries.size(); ++k) m_program.SetAt(index + k, entries[k]);
  const RowSpan changed = m_listing.Changed(index, entries.size());
  if (m_view != nullptr && !changed.Empty())
    m_view->ShowRowsChanged(static_cast<int>(changed.first), static_cast<int>(changed.end));
}

void MainDialog::ApplyMove(std::size_t from, std::size_t to) {
  m_program.Move(from, to);
  const RowSpan changed = m_listing.Moved(from, to);
  if (m_view != nullptr && !changed.Empty())
    m_view->ShowRowsChanged(static_cast<int>(changed.first), static_cast<int>(changed.end));
}

// A read from the module changes nothing until it has ended: the entries and packets
// read are kept aside, and a read that ends replaces the program (or the packets) as
// one step of the history, which counts as a change not made by hand. The entries read
// get their remarks back from the program they replace (remarks never travel to the
// module). A read given up leaves everything as it was.
void MainDialog::ProgramReadStarted() { m_program_read = std::make_unique<PackedEntries>(); }

void MainDialog::ProgramEntryRead(const Instruction& entry) {
  if (m_program_read) m_program_read->Append(entry);
}

void MainDialog::ProgramReadFinished() {
  if (!m_program_read) return;
  InstructionList read;
  read.InsertRange(0, m_program_read->All());
  m_program_read.reset();
  GiveRemarksBack(m_program, read, m_options.edition);
  if (read == m_program) return;  // the same program: no change
  EditStep step;
  step.by_hand = false;
  step.selection_before = m_selected;
  step.selection_after = -1;
  if (m_program.Count() > 0) step.ops.push_back(EditOp::Remove(0, m_program.Entries()));
  if (read.Count() > 0) step.ops.push_back(EditOp::Insert(0, read.Entries()));
  Commit(std::move(step));
  Select(-1);
}

void MainDialog::ProgramReadAbandoned() { m_program_read.reset(); }

void MainDialog::PacketReadStarted() { m_packets_read = std::make_unique<PacketTable>(); }

void MainDialog::PacketRead(std::size_t slot, const DataPacket& packet) {
  if (m_packets_read && slot < m_packets_read->size()) (*m_packets_read)[slot] = packet;
}

void MainDialog::PacketReadFinished() {
  if (!m_packets_read) return;
  const std::unique_ptr<PacketTable> read = std::move(m_packets_read);
  std::vector<PacketChange> changes;
  for (std::size_t slot = 0; slot < read->size(); ++slot) {
    const DataPacket& before = (*m_packets)[slot];
    const DataPacket& after = (*read)[slot];
    if (before.m_text != after.m_text || before.m_is_hex != after.m_is_hex) {
      changes.push_back({slot, before, after});
    } else {
      // The same text: it takes the bytes that were read, without a step of its own.
      (*m_packets)[slot] = after;
    }
  }
  EditStep step;
  step.by_hand = false;
  step.selection_before = step.selection_after = m_selected;
  if (!changes.empty()) step.ops.push_back(EditOp::PacketSlots(std::move(changes)));
  Commit(std::move(step));
}

void MainDialog::PacketReadAbandoned() { m_packets_read.reset(); }

}  // namespace iom
