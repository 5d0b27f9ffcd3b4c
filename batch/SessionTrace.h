// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A module session's frames written to a trace file (or standard error, "-") as they
// come: the trace the session records into and the file it is drained to, together.
// A file that cannot be written is reported once through `report`; the session goes on.
#include <functional>
#include <string>

#include "link/FrameTrace.h"
#include "link/ModuleSession.h"
#include "link/TraceFile.h"

namespace iom::batch {

class SessionTrace {
 public:
  SessionTrace(ModuleSession& session, const std::string& path, std::function<void(const std::string&)> report)
      : m_session(session), m_file(path, TraceSide::Configurator, std::move(report)) {
    m_session.SetTrace(&m_trace);
  }
  ~SessionTrace() { m_session.SetTrace(nullptr); }
  SessionTrace(const SessionTrace&) = delete;
  SessionTrace& operator=(const SessionTrace&) = delete;

  // Writes what was recorded since the last call.
  void Drain() { m_file.Drain(m_trace); }

 private:
  ModuleSession& m_session;
  FrameTrace m_trace;
  TraceFile m_file;
};

}  // namespace iom::batch
