// SPDX-License-Identifier: GPL-3.0-or-later
#include "batch/BatchRun.h"

#include <memory>

#include "app/ProjectFile.h"

namespace iom::batch {

// Loads the project a batch works from, lists its targets and drives one worker per link until all
// are done. An operation that needs a project has to go through LoadProject before RunBatch,
// because the workers use the work it fills in. That work points into the project, which must
// therefore outlive the run.
bool LoadProject(const std::string& file, BatchWork& work, BatchProject& project, std::string* error,
                 std::string* sha256) {
  const ProjectReadResult read =
      ReadProject(file, PlaceMode::Replace, -1, project.program, *project.packets, work.edition, sha256);
  if (!read.ok) {
    *error = read.error;
    return false;
  }
  // Counted first, because a write moves the program away below.
  work.entries = static_cast<std::uint32_t>(project.program.Count());
  work.packets = project.packets.get();
  if (work.operation == BatchOperation::Write) {
    work.outgoing = MakeOutgoingProgram(std::move(project.program), work.edition);
    work.summary = SummarizeImages(work.outgoing->images);
  } else {
    work.summary = SummarizeImages(ProgramImages(project.program, work.edition));
    work.program = &project.program;
  }
  return true;
}

bool RefusedOnEveryModule(const BatchWork& work) {
  return work.operation == BatchOperation::PacketsWrite && work.packets != nullptr &&
         !OverlongPackets(*work.packets).empty();
}

std::vector<BatchTarget> Flatten(const std::vector<ResolvedLink>& links) {
  std::vector<BatchTarget> targets;
  for (std::size_t l = 0; l < links.size(); ++l) {
    for (std::uint8_t address : links[l].given.addresses)
      targets.push_back(BatchTarget{l, address, TargetName(links[l].given, address), ""});
  }
  return targets;
}

bool RunBatch(const BatchWork& work, const std::vector<ResolvedLink>& links, const std::vector<BatchTarget>& targets,
              EventLoop& loop, const LinkWorker::Finished& finished, const BatchTurnView& view) {
  std::vector<std::unique_ptr<LinkWorker>> workers;
  for (std::size_t l = 0; l < links.size(); ++l) {
    // Each target keeps its index in the full list, so its outcome can be matched to it: if
    // targets 0 and 2 are on one link, its worker gets 0 and 2.
    std::vector<WorkerTarget> mine;
    for (std::size_t t = 0; t < targets.size(); ++t)
      if (targets[t].link == l) mine.push_back(WorkerTarget{t, targets[t].address, targets[t].output_file});
    workers.push_back(std::make_unique<LinkWorker>(work, links[l], std::move(mine), loop, finished));
  }
  bool stopped = false;
  std::vector<WorkerActivity> activities(workers.size());
  for (;;) {
    const auto now = LinkWorker::Clock::now();
    // Once stopped, the loop keeps turning so that interrupted workers can still end their
    // targets.
    if (!stopped && view.stop && view.stop()) {
      stopped = true;
      for (auto& w : workers) w->Interrupt(now);
    }
    bool done = true;
    for (std::size_t w = 0; w < workers.size(); ++w) {
      workers[w]->Poll(now);
      activities[w] = workers[w]->Activity();
      done = done && workers[w]->Done();
    }
    // Called on the last turn too, so the owner sees the final state.
    if (view.turned) view.turned(activities, now);
    if (done) break;
    loop.RunFor(kBatchTurn);
  }
  // The workers go first, closing their links; events still pending are then handled before the
  // owner regains control.
  workers.clear();
  loop.ProcessPending();
  return stopped;
}

}  // namespace iom::batch
