// The main window's edit history: every change of the program and the packet table is
// carried out here as recorded operations, so that it can be undone and redone, and
// the listing and the view are told which rows it touched. Reads from the module are
// recorded as they arrive, as one step.
#include <algorithm>

#include "app/MainDialog.h"

namespace iom {

void MainDialog::StartHistory() {
  m_history.Clear();
  m_program_read_step = 0;
  m_packet_read_step = 0;
  ShowEditState();
}

std::uint64_t MainDialog::Commit(EditStep step) {
  if (step.ops.empty()) return 0;
  for (const EditOp& op : step.ops) Apply(op, /*forward=*/true);
  const int selection = step.selection_after;
  const std::uint64_t id = m_history.Record(std::move(step));
  Select(selection);
  ShowEditState();
  return id;
}

void MainDialog::CommitToStep(std::uint64_t& step_id, EditOp op, int selection_after) {
  Apply(op, /*forward=*/true);
  if (!m_history.Extend(step_id, op, selection_after)) {
    EditStep step;
    step.selection_before = m_selected;
    step.selection_after = selection_after;
    step.ops.push_back(std::move(op));
    step_id = m_history.Record(std::move(step));
  }
  ShowEditState();
}

// Undo and redo wait while a transfer runs: a read would go on filling a program it no
// longer belongs to, and a verify or compare would lose what it is reading.
void MainDialog::OnUndo() {
  if (!m_history.CanUndo() || m_session.TransferRunning()) return;
  const EditStep* step = m_history.Undo();
  if (step == nullptr) return;
  for (auto op = step->ops.rbegin(); op != step->ops.rend(); ++op) Apply(*op, /*forward=*/false);
  Select(step->selection_before);
  ShowEditState();
}

void MainDialog::OnRedo() {
  if (!m_history.CanRedo() || m_session.TransferRunning()) return;
  const EditStep* step = m_history.Redo();
  if (step == nullptr) return;
  for (const EditOp& op : step->ops) Apply(op, /*forward=*/true);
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

// A read of the program replaces it: the old entries go as the read starts, the entries
// read are appended as they arrive, and at the end each entry whose image equals that
// of the old entry at its place gets the old entry's remark back (remarks never travel
// to the module). All of it is one step of the history.
void MainDialog::ProgramReadStarted() {
  m_before_read = PackedEntries();
  for (const Instruction& entry : m_program.Entries()) m_before_read.Append(entry);
  m_program_read_step = 0;
  EditStep step;
  step.selection_before = m_selected;
  step.selection_after = -1;
  if (m_program.Count() > 0) step.ops.push_back(EditOp::Remove(0, m_program.Entries()));
  m_program_read_step = Commit(std::move(step));
  Select(-1);
}

void MainDialog::ProgramEntryRead(const Instruction& entry) {
  CommitToStep(m_program_read_step, EditOp::Insert(m_program.Count(), {entry}), -1);
}

void MainDialog::ProgramReadFinished() {
  const Edition edition = m_options.edition;
  const auto same_image = [edition](const Instruction& a, const Instruction& b) {
    const std::uint8_t length = a.ImageLength(edition);
    if (length != b.ImageLength(edition)) return false;
    for (std::uint8_t j = 0; j < length; ++j)
      if (a.ImageByte(j, edition) != b.ImageByte(j, edition)) return false;
    return true;
  };
  // Runs of entries that get a remark back, each replaced as one operation.
  const std::size_t n = std::min(m_program.Count(), m_before_read.Count());
  std::size_t i = 0;
  while (i < n) {
    std::vector<Instruction> before, after;
    for (; i < n; ++i) {
      const Instruction old = m_before_read.At(i);
      const Instruction& read = m_program.At(i);
      if (old.m_remark.empty() || read.m_remark == old.m_remark || !same_image(old, read)) break;
      before.push_back(read);
      after.push_back(read);
      after.back().m_remark = old.m_remark;
    }
    if (!after.empty()) {
      const std::size_t first = i - after.size();
      CommitToStep(m_program_read_step, EditOp::Replace(first, before, after), -1);
    } else {
      ++i;
    }
  }
  m_before_read = PackedEntries();
  m_program_read_step = 0;
  Select(-1);
}

void MainDialog::PacketReadStarted() {
  std::vector<PacketChange> changes;
  for (std::size_t slot = 0; slot < m_packets->size(); ++slot) {
    if ((*m_packets)[slot].m_text.empty() && (*m_packets)[slot].m_is_hex == 0) continue;
    changes.push_back({slot, (*m_packets)[slot], DataPacket()});
  }
  m_packet_read_step = 0;
  EditStep step;
  step.selection_before = m_selected;
  step.selection_after = m_selected;
  if (!changes.empty()) step.ops.push_back(EditOp::PacketSlots(std::move(changes)));
  m_packet_read_step = Commit(std::move(step));
  // Every slot starts empty, also those that differed from an empty one in their bytes only.
  for (DataPacket& packet : *m_packets) packet.Clear();
}

void MainDialog::PacketRead(std::size_t slot, const DataPacket& packet) {
  if (slot >= m_packets->size()) return;
  PacketChange change;
  change.slot = slot;
  change.before = (*m_packets)[slot];
  change.after = packet;
  if (change.before.m_text == change.after.m_text && change.before.m_is_hex == change.after.m_is_hex) {
    (*m_packets)[slot] = packet;
    return;
  }
  std::vector<PacketChange> changes;
  changes.push_back(std::move(change));
  CommitToStep(m_packet_read_step, EditOp::PacketSlots(std::move(changes)), m_selected);
}

void MainDialog::PacketReadFinished() { m_packet_read_step = 0; }

}  // namespace iom
