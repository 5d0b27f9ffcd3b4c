// SPDX-License-Identifier: GPL-3.0-or-later
// What a batch shows and keeps: its exit status, the report line of a target, the
// progress lines and the table. Progress and table are checked for what a reader relies
// on (each target named with its phase, lines that fit the terminal, columns that line
// up), not for their spacing.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "batch/BatchReport.h"
#include "batch/JsonText.h"
#include "cli/BatchProgress.h"
#include "cli/Cli.h"

namespace iom::cli {
namespace {

using namespace batch;

TEST(BatchOutput, TheMostSevereStatusWins) {
  const std::vector<std::pair<std::vector<int>, int>> cases = {
      {{}, kExitOk},           {{0, 0}, kExitOk},       {{0, 1, 0}, kExitFailed}, {{1, 3}, kExitNoAnswer},
      {{3, 4, 1}, kExitDiffers}, {{4, 0}, kExitDiffers}, {{3, 1}, kExitNoAnswer},
  };
  for (const auto& [statuses, want] : cases) EXPECT_EQ(BatchStatus(statuses), want) << ::testing::PrintToString(statuses);
  EXPECT_EQ(ResultStatus(TargetResult::Interrupted), kExitFailed);
  EXPECT_EQ(ResultStatus(TargetResult::Incomplete), kExitFailed);
}

TEST(BatchOutput, AReportLineHoldsEveryFieldOfItsTarget) {
  ResolvedLink link;
  link.given = LinkSpec{LinkKind::Serial, "COM3", {2}, 0};
  link.device = "/dev/serial/by-id/usb-\"odd\"\x01";
  ReportContext context{"bench\t1", std::string("B-7"), "write", std::string("/jobs/plant.qvl"), std::string("ab12")};
  TargetOutcome outcome;
  outcome.result = TargetResult::Differs;
  outcome.started = std::chrono::system_clock::time_point(std::chrono::milliseconds(1425168000123));
  outcome.seconds = 12.3456;
  outcome.entries = 500;
  outcome.bytes = 4662;
  outcome.crc = 0x1C4F;
  CheckSummary check;
  check.outcome = "differs";
  check.differing_entries = {7};
  check.in_part = {12, 15};
  check.lines = {"第 7 条（规则 3）：…；模块：…"};
  outcome.check = check;
  outcome.verified = true;
  outcome.error = "校验未通过";
  EXPECT_EQ(ReportLine(context, link, 2, outcome),
            "{\"time\":\"2015-03-01T00:00:00.123Z\",\"host\":\"bench\\t1\",\"batch\":\"B-7\",\"operation\":\"write\","
            "\"program_file\":\"/jobs/plant.qvl\",\"program_sha256\":\"ab12\","
            "\"target\":{\"name\":\"COM3 addr 2\",\"port\":\"COM3\","
            "\"device\":\"/dev/serial/by-id/usb-\\\"odd\\\"\\u0001\",\"address\":2},"
            "\"result\":\"differs\",\"exit_status\":4,\"entries\":500,\"image_size\":4662,\"image_crc\":\"1C4F\","
            "\"verify\":{\"outcome\":\"differs\",\"differing_entries\":[7],\"extra_module_entries\":[],"
            "\"differing_packets\":[],\"header_differs\":false,\"checked_in_part\":[12,15],"
            "\"differences\":[\"第 7 条（规则 3）：…；模块：…\"]},\"verified\":true,\"stopped_at\":null,"
            "\"clock\":null,\"duration_s\":12.346,\"error\":\"校验未通过\"}");

  // A clock command over a LAN link: no program, no image, the module's clock.
  link.given = LinkSpec{LinkKind::Lan, "10.0.0.20:8080", {1}, 0};
  context = ReportContext{"h", std::nullopt, "clock-get", std::nullopt, std::nullopt};
  TargetOutcome clock;
  clock.result = TargetResult::Ok;
  clock.clock = 0x54A4FE80u;
  const std::string text = ReportLine(context, link, 1, clock);
  Json line = Json::parse(text);
  for (const char* none : {"batch", "program_file", "program_sha256", "image_crc", "verify", "error"})
    EXPECT_TRUE(line[none].is_null()) << none << " in " << text;
  EXPECT_EQ(line["target"]["lan"], "10.0.0.20:8080") << text;
  EXPECT_TRUE(line["target"]["device"].is_null()) << text;
  EXPECT_EQ(line["clock"], "2015-01-01T08:00:00") << text;
  EXPECT_EQ((--line.end()).key(), "error") << text;
}

TargetOutcome Ended(std::size_t target, TargetResult result, std::string error = "") {
  TargetOutcome o;
  o.target = target;
  o.result = result;
  o.entries = 11;
  o.bytes = 76;
  o.error = std::move(error);
  return o;
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

bool StartsWith(const std::string& text, const std::string& start) { return text.rfind(start, 0) == 0; }

// A terminal as far as the live lines use it: text, line breaks, the carriage return,
// cursor up (ESC [ n A) and clear to the end of the screen (ESC [ J). It keeps every row
// written, the top ones scrolled away included, and notes what a real terminal of its
// size would show wrongly: a row wider than the screen (it would wrap and throw the
// count of rows off), a cursor sent above the screen's top, a sequence it does not know.
class Terminal {
 public:
  Terminal(int rows, int columns)
      : m_rows(static_cast<std::size_t>(rows)), m_columns(static_cast<std::size_t>(columns)) {}

  void Show(const std::string& out) {
    for (std::size_t i = 0; i < out.size();) {
      if (out[i] == '\n') {
        if (++m_cursor == m_screen.size()) m_screen.emplace_back();
        m_column = 0;
        ++i;
      } else if (out[i] == '\r') {
        m_column = 0;
        ++i;
      } else if (out[i] == '\x1b') {
        i = Escape(out, i);
      } else {
        const std::size_t end = std::min(out.find_first_of("\n\r\x1b", i), out.size());
        std::string& row = m_screen[m_cursor];
        if (row.size() < m_column) row.resize(m_column, ' ');
        row.replace(m_column, std::min(end - i, row.size() - m_column), out, i, end - i);
        m_column += end - i;
        if (DisplayWidth(row) >= m_columns) problems.push_back("wider than " + std::to_string(m_columns) + ": " + row);
        i = end;
      }
    }
  }

  // The rows with text, from the first ever written.
  std::vector<std::string> Rows() const {
    std::vector<std::string> rows(m_screen.begin(), m_screen.end());
    while (!rows.empty() && rows.back().empty()) rows.pop_back();
    return rows;
  }
  // Rows written since the screen was last cleared from the cursor down: the live block.
  std::size_t LiveRows() const { return m_screen.size() - 1 - m_cleared_at; }

  std::vector<std::string> problems;

 private:
  std::size_t Escape(const std::string& out, std::size_t i) {
    std::size_t j = i + 1;
    if (j < out.size() && out[j] == '[') ++j;
    const std::size_t digits = j;
    while (j < out.size() && out[j] >= '0' && out[j] <= '9') ++j;
    const std::size_t n = j > digits ? std::stoul(out.substr(digits, j - digits)) : 1;
    const char command = j < out.size() ? out[j] : '\0';
    if (command == 'A') {
      const std::size_t top = m_screen.size() > m_rows ? m_screen.size() - m_rows : 0;
      if (n > m_cursor || m_cursor - n < top) {
        problems.push_back("cursor up " + std::to_string(n) + " leaves the screen");
      }
      m_cursor -= std::min(n, m_cursor);
    } else if (command == 'J') {
      m_screen[m_cursor].resize(std::min(m_column, m_screen[m_cursor].size()));
      m_screen.resize(m_cursor + 1);
      m_cleared_at = m_cursor;
    } else {
      problems.push_back("unknown sequence " + out.substr(i + 1, j + 1 - i - 1));
    }
    return j + 1;
  }

  std::size_t m_rows, m_columns;
  std::vector<std::string> m_screen{1};
  std::size_t m_cursor = 0, m_column = 0, m_cleared_at = 0;
};

// Hands what a progress printed to the terminal, then forgets it.
void ShowOn(Terminal& terminal, std::ostringstream& err) {
  terminal.Show(err.str());
  err.str("");
}

// The one row that names the target (a row starts with its name), or "" when none does;
// a second one is a failure.
std::string RowOf(const std::vector<std::string>& rows, const std::string& name) {
  std::string found;
  for (const std::string& row : rows) {
    if (!StartsWith(row, name)) continue;
    EXPECT_EQ(found, "") << name << " is on two rows";
    found = row;
  }
  return found;
}

TEST(BatchOutput, LiveLinesNameTheirTargetAndPhaseAndFitTheTerminal) {
  const std::vector<std::string> names = {"COM3 addr 1", "模块 addr 22", "10.0.0.20:8080 addr 3"};
  struct Step {
    std::vector<WorkerActivity> activities;
    std::optional<TargetOutcome> finished;
  };
  const std::vector<Step> steps = {
      {{{0, "write", 0, 11}, {1, "write", 0, 11}, {2, "connect", 0, 0}}, {}},
      {{{0, "write", 5, 11}, {1, "verify", 3, 11}, {2, "write", 0, 4}}, {}},
      {{{0, "write", 6, 11}, {1, "verify", 4, 11}}, Ended(2, TargetResult::Ok)},
      {{{0, "verify", 0, 11}},
       Ended(1, TargetResult::LinkFailed, "串口打开失败：设备或资源忙，请关闭正在使用该串口的程序后重试")},
  };
  // Wide enough for the longest name and phase; the counts and the bar may be cut.
  for (const auto& [rows, columns] : std::vector<std::pair<int, int>>{{24, 80}, {24, 40}, {5, 36}}) {
    SCOPED_TRACE(std::to_string(rows) + "x" + std::to_string(columns));
    std::ostringstream err;
    Terminal terminal(rows, columns);
    BatchProgress progress(err, true, rows, columns, names);
    auto now = BatchProgress::Clock::now();
    std::vector<std::string> phase(names.size());
    std::vector<std::optional<TargetResult>> result(names.size());
    for (const Step& step : steps) {
      now += BatchProgress::kRedrawInterval;
      progress.Update(step.activities, now);
      for (const WorkerActivity& a : step.activities) phase[*a.target] = a.phase;
      if (step.finished) {
        progress.Finished(*step.finished);
        result[step.finished->target] = step.finished->result;
      }
      ShowOn(terminal, err);
      EXPECT_EQ(terminal.problems, std::vector<std::string>{});
      // Redrawn in place: one row a target, whatever was drawn before.
      const std::vector<std::string> shown = terminal.Rows();
      EXPECT_EQ(shown.size(), names.size()) << ::testing::PrintToString(shown);
      for (std::size_t t = 0; t < names.size(); ++t) {
        const std::string row = RowOf(shown, names[t]);
        const std::string want = result[t] ? ResultName(*result[t]) : phase[t];
        EXPECT_NE(row.find(want, names[t].size()), std::string::npos) << "'" << want << "' in '" << row << "'";
      }
    }
    // Entries done of the total, where the terminal is wide enough to show them.
    if (columns >= 80) {
      const std::string row = RowOf(terminal.Rows(), names[0]);
      EXPECT_NE(row.find("0/11"), std::string::npos) << row;
    }

    // Within the redraw interval nothing is drawn; after it, the newest state is.
    progress.Update({{0, "verify", 7, 11}}, now + BatchProgress::kRedrawInterval / 2);
    EXPECT_EQ(err.str(), "") << "redrawn at most every " << BatchProgress::kRedrawInterval.count() << " ms";
    progress.Update({{0, "verify", 9, 11}}, now + BatchProgress::kRedrawInterval);
    ShowOn(terminal, err);
    EXPECT_EQ(terminal.problems, std::vector<std::string>{});
    if (columns >= 80) {
      EXPECT_NE(RowOf(terminal.Rows(), names[0]).find("9/11"), std::string::npos);
    }
  }
}

// More targets than the terminal has rows: the live block keeps below the screen's
// height, the targets it cannot show are counted in its last row, and those that have
// ended stay above it.
TEST(BatchOutput, TargetsBeyondTheTerminalsRowsAreCountedAndEndedOnesMoveAbove) {
  const std::vector<std::string> names = {"t1", "t2", "t3", "t4", "t5", "t6"};
  constexpr int kRows = 4;
  constexpr int kColumns = 40;
  std::ostringstream err;
  Terminal terminal(kRows, kColumns);
  BatchProgress progress(err, true, kRows, kColumns, names);
  auto now = BatchProgress::Clock::now();

  // Each target shown once, or counted in the one row that names no target.
  auto check = [&](std::size_t ended) {
    ShowOn(terminal, err);
    EXPECT_EQ(terminal.problems, std::vector<std::string>{});
    EXPECT_LT(terminal.LiveRows(), static_cast<std::size_t>(kRows));
    const std::vector<std::string> rows = terminal.Rows();
    std::size_t named = 0;
    for (const std::string& name : names) named += RowOf(rows, name).empty() ? 0 : 1;
    std::vector<std::string> others;
    for (const std::string& row : rows)
      if (std::none_of(names.begin(), names.end(), [&](const std::string& n) { return StartsWith(row, n); }))
        others.push_back(row);
    if (named == names.size()) {
      EXPECT_EQ(others, std::vector<std::string>{});
    } else {
      ASSERT_EQ(others.size(), 1u) << ::testing::PrintToString(rows);
      const std::string& more = others[0];
      EXPECT_EQ(std::strtoul(more.c_str() + more.find_first_of("0123456789"), nullptr, 10), names.size() - named)
          << more;
      EXPECT_EQ(more, rows.back()) << "the count is the live block's last row";
    }
    for (std::size_t t = 0; t < ended; ++t) {
      const std::string row = RowOf(rows, names[t]);
      EXPECT_NE(row.find(ResultName(TargetResult::NoAnswer)), std::string::npos) << row;
    }
  };

  progress.Update({{0, "read", 1, 2}}, now);
  check(0);
  for (std::size_t t = 0; t < names.size(); ++t) {
    now += BatchProgress::kRedrawInterval;
    if (t + 1 < names.size()) progress.Update({{t + 1, "read", 0, 2}}, now);
    progress.Finished(Ended(t, TargetResult::NoAnswer, "模块没有应答 (no answer from module address 1 within 5 s)"));
    check(t + 1);
  }
  progress.Close();
  check(names.size());
}

TEST(BatchOutput, PlainProgressIsOneLinePerTargetAndPhase) {
  std::ostringstream err;
  BatchProgress progress(err, false, 24, 80, {"COM3 addr 1", "COM3 addr 2"});
  const auto t = BatchProgress::Clock::now();
  for (std::uint32_t done : {0u, 5u, 11u}) progress.Update({WorkerActivity{0, "write", done, 11}}, t);
  progress.Update({WorkerActivity{1, "read", 0, 0}}, t);
  progress.Update({WorkerActivity{0, "verify", 0, 0}, WorkerActivity{1, "read", 3, 11}}, t);
  TargetOutcome differs = Ended(0, TargetResult::Differs, "校验未通过\nsecond line");
  differs.check = CheckSummary{};
  differs.check->lines = {"第 2 条：a；模块：b"};
  progress.Finished(differs);
  progress.Finished(Ended(1, TargetResult::LinkFailed, "串口打开失败"));

  const std::string out = err.str();
  EXPECT_EQ(out.find_first_of("\r\x1b"), std::string::npos) << "plain text only: " << out;
  const std::vector<std::string> lines = Lines(out);
  // A target's lines in order: one a phase, then its end with the error on the same line.
  auto lines_of = [&](const std::string& name) {
    std::vector<std::string> own;
    for (const std::string& line : lines)
      if (StartsWith(line, name)) own.push_back(line.substr(name.size()));
    return own;
  };
  const std::vector<std::string> first = lines_of("COM3 addr 1");
  ASSERT_EQ(first.size(), 3u) << out;
  EXPECT_NE(first[0].find("write"), std::string::npos) << first[0];
  EXPECT_NE(first[1].find("verify"), std::string::npos) << first[1];
  for (const char* part : {"differs", "校验未通过", "second line"}) {
    EXPECT_NE(first[2].find(part), std::string::npos) << part;
  }
  const std::vector<std::string> second = lines_of("COM3 addr 2");
  ASSERT_EQ(second.size(), 2u) << out;
  EXPECT_NE(second[0].find("read"), std::string::npos) << second[0];
  for (const char* part : {"link failed", "串口打开失败"}) EXPECT_NE(second[1].find(part), std::string::npos) << part;
  // The differences follow the end of their target.
  const auto end_line = std::find(lines.begin(), lines.end(), "COM3 addr 1" + first[2]);
  ASSERT_NE(end_line, lines.end());
  ASSERT_NE(end_line + 1, lines.end());
  EXPECT_NE(end_line[1].find("第 2 条：a；模块：b"), std::string::npos) << end_line[1];
}

// The table's cells, split where two blanks or more part them, with the display
// columns each starts and ends at.
struct Cell {
  std::string text;
  std::size_t start, end;
};
std::vector<Cell> Cells(const std::string& row) {
  std::vector<Cell> cells;
  std::size_t i = 0;
  while (i < row.size()) {
    while (i < row.size() && row[i] == ' ') ++i;
    if (i == row.size()) break;
    std::size_t j = i;
    while (j < row.size() && !(row[j] == ' ' && (j + 1 == row.size() || row[j + 1] == ' '))) ++j;
    const std::size_t start = DisplayWidth(row.substr(0, i));
    cells.push_back({row.substr(i, j - i), start, start + DisplayWidth(row.substr(i, j - i))});
    i = j;
  }
  return cells;
}

TEST(BatchOutput, TheTableHasARowForEveryTargetAndItsColumnsLineUp) {
  const std::vector<std::string> names = {"COM3 addr 1", "模块 addr 22", "10.0.0.20:8080 addr 2", "x", "COM4 addr 9"};
  std::vector<TargetOutcome> outcomes{Ended(0, TargetResult::Ok), Ended(1, TargetResult::NoAnswer),
                                      Ended(2, TargetResult::Differs), Ended(3, TargetResult::Interrupted),
                                      Ended(4, TargetResult::Ok)};
  outcomes[1].entries = 0;
  outcomes[1].bytes = 0;
  outcomes[1].seconds = 5.04;
  outcomes[2].entries = 500;
  outcomes[2].bytes = 4662;
  outcomes[2].seconds = 128.04;
  outcomes[3].reached = Reached{"write", 5, 11};
  outcomes[4].verified = false;
  const std::vector<std::string> rows = Lines(ResultTable(names, outcomes));
  ASSERT_EQ(rows.size(), 1 + outcomes.size()) << "a heading and a row a target";
  std::vector<std::vector<Cell>> table;
  for (const std::string& row : rows) {
    table.push_back(Cells(row));
    ASSERT_EQ(table.back().size(), 5u) << row;
  }
  for (std::size_t r = 1; r < table.size(); ++r) {
    SCOPED_TRACE(rows[r]);
    const TargetOutcome& o = outcomes[r - 1];
    EXPECT_EQ(table[r][0].text, names[o.target]);
    EXPECT_EQ(table[r][1].text, ResultText(o));
    EXPECT_EQ(table[r][2].text, EntriesText(o));
    EXPECT_EQ(table[r][3].text, std::to_string(o.bytes));
    EXPECT_NEAR(std::stod(table[r][4].text), o.seconds, 0.05);
    // Names and results start where their heading does, numbers end where theirs does.
    for (std::size_t c : {0u, 1u}) EXPECT_EQ(table[r][c].start, table[0][c].start) << "column " << c;
    for (std::size_t c : {2u, 3u, 4u}) EXPECT_EQ(table[r][c].end, table[0][c].end) << "column " << c;
  }
}

}  // namespace
}  // namespace iom::cli
