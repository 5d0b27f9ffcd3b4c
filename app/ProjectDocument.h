// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The project the window edits: the program, the packet table, the edit history with
// its modified state, and the file a save writes. Every change goes through here as a
// recorded step, so that it can be undone and redone; the listener (the window) is told
// which entries each step touched. A read from the module is collected here and becomes
// one step when it ends, the entries read getting their remarks back from the program
// they replace. Toolkit-free and without boxes: the caller tells the user.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "app/EditHistory.h"
#include "app/FileStamps.h"
#include "app/ProjectFile.h"
#include "app/RecoveryKeeper.h"
#include "editions/Edition.h"
#include "model/InstructionList.h"
#include "tools/DataPacket.h"

namespace iom {

// Told after the program changed; the entries are already in place.
class DocumentListener {
 public:
  virtual void EntriesInserted(std::size_t index, std::size_t count) = 0;
  virtual void EntriesRemoved(std::size_t index, std::size_t count) = 0;
  virtual void EntriesChanged(std::size_t index, std::size_t count) = 0;
  virtual void EntryMoved(std::size_t from, std::size_t to) = 0;
  // The whole program was replaced (New, Open, a recovered copy).
  virtual void ProgramReplaced() = 0;
  // The file a save writes changed.
  virtual void SaveTargetChanged() = 0;

 protected:
  ~DocumentListener() = default;
};

class ProjectDocument {
 public:
  ProjectDocument(Edition edition, DocumentListener& listener);
  ProjectDocument(const ProjectDocument&) = delete;
  ProjectDocument& operator=(const ProjectDocument&) = delete;

  const InstructionList& Program() const { return m_program; }
  const PacketTable& Packets() const { return *m_packets; }
  // For the module session, which reads them and fills packets it is given.
  InstructionList& Program() { return m_program; }
  PacketTable& Packets() { return *m_packets; }
  const EditHistory& History() const { return m_history; }
  bool IsModified() const { return m_history.IsModified(); }
  // The file a save writes; empty: untitled.
  const std::string& Path() const { return m_path; }

  // New: an empty, untitled program (the packets stay) with no history.
  void Clear();
  // Open: the file's program and packets, clean, with no history; the file becomes the
  // save target. A file refused changes nothing.
  ProjectReadResult Open(const std::string& path);
  // The imports: the file's entries after `selected` (Insert; -1 or Append: at the
  // end) as one step, which also makes the file the save target (undo gives the
  // earlier one back). A file refused changes nothing.
  ProjectReadResult Import(const std::string& path, PlaceMode mode, int selected);
  // Writes the project to `path` exactly; done, it is the save target and clean.
  bool Write(const std::string& path, const ProgressFn& progress, std::string* error);
  // Whether the file at `path` still holds what this document last read from or wrote
  // to it (Unknown: neither happened), before a save replaces it.
  DiskChange DiskChangeAt(const std::string& path) { return m_disk.Check(path); }
  // The save target looked at for the timer: Changed once for each new state of it.
  DiskChange LookAtSaveTarget() { return m_path.empty() ? DiskChange::Unknown : m_disk.Look(m_path); }

  // Carries out each operation of `step` and records it. Returns the step's id (0: the
  // step was empty and nothing happened).
  std::uint64_t Commit(EditStep step);
  // Records a step that has already been carried out (a packet stored by its dialog).
  void Record(EditStep step);
  // Takes the last step back, or carries the next one out again; null when there is
  // none. The step tells which rows were selected.
  const EditStep* Undo();
  const EditStep* Redo();

  // A read from the module into the program or the packets: what arrives is kept aside.
  void StartProgramRead();
  void AddReadEntry(const Instruction& entry);
  // The read has ended: the step that puts the program read in place, with the remarks
  // given back; none when nothing was being read or the module holds the same program.
  std::optional<EditStep> EndProgramRead(int selected);
  void StartPacketRead();
  void AddReadPacket(std::size_t slot, const DataPacket& packet);
  // The read has ended: packets read with the same text take the bytes read at once;
  // the step holds those that changed (it may be empty). None when nothing was read.
  std::optional<EditStep> EndPacketRead(int selected);
  bool ReadRunning() const { return m_program_read || m_packets_read; }
  // A read given up: nothing of it is kept.
  void DropProgramRead() { m_program_read.reset(); }
  void DropPacketRead() { m_packets_read.reset(); }

  // The user, asked before leaving the unsaved work of this revision, chose to leave it
  // (the session ends) or to give it up (不保存).
  void AcceptLeaving() { m_leaving_accepted = m_history.Revision(); }
  bool LeavingAccepted() const { return m_leaving_accepted == m_history.Revision(); }
  void GiveUpWork() { m_work_given_up = m_history.Revision(); }
  bool WorkGivenUp() const { return m_work_given_up == m_history.Revision(); }

  // The recovery copy: the work as it stands, and a copy's work restored as unsaved
  // changes to `project` (empty: untitled).
  RecoverySnapshot Snapshot() const;
  void Restore(InstructionList program, const PacketTable& packets, const std::string& project);

 private:
  void SetPath(const std::string& path);
  void Apply(const EditOp& op, bool forward);
  void StartHistory();

  Edition m_edition;
  DocumentListener& m_listener;
  InstructionList m_program;
  std::unique_ptr<PacketTable> m_packets;
  EditHistory m_history;
  std::string m_path;
  std::unique_ptr<PackedEntries> m_program_read;
  std::unique_ptr<PacketTable> m_packets_read;
  std::optional<std::uint64_t> m_leaving_accepted;
  std::optional<std::uint64_t> m_work_given_up;
  FileStamps m_disk;
};

}  // namespace iom
