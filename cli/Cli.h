// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// iomconf-cli: the configurator's core from a terminal.
#include <iosfwd>
#include <string>
#include <vector>

#include "batch/TargetOutcome.h"
#include "cli/CliOptions.h"
#include "platform/OutputStream.h"

namespace iom::cli {

using batch::kExitDiffers;
using batch::kExitFailed;
using batch::kExitNoAnswer;
using batch::kExitOk;
constexpr int kExitUsage = 2;

// Runs the command line argv[1..] and returns the exit status.
int Run(const std::vector<std::string>& argv, std::ostream& out, std::ostream& err, std::istream& in);

// The end of every run, the one place where the program's standard output is checked:
// flushes `out`, closes standard output and says on `err` when any of it could not be
// written (`standard_output` kept the reason). Output that was lost, there or on
// `err`, turns a status of success into kExitFailed; any other status is kept.
int EndOutput(int status, std::ostream& out, const OutputStream& standard_output, std::ostream& err);

int RunFileCommand(const CliOptions& options, std::ostream& out, std::ostream& err);

// "文件出错！！！" as the window says it, and on the next line why the file could not be
// read (the reader's reason, which names the file).
void ReportUnreadableFile(std::ostream& err, const std::string& reason);
// "文件保存失败！" and why (the writer's reason, which names the file).
void ReportFailedSave(std::ostream& err, const std::string& reason);
// export, import-json, show --for-diff (ExportCommands.cpp).
int RunExportCommand(const CliOptions& options, std::ostream& out, std::ostream& err);
int RunModuleCommand(const CliOptions& options, std::ostream& out, std::ostream& err, std::istream& in);
// Several modules, or a report of the work: see Batch.h; with --mqtt the report lines go
// to a broker too (MqttCommands.cpp).
int RunBatchCommand(const CliOptions& options, std::ostream& out, std::ostream& err, std::istream& in);
int RunScan(const CliOptions& options, std::ostream& out, std::ostream& err);
// station, line, spool (MqttCommands.cpp).
int RunMqttCommand(const CliOptions& options, std::ostream& out, std::ostream& err, std::istream& in);

}  // namespace iom::cli
