// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// One link of a batch: its connection, its module session and the targets behind it,
// served one after the other (a bus carries one conversation at a time). A worker is
// a state machine driven by the batch's coordinator: Poll moves it on, from opening
// the link through each target to closing it, and hands each target's outcome over
// as soon as the target ends. Every worker runs on the coordinator's thread, so that
// the links' own receive threads are the only threads a batch adds (one per link) and
// nothing shared needs a lock; the links still run in parallel, since each worker
// only sends its next frame when its own module has answered.
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "batch/BatchHost.h"
#include "batch/BatchOperation.h"
#include "batch/LinkConnection.h"
#include "batch/SessionTrace.h"
#include "batch/TargetOutcome.h"
#include "batch/Targets.h"
#include "link/AnswerWatchdog.h"
#include "link/ModuleContents.h"
#include "link/ModuleSession.h"
#include "platform/EventLoop.h"

namespace iom::batch {

// The command and what it works with, the same for every link.
struct BatchWork {
  BatchOperation operation = BatchOperation::Write;
  Edition edition = Edition::Full;
  bool verify = true;
  bool say_unverified = false;  // a write not read back says so in its outcome's text
  RemoteKind remote = RemoteKind::Wireless;  // learn
  ClockFn clock = SystemClock();  // the time a clock-set sends
  bool replace_files = false;  // read, packets-read: a file there already is replaced, not updated
  std::chrono::milliseconds timeout = kDefaultAnswerTimeout;
  InstructionList* program = nullptr;  // compare: the project's program, shared
  PacketTable* packets = nullptr;      // the project's packets (packets-write, compare), shared
  std::shared_ptr<const OutgoingProgram> outgoing;  // write: the program, made once for every link
  std::uint32_t entries = 0;  // the project's entries,
  ProgramSummary summary;     // its image size and CRC (write, compare)
  std::string trace;  // a batch of one link: its frames to this file ("" none, "-" stderr)
  std::function<void(const std::string&)> warn;  // told once when the trace cannot be written
  TargetObserver observer;  // a batch of one: its owner follows the target (see BatchHost.h)
};

struct WorkerTarget {
  std::size_t index = 0;  // in the batch
  std::uint8_t address = 1;
  std::string output_file;  // read, packets-read
};

// What a worker is doing now, for a progress line.
struct WorkerActivity {
  std::optional<std::size_t> target;  // none between targets
  std::string phase;                  // "connect", "write", "verify", ...
  std::uint32_t done = 0;
  std::uint32_t total = 0;            // 0 while not known
};

class LinkWorker {
 public:
  using Clock = std::chrono::steady_clock;
  using Finished = std::function<void(TargetOutcome)>;

  // How long an interrupted target waits for the answer to the frame it last sent.
  static constexpr std::chrono::milliseconds kStopGrace{1000};

  LinkWorker(const BatchWork& work, const ResolvedLink& link, std::vector<WorkerTarget> targets, EventLoop& loop,
             Finished finished);
  ~LinkWorker();
  LinkWorker(const LinkWorker&) = delete;
  LinkWorker& operator=(const LinkWorker&) = delete;

  // Opens the link on the first call; then starts each target, watches it, and hands
  // its outcome over when it ends.
  void Poll(Clock::time_point now);
  // Ctrl+C: the target being worked on ends once its last frame is answered (or after
  // kStopGrace), the others are reported interrupted without being started.
  void Interrupt(Clock::time_point now);
  bool Done() const { return m_done; }
  WorkerActivity Activity() const;

 private:
  struct Running;
  // Drops every frame once closed: an interrupted target sends nothing more.
  class Gate;

  void Open();
  void Start(Clock::time_point now);
  void Watch(Clock::time_point now);
  void NoteReached();
  void Conclude();
  void End(TargetResult result, std::string error, TargetFailure failure = TargetFailure::None);
  void EndRemaining(TargetResult result, const std::string& error, TargetFailure failure = TargetFailure::None);
  void LinkFailure(const Outcome& outcome);
  void StartOperation(Running& run);
  void ClassifyWrite(TargetOutcome& outcome);
  void ClassifyRead(TargetOutcome& outcome, bool packets);
  TargetOutcome NewOutcome(const WorkerTarget& target) const;

  const BatchWork& m_work;
  ResolvedLink m_link_spec;
  std::vector<WorkerTarget> m_targets;
  std::size_t m_next = 0;
  EventLoop& m_loop;
  Finished m_finished;
  BatchHost m_host;
  ModuleLink m_link;
  ModuleSession m_session;
  std::unique_ptr<Gate> m_gate;
  std::unique_ptr<SessionTrace> m_trace;
  AnswerWatchdog m_watchdog;
  std::unique_ptr<Running> m_running;
  std::string m_link_failure;  // what the port told during the target, or while it opened ("" none)
  Clock::time_point m_settled{};  // the next target starts no earlier (after a give-up)
  bool m_opened = false;
  bool m_interrupted = false;
  bool m_done = false;
  // Declared last, so that its threads stop before anything they hand bytes to goes.
  LinkConnection m_connection;
};

// What the session waits for, for the message when it never comes: "record 5".
std::string AwaitedAnswer(const ModuleSession& session);
// Why an operation was given up: its answers were damaged, or none came from
// `address` within `seconds` while it waited for `awaited`.
std::string GiveUpText(bool damaged, int address, double seconds, const std::string& awaited);

}  // namespace iom::batch
