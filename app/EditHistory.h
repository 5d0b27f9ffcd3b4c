// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Undo and redo for the program and the packet table. Each change is recorded as a
// step of small reversible operations that hold only what changed (the entries put in
// or taken out, an entry before and after, the packet slots before and after), never a
// copy of the program. The history knows its clean point, the state last saved or
// opened, and so whether the project is modified.
//
// It keeps up to kMaxSteps steps and about kByteBudget bytes of recorded data, dropping
// the oldest steps beyond either (the newest step always stays).
#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <vector>

#include "model/PackedEntries.h"
#include "tools/DataPacket.h"

namespace iom {

struct PacketChange {
  std::size_t slot = 0;
  DataPacket before;
  DataPacket after;
};

struct EditOp {
  enum class Kind : std::uint8_t {
    Insert,   // `entries` were inserted at `index`
    Remove,   // `entries` were removed from `index`
    Replace,  // the n entries from `index` changed: `entries` holds the n old ones, then the n new ones
    Move,     // the entry at `index` moved to `to`
    Packets,  // packet slots changed
  };
  Kind kind = Kind::Insert;
  std::size_t index = 0;
  std::size_t to = 0;
  PackedEntries entries;
  std::vector<PacketChange> packets;

  static EditOp Insert(std::size_t index, const std::vector<Instruction>& entries);
  static EditOp Remove(std::size_t index, const std::vector<Instruction>& entries);
  static EditOp Replace(std::size_t index, const std::vector<Instruction>& before,
                        const std::vector<Instruction>& after);
  static EditOp MoveEntry(std::size_t from, std::size_t to);
  static EditOp PacketSlots(std::vector<PacketChange> changes);

  // For Replace: how many entries changed.
  std::size_t ReplaceCount() const { return entries.Count() / 2; }
  std::size_t Bytes() const;
};

struct EditStep {
  std::vector<EditOp> ops;  // carried out in this order, undone in the reverse order
  int selection_before = -1;
  int selection_after = -1;
  // False for a change the user did not make by hand (a read from the module).
  bool by_hand = true;
  // The file a save writes, when the step moved it (an import): before and after.
  struct SaveTarget {
    std::string before;
    std::string after;
  };
  std::optional<SaveTarget> save_target;
};

class EditHistory {
 public:
  static constexpr std::size_t kMaxSteps = 1000;
  static constexpr std::size_t kByteBudget = std::size_t{64} << 20;

  explicit EditHistory(std::size_t max_steps = kMaxSteps, std::size_t byte_budget = kByteBudget)
      : m_max_steps(max_steps), m_byte_budget(byte_budget) {}

  // Records a step that has been carried out; the steps that could be redone are
  // dropped. Returns the step's id.
  std::uint64_t Record(EditStep step);
  // Adds an operation, carried out, to step `id` when that is still the newest step and
  // not undone; otherwise records nothing and returns false.
  bool Extend(std::uint64_t id, EditOp op, int selection_after);

  bool CanUndo() const { return m_cursor > 0; }
  bool CanRedo() const { return m_cursor < m_steps.size(); }
  // The step to reverse (nullptr when there is none); the history moves back one.
  const EditStep* Undo();
  // The step to carry out again (nullptr when there is none).
  const EditStep* Redo();

  // Forgets every step; the state now is the clean one (New, Open).
  void Clear();
  // The state now is the saved one.
  void MarkClean();
  // The state now differs from the saved one in a way the steps do not tell (a
  // recovered copy of unsaved work): modified until the next save.
  void MarkUnsaved();
  bool IsModified() const { return m_clean != m_cursor; }
  // True unless a change that the user did not make by hand (a step so marked, or
  // unsaved work from elsewhere) may lie between the saved state and this one. Where
  // that can no longer be told, a change not made by hand is assumed.
  bool ChangedByHandOnly() const;
  // Changes with every step recorded, extended, undone or redone, and with Clear.
  std::uint64_t Revision() const { return m_revision; }

  std::size_t StepCount() const { return m_steps.size(); }
  std::size_t Bytes() const { return m_bytes; }

 private:
  struct Entry {
    EditStep step;
    std::uint64_t id = 0;
    std::size_t bytes = 0;
  };
  void Trim();

  std::size_t m_max_steps;
  std::size_t m_byte_budget;
  std::deque<Entry> m_steps;
  std::size_t m_cursor = 0;  // steps carried out: m_steps[0 .. m_cursor)
  // The cursor of the clean state; none when that state can no longer be reached.
  std::optional<std::size_t> m_clean = 0;
  std::size_t m_bytes = 0;
  std::uint64_t m_next_id = 1;
  std::uint64_t m_revision = 0;
  // Whether every step that was dropped since the last save was made by hand, and
  // whether the state is one of unsaved work from elsewhere.
  bool m_dropped_by_hand = true;
  bool m_unsaved_from_elsewhere = false;
};

}  // namespace iom
