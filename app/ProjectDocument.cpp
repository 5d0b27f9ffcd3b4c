// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/ProjectDocument.h"

#include <utility>
#include <vector>

#include "model/RemarksBack.h"

namespace iom {

// Holds one project in memory and turns edits into EditSteps that can be carried out in both
// directions. Import builds a step and hands it to Commit, which runs Apply on each operation and
// then records the step; Undo and Redo fetch steps from m_history and run the same Apply backward
// or forward. EndProgramRead and EndPacketRead only build a step from what was collected, so the
// caller has to commit it. Clear, Open and Restore replace the program outright and start a new
// history instead. The listener is called once m_program has changed.
ProjectDocument::ProjectDocument(Edition edition, DocumentListener& listener)
    : m_edition(edition), m_listener(listener), m_packets(std::make_unique<PacketTable>()) {}

void ProjectDocument::SetPath(const std::string& path) {
  m_path = path;
  m_listener.SaveTargetChanged();
}

// Recorded steps carry indexes into the program they were made on, so they cannot outlive its
// replacement.
void ProjectDocument::StartHistory() { m_history.Clear(); }

void ProjectDocument::Clear() {
  m_program.RemoveAll();
  m_listener.ProgramReplaced();
  SetPath("");
  StartHistory();
}

ProjectReadResult ProjectDocument::Open(const std::string& path) {
  std::string sha256;
  // Reads straight into m_program: ReadProject checks the type marker and the entry count before
  // it touches the program or the packets.
  ProjectReadResult result = ReadProject(path, PlaceMode::Replace, -1, m_program, *m_packets, m_edition, &sha256);
  if (!result.ok) return result;
  m_disk.Remember(path, sha256);
  m_listener.ProgramReplaced();
  SetPath(path);
  StartHistory();
  return result;
}

ProjectReadResult ProjectDocument::Import(const std::string& path, PlaceMode mode, int selected) {
  // The file's entries are read apart and placed as one step.
  InstructionList read;
  std::string sha256;
  // Append mode leaves the packet table alone; packet sections are read only in Replace mode.
  ProjectReadResult result = ReadProject(path, PlaceMode::Append, -1, read, *m_packets, m_edition, &sha256);
  if (!result.ok) return result;
  // A save writes the imported file next: it must find the file as it was read.
  m_disk.Remember(path, sha256);
  const bool after_selection = mode == PlaceMode::Insert && selected >= 0;
  // With row 4 selected the entries go in at index 5; with -1, or in Append mode, at Count().
  const std::size_t index = after_selection ? static_cast<std::size_t>(selected) + 1 : m_program.Count();
  EditStep step;
  step.selection_before = selected;
  step.selection_after = -1;
  if (read.Count() > 0) step.ops.push_back(EditOp::Insert(index, read.Entries()));
  // Importing the current save target adds no target change; if it also holds no entries, the step
  // is empty and Commit records nothing.
  if (path != m_path) step.save_target = EditStep::SaveTarget{m_path, path};
  Commit(std::move(step));
  return result;
}

bool ProjectDocument::Write(const std::string& path, const ProgressFn& progress, std::string* error) {
  std::string sha256;
  // A failed write returns here, so the path, the remembered hash and the modified state stay as
  // they were.
  if (!WriteProject(path, m_program, *m_packets, m_edition, progress, error, &sha256)) return false;
  m_disk.Remember(path, sha256);
  SetPath(path);
  m_history.MarkClean();
  return true;
}

std::uint64_t ProjectDocument::Commit(EditStep step) {
  if (step.ops.empty() && !step.save_target) return 0;
  for (const EditOp& op : step.ops) Apply(op, /*forward=*/true);
  if (step.save_target) SetPath(step.save_target->after);
  // Moved last, since the operations and the save target are still read from the step above.
  return m_history.Record(std::move(step));
}

void ProjectDocument::Record(EditStep step) { m_history.Record(std::move(step)); }

const EditStep* ProjectDocument::Undo() {
  if (!m_history.CanUndo()) return nullptr;
  const EditStep* step = m_history.Undo();
  if (step == nullptr) return nullptr;
  // Backward, because each index counts on the operations before it: for a Remove and an Insert
  // both at 0, the new entries must go before the old ones return.
  for (auto op = step->ops.rbegin(); op != step->ops.rend(); ++op) Apply(*op, /*forward=*/false);
  if (step->save_target) SetPath(step->save_target->before);
  return step;
}

const EditStep* ProjectDocument::Redo() {
  if (!m_history.CanRedo()) return nullptr;
  const EditStep* step = m_history.Redo();
  if (step == nullptr) return nullptr;
  for (const EditOp& op : step->ops) Apply(op, /*forward=*/true);
  if (step->save_target) SetPath(step->save_target->after);
  return step;
}

void ProjectDocument::Apply(const EditOp& op, bool forward) {
  // Undoing a Remove inserts (false == false), and undoing an Insert removes (true == false gives
  // false).
  const bool insert = (op.kind == EditOp::Kind::Insert) == forward;
  switch (op.kind) {
    case EditOp::Kind::Insert:
    case EditOp::Kind::Remove:
      if (op.entries.Empty()) return;
      if (insert) {
        m_program.InsertRange(op.index, op.entries.All());
        m_listener.EntriesInserted(op.index, op.entries.Count());
      } else {
        m_program.RemoveRange(op.index, op.entries.Count());
        m_listener.EntriesRemoved(op.index, op.entries.Count());
      }
      break;
    case EditOp::Kind::Replace: {
      const std::size_t n = op.ReplaceCount();
      // The entries hold the n old ones, then the n new ones: with n = 3, forward takes 3 to 5 and
      // undo takes 0 to 2.
      for (std::size_t k = 0; k < n; ++k) m_program.SetAt(op.index + k, op.entries.At(forward ? n + k : k));
      m_listener.EntriesChanged(op.index, n);
      break;
    }
    case EditOp::Kind::Move:
      if (forward) m_program.Move(op.index, op.to);
      else m_program.Move(op.to, op.index);
      m_listener.EntryMoved(forward ? op.index : op.to, forward ? op.to : op.index);
      break;
    case EditOp::Kind::Packets:
      // The listener has no call for packets; after Undo or Redo, the returned step names the
      // slots.
      for (const PacketChange& change : op.packets) (*m_packets)[change.slot] = forward ? change.after : change.before;
      break;
  }
}

// A read from the module changes nothing until it has ended: a read that ends replaces
// the program (or the packets) as one step of the history, which counts as a change
// not made by hand. The entries read get their remarks back from the program they
// replace (remarks never travel to the module).
void ProjectDocument::StartProgramRead() { m_program_read = std::make_unique<PackedEntries>(); }

void ProjectDocument::AddReadEntry(const Instruction& entry) {
  // Entries arriving while no read is running are dropped.
  if (m_program_read) m_program_read->Append(entry);
}

std::optional<EditStep> ProjectDocument::EndProgramRead(int selected) {
  if (!m_program_read) return std::nullopt;
  InstructionList read;
  read.InsertRange(0, m_program_read->All());
  m_program_read.reset();
  // Done before the step is built, so that its Insert carries the remarks and a redo brings them
  // back too.
  GiveRemarksBack(m_program, read, m_edition);
  if (read == m_program) return std::nullopt;  // the same program: no change
  EditStep step;
  step.by_hand = false;
  step.selection_before = selected;
  step.selection_after = -1;
  // m_program is only copied here. Replacing 10 entries by 12 gives Remove(0, 10 entries) and
  // Insert(0, 12 entries); an empty side adds no operation.
  if (m_program.Count() > 0) step.ops.push_back(EditOp::Remove(0, m_program.Entries()));
  if (read.Count() > 0) step.ops.push_back(EditOp::Insert(0, read.Entries()));
  return step;
}

void ProjectDocument::StartPacketRead() { m_packets_read = std::make_unique<PacketTable>(); }

void ProjectDocument::AddReadPacket(std::size_t slot, const DataPacket& packet) {
  if (m_packets_read && slot < m_packets_read->size()) (*m_packets_read)[slot] = packet;
}

std::optional<EditStep> ProjectDocument::EndPacketRead(int selected) {
  if (!m_packets_read) return std::nullopt;
  // Taking the table out leaves m_packets_read null, so ReadRunning no longer counts this read.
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
  step.selection_before = step.selection_after = selected;
  if (!changes.empty()) step.ops.push_back(EditOp::PacketSlots(std::move(changes)));
  return step;
}

RecoverySnapshot ProjectDocument::Snapshot() const {
  RecoverySnapshot snapshot;
  snapshot.program = m_program;
  // A copy of its own, so later packet edits do not reach the snapshot.
  snapshot.packets = std::make_unique<PacketTable>(*m_packets);
  snapshot.project = m_path;
  return snapshot;
}

void ProjectDocument::Restore(InstructionList program, const PacketTable& packets, const std::string& project) {
  m_program = std::move(program);
  *m_packets = packets;
  m_listener.ProgramReplaced();
  SetPath(project);
  StartHistory();
  // Has to follow StartHistory, which alone leaves the document clean, as Open relies on.
  m_history.MarkUnsaved();
}

}  // namespace iom
