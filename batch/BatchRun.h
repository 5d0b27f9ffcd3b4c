// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A batch run: one LinkWorker per link, all in parallel on one event loop, each serving
// the modules on its link one after the other, until every target has ended. The
// owner (the command line, a window, a line station) is told each target's outcome the
// moment it ends, and may follow the workers and stop the run after each turn.
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "batch/LinkWorker.h"
#include "batch/Targets.h"
#include "platform/EventLoop.h"

namespace iom::batch {

// How often the run looks at its workers when nothing arrives.
constexpr std::chrono::milliseconds kBatchTurn{20};

// One module of a batch, in the order the targets were given.
struct BatchTarget {
  std::size_t link = 0;  // in the batch's links
  std::uint8_t address = 1;
  std::string name;         // "COM3 addr 2"
  std::string output_file;  // read, packets-read
};

// The project a write or a compare works from: read once, shared by every link.
struct BatchProject {
  InstructionList program;
  std::unique_ptr<PacketTable> packets = std::make_unique<PacketTable>();
};

// Reads `file` into `project` and makes `work` (its operation and edition set) ready to
// send or compare it. False with the reader's reason (which names the file) in `error`;
// `sha256` (optional) gets the digest of the bytes that were parsed.
bool LoadProject(const std::string& file, BatchWork& work, BatchProject& project, std::string* error,
                 std::string* sha256 = nullptr);

// True when every module's session will refuse the work before its first frame, for a
// reason the project alone gives (a packet that cannot go out as it is): no question is
// then asked, and each target's outcome says why.
bool RefusedOnEveryModule(const BatchWork& work);

// Every module of every link, link by link.
std::vector<BatchTarget> Flatten(const std::vector<ResolvedLink>& links);

// What the owner follows of a run; either may be empty.
struct BatchTurnView {
  // Asked before each turn: true stops the run (the target being worked on ends once
  // its last frame is answered, the others are not started).
  std::function<bool()> stop;
  // After each turn: what every worker is doing.
  std::function<void(const std::vector<WorkerActivity>&, LinkWorker::Clock::time_point)> turned;
};

// Runs `work` on every target; `finished` gets each outcome as it ends. Returns
// whether the run was stopped.
bool RunBatch(const BatchWork& work, const std::vector<ResolvedLink>& links, const std::vector<BatchTarget>& targets,
              EventLoop& loop, const LinkWorker::Finished& finished, const BatchTurnView& view = {});

}  // namespace iom::batch
