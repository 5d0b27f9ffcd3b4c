// SPDX-License-Identifier: GPL-3.0-or-later
#include "link/TraceFile.h"

#include <cerrno>

#include "platform/SystemErrorText.h"
#include "platform/Translate.h"

namespace iom {

TraceFile::TraceFile(const std::string& path, TraceSide side, std::function<void(const std::string&)> report)
    : m_path(path), m_side(side), m_report(std::move(report)) {
  if (path == kTraceToStderr) {
    m_file = stderr;
    return;
  }
  // Appended to, never emptied: a name given by mistake loses nothing that was there.
  m_file = std::fopen(path.c_str(), "ae");
  if (m_file == nullptr) {
    Fail(errno);
    return;
  }
  m_own = true;
}

TraceFile::~TraceFile() {
  if (m_own && m_file != nullptr) std::fclose(m_file);
}

void TraceFile::Fail(int err) {
  if (m_failed) return;
  m_failed = true;
  if (m_report) m_report(Tr("无法写入通信记录 ") + m_path + Tr("：") + SystemErrorText(err));
}

void TraceFile::Drain(const FrameTrace& trace) {
  if (m_failed || m_file == nullptr) {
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
  errno = 0;
  if (std::fwrite(text.data(), 1, text.size(), m_file) != text.size() || std::fflush(m_file) != 0) {
    Fail(errno != 0 ? errno : EIO);
  }
}

}  // namespace iom
