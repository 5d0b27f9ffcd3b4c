// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Where recovery copies of unsaved work live, and the files of one copy.
//
// The folder is $XDG_STATE_HOME/iomconf/recovery (~/.local/state/iomconf/recovery when
// XDG_STATE_HOME is unset, empty or not absolute). A copy is three files named by an
// id of its own: "<id>.qvl", the program and packets as a project file; "<id>.ini",
// the project's path and the time of the copy; "<id>.lock", locked by the window that
// owns the copy for as long as it runs. So no two windows share a copy, and a copy
// whose lock can be taken was left by a window that ended without a save: a crash, a
// kill, a logout that allowed no question.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "editions/Edition.h"
#include "model/InstructionList.h"
#include "platform/FileLock.h"
#include "tools/DataPacket.h"

namespace iom {

// The recovery folder for the given $XDG_STATE_HOME and home folder.
std::string RecoveryFolder(const std::string& xdg_state_home, const std::string& home);
// The recovery folder of this process's environment.
std::string CurrentRecoveryFolder();

// What is kept beside a copy.
struct RecoveryInfo {
  std::string project;     // the file the work belongs to; empty: untitled
  std::int64_t saved = 0;  // when the copy was made, seconds since 1970 (UTC)
};

// One window's copy, owned (locked) by this object. Not for use by two threads at once.
class RecoveryCopy {
 public:
  // A copy of a new id in `folder` (made, mode 0700, when missing). Null with `error`
  // set when the folder cannot be made or written.
  static std::unique_ptr<RecoveryCopy> Create(const std::string& folder, std::string* error);
  // Lets the lock go; the lock file goes too unless the copy is left for a later start.
  ~RecoveryCopy();
  RecoveryCopy(const RecoveryCopy&) = delete;
  RecoveryCopy& operator=(const RecoveryCopy&) = delete;

  // Writes the copy, then what is kept beside it, each through the safe save (a
  // temporary file renamed over the old one). False with `error` set on failure.
  bool Write(const InstructionList& program, const PacketTable& packets, Edition edition, const RecoveryInfo& info,
             std::string* error);
  // Deletes the copy and what is kept beside it.
  void Remove();
  bool Exists() const;

  const std::string& CopyPath() const { return m_copy; }
  const std::string& InfoPath() const { return m_info; }

  // The copy of id `id` in `folder`, when no running window holds it (see FindLeftCopies).
  static std::unique_ptr<RecoveryCopy> Claim(const std::string& folder, const std::string& id);

 private:
  RecoveryCopy(const std::string& folder, const std::string& id, std::unique_ptr<FileLock> lock);

  std::string m_copy, m_info;
  std::unique_ptr<FileLock> m_lock;
};

// A copy left by a window that no longer runs, claimed (locked) by this one.
struct LeftCopy {
  std::unique_ptr<RecoveryCopy> copy;
  RecoveryInfo info;
};

// The copies in `folder` whose window no longer runs, oldest first, each locked for the
// caller (windows that start at the same time never get the same copy). Lock files left
// without a copy are removed on the way.
std::vector<LeftCopy> FindLeftCopies(const std::string& folder);

// True when the copy is newer than its project (or the work had no file, or the file
// has gone): the copy holds work that was never saved. A copy of the same second as
// the file counts as newer: it is offered rather than lost.
bool NewerThanProject(const RecoveryInfo& info);

}  // namespace iom
