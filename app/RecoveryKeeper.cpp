// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/RecoveryKeeper.h"

#include <utility>

namespace iom {

// Runs one recovery copy across two threads. The window's thread decides when a copy is due and
// takes the snapshot; Hand leaves it as the pending job, and the worker picks it up and does the
// disk work. m_mutex guards the pending job, the busy and stop flags, the copy object and the
// failure text, while m_copied, m_last_copy and the clocks are used by the window's thread alone.
// The worker starts with the first job and is joined in the destructor.
RecoveryKeeper::RecoveryKeeper(std::string folder, Edition edition, ClockFn clock)
    : m_folder(std::move(folder)), m_edition(edition), m_clock(std::move(clock)), m_last_copy(m_steady()) {}

RecoveryKeeper::~RecoveryKeeper() {
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    // Set under the mutex, so the worker cannot miss the wake-up between testing its condition and
    // going to sleep.
    m_stop = true;
  }
  m_wake.notify_all();
  if (m_worker.joinable()) m_worker.join();
}

void RecoveryKeeper::SetClock(SteadyClock clock) {
  m_steady = std::move(clock);
  m_last_copy = m_steady();
}

void RecoveryKeeper::Tick(bool modified, std::uint64_t revision, const TakeSnapshot& take) {
  if (!modified || m_copied == revision) return;
  const auto now = m_steady();
  // With an interval of 30 s, a tick 29 s after the last one that copied stops here.
  if (now - m_last_copy < kInterval) return;
  m_last_copy = now;
  Copy(take, revision);
}

void RecoveryKeeper::KeepNow(bool modified, std::uint64_t revision, const TakeSnapshot& take) {
  if (modified && m_copied != revision) Copy(take, revision);
  Flush();
}

void RecoveryKeeper::Copy(const TakeSnapshot& take, std::uint64_t revision) {
  Job job;
  job.snapshot = take();
  job.info.project = job.snapshot.project;
  job.info.saved = m_clock();
  m_copied = revision;
  Hand(std::move(job));
}

void RecoveryKeeper::Discard() {
  m_copied.reset();
  Job job;
  job.remove = true;
  Hand(std::move(job));
}

void RecoveryKeeper::Adopt(std::unique_ptr<RecoveryCopy> copy, std::uint64_t revision) {
  // Run uses a raw pointer to the copy with the mutex released, so the old object may only go
  // while no job runs.
  Flush();
  std::lock_guard<std::mutex> lock(m_mutex);
  if (m_copy) m_copy->Remove();
  m_copy = std::move(copy);
  m_copied = revision;
}

// Only the newest work waits: a copy or a removal handed over replaces one that has
// not begun.
void RecoveryKeeper::Hand(Job job) {
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_pending = std::move(job);
    if (!m_worker.joinable()) m_worker = std::thread([this] { Work(); });
  }
  m_wake.notify_one();
}

void RecoveryKeeper::Flush() {
  std::unique_lock<std::mutex> lock(m_mutex);
  // Work empties m_pending before it runs the job; from then on only m_busy shows that a write is
  // under way.
  m_idle.wait(lock, [this] { return !m_pending && !m_busy; });
}

std::optional<std::string> RecoveryKeeper::TakeFailure() {
  std::lock_guard<std::mutex> lock(m_mutex);
  return std::exchange(m_failure, std::nullopt);
}

std::string RecoveryKeeper::CopyPath() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_copy ? m_copy->CopyPath() : std::string();
}

void RecoveryKeeper::Work() {
  std::unique_lock<std::mutex> lock(m_mutex);
  for (;;) {
    // A stop with a job still pending runs that job first; the next pass then returns.
    m_wake.wait(lock, [this] { return m_stop || m_pending; });
    if (!m_pending) return;  // stopped, and nothing left to do
    Job job = std::move(*m_pending);
    m_pending.reset();
    m_busy = true;
    // Run locks the mutex itself, and Hand must not wait for the disk.
    lock.unlock();
    Run(job);
    lock.lock();
    m_busy = false;
    m_idle.notify_all();
  }
}

// On the worker. The copy object is made here and changed otherwise only by Adopt,
// while the worker is idle.
void RecoveryKeeper::Run(Job& job) {
  RecoveryCopy* copy = nullptr;
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    copy = m_copy.get();
  }
  if (job.remove) {
    if (copy != nullptr) copy->Remove();
    return;
  }
  std::string error;
  if (copy == nullptr) {
    std::unique_ptr<RecoveryCopy> made = RecoveryCopy::Create(m_folder, &error);
    std::lock_guard<std::mutex> lock(m_mutex);
    m_copy = std::move(made);
    copy = m_copy.get();
  }
  if (copy != nullptr && copy->Write(job.snapshot.program, *job.snapshot.packets, m_edition, job.info, &error)) return;
  std::lock_guard<std::mutex> lock(m_mutex);
  m_failure = error;
}

}  // namespace iom
