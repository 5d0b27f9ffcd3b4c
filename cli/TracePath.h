// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The --trace file beside the files a command reads and writes: frames appended to a
// project or to a file a read is about to save would damage it, so such a name is
// refused before anything is opened.
#include <optional>
#include <string>
#include <vector>

#include "cli/CliOptions.h"

namespace iom::cli {

// The files of a command line that --trace may not name: the project a command reads,
// the file a read saves (without --output-dir), the --report and --targets files.
std::vector<std::string> FilesOfCommand(const CliOptions& options);

// Why `trace` may not be used, when it names one of `files` (the same file by another
// path too); nullopt when it may. Standard error ("-") names no file.
std::optional<std::string> TraceClash(const std::string& trace, const std::vector<std::string>& files);

}  // namespace iom::cli
