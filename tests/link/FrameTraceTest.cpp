// SPDX-License-Identifier: GPL-3.0-or-later
// The trace of the frames on the line: recorded where the session sends and assembles
// them, shown as a hex line and a line of meaning.
#include "link/FrameTrace.h"

#include <gtest/gtest.h>

#include <fstream>

#include "link/TraceFile.h"
#include "support/LinkFakes.h"
#include "support/TempDir.h"

namespace iom::test {
namespace {

// Checks the frame trace at three levels: what a session records while it writes, reads and meets
// a bad line, what the trace keeps when it is full, and what a trace file makes of it. The session
// tests note End() before a step and then read from there, so they see just that step's entries.
// An entry becomes two lines, hex and meaning, each with a time in front that is cut off because
// it changes from run to run.
constexpr std::size_t kTimeWidth = 13;  // "HH:MM:SS.mmm "

// Every entry since `from` as its two lines, without the time.
std::vector<std::string> Lines(const FrameTrace& trace, std::uint64_t from = 0) {
  std::vector<std::string> lines;
  trace.ReadSince(from, [&](const TraceEntry& entry) {
    const std::string text = TraceLines(entry, TraceSide::Configurator);
    const std::size_t split = text.find('\n');
    // Entry k since `from` gives its hex at index 2k and its meaning at 2k + 1; the tests below
    // pick lines by that rule.
    lines.push_back(text.substr(kTimeWidth, split - kTimeWidth));
    lines.push_back(text.substr(split + 1 + kTimeWidth));
  });
  return lines;
}

// The session is part of SessionRig and is built before `trace`, so the trace is attached in the
// constructor body, when both exist. The session keeps recording into this object, so the rig has
// to stay where it is.
struct TracedRig : SessionRig {
  TracedRig() { session.SetTrace(&trace); }
  FrameTrace trace;
};

TEST(FrameTrace, ShowsAWriteAReadAndAClockQuery) {
  TracedRig rig;
  rig.host.program.Append(MakeEntry(0, {1, 3, 2}));
  rig.WriteAll();
  rig.Pump();
  EXPECT_EQ(Lines(rig.trace), (std::vector<std::string>{
                                  "发送 01 56 00 00 00 0E 0E 00 00 00 02 00 01 00 00 00 05 38 F1 00 00 D3 2B",
                                  "地址 1，V 写程序记录，记录 0（程序头），长度 14，CRC 正确",
                                  "接收 01 56 00 00 00 00 49 C6",
                                  "地址 1，V 写程序记录的确认，CRC 正确",
                                  "发送 01 56 00 01 00 05 05 05 00 01 03 02 C2 7C",
                                  "地址 1，V 写程序记录，记录 1，长度 5，CRC 正确",
                                  "接收 01 56 00 00 00 00 49 C6",
                                  "地址 1，V 写程序记录的确认，CRC 正确",
                              }));

  // End() is the position the next entry will take, so reading from it leaves out the write above.
  // The read still depends on that write, which put the two records into the module.
  std::uint64_t from = rig.trace.End();
  rig.ReadAll();
  rig.Pump();
  const std::vector<std::string> read = Lines(rig.trace, from);
  // Two records, then the clock query that closes the read.
  ASSERT_EQ(read.size(), 12u);
  // 00 00 is the record and 00 0E the length, 14. Record 1 is asked for with 14 as well, although
  // it was written with 5 bytes.
  EXPECT_EQ(read[0], "发送 01 53 00 00 00 0E 04 02");
  EXPECT_EQ(read[1], "地址 1，S 读程序记录，记录 0，长度 14，CRC 正确");
  EXPECT_EQ(read[3], "地址 1，S 读程序记录的应答，14 字节数据，CRC 正确");
  EXPECT_EQ(read[5], "地址 1，S 读程序记录，记录 1，长度 14，CRC 正确");
  // The clock query is the fifth entry, k = 4, so its meaning is at 2 * 4 + 1 = 9.
  EXPECT_EQ(read[9], "地址 1，U 查询模块时间，长度 0，CRC 正确");

  from = rig.trace.End();
  // The reply carries the clock high byte first, after the count 04: 54 A4 FE 80.
  rig.module.clock = 0x54A4FE80;
  rig.session.ReadModuleClock();
  rig.Pump();
  EXPECT_EQ(Lines(rig.trace, from), (std::vector<std::string>{
                                        "发送 01 55 00 00 00 00 0D C6",
                                        "地址 1，U 查询模块时间，长度 0，CRC 正确",
                                        "接收 01 55 04 54 A4 FE 80 E6 16",
                                        "地址 1，U 查询的应答，4 字节数据，CRC 正确",
                                    }));
}

TEST(FrameTrace, ShowsNoiseDamagedAndIncompleteFrames) {
  TracedRig rig;
  // With no module on the line nothing answers, so the received entries are just the bytes fed by
  // hand.
  rig.serial.module = nullptr;
  rig.session.ReadModuleClock();
  const std::uint64_t from = rig.trace.End();
  Bytes damaged = Response(1, 'U', {0, 0, 0, 1});
  // Only the last CRC byte changes; the count stays 4, so the frame is still cut at its full
  // length and then reported as bad.
  damaged.back() ^= 0xFF;
  Bytes burst{0x7F, 0x00};
  burst.insert(burst.end(), damaged.begin(), damaged.end());
  burst.push_back(0x33);  // replaces the damaged frame's last byte: still bad
  rig.Feed(burst);
  rig.session.ReadModuleClock();  // a new command: the framing starts afresh
  rig.Feed({0x01, 0x55, 0x04});   // and then the line goes quiet
  rig.session.ReadModuleClock();
  const std::vector<std::string> lines = Lines(rig.trace, from);
  // Six entries: noise, damaged frame, noise, query, incomplete frame, query.
  ASSERT_EQ(lines.size(), 12u);
  EXPECT_EQ(lines[0], "接收 7F 00");
  EXPECT_EQ(lines[1], "噪声：2 字节被跳过");
  EXPECT_EQ(lines[3], "地址 1，U 查询的应答，4 字节数据，CRC 错误");
  // The burst is 2 + 9 + 1 = 12 bytes: the frame takes its nine and 33 is left over as noise.
  EXPECT_EQ(lines[4], "接收 33");
  EXPECT_EQ(lines[5], "噪声：1 字节被跳过");
  EXPECT_EQ(lines[8], "接收 01 55 04");
  // The fragment is listed before the query that ended the wait for it. Nine is expected because
  // the count says 4: 3 bytes of head, 4 of data and 2 of CRC.
  EXPECT_EQ(lines[9], "不完整的帧：收到 3 字节，应为 9 字节");
  EXPECT_EQ(lines[11], "地址 1，U 查询模块时间，长度 0，CRC 正确");
}

TEST(FrameTrace, KeepsTheLastEntriesAndSaysHowManyWereLost) {
  FrameTrace trace(4);
  for (std::uint8_t i = 0; i < 10; ++i) trace.RecordSent(&i, 1);
  std::vector<std::uint8_t> seen;
  // Ten entries at positions 0 to 9 in a trace of four: 6 to 9 remain, and a reader starting at 0
  // is told that it missed six.
  EXPECT_EQ(trace.ReadSince(0, [&](const TraceEntry& e) { seen.push_back(e.bytes[0]); }), 6u);
  EXPECT_EQ(seen, (std::vector<std::uint8_t>{6, 7, 8, 9}));
  // Position 9 is still held, so nothing is lost for this reader.
  EXPECT_EQ(trace.ReadSince(9, [](const TraceEntry&) {}), 0u);
}

TEST(TraceFile, WritesTheLinesAndReportsAFailureOnce) {
  TempDir dir;
  FrameTrace trace;
  const std::uint8_t frame[] = {0x01, 0x55, 0x00, 0x00, 0x00, 0x00, 0x0D, 0xC6};
  trace.RecordSent(frame, sizeof frame);
  std::vector<std::string> reports;
  {
    TraceFile file(dir.File("trace.txt"), TraceSide::Configurator, [&](const std::string& r) { reports.push_back(r); });
    file.Drain(trace);
    trace.RecordSent(frame, sizeof frame);
    // The second Drain must write only the frame recorded since the first: two frames give the
    // four lines expected below, not six.
    file.Drain(trace);
  }
  std::ifstream in(dir.File("trace.txt"));
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_EQ(lines[0].substr(kTimeWidth), "发送 01 55 00 00 00 00 0D C6");
  EXPECT_TRUE(reports.empty());

  // Two ways to fail: /dev/full can be opened but refuses what is written, while the other path
  // lies in a folder that does not exist and cannot be opened.
  for (const std::string& path : {std::string("/dev/full"), dir.File("no/such/folder/trace.txt")}) {
    // Cleared before the file is made, so a report from the constructor counts as well.
    reports.clear();
    TraceFile bad(path, TraceSide::Configurator, [&](const std::string& r) { reports.push_back(r); });
    for (int i = 0; i < 3; ++i) {
      // A new frame each round gives every Drain something to write, and so a chance to report
      // again; one report in all is allowed.
      trace.RecordSent(frame, sizeof frame);
      bad.Drain(trace);
    }
    EXPECT_TRUE(bad.Failed()) << path;
    ASSERT_EQ(reports.size(), 1u) << path;
    EXPECT_NE(reports[0].find(path), std::string::npos) << reports[0];
  }
}

// A file that is there already (a name given by mistake) keeps what it held: the
// lines are appended.
TEST(TraceFile, AppendsToAFileThatIsThere) {
  TempDir dir;
  const std::string path = dir.File("t1.qvl");
  const std::string before = "[type]\r\ntype=plc_in_out_V2\r\n";
  WriteFileBytes(path, before);
  FrameTrace trace;
  const std::uint8_t frame[] = {0x01, 0x55, 0x00, 0x00, 0x00, 0x00, 0x0D, 0xC6};
  trace.RecordSent(frame, sizeof frame);
  {
    TraceFile file(path, TraceSide::Configurator, nullptr);
    file.Drain(trace);
    EXPECT_FALSE(file.Failed());
  }
  const std::string after = ReadFileBytes(path);
  EXPECT_EQ(after.substr(0, before.size()), before);
  // The search starts where the old content ends, so only appended text can match.
  EXPECT_NE(after.find("发送 01 55 00 00 00 00 0D C6", before.size()), std::string::npos) << after;
}

}  // namespace
}  // namespace iom::test
