// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Writes what a FrameTrace records to a file (or to standard error) as text, the same
// lines the traffic monitor shows. The path follows the rule of every writer
// (OutputStream): a file is appended to (made when missing), never emptied; a device
// or FIFO is written into; a link is followed to a file in a folder that may be
// written. A file that cannot be opened or written (no permission, a full disk, a
// FIFO nobody reads) is reported once through `report`; writing then stops and
// whatever is being traced goes on.
#include <cstdint>
#include <functional>
#include <string>

#include "link/FrameTrace.h"
#include "platform/OutputStream.h"

namespace iom {

// The path that stands for standard error.
constexpr const char* kTraceToStderr = "-";

class TraceFile {
 public:
  TraceFile(const std::string& path, TraceSide side, std::function<void(const std::string&)> report);
  TraceFile(const TraceFile&) = delete;
  TraceFile& operator=(const TraceFile&) = delete;

  // Writes the entries recorded since the last call.
  void Drain(const FrameTrace& trace);
  bool Failed() const { return m_failed; }

 private:
  void Fail(const std::string& reason);

  std::string m_path;
  TraceSide m_side;
  std::function<void(const std::string&)> m_report;
  OutputStream m_stream;
  bool m_failed = false;
  std::uint64_t m_next = 0;
};

}  // namespace iom
