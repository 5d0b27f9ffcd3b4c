// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Where recovery copies of unsaved work live, and the files of one copy.
//
// The folder is $XDG_STATE_HOME/iomconf/recovery (~/.local/state/iomconf/recovery when
// XDG_STATE_HOME is unset, empty or not absolute), a folder only this user may enter
// (PrivateFolder: no file in it is ever written, read or locked through a link). A copy
// is three files named by an id of its own: "<id>.qvl", the program and packets as a
// project file; "<id>.ini", the project's path, the time of the copy and what the copy
// must be to read whole (its entries, its size and its SHA-256); "<id>.lock", locked by
// the window that owns the copy for as long as it runs. So no two windows share a copy,
// and a copy whose lock can be taken was left by a window that ended without a save: a
// crash, a kill, a logout that allowed no question.
//
// A copy is written as "<id>.qvl.new", then "<id>.ini" naming its size and hash, then
// renamed to "<id>.qvl": whenever the writer is cut short, what "<id>.ini" names is on
// disk whole, as one of the two. Copies that do not read whole are moved aside into the
// folder's "damaged" folder, where they stay until the user deletes them.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "editions/Edition.h"
#include "model/InstructionList.h"
#include "platform/FileLock.h"
#include "platform/PrivateFolder.h"
#include "tools/DataPacket.h"

namespace iom {

// The recovery folder for the given $XDG_STATE_HOME and home folder.
std::string RecoveryFolder(const std::string& xdg_state_home, const std::string& home);
// The recovery folder of this process's environment.
std::string CurrentRecoveryFolder();
// Where copies that do not read whole are kept apart.
std::string DamagedCopiesFolder(const std::string& folder);

// What a copy must be to read whole.
struct RecoveryCheck {
  std::uint64_t entries = 0;
  std::uint64_t bytes = 0;
  std::string sha256;
};

// What is kept beside a copy.
struct RecoveryInfo {
  std::string project;     // the file the work belongs to; empty: untitled
  std::int64_t saved = 0;  // when the copy was made, seconds since 1970 (UTC)
  // Set by every copy written; missing in copies of earlier versions of the program,
  // which are checked by their counts alone.
  std::optional<RecoveryCheck> check;
  // The copy was not offered, and the user has been told of it once.
  bool told = false;
};

// The work a copy holds, read whole.
struct RecoveryContents {
  InstructionList program;
  std::unique_ptr<PacketTable> packets = std::make_unique<PacketTable>();
};

// One window's copy, owned (locked) by this object. Not for use by two threads at once.
class RecoveryCopy {
 public:
  // A copy of a new id in `folder` (made, mode 0700, when missing). Null with `error`
  // set when the folder cannot be made, used or written.
  static std::unique_ptr<RecoveryCopy> Create(const std::string& folder, std::string* error);
  // Lets the lock go; the lock file goes too unless the copy is left for a later start.
  ~RecoveryCopy();
  RecoveryCopy(const RecoveryCopy&) = delete;
  RecoveryCopy& operator=(const RecoveryCopy&) = delete;

  // Writes the copy, then what is kept beside it (see above); `info.check` is made here.
  // False with `error` set on failure.
  bool Write(const InstructionList& program, const PacketTable& packets, Edition edition, const RecoveryInfo& info,
             std::string* error);
  // Writes what is kept beside the copy again (the copy itself stays).
  bool WriteInfo(const RecoveryInfo& info, std::string* error);
  // Reads what is kept beside the copy. False with `problem` set when it cannot be read.
  bool ReadInfo(RecoveryInfo& info, std::string* problem) const;
  // Reads the copy and checks it whole against `info`. False with `problem` set (the
  // user's words) when it does not read whole.
  bool Read(const RecoveryInfo& info, RecoveryContents& contents, std::string* problem);
  // Moves the copy's files into DamagedCopiesFolder. False with `error` set on failure.
  bool Quarantine(std::string* error);
  // Deletes the copy and what is kept beside it.
  void Remove();
  bool Exists() const;

  const std::string& Id() const { return m_id; }
  std::string CopyPath() const;
  std::string InfoPath() const;

  // The copy of id `id` in `folder`, when no running window holds it (see FindLeftCopies).
  static std::unique_ptr<RecoveryCopy> Claim(const std::shared_ptr<const PrivateFolder>& folder,
                                             const std::string& id);

 private:
  RecoveryCopy(std::shared_ptr<const PrivateFolder> folder, std::string id, std::unique_ptr<FileLock> lock);
  // Every file of the copy is put in place by this one call.
  bool WriteOwnFile(const std::string& name, std::string_view bytes, std::string* error) const;

  std::shared_ptr<const PrivateFolder> m_folder;
  std::string m_id;
  std::unique_ptr<FileLock> m_lock;
};

// A copy left by a window that no longer runs, claimed (locked) by this one.
struct LeftCopy {
  std::unique_ptr<RecoveryCopy> copy;
  RecoveryInfo info;
  RecoveryContents contents;  // the work, when the copy reads whole
  std::string problem;        // not empty: why the copy does not read whole
};

// The copies in `folder` whose window no longer runs, oldest first, each locked for the
// caller (windows that start at the same time never get the same copy), read and
// checked. Lock files left without a copy are removed on the way.
std::vector<LeftCopy> FindLeftCopies(const std::string& folder);

// A copy moved aside because it did not read whole.
struct DamagedCopy {
  std::string id;
  RecoveryInfo info;  // as far as it could be read
};
std::vector<DamagedCopy> FindDamagedCopies(const std::string& folder);
void RemoveDamagedCopy(const std::string& folder, const std::string& id);

// True when the copy is newer than its project (or the work had no file, or the file
// has gone): the copy holds work that was never saved. A copy of the same second as
// the file counts as newer: it is offered rather than lost.
bool NewerThanProject(const RecoveryInfo& info);

}  // namespace iom
