// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/BatchProgress.h"

#include <algorithm>
#include <cstdio>
#include <ostream>

#include "link/ModuleTime.h"
#include "platform/Translate.h"

namespace iom::cli {
namespace {

// A printf format whose %d takes the row count. Callers use it only when m_drawn is above 0,
// because terminals take a count of 0 as 1 and would climb into the line above.
constexpr const char* kUp = "\x1b[%dA";   // cursor up N lines
constexpr const char* kClearDown = "\r\x1b[J";  // to the line's start, clear to the screen's end
constexpr std::size_t kMaxShownDifferences = 20;

// `text` cut to `width` columns, never inside a character.
std::string Fit(const std::string& text, std::size_t width) { return std::string(FitColumns(text, width)); }

// Counts display columns, not bytes, so names with wide or multibyte characters still line up.
// Text already wider than `width` comes back whole; the test also keeps the unsigned subtraction
// from wrapping.
std::string Pad(const std::string& text, std::size_t width) {
  const std::size_t w = DisplayWidth(text);
  return text + std::string(w < width ? width - w : 0, ' ');
}

std::string Seconds(double s) {
  char text[32];
  std::snprintf(text, sizeof text, "%.1f", s);
  return text;
}

// The first matching case supplies the bracketed part: a clock reading, then `reached`, then the
// plain totals. Other results get no figures, just the result and the error.
std::string FinalText(const TargetOutcome& o) {
  std::string text = ResultText(o);
  if (o.clock) {
    text += " (module clock " + ModuleClockText(*o.clock) + ")";
  } else if (o.reached) {
    text += " (" + EntriesText(o) + ", " + Seconds(o.seconds) + " s)";
  } else if (o.result == TargetResult::Ok || o.result == TargetResult::Differs || o.result == TargetResult::Incomplete) {
    text += " (" + std::to_string(o.entries) + " entries, " + std::to_string(o.bytes) + " bytes, " + Seconds(o.seconds) + " s)";
  }
  // Appended before the loop below, so line breaks inside the error become spaces too.
  if (!o.error.empty()) text += ": " + o.error;
  // One line, whatever the error's text holds: the live lines are counted.
  for (char& c : text)
    if (static_cast<unsigned char>(c) < 0x20) c = ' ';
  return text;
}

}  // namespace

// The minimums keep m_rows - 2 and m_columns - 1 positive for the drawing code. m_lines is sized
// from m_names because `names` has been moved from.
BatchProgress::BatchProgress(std::ostream& err, bool live, int rows, int columns, std::vector<std::string> names)
    : m_err(err), m_live(live), m_rows(std::max(rows, 3)), m_columns(std::max(columns, 20)), m_names(std::move(names)),
      m_lines(m_names.size()) {
  for (const std::string& name : m_names) m_name_width = std::max(m_name_width, DisplayWidth(name));
}

// Strictly less, since the cursor rests on the row below the block: 24 rows take at most 23
// targets.
bool BatchProgress::AllFit() const { return static_cast<int>(m_lines.size()) < m_rows; }

void BatchProgress::Update(const std::vector<WorkerActivity>& activities, Clock::time_point now) {
  for (const WorkerActivity& a : activities) {
    if (!a.target || *a.target >= m_lines.size()) continue;
    Line& line = m_lines[*a.target];
    // A finished line keeps its final text even if a worker's activity still names that target.
    if (line.state == State::Done) continue;
    const bool new_phase = line.state != State::Running || line.phase != a.phase;
    if (new_phase && !m_live) {
      m_err << m_names[*a.target] << ": " << a.phase << '\n';
    }
    // Accumulates across calls, so a change held back by the redraw interval is still drawn by a
    // later update.
    m_dirty = m_dirty || new_phase || line.done != a.done || line.total != a.total;
    line.state = State::Running;
    line.phase = a.phase;
    line.done = a.done;
    line.total = a.total;
  }
  if (!m_live) {
    m_err << std::flush;
    return;
  }
  if (m_dirty && now - m_last_redraw >= kRedrawInterval) {
    m_last_redraw = now;
    Redraw();
  }
}

void BatchProgress::Finished(const TargetOutcome& outcome) {
  if (outcome.target >= m_lines.size()) return;
  Line& line = m_lines[outcome.target];
  line.state = State::Done;
  line.final_text = FinalText(outcome);
  std::string details;
  if (outcome.check) {
    const auto& lines = outcome.check->lines;
    for (std::size_t i = 0; i < lines.size() && i < kMaxShownDifferences; ++i) details += "  " + lines[i] + "\n";
    if (lines.size() > kMaxShownDifferences) details += Tr("  ……共 ") + std::to_string(lines.size()) + Tr(" 处不同\n");
  }
  const std::string name = m_names[outcome.target];
  if (!m_live) {
    m_err << name << ": " << line.final_text << '\n' << details << std::flush;
    return;
  }
  if (!AllFit()) {
    // Set before PrintAbove, whose Redraw then leaves this target out of the block and frees its
    // row for another.
    line.shown_above = true;
    PrintAbove(Fit(Pad(name, m_name_width) + "  " + line.final_text, static_cast<std::size_t>(m_columns - 1)) + "\n" +
               details);
    return;
  }
  // Here the result stays in the live block and only the differences scroll away above it, so they
  // need the name as a heading.
  if (!details.empty()) PrintAbove(name + ":\n" + details);
  m_dirty = true;
  Redraw();
}

std::string BatchProgress::LiveText(std::size_t target) const {
  const Line& line = m_lines[target];
  std::string text = Pad(m_names[target], m_name_width) + "  ";
  switch (line.state) {
    case State::Waiting:
      text += "waiting";
      break;
    case State::Done:
      text += line.final_text;
      break;
    case State::Running: {
      text += Pad(line.phase, 14);
      if (line.total > 0) {
        // A count beyond the total would make the bar's remainder negative, and its cast to size_t
        // enormous.
        const std::uint32_t done = std::min(line.done, line.total);
        // Multiplied in 64 bits so large counts cannot overflow; 50 of 200 fills a quarter of the
        // bar, rounded down.
        const int filled = static_cast<int>(std::uint64_t{done} * kBarWidth / line.total);
        text += " " + std::to_string(done) + "/" + std::to_string(line.total) + " [" +
                std::string(static_cast<std::size_t>(filled), '#') +
                std::string(static_cast<std::size_t>(kBarWidth - filled), ' ') + "]";
      }
      break;
    }
  }
  // One column short of the edge, so no line wraps: a wrapped line would take two rows and m_drawn
  // would count one.
  return Fit(text, static_cast<std::size_t>(m_columns - 1));
}

void BatchProgress::Redraw() {
  if (!m_live) return;
  std::string out;
  if (m_drawn > 0) {
    char up[16];
    std::snprintf(up, sizeof up, kUp, m_drawn);
    out += up;
  }
  out += kClearDown;
  int drawn = 0;
  std::size_t hidden = 0;
  for (std::size_t t = 0; t < m_lines.size(); ++t) {
    if (m_lines[t].shown_above) continue;
    // Keeps one row for the count line and one for the cursor. With 24 rows and 30 targets, none
    // printed above yet, 22 are drawn and 8 counted as hidden. When all fit, no count line is
    // needed and the limit does not apply.
    if (drawn >= m_rows - 2 && !AllFit()) {
      ++hidden;
      continue;
    }
    out += LiveText(t) + "\n";
    ++drawn;
  }
  if (hidden > 0) {
    out += "… " + std::to_string(hidden) + " more waiting\n";
    ++drawn;
  }
  // Includes the count line, since the next redraw climbs exactly this many rows to reach the
  // block's top.
  m_drawn = drawn;
  m_dirty = false;
  m_err << out << std::flush;
}

// Writes `text` over the live block and draws the block again beneath it. `text` must end in a
// newline, because Redraw first clears from the start of the cursor's line.
void BatchProgress::PrintAbove(const std::string& text) {
  std::string out;
  if (m_drawn > 0) {
    char up[16];
    std::snprintf(up, sizeof up, kUp, m_drawn);
    out += up;
  }
  m_err << out << kClearDown << text;
  // The old block is gone; a stale count would send Redraw up over the text just printed.
  m_drawn = 0;
  m_dirty = true;
  Redraw();
}

void BatchProgress::Close() {
  // Ignores the redraw interval, so the last changes Update held back still appear.
  if (m_live) Redraw();
}

std::string ResultTable(const std::vector<std::string>& names, const std::vector<TargetOutcome>& outcomes) {
  const std::vector<std::string> heads = {"target", "result", "entries", "bytes", "seconds"};
  std::vector<std::vector<std::string>> rows;
  for (const TargetOutcome& o : outcomes) {
    rows.push_back({o.target < names.size() ? names[o.target] : "", ResultText(o), EntriesText(o),
                    std::to_string(o.bytes), Seconds(o.seconds)});
  }
  std::vector<std::size_t> widths(heads.size());
  for (std::size_t c = 0; c < heads.size(); ++c) {
    // The heading counts towards the width as well, so the padding subtraction in `format` never
    // goes below zero: "1.5" under "seconds" gets at least four spaces.
    widths[c] = DisplayWidth(heads[c]);
    for (const auto& row : rows) widths[c] = std::max(widths[c], DisplayWidth(row[c]));
  }
  auto format = [&](const std::vector<std::string>& row) {
    std::string line;
    for (std::size_t c = 0; c < row.size(); ++c) {
      // Names and results to the left, numbers to the right.
      const std::size_t pad = widths[c] - DisplayWidth(row[c]);
      if (c < 2) line += row[c] + std::string(c + 1 < row.size() ? pad : 0, ' ');
      else line += std::string(pad, ' ') + row[c];
      if (c + 1 < row.size()) line += "  ";
    }
    return line + "\n";
  };
  std::string table = format(heads);
  for (const auto& row : rows) table += format(row);
  return table;
}

}  // namespace iom::cli
