// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The machine-readable record of a batch: one JSON object per target (JSON Lines),
// appended to a report file as each target ends and printed by --json.
//
//   {"time":"2026-03-01T08:00:00.123Z","host":"bench1","batch":"B17","operation":"write",
//    "program_file":"/jobs/plant.qvl","program_sha256":"9f86...",
//    "target":{"name":"COM3 addr 2","port":"COM3","device":"/dev/ttyUSB0","address":2},
//    "result":"ok","exit_status":0,"entries":500,"image_size":3456,"image_crc":"1C4F",
//    "verify":{"outcome":"same",...},"verified":true,"stopped_at":null,"clock":null,
//    "duration_s":12.345,"error":null}
//
// A read names the file it wrote as its program file; a compare has "compare" where a
// write has "verify"; "verified" says whether a write was read back and checked (null
// for the other commands); a target that ended on the way says in "stopped_at" how far
// it got ({"phase":"write","done":37,"total":300}); the clock commands give the module's
// clock as it shows it.
#include <chrono>
#include <optional>
#include <string>

#include "batch/TargetOutcome.h"
#include "batch/Targets.h"
#include "platform/OutputStream.h"

namespace iom::batch {

// What every line of a batch shares.
struct ReportContext {
  std::string host;
  std::optional<std::string> batch;
  std::string operation;
  std::optional<std::string> program_file;    // the project written or compared (absolute)
  std::optional<std::string> program_sha256;  // of its bytes
};

// "2026-03-01T08:00:00.123Z".
std::string IsoUtc(std::chrono::system_clock::time_point time);

// The JSON object of one target. For a read, the program file is the file written.
std::string ReportLine(const ReportContext& context, const ResolvedLink& link, std::uint8_t address,
                       const TargetOutcome& outcome);

// A report file opened for appending. Each line goes out in one write, flushed to the
// disk before the next target's: lines of batches that share the file never mix, and
// a line written is kept whatever happens to the program afterwards. The report
// follows the rule of every writer (OutputStream): a file is added to, never emptied;
// a pipe, FIFO, terminal or other character device is written into; a link is
// followed to a file in a folder that may be written; anything else is refused, and so
// is a FIFO that nobody reads (it would block).
class ReportFile {
 public:
  [[nodiscard]] bool Open(const std::string& path, std::string* error);
  // False with `error` ("<path>: <reason>") when the line could not be written whole.
  [[nodiscard]] bool Append(const std::string& line, std::string* error);
  bool IsOpen() const { return m_stream.IsOpen(); }
  const std::string& Path() const { return m_stream.Name(); }

 private:
  bool EndsInsideALine() const;

  OutputStream m_stream;
  std::size_t m_lines = 0;
};

// This computer's name, "" when it has none.
std::string HostName();

}  // namespace iom::batch
