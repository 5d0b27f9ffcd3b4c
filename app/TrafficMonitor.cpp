#include "app/TrafficMonitor.h"

#include "platform/FileIo.h"

namespace iom {
namespace {

constexpr const char* kSaveFailedText = "通信记录保存失败！";
constexpr const char* kNoticeCaption = "提示";

}  // namespace

TrafficMonitor::TrafficMonitor(const FrameTrace& trace, Prompter& prompter)
    : m_trace(trace), m_prompter(prompter), m_next(trace.End()) {}

void TrafficMonitor::FollowFromNow() { m_next = m_trace.End(); }

void TrafficMonitor::Add(std::string line, std::vector<std::string>& added) {
  if (m_lines.size() >= kMaxLines) m_lines.pop_front();
  m_lines.push_back(line);
  added.push_back(std::move(line));
}

std::vector<std::string> TrafficMonitor::Poll() {
  std::vector<std::string> added;
  if (m_paused) return added;
  std::vector<std::string> entries;
  const std::uint64_t lost = m_trace.ReadSince(m_next, [&](const TraceEntry& entry) {
    entries.push_back(TraceLines(entry, TraceSide::Configurator));
  });
  m_next = m_trace.End();
  if (lost > 0) Add(TraceLostLine(lost), added);
  for (const std::string& text : entries) {
    const std::size_t split = text.find('\n');
    Add(text.substr(0, split), added);
    Add(text.substr(split + 1), added);
  }
  return added;
}

void TrafficMonitor::Clear() {
  m_lines.clear();
  m_next = m_trace.End();
}

bool TrafficMonitor::SaveTo(const std::string& path, std::string* error) const {
  std::string text;
  for (const std::string& line : m_lines) text += line + "\n";
  return WriteFileAtomically(path, text, error);
}

void TrafficMonitor::Save() {
  const std::optional<std::string> path = m_prompter.AskSavePath();
  if (!path) return;
  std::string error;
  if (!SaveTo(*path, &error)) m_prompter.Message(std::string(kSaveFailedText) + "\n" + error, kNoticeCaption,
                                                 MsgButtons::Ok, MsgIcon::Warning);
}

}  // namespace iom
