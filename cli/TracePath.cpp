// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/TracePath.h"

#include <sys/stat.h>

#include <filesystem>
#include <system_error>

#include "app/ProjectFile.h"
#include "batch/BatchOperation.h"
#include "link/TraceFile.h"

namespace iom::cli {
namespace {

// The same file: by device and inode where both exist, else by the path they resolve to.
bool SameFile(const std::string& a, const std::string& b) {
  struct stat sa, sb;
  // stat follows symbolic links, and hard links share an inode, so other names of one file match
  // too.
  if (::stat(a.c_str(), &sa) == 0 && ::stat(b.c_str(), &sb) == 0) return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
  // Reached when stat fails for either name, as for a trace file not yet created; ./t.log and
  // t.log still compare equal once normalized. A path that cannot be resolved counts as different.
  std::error_code ea, eb;
  const std::filesystem::path pa = std::filesystem::weakly_canonical(std::filesystem::absolute(a, ea), ea);
  const std::filesystem::path pb = std::filesystem::weakly_canonical(std::filesystem::absolute(b, eb), eb);
  return !ea && !eb && pa == pb;
}

}  // namespace

std::vector<std::string> FilesOfCommand(const CliOptions& o) {
  std::vector<std::string> files;
  // A name that is no batch operation adds no project, but --report and --targets still count.
  const std::optional<batch::BatchOperation> operation = batch::BatchOperationNamed(o.command);
  if (operation && !o.args.empty()) {
    if (batch::NeedsProject(*operation)) files.push_back(o.args[0]);
    // Without --output-dir the output name is derived from the project argument, so it is listed
    // even before that file exists.
    if (batch::ReadsIntoFile(*operation) && !o.output_dir) files.push_back(ProjectOutputPath(o.args[0]));
  }
  if (o.report) files.push_back(*o.report);
  if (o.targets_file) files.push_back(*o.targets_file);
  return files;
}

std::optional<std::string> TraceClash(const std::string& trace, const std::vector<std::string>& files) {
  if (trace == kTraceToStderr) return std::nullopt;
  for (const std::string& file : files) {
    if (SameFile(trace, file))
      return "--trace " + trace + " names " + file + ", which the command reads or writes: give the trace a file of its own";
  }
  return std::nullopt;
}

}  // namespace iom::cli
