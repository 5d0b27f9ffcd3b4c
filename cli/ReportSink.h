// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Where a batch's report lines and progress go besides the report file and the
// terminal: a broker (MqttSink.h), for a line of many stations.
#include <iosfwd>
#include <string>
#include <vector>

#include "cli/CliOptions.h"
#include "batch/LinkWorker.h"

namespace iom::cli {

class ReportSink {
 public:
  virtual ~ReportSink() = default;
  // The batch has been accepted and its first frames go out now.
  virtual void Begin() = 0;
  // A target has ended: its report line.
  virtual void Result(const std::string& target, const std::string& line) = 0;
  // What each link does now (called on every turn of the batch's loop).
  virtual void Progress(const std::vector<std::string>& names, const std::vector<batch::WorkerActivity>& activities) = 0;
};

// The batch itself (Batch.cpp), with a sink or none. RunBatchCommand (MqttCommands.cpp)
// makes the sink that --mqtt asks for.
int RunBatch(const CliOptions& options, std::ostream& out, std::ostream& err, std::istream& in, ReportSink* sink);

}  // namespace iom::cli
