// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What a batch shows while it runs, on standard error. On a terminal, one live line
// per target (target, phase, entries done of total, a bar), redrawn in place; when
// there are more targets than the terminal has rows, the finished ones leave the live
// lines and stay above them. Elsewhere (a file, a pipe), one plain line per target
// and phase, and one when it ends. The differences a target found are shown when it
// ends, above the live lines.
#include <chrono>
#include <iosfwd>
#include <string>
#include <vector>

#include "batch/LinkWorker.h"
#include "batch/TargetOutcome.h"
#include "platform/Utf8.h"  // DisplayWidth: the columns of the table and the lines

namespace iom::cli {

using batch::TargetOutcome;
using batch::TargetResult;
using batch::WorkerActivity;

class BatchProgress {
 public:
  using Clock = std::chrono::steady_clock;
  static constexpr std::chrono::milliseconds kRedrawInterval{100};
  static constexpr int kBarWidth = 20;

  // `rows` and `columns`: the terminal's size, for live lines.
  BatchProgress(std::ostream& err, bool live, int rows, int columns, std::vector<std::string> names);

  // What each link is doing now; called after every turn of the batch's loop.
  void Update(const std::vector<WorkerActivity>& activities, Clock::time_point now);
  // A target has ended.
  void Finished(const TargetOutcome& outcome);
  // Draws the live lines a last time.
  void Close();

 private:
  enum class State { Waiting, Running, Done };
  struct Line {
    State state = State::Waiting;
    std::string phase;
    std::uint32_t done = 0, total = 0;
    std::string final_text;
    bool shown_above = false;  // finished and printed above the live lines
  };

  std::string LiveText(std::size_t target) const;
  void Redraw();
  void PrintAbove(const std::string& text);
  bool AllFit() const;

  std::ostream& m_err;
  bool m_live;
  int m_rows;
  int m_columns;
  std::vector<std::string> m_names;
  std::vector<Line> m_lines;
  std::size_t m_name_width = 0;
  int m_drawn = 0;  // live lines on the screen now
  Clock::time_point m_last_redraw{};
  bool m_dirty = false;
};

// The table at the end: target, result, entries, bytes, seconds; one row a target.
std::string ResultTable(const std::vector<std::string>& names, const std::vector<TargetOutcome>& outcomes);

}  // namespace iom::cli
