// SPDX-License-Identifier: GPL-3.0-or-later
// A module that gives an answer twice. A read answer carries no record number: the
// repeat is taken for the answer to the next request and the rest of the read shifts
// by one. Every read therefore ends with a clock query; an answer of the read's letter
// that no request took by the time that query is answered means the read cannot be
// believed: it is read once more, and when that too meets one, it ends without a result.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <set>
#include <utility>

#include "support/LinkFakes.h"

namespace iom::test {
namespace {

const char* const kUncertain = "模块重复或迟发了应答，无法确定哪个应答属于哪条请求（重新读取一次仍是如此）";

// How the repeat comes: right behind the answer, in the same burst of received bytes
// (so before the next request went out: it is no answer to it), or in a burst of its
// own after the next request went out (nothing tells it from that request's answer).
enum class Repeat { InTheSameBurst, Later };
constexpr Repeat kBothWays[] = {Repeat::InTheSameBurst, Repeat::Later};

const char* Name(Repeat how) { return how == Repeat::Later ? "later" : "in the same burst"; }

// From now on the module sends the listed answers (counted from 1) twice, as iomsim
// --repeat does.
void RepeatAnswers(SessionRig& rig, std::set<int> which, Repeat how) {
  struct Count {
    int answers = 0;
    bool again = false;
  };
  auto count = std::make_shared<Count>();
  rig.serial.tamper = [count, which, how](const Bytes&, Bytes& answer) {
    if (answer.empty() || which.count(++count->answers) == 0) return;
    if (how == Repeat::Later) {
      count->again = true;
      return;
    }
    const Bytes once = answer;
    answer.insert(answer.end(), once.begin(), once.end());
  };
  rig.serial.repeats = [count](const Bytes&) { return std::exchange(count->again, false) ? 1 : 0; };
}

std::size_t FramesWithLetter(const SessionRig& rig, std::uint8_t letter) {
  const auto with_letter = [letter](const Bytes& f) { return f[1] == letter; };
  return static_cast<std::size_t>(std::count_if(rig.serial.frames.begin(), rig.serial.frames.end(), with_letter));
}

InstructionList SixAlike() {
  InstructionList program;
  for (int i = 0; i < 6; ++i) program.Append(MakeEntry(0, {1, 3, 2}));
  return program;
}

// A write of six identical entries with its verify. The answers: 1 to 7 acknowledge
// the header and the entries, 8 is the header read back, 9 to 14 the entries, 15
// answers the closing query; a second read-back has 16 to 23.
TEST(RepeatedAnswer, AVerifyGivesTheVerdictOfTheModuleOrNone) {
  const struct {
    const char* name;
    std::set<int> repeated;
    std::optional<std::uint16_t> altered;  // the record the module stores wrong
    CheckStatus status;
    std::size_t reads;  // S frames: 7 a read-back
  } cases[] = {
      {"record 5's answer twice, record 6 stored wrong", {13}, 6, CheckStatus::Differs, 14},
      {"record 5's answer twice, all stored right", {13}, std::nullopt, CheckStatus::Same, 14},
      {"the header's answer twice", {8}, std::nullopt, CheckStatus::Same, 14},
      {"the last record's answer twice", {14}, 6, CheckStatus::Differs, 14},
      {"an acknowledgement twice", {3}, 6, CheckStatus::Differs, 7},
      {"the closing answer twice", {15}, std::nullopt, CheckStatus::Same, 7},
      {"the second read's closing answer twice", {10, 23}, std::nullopt, CheckStatus::Same, 14},
      // The header is the difference; the read ends there, and waits for the closing
      // answer all the same.
      {"a header stored wrong, its answer twice", {8}, 0, CheckStatus::Differs, 2},
      {"an answer twice in both read-backs", {10, 18}, 6, CheckStatus::Unchecked, 14},
  };
  for (const auto& c : cases) {
    for (const Repeat how : kBothWays) {
      SCOPED_TRACE(std::string(c.name) + ", " + Name(how));
      SessionRig rig;
      rig.host.program = SixAlike();
      rig.session.SetVerifyAfterWrite(true);
      if (c.altered) rig.module.altered_records[*c.altered] = 4;  // the header's count, an entry's last byte
      RepeatAnswers(rig, c.repeated, how);
      rig.WriteAll();
      rig.Pump();
      EXPECT_EQ(rig.session.State(), OperationState::Idle);
      EXPECT_EQ(rig.session.LastVerify().status, c.status);
      EXPECT_EQ(FramesWithLetter(rig, kLetterReadRecord), c.reads);
      EXPECT_EQ(FramesWithLetter(rig, kSentinelLetter), c.reads == 2 ? 2 : c.reads / 7);
      const std::string text = rig.host.prompter.Texts().back();
      if (c.status == CheckStatus::Unchecked) {
        EXPECT_EQ(text, std::string("全部数据已写入！\n未能校验：") + kUncertain);
        EXPECT_EQ(rig.session.LastOutcome().status, OutcomeStatus::DamagedAnswer);
      }
      // One bar over the write and the read-back, read again or not.
      EXPECT_EQ(rig.host.range, std::make_pair(0, 14));
      const auto on_the_bar = [](int p) { return p >= 0 && p <= 14; };
      EXPECT_TRUE(std::all_of(rig.host.progress.begin(), rig.host.progress.end(), on_the_bar));
      EXPECT_EQ(rig.host.progress.back(), 0);
    }
  }
}

// A read into the window: read once more, or nothing read is kept; the program and the
// packets the window held stay as they were.
TEST(RepeatedAnswer, AReadIntoTheWindowIsKeptOnlyWhenItCanBeBelieved) {
  const struct {
    const char* name;
    bool packets;
    std::set<int> repeated;  // counted from the read's first answer
    bool kept;
  } cases[] = {
      {"program, first attempt", false, {3}, true},
      {"program, both attempts", false, {3, 11}, false},
      {"packets, first attempt", true, {5}, true},
      {"packets, both attempts", true, {5, 40}, false},
  };
  for (const auto& c : cases) {
    for (const Repeat how : kBothWays) {
      SCOPED_TRACE(std::string(c.name) + ", " + Name(how));
      SessionRig rig;
      rig.host.program = SixAlike();
      rig.module.altered_records[6] = 4;
      rig.host.packets[3].m_text = "on module";
      rig.WriteAll();
      rig.Pump();
      rig.WritePacketList();
      rig.Pump();
      // The window holds something else by now.
      const InstructionList held = [] {
        InstructionList program;
        program.Append(MakeEntry(1, {2, 1, 1, 0, 0, 0, 9}));
        return program;
      }();
      rig.host.program = held;
      rig.host.packets[3].m_text = "in window";
      RecordingReceiver dialog;
      RepeatAnswers(rig, c.repeated, how);
      rig.serial.frames.clear();
      if (c.packets) rig.session.ReadPacketList(&dialog);
      else rig.ReadAll();
      rig.Pump();
      EXPECT_EQ(rig.session.State(), OperationState::Idle);
      EXPECT_TRUE(rig.session.LastOutcome().Succeeded() == c.kept);
      EXPECT_EQ(FramesWithLetter(rig, c.packets ? kLetterReadPacket : kLetterReadRecord), c.packets ? 64u : 14u);
      if (c.packets) {
        EXPECT_EQ(rig.host.packets[3].m_text, c.kept ? "on module" : "in window");
        EXPECT_EQ(dialog.reports.size(), c.kept ? 1u : 0u);
      } else if (c.kept) {
        // The module's program, its sixth entry as the module stored it.
        ASSERT_EQ(rig.host.program.Count(), 6u);
        EXPECT_EQ(rig.host.program.At(4), SixAlike().At(0));
        EXPECT_NE(rig.host.program.At(5), SixAlike().At(0));
      } else {
        EXPECT_EQ(rig.host.program, held);
      }
      const std::string text = rig.host.prompter.Texts().back();
      if (c.kept) EXPECT_EQ(text, "全部数据已读取完毕！");
      else EXPECT_EQ(text, std::string("未能读取：") + kUncertain + "\n读到的数据已丢弃，原有内容未改变。");
    }
  }
}

// The answer to a read given up comes after the next read's first request went out: it
// is taken for that request's answer, and the read is read again.
TEST(RepeatedAnswer, TheLateAnswerOfAGivenUpReadMakesTheNextReadReadAgain) {
  SessionRig rig;
  rig.host.program = SixAlike();
  rig.module.altered_records[6] = 4;
  rig.WriteAll();
  rig.Pump();
  rig.host.program = InstructionList{};
  // The module holds back its answer to the header, and the read is given up.
  Bytes held;
  rig.serial.tamper = [&held](const Bytes& frame, Bytes& answer) {
    if (frame[1] == kLetterReadRecord && held.empty()) std::swap(held, answer);
  };
  rig.ReadAll();
  rig.Pump();
  ASSERT_FALSE(held.empty());
  rig.session.AbandonOperation(AbandonReason::NoAnswer);
  rig.serial.frames.clear();
  rig.ReadAll();
  rig.Feed(held);  // after the header's request went out
  rig.Pump();
  EXPECT_EQ(FramesWithLetter(rig, kLetterReadRecord), 14u);
  ASSERT_EQ(rig.host.program.Count(), 6u);
  EXPECT_NE(rig.host.program.At(5), SixAlike().At(0));  // the module's sixth entry, as stored
  EXPECT_EQ(rig.host.prompter.Texts().back(), "全部数据已读取完毕！");
}

// The clock query that closes a read is answered with 4 bytes: a remote report (8
// bytes), sent whenever a key is pressed for a question given up, does not close it.
TEST(RepeatedAnswer, ARemoteReportDoesNotCloseARead) {
  SessionRig rig;
  rig.host.program = SixAlike();
  rig.WriteAll();
  rig.Pump();
  rig.serial.tamper = [](const Bytes& frame, Bytes& answer) {
    if (frame[1] == kSentinelLetter) answer.clear();  // the closing answer comes later
  };
  rig.ReadAll();
  rig.Pump();
  ASSERT_TRUE(rig.session.AwaitsSentinel());
  rig.Feed(Response(1, kLetterQuery, Bytes(8, 7)));
  EXPECT_TRUE(rig.session.AwaitsSentinel());
  EXPECT_NE(rig.host.prompter.Texts().back(), "全部数据已读取完毕！");
  rig.Feed(Response(1, kLetterQuery, {0, 0, 0, 0}));
  EXPECT_EQ(rig.session.State(), OperationState::Idle);
  EXPECT_EQ(rig.host.prompter.Texts().back(), "全部数据已读取完毕！");
  EXPECT_EQ(rig.host.program, SixAlike());
}

// A compare reads the program and then the packets as one read, closed once: a
// repeated answer in either part is caught at the end.
TEST(RepeatedAnswer, ACompareReadsAgainOrGivesNoVerdict) {
  const struct {
    const char* name;
    std::set<int> repeated;  // 1: the header, 2 to 7: the entries, 8 to 39: the packets, 40: closing
    CheckStatus status;
  } cases[] = {
      {"an entry's answer", {6}, CheckStatus::Differs},
      {"the last entry's answer, taken for the first packet's", {7}, CheckStatus::Differs},
      {"a packet's answer", {20}, CheckStatus::Differs},
      {"in both attempts", {6, 45}, CheckStatus::Unchecked},
  };
  for (const auto& c : cases) {
    for (const Repeat how : kBothWays) {
      SCOPED_TRACE(std::string(c.name) + ", " + Name(how));
      SessionRig rig;
      rig.host.program = SixAlike();
      rig.module.altered_records[6] = 4;
      rig.WriteAll();
      rig.Pump();
      RepeatAnswers(rig, c.repeated, how);
      rig.serial.frames.clear();
      rig.session.CompareWithModule();
      rig.Pump();
      const ModuleComparison& comparison = rig.session.LastComparison();
      EXPECT_EQ(comparison.status, c.status);
      if (c.status == CheckStatus::Differs) {
        // The sixth entry, and nothing made up.
        EXPECT_EQ(comparison.program.Differences(), 1u);
        ASSERT_EQ(comparison.program.rows.size(), 6u);
        EXPECT_EQ(comparison.program.rows[5].kind, DiffKind::Changed);
        EXPECT_TRUE(comparison.differing_packets.empty());
      } else {
        EXPECT_EQ(comparison.reason, kUncertain);
        EXPECT_EQ(rig.host.prompter.Texts().back(), std::string("未能比较：") + kUncertain);
      }
      EXPECT_EQ(FramesWithLetter(rig, kLetterReadPacket), 64u);
    }
  }
}

}  // namespace
}  // namespace iom::test
