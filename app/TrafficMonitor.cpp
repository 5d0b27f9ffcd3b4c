// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/TrafficMonitor.h"

#include "platform/OutputTarget.h"
#include "platform/Translate.h"

namespace iom {
namespace {

// Copies frames from a trace into a ring of fixed size and turns them into text on request. Poll
// takes what the trace holds from m_next on, places it through Append and reports the change in
// lines; Line finds the item behind a line number and formats it. SaveTo goes through Line too, so
// the file matches the window. FollowFromNow and Clear move m_next to the trace's end, which skips
// the frames before it.
constexpr const char* kSaveFailedText = N_("通信记录保存失败！");
constexpr std::size_t kMaxItems = TrafficMonitor::kMaxLines / TrafficMonitor::kLinesPerFrame;

}  // namespace

TrafficMonitor::TrafficMonitor(const FrameTrace& trace, Prompter& prompter)
    : m_trace(trace), m_prompter(prompter), m_next(trace.End()), m_items(kMaxItems) {}

void TrafficMonitor::FollowFromNow() { m_next = m_trace.End(); }

// When the ring is full the oldest slot becomes the newest: with 50000 items and m_first 0,
// m_first turns 1 and slot (1 + 49999) % 50000 = 0 is returned. The slot still holds its old
// content, so the caller must set what Line will read.
TrafficMonitor::Item& TrafficMonitor::Append() {
  if (m_count == m_items.size()) {
    m_first = (m_first + 1) % m_items.size();
    --m_count;
  }
  Item& item = m_items[(m_first + m_count) % m_items.size()];
  ++m_count;
  return item;
}

TrafficMonitor::Change TrafficMonitor::Poll() {
  Change change;
  if (m_paused) return change;
  const std::size_t before = m_count;
  std::size_t appended = 0;
  // Frames the trace could no longer hold show as a marker where they were.
  if (m_trace.Oldest() > m_next) {
    Item& marker = Append();
    marker.lost = m_trace.Oldest() - m_next;
    marker.entry.bytes.clear();
    ++appended;
  }
  m_trace.ReadSince(m_next, [&](const TraceEntry& entry) {
    Item& item = Append();
    item.lost = 0;
    item.entry.seq = entry.seq;
    item.entry.time = entry.time;
    item.entry.kind = entry.kind;
    item.entry.crc_ok = entry.crc_ok;
    item.entry.late = entry.late;
    item.entry.expected = entry.expected;
    item.entry.bytes.assign(entry.bytes.begin(), entry.bytes.end());
    ++appended;
  });
  m_next = m_trace.End();
  // With 49999 items held and 3 appended, m_count is 50000, so 2 items (4 lines) were removed and
  // 6 lines added. Items that came and were pushed out within the same poll count in neither
  // number.
  const std::size_t kept = std::min(appended, m_count);
  change.added = kept * kLinesPerFrame;
  change.removed = (before + kept - m_count) * kLinesPerFrame;
  return change;
}

std::string TrafficMonitor::Line(std::size_t index) const {
  if (index >= LineCount()) return "";
  const Item& item = m_items[(m_first + index / kLinesPerFrame) % m_items.size()];
  const bool first = index % kLinesPerFrame == 0;
  if (item.lost > 0) return first ? TraceLostLine(item.lost) : TraceLostReasonLine();
  return first ? TraceHexLine(item.entry) : TraceMeaningLine(item.entry, TraceSide::Configurator);
}

void TrafficMonitor::Clear() {
  m_first = 0;
  m_count = 0;
  m_next = m_trace.End();
}

bool TrafficMonitor::SaveTo(const std::string& path, std::string* error) const {
  std::string text;
  for (std::size_t i = 0; i < LineCount(); ++i) text += Line(i) + "\n";
  return WriteOutput(path, text, error);
}

void TrafficMonitor::Save() {
  const std::optional<std::string> path = m_prompter.AskSaveTextPath();
  // No path means no file was chosen, which is not a failure to report.
  if (!path) return;
  std::string error;
  if (!SaveTo(*path, &error))
    m_prompter.Message(std::string(Tr(kSaveFailedText)) + "\n" + error, Tr(kNoticeCaption), MsgButtons::Ok, MsgIcon::Warning);
}

}  // namespace iom
