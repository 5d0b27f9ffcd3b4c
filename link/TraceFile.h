// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Writes what a FrameTrace records to a file (or to standard error) as text, the same
// lines the traffic monitor shows. A file is appended to (made when missing), never
// emptied. A file that cannot be opened or written (no
// permission, a full disk) is reported once through `report`; writing then stops and
// whatever is being traced goes on.
#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>

#include "link/FrameTrace.h"

namespace iom {

// The path that stands for standard error.
constexpr const char* kTraceToStderr = "-";

class TraceFile {
 public:
  TraceFile(const std::string& path, TraceSide side, std::function<void(const std::string&)> report);
  ~TraceFile();
  TraceFile(const TraceFile&) = delete;
  TraceFile& operator=(const TraceFile&) = delete;

  // Writes the entries recorded since the last call.
  void Drain(const FrameTrace& trace);
  bool Failed() const { return m_failed; }

 private:
  void Fail(int err);

  std::string m_path;
  TraceSide m_side;
  std::function<void(const std::string&)> m_report;
  std::FILE* m_file = nullptr;
  bool m_own = false;
  bool m_failed = false;
  std::uint64_t m_next = 0;
};

}  // namespace iom
