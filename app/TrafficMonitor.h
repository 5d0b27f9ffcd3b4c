// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Logic of the traffic monitor window (通信 ▸ 通信监视): follows a FrameTrace and keeps
// its own copy of the last frames, two lines a frame, at most kMaxLines lines, so that
// a monitor left open for days stays bounded. Taking new frames (Poll, on the view's
// timer, never once per byte) only copies them; a line's text is made when it is asked
// for, so the link pays for what is on the screen, not for every frame. 清空 empties
// it, 暂停 stops following until it is released (what came meanwhile is then caught up,
// as far as the trace still holds it), 保存 writes every line to a UTF-8 text file.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "link/FrameTrace.h"
#include "platform/Prompter.h"
#include "platform/Translate.h"

namespace iom {

class TrafficMonitor {
 public:
  static constexpr std::size_t kMaxLines = 100000;
  static constexpr std::size_t kLinesPerFrame = 2;
  static constexpr const char* kCaption = N_("通信监视");

  TrafficMonitor(const FrameTrace& trace, Prompter& prompter);

  // What a poll changed: lines dropped at the front (the ring was full), lines added at
  // the end.
  struct Change {
    std::size_t removed = 0;
    std::size_t added = 0;
  };
  // Takes the frames recorded since the last poll (none while paused).
  Change Poll();
  // Starts following from what the trace records next (the window was opened).
  void FollowFromNow();

  std::size_t LineCount() const { return m_count * kLinesPerFrame; }
  // Line `index` (0 the oldest kept), made on request.
  std::string Line(std::size_t index) const;

  void Clear();
  void SetPaused(bool paused) { m_paused = paused; }
  bool Paused() const { return m_paused; }
  // 保存: asks for a file and writes the lines; tells the user when that fails.
  void Save();
  bool SaveTo(const std::string& path, std::string* error) const;

  // The window was closed (the owner stops the trace then).
  void SetClosedCallback(std::function<void()> closed) { m_closed = std::move(closed); }
  void OnClosed() {
    if (m_closed) m_closed();
  }

 private:
  struct Item {
    TraceEntry entry;
    std::uint64_t lost = 0;  // not a frame: this many frames were lost before here
  };
  Item& Append();

  const FrameTrace& m_trace;
  Prompter& m_prompter;
  std::uint64_t m_next = 0;
  bool m_paused = false;
  // A ring of kMaxLines / kLinesPerFrame items; slots are reused, so their byte
  // buffers are allocated once.
  std::vector<Item> m_items;
  std::size_t m_first = 0;
  std::size_t m_count = 0;
  std::function<void()> m_closed;
};

}  // namespace iom
