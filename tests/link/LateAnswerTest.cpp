// SPDX-License-Identifier: GPL-3.0-or-later
// Answers that no request waits for: the answer to a request that was given up, and an
// answer given twice. They are left aside and shown in the trace as such, so that a
// transfer never moves on by a frame the module has not answered.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "link/FrameTrace.h"
#include "support/LinkFakes.h"

namespace iom::test {
namespace {

// Delivers the module's answers one at a time; `after` runs after each.
void PumpEach(SessionRig& rig, const std::function<void()>& after) {
  while (!rig.serial.answers.empty()) {
    const Bytes answer = rig.serial.answers.front();
    rig.serial.answers.pop_front();
    rig.Feed(answer);
    after();
  }
}

std::vector<std::string> LateLines(const FrameTrace& trace) {
  std::vector<std::string> lines;
  trace.ReadSince(0, [&](const TraceEntry& entry) {
    const std::string meaning = TraceMeaningLine(entry, TraceSide::Configurator);
    if (meaning.find(kLateAnswerNote) != std::string::npos) lines.push_back(TraceHexLine(entry).substr(13));
  });
  return lines;
}

InstructionList TwoEntries() {
  InstructionList program;
  program.Append(MakeEntry(0, {1, 3, 2}));
  program.Append(MakeEntry(1, {2, 1, 1, 0, 0, 0, 100}));
  return program;
}

TEST(LateAnswer, TheClockAnswerOfAGivenUpQuestionIsNotTakenForTheProgramHeader) {
  SessionRig rig;
  // The module holds two entries.
  rig.host.program = TwoEntries();
  rig.WriteAll();
  rig.Pump();
  rig.host.program = InstructionList{};
  FrameTrace trace;
  rig.session.SetTrace(&trace);

  // The clock question is given up before its answer comes; a read all follows.
  rig.session.ReadModuleClock();
  rig.session.AbandonOperation(AbandonReason::NoAnswer);
  rig.ReadAll();
  rig.Pump();  // the late clock answer first, then the answers of the read

  EXPECT_EQ(rig.host.program, TwoEntries());
  EXPECT_EQ(rig.host.prompter.Texts().back(), "全部数据已读取完毕！");
  EXPECT_EQ(rig.session.LateAnswers(), 1u);
  // The monitor shows it for what it is: a clock answer (address 1, U, 4 bytes).
  const std::vector<std::string> late = LateLines(trace);
  ASSERT_EQ(late.size(), 1u);
  EXPECT_EQ(late[0].rfind("接收 01 55 04 ", 0), 0u) << late[0];
}

// A module that repeats index and length in its acknowledgements (three times in a row
// before it is believed to) tells which frame an acknowledgement answers: one for a
// frame of the abandoned write is not the header's.
TEST(LateAnswer, TheAcknowledgementOfAnAbandonedWriteDoesNotMoveTheNextWriteOn) {
  SessionRig rig;
  rig.module.echo_acks = true;
  rig.host.program = TwoEntries();
  rig.host.program.Append(MakeEntry(0, {1, 4, 2}));
  rig.host.program.Append(MakeEntry(0, {1, 5, 2}));
  rig.WriteAll();
  // Records 0 to 2 are acknowledged; record 3 is on its way when the write is given up.
  for (int i = 0; i < 3; ++i) {
    rig.Feed(rig.serial.answers.front());
    rig.serial.answers.pop_front();
  }
  rig.session.AbandonOperation(AbandonReason::NoAnswer);
  const std::size_t before = rig.serial.frames.size();
  rig.WriteAll();

  // The write is done only once the module has acknowledged its last record.
  bool told_early = false;
  PumpEach(rig, [&] {
    const bool told = rig.host.prompter.Texts().back() == "全部数据已写入！";
    told_early = told_early || (told && !rig.serial.answers.empty());
  });
  EXPECT_FALSE(told_early);
  EXPECT_EQ(rig.host.prompter.Texts().back(), "全部数据已写入！");
  EXPECT_EQ(rig.session.LateAnswers(), 1u);
  // Each record of the new write went out once, in order.
  ASSERT_EQ(rig.serial.frames.size(), before + 5);
  for (std::uint16_t k = 0; k < 5; ++k) EXPECT_EQ(rig.serial.frames[before + k][3], k);
}

// Whether an acknowledgement answers the record awaited, by the index and length it
// carries. Each case feeds acknowledgements one at a time to a write of six records:
// 'e' echoes the frame awaited, 'z' carries zeros, 'c' always names record 1 (index 1,
// length 5: right once by chance), 's' names the header (a stray from earlier), 'g' is
// no acknowledgement: the write is given up and started again.
TEST(LateAnswer, AnAcknowledgementIsCheckedOnlyOnceTheModuleHasEchoedThreeInARow) {
  const struct {
    const char* acks;
    const char* taken;  // t: taken, the next record goes out; r: refused as late; -: none
    std::uint8_t echoes;  // at the end
  } cases[] = {
      // A module with constant bytes matches one frame by chance and goes on being heard.
      {"zcccc", "ttttt", 0},
      {"eez", "ttt", 0},
      {"eeezs", "tttrr", 3},  // once believed, what names another frame is left aside
      {"eeese", "tttrt", 3},
      {"eezees", "tttttt", 0},  // broken in between: the stray is taken, the count restarts
      // Refused, then silent: the module may have stopped echoing, and shows it again.
      {"eeezgzz", "tttr-tt", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.acks);
    SessionRig rig;
    rig.serial.module = nullptr;
    for (int i = 0; i < 5; ++i) rig.host.program.Append(MakeEntry(0, {1, 3, 2}));  // images of 5 bytes
    rig.WriteAll();
    std::string taken;
    for (const char* a = c.acks; *a != '\0'; ++a) {
      if (*a == 'g') {
        rig.session.AbandonOperation(AbandonReason::NoAnswer);
        rig.WriteAll();
        taken += '-';
        continue;
      }
      const Bytes& awaited = rig.serial.frames.back();
      const auto index = static_cast<std::uint16_t>(awaited[2] << 8 | awaited[3]);
      const Bytes ack = *a == 'e'   ? EchoAck(1, 'V', index, awaited[6])
                        : *a == 'c' ? EchoAck(1, 'V', 1, 5)
                        : *a == 's' ? EchoAck(1, 'V', 0, 14)
                                    : Ack(1, 'V');
      const std::uint64_t dispatched = rig.session.FramesDispatched();
      rig.Feed(ack);
      taken += rig.session.FramesDispatched() > dispatched ? 't' : 'r';
    }
    EXPECT_EQ(taken, c.taken);
    EXPECT_EQ(rig.session.EchoesSeen(1), c.echoes);
    EXPECT_EQ(rig.session.EchoesSeen(2), 0);  // another module's count is its own
  }
}

// The module answers a request only once it has it: an answer whose first byte came
// before the request went out on the line is an answer given twice (or a late one),
// whenever its last byte comes.
TEST(LateAnswer, AnAnswerBegunBeforeItsRequestWentOutIsNotItsAnswer) {
  const Bytes header = Response(1, 'S', {0, 0, 0, 2, 0, 2, 0, 0, 0, 10, 0, 0, 0, 0});
  const Bytes record = Response(1, 'S', ImageOf(MakeEntry(0, {1, 3, 2})));
  const struct {
    const char* name;
    std::function<void(SessionRig&)> deliver;  // the header's answer, then what else comes
  } cases[] = {
      {"given twice in one burst", [&](SessionRig& rig) {
         Bytes twice = header;
         twice.insert(twice.end(), header.begin(), header.end());
         rig.Feed(twice);
       }},
      {"the second one ends in a later burst", [&](SessionRig& rig) {
         Bytes burst = header;
         burst.insert(burst.end(), header.begin(), header.begin() + 5);
         rig.Feed(burst);
         rig.Feed(Bytes(header.begin() + 5, header.end()));
       }},
      // A serial port writes from a thread of its own, and not while it hands received
      // bytes over: what comes before the request went out cannot answer it.
      {"the request not yet on the line", [&](SessionRig& rig) {
         rig.Feed(header);
         rig.serial.pending = true;  // record 1's request waits in the port
         rig.Feed(record);
         rig.serial.pending = false;
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    SessionRig rig;
    rig.serial.module = nullptr;
    rig.ReadAll();
    c.deliver(rig);
    EXPECT_EQ(rig.session.LateAnswers(), 1u);
    EXPECT_EQ(rig.session.Position(), 1u);  // record 1 is still awaited
    EXPECT_EQ(rig.serial.frames.size(), 2u);
    rig.Feed(record);
    EXPECT_EQ(rig.session.Position(), 2u);
    EXPECT_EQ(rig.serial.frames.size(), 3u);
  }
}

TEST(LateAnswer, AnswersNobodyWaitsForChangeNothing) {
  const struct {
    const char* name;
    std::function<void(SessionRig&)> run;
  } cases[] = {
      // Given up, and the answer comes while nothing is running.
      {"after a give-up", [](SessionRig& rig) {
         rig.session.ReadModuleClock();
         rig.session.AbandonOperation(AbandonReason::NoAnswer);
         rig.Pump();
       }},
      // The same acknowledgement twice, from a module that repeats index and length.
      {"given twice", [](SessionRig& rig) {
         rig.module.echo_acks = true;
         rig.WriteAll();
         rig.Feed(rig.serial.answers.front());
         rig.Feed(rig.serial.answers.front());  // the header's acknowledgement again
         rig.serial.answers.pop_front();
         rig.Pump();
       }},
  };
  for (const auto& c : cases) {
    SessionRig rig;
    rig.host.program = TwoEntries();
    c.run(rig);
    EXPECT_EQ(rig.session.LateAnswers(), 1u) << c.name;
    EXPECT_EQ(rig.session.State(), OperationState::Idle) << c.name;
    const std::vector<std::string> texts = rig.host.prompter.Texts();
    // Nothing was shown for the late answer: no clock, and one end of the write.
    EXPECT_EQ(std::count_if(texts.begin(), texts.end(), [](const std::string& t) { return t.find("模块的当前时间") == 0; }), 0)
        << c.name;
    EXPECT_LE(std::count(texts.begin(), texts.end(), "全部数据已写入！"), 1) << c.name;
  }
}

}  // namespace
}  // namespace iom::test
