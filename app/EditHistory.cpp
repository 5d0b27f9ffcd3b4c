// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/EditHistory.h"

#include <algorithm>
#include <utility>

namespace iom {
namespace {

// What a recorded packet costs beyond its fixed size.
std::size_t PacketBytes(const DataPacket& packet) { return sizeof(DataPacket) + packet.m_text.capacity(); }

PackedEntries Pack(const std::vector<Instruction>& entries) {
  PackedEntries packed;
  for (const Instruction& entry : entries) packed.Append(entry);
  return packed;
}

}  // namespace

EditOp EditOp::Insert(std::size_t index, const std::vector<Instruction>& entries) {
  EditOp op;
  op.kind = Kind::Insert;
  op.index = index;
  op.entries = Pack(entries);
  return op;
}

EditOp EditOp::Remove(std::size_t index, const std::vector<Instruction>& entries) {
  // Removal needs the same data as insertion, the position and the entries themselves, so that
  // undoing it can put them back.
  EditOp op = Insert(index, entries);
  op.kind = Kind::Remove;
  return op;
}

EditOp EditOp::Replace(std::size_t index, const std::vector<Instruction>& before,
                       const std::vector<Instruction>& after) {
  EditOp op;
  op.kind = Kind::Replace;
  op.index = index;
  // Both versions share one packed list, the old entries first. Replacing 2 entries with 2 others
  // stores 4, and the new ones start at position 2.
  op.entries = Pack(before);
  for (const Instruction& entry : after) op.entries.Append(entry);
  return op;
}

EditOp EditOp::MoveEntry(std::size_t from, std::size_t to) {
  EditOp op;
  op.kind = Kind::Move;
  op.index = from;
  op.to = to;
  return op;
}

EditOp EditOp::PacketSlots(std::vector<PacketChange> changes) {
  EditOp op;
  op.kind = Kind::Packets;
  op.packets = std::move(changes);
  return op;
}

std::size_t EditOp::Bytes() const {
  std::size_t bytes = sizeof(EditOp) + entries.Bytes();
  for (const PacketChange& change : packets) bytes += PacketBytes(change.before) + PacketBytes(change.after);
  return bytes;
}

std::uint64_t EditHistory::Record(EditStep step) {
  // Steps at or past the cursor have been undone, and a new step makes them unreachable. With 5
  // steps and the cursor at 2, the last 3 go, and their bytes leave the total.
  while (m_steps.size() > m_cursor) {
    m_bytes -= m_steps.back().bytes;
    // Once the step is gone ChangedByHandOnly can no longer inspect it, so this flag remembers
    // that it was not made by hand.
    if (!m_steps.back().step.by_hand) m_dropped_by_hand = false;
    m_steps.pop_back();
  }
  // The clean state was among the steps just dropped: it cannot come back.
  if (m_clean && *m_clean > m_cursor) m_clean.reset();
  Entry entry;
  entry.id = m_next_id++;
  // The operations are measured before the step is moved into the entry on the next line.
  for (const EditOp& op : step.ops) entry.bytes += op.Bytes();
  entry.step = std::move(step);
  m_bytes += entry.bytes;
  m_steps.push_back(std::move(entry));
  ++m_cursor;
  ++m_revision;
  Trim();
  // Trim keeps at least one step and drops from the front, so the last one is still the step just
  // added.
  return m_steps.back().id;
}

bool EditHistory::Extend(std::uint64_t id, EditOp op, int selection_after) {
  // Only the newest step can grow, and only while it is applied. After an undo, or once another
  // step was recorded, this returns false and changes nothing.
  if (m_steps.empty() || m_cursor != m_steps.size() || m_steps.back().id != id) return false;
  // The state the step led to is left: if it was the saved one, it is no longer.
  if (m_clean && *m_clean == m_cursor) m_clean.reset();
  Entry& newest = m_steps.back();
  std::vector<EditOp>& ops = newest.step.ops;
  std::size_t bytes = 0;
  // Entries inserted right behind those the step inserted last join them: a read from
  // the module is one operation, however many entries arrive.
  if (!ops.empty() && ops.back().kind == EditOp::Kind::Insert && op.kind == EditOp::Kind::Insert &&
      op.index == ops.back().index + ops.back().entries.Count()) {
    // Three entries inserted at 10 are continued by an insertion at 13. Packed storage need not
    // grow by the size of the added operation, so the growth is measured as a difference.
    const std::size_t before = ops.back().Bytes();
    for (std::size_t i = 0; i < op.entries.Count(); ++i) ops.back().entries.Append(op.entries.At(i));
    bytes = ops.back().Bytes() - before;
  } else {
    bytes = op.Bytes();
    ops.push_back(std::move(op));
  }
  newest.bytes += bytes;
  m_bytes += bytes;
  newest.step.selection_after = selection_after;
  ++m_revision;
  Trim();
  return true;
}

void EditHistory::Trim() {
  // The newest step stays even when it alone exceeds the byte budget, so the last edit can still
  // be undone.
  while (m_steps.size() > 1 && (m_steps.size() > m_max_steps || m_bytes > m_byte_budget)) {
    m_bytes -= m_steps.front().bytes;
    if (!m_steps.front().step.by_hand) m_dropped_by_hand = false;
    m_steps.pop_front();
    // Positions count from the front, so the cursor and the clean mark both move down by one: a
    // mark at 3 becomes 2. A mark at 0 is the state before the dropped step, which undoing can no
    // longer reach, so it is cleared.
    --m_cursor;
    if (m_clean) {
      if (*m_clean == 0) m_clean.reset();
      else --*m_clean;
    }
  }
}

const EditStep* EditHistory::Undo() {
  if (!CanUndo()) return nullptr;
  // The cursor is the number of applied steps, so after the decrement it indexes the step to take
  // back. The returned pointer refers into the history and lasts only until that step is dropped.
  --m_cursor;
  ++m_revision;
  return &m_steps[m_cursor].step;
}

const EditStep* EditHistory::Redo() {
  if (!CanRedo()) return nullptr;
  ++m_revision;
  // Returns the step at the old cursor and counts it as applied.
  return &m_steps[m_cursor++].step;
}

void EditHistory::Clear() {
  m_steps.clear();
  m_cursor = 0;
  m_bytes = 0;
  // Must follow the reset of the cursor, because the clean mark copies its value.
  MarkClean();
  ++m_revision;
}

void EditHistory::MarkClean() {
  m_clean = m_cursor;
  m_dropped_by_hand = true;
  m_unsaved_from_elsewhere = false;
}

void EditHistory::MarkUnsaved() {
  m_clean.reset();
  m_unsaved_from_elsewhere = true;
  ++m_revision;
}

bool EditHistory::ChangedByHandOnly() const {
  if (m_unsaved_from_elsewhere) return false;
  // Steps undone since the save were taken back by hand, whatever they were.
  const std::size_t first = m_clean ? std::min(*m_clean, m_cursor) : 0;
  // With no clean mark, dropped steps may be part of the unsaved change, so one not made by hand
  // settles the answer.
  if (!m_clean && !m_dropped_by_hand) return false;
  // Saved at 2 with the cursor at 5, steps 2, 3 and 4 are checked. Saved at 5 and undone to 2, the
  // range is empty and the answer is true.
  for (std::size_t i = first; i < m_cursor; ++i)
    if (!m_steps[i].step.by_hand) return false;
  return true;
}

}  // namespace iom
