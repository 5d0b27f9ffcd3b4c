// What a batch shows and keeps: its exit status, the report line of a target, the
// progress lines and the table.
#include <gtest/gtest.h>

#include <sstream>

#include "cli/BatchProgress.h"
#include "cli/BatchReport.h"
#include "cli/Cli.h"

namespace iom::cli {
namespace {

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
  const std::string line = ReportLine(context, link, 1, clock);
  for (const char* part : {"\"batch\":null", "\"program_file\":null", "\"program_sha256\":null",
                           "\"lan\":\"10.0.0.20:8080\",\"device\":null", "\"image_crc\":null", "\"verify\":null",
                           "\"clock\":\"2015-01-01T08:00:00\"", "\"error\":null}"}) {
    EXPECT_NE(line.find(part), std::string::npos) << part << " in " << line;
  }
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

TEST(BatchOutput, PlainProgressIsOneLinePerTargetAndPhase) {
  std::ostringstream err;
  BatchProgress progress(err, false, 24, 80, {"COM3 addr 1", "COM3 addr 2"});
  const auto t = BatchProgress::Clock::now();
  for (std::uint32_t done : {0u, 5u, 11u}) progress.Update({WorkerActivity{0, "write", done, 11}}, t);
  progress.Update({WorkerActivity{0, "verify", 0, 0}}, t);
  TargetOutcome differs = Ended(0, TargetResult::Differs, "校验未通过\nsecond line");
  differs.check = CheckSummary{};
  differs.check->lines = {"第 2 条：a；模块：b"};
  progress.Finished(differs);
  progress.Finished(Ended(1, TargetResult::LinkFailed, "串口打开失败"));
  EXPECT_EQ(err.str(),
            "COM3 addr 1: write\n"
            "COM3 addr 1: verify\n"
            "COM3 addr 1: differs (11 entries, 76 bytes, 0.0 s): 校验未通过 second line\n"
            "  第 2 条：a；模块：b\n"
            "COM3 addr 2: link failed: 串口打开失败\n");
}

// Counts the lines a live redraw leaves on the screen: the cursor goes up by that many
// before the next redraw.
TEST(BatchOutput, LiveLinesAreRedrawnInPlaceAndFinishedOnesMoveAboveWhenTheyDoNotFit) {
  std::ostringstream err;
  BatchProgress fits(err, true, 24, 60, {"a addr 1", "a addr 2"});
  auto t = BatchProgress::Clock::now();
  fits.Update({WorkerActivity{0, "write", 5, 10}}, t);
  EXPECT_EQ(err.str(), "\r\x1b[Ja addr 1  write          5/10 [##########          ]\na addr 2  waiting\n");
  err.str("");
  fits.Update({WorkerActivity{0, "write", 6, 10}}, t + std::chrono::milliseconds(10));
  EXPECT_EQ(err.str(), "") << "redrawn at most every " << BatchProgress::kRedrawInterval.count() << " ms";
  fits.Finished(Ended(0, TargetResult::Ok));
  EXPECT_EQ(err.str().rfind("\x1b[2A\r\x1b[Ja addr 1  ok (11 entries", 0), 0u) << err.str();

  // Four rows for five targets: two live lines and what is left, the ended above; 39
  // columns of each line at the most (a CJK character takes two).
  std::ostringstream small;
  BatchProgress crowded(small, true, 4, 40, {"t1", "t2", "t3", "t4", "t5"});
  crowded.Update({WorkerActivity{0, "read", 1, 2}}, t);
  EXPECT_EQ(small.str(), "\r\x1b[Jt1  read           1/2 [##########     \nt2  waiting\n… 3 more waiting\n");
  small.str("");
  crowded.Finished(Ended(0, TargetResult::NoAnswer, "模块没有应答 (no answer from module address 1 within 5 s)"));
  EXPECT_EQ(small.str(), "\x1b[3A\r\x1b[Jt1  no answer: 模块没有应答 (no answer \n"
                         "\r\x1b[Jt2  waiting\nt3  waiting\n… 2 more waiting\n");
}

TEST(BatchOutput, TheTableHasARowForEveryTarget) {
  std::vector<TargetOutcome> outcomes{Ended(0, TargetResult::Ok), Ended(1, TargetResult::NoAnswer)};
  outcomes[1].entries = 0;
  outcomes[1].bytes = 0;
  outcomes[1].seconds = 5.04;
  EXPECT_EQ(ResultTable({"COM3 addr 1", "模块 addr 22"}, outcomes),
            "target        result     entries  bytes  seconds\n"
            "COM3 addr 1   ok              11     76      0.0\n"
            "模块 addr 22  no answer        0      0      5.0\n");
}

}  // namespace
}  // namespace iom::cli
