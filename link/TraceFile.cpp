// SPDX-License-Identifier: GPL-3.0-or-later
#include "link/TraceFile.h"

#include <unistd.h>

#include "platform/Format.h"
#include "platform/Translate.h"

namespace iom {

// Turns new trace entries into text and appends them to the stream opened in the constructor. Each
// Drain starts at m_next, where the one before it ended. The first failure, in opening or in
// writing, goes through Fail, which sets m_failed and so stops the output for good.
TraceFile::TraceFile(const std::string& path, TraceSide side, std::function<void(const std::string&)> report)
    : m_path(path), m_side(side), m_report(std::move(report)) {
  if (path == kTraceToStderr) {
    m_stream.Attach(STDERR_FILENO, path);
    return;
  }
  // Appended to, never emptied: a name given by mistake loses nothing that was there.
  std::string error;
  if (!m_stream.Open(path, &error)) Fail(error);
}

void TraceFile::Fail(const std::string& reason) {
  if (m_failed) return;
  m_failed = true;
  if (m_report) m_report(Format(Tr("无法写入通信记录：%s"), reason.c_str()));
}

void TraceFile::Drain(const FrameTrace& trace) {
  if (m_failed || !m_stream.IsOpen()) {
    // The position moves on all the same, so entries recorded while nothing can be written are
    // skipped, not kept.
    m_next = trace.End();
    return;
  }
  std::string text;
  const std::uint64_t lost = trace.ReadSince(m_next, [&](const TraceEntry& entry) {
    text += TraceLines(entry, m_side);
    text += '\n';
  });
  if (lost > 0) text = TraceLostLine(lost) + "\n" + text;
  m_next = trace.End();
  if (text.empty()) return;
  std::string error;
  if (!m_stream.Write(text, &error)) Fail(error);
}

}  // namespace iom
