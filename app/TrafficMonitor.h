#pragma once
// Logic of the traffic monitor window (通信 ▸ 通信监视): follows a FrameTrace and keeps
// its lines, two a frame, in a ring of at most kMaxLines so that a monitor left open
// for days stays bounded. The view polls it on a timer (never once per byte) and
// appends what Poll returns. 清空 empties it, 暂停 stops following until it is
// released (what came meanwhile is then caught up, as far as the trace still holds
// it), 保存 writes the lines to a UTF-8 text file.
#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "link/FrameTrace.h"
#include "platform/Prompter.h"

namespace iom {

class TrafficMonitor {
 public:
  static constexpr std::size_t kMaxLines = 100000;
  static constexpr const char* kCaption = "通信监视";

  TrafficMonitor(const FrameTrace& trace, Prompter& prompter);

  // The lines added since the last poll (none while paused).
  std::vector<std::string> Poll();
  // Starts following from what the trace records next (the window was opened).
  void FollowFromNow();

  void Clear();
  void SetPaused(bool paused) { m_paused = paused; }
  bool Paused() const { return m_paused; }
  // 保存: asks for a file and writes the lines; tells the user when that fails.
  void Save();
  bool SaveTo(const std::string& path, std::string* error) const;

  const std::deque<std::string>& Lines() const { return m_lines; }

  // The window was closed (the owner stops the trace then).
  void SetClosedCallback(std::function<void()> closed) { m_closed = std::move(closed); }
  void OnClosed() {
    if (m_closed) m_closed();
  }

 private:
  void Add(std::string line, std::vector<std::string>& added);

  const FrameTrace& m_trace;
  Prompter& m_prompter;
  std::uint64_t m_next = 0;
  bool m_paused = false;
  std::deque<std::string> m_lines;
  std::function<void()> m_closed;
};

}  // namespace iom
