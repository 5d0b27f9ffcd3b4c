// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The window's recovery copy of unsaved work, kept as editors keep theirs: while the
// project is modified, a copy is made every kInterval when something changed since the
// last one, and at once when the window must go without asking (a logout that allows
// no question). A save, or the answer 不保存, deletes it; a window that ends with work
// it did not save or give up leaves it for the next start (RecoveryStore).
//
// The window's thread only takes a snapshot of the program and the packets; a worker
// thread of the keeper writes the files, so a large project costs the window little.
// The keeper stops and joins its worker, after the work handed to it, when it dies.
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "app/RecoveryStore.h"
#include "editions/Edition.h"
#include "model/InstructionList.h"
#include "platform/Clock.h"
#include "tools/DataPacket.h"

namespace iom {

// What a copy holds: the work as it is when the copy is taken.
struct RecoverySnapshot {
  InstructionList program;
  std::unique_ptr<PacketTable> packets;
  std::string project;  // the file the work belongs to; empty: untitled
};

class RecoveryKeeper {
 public:
  static constexpr std::chrono::seconds kInterval{30};
  using SteadyClock = std::function<std::chrono::steady_clock::time_point()>;
  using TakeSnapshot = std::function<RecoverySnapshot()>;

  // Copies go to `folder`; `clock` gives the time kept beside them.
  RecoveryKeeper(std::string folder, Edition edition, ClockFn clock);
  ~RecoveryKeeper();
  RecoveryKeeper(const RecoveryKeeper&) = delete;
  RecoveryKeeper& operator=(const RecoveryKeeper&) = delete;

  // The clock of the interval; the interval starts again from its time now.
  void SetClock(SteadyClock clock);
  const std::string& Folder() const { return m_folder; }

  // The window's timer. `revision` changes with every change of the work; `take` is
  // called (on this thread) only when a copy is due.
  void Tick(bool modified, std::uint64_t revision, const TakeSnapshot& take);
  // Makes the copy now, when the work is modified and not copied as it is, and waits
  // until it is written.
  void KeepNow(bool modified, std::uint64_t revision, const TakeSnapshot& take);
  // Deletes the copy (the work was saved or given up).
  void Discard();
  // A copy left by an earlier window, restored into this one: it is this window's copy
  // from now on, holding the work of `revision`.
  void Adopt(std::unique_ptr<RecoveryCopy> copy, std::uint64_t revision);
  // Waits until the work handed to the worker is done.
  void Flush();

  // Why the last copy could not be written, once (then nullopt until the next failure).
  std::optional<std::string> TakeFailure();
  // The files of this window's copy; empty before its first copy.
  std::string CopyPath() const;

 private:
  struct Job {
    bool remove = false;
    RecoverySnapshot snapshot;
    RecoveryInfo info;
  };
  void Hand(Job job);
  void Copy(const TakeSnapshot& take, std::uint64_t revision);
  void Work();
  void Run(Job& job);

  const std::string m_folder;
  const Edition m_edition;
  ClockFn m_clock;
  SteadyClock m_steady = [] { return std::chrono::steady_clock::now(); };
  std::chrono::steady_clock::time_point m_last_copy;
  std::optional<std::uint64_t> m_copied;  // the revision the copy holds

  // Shared with the worker.
  mutable std::mutex m_mutex;
  std::condition_variable m_wake;
  std::condition_variable m_idle;
  std::optional<Job> m_pending;
  bool m_busy = false;
  bool m_stop = false;
  std::unique_ptr<RecoveryCopy> m_copy;
  std::optional<std::string> m_failure;
  std::thread m_worker;
};

}  // namespace iom
