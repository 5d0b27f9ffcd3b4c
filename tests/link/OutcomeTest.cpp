// SPDX-License-Identifier: GPL-3.0-or-later
// What every module operation comes to, as a value: its status never reads as a
// success unless the module did what was asked, and the boxes made from it are the
// ones the user reads.
#include <gtest/gtest.h>

#include <functional>

#include "app/OperationPrompts.h"
#include "support/LinkFakes.h"

namespace iom::test {
namespace {

// Runs whole operations against a fake module and checks the outcome value each one leaves. A Rig
// starts with a two-entry program, Pump delivers the fake module's answers to the session, and
// Silence leaves an operation waiting so that a test can end it by hand. The table test takes the
// last outcome the host received and rebuilds its boxes with OutcomeMessages; the later tests
// cover a declined question and checks stopped half way.
InstructionList TwoEntries() {
  InstructionList program;
  program.Append(MakeEntry(0, {1, 3, 2}));
  program.Append(MakeEntry(1, {2, 1, 1, 0, 0, 0, 100}));
  return program;
}

struct Rig : SessionRig {
  Rig() { host.program = TwoEntries(); }
  // The module stops answering frames with `letter` (its answers are lost).
  void Silence(std::uint8_t letter) {
    // Byte 0 of a frame is the module address and byte 1 its letter. The request still goes out
    // and only its answer is emptied, so the operation stays pending until the test ends it.
    serial.tamper = [letter](const Bytes& frame, Bytes& answer) {
      if (frame[1] == letter) answer.clear();
    };
  }
};

TEST(Outcome, NothingStartsAsASuccess) {
  EXPECT_EQ(Outcome{}.status, OutcomeStatus::NotStarted);
  EXPECT_FALSE(Outcome{}.Succeeded());
  // Unchecked is kept apart from Same, so a check that has not run cannot be read as a pass.
  EXPECT_EQ(VerifyResult{}.status, CheckStatus::Unchecked);
  EXPECT_EQ(ModuleComparison{}.status, CheckStatus::Unchecked);
}

TEST(Outcome, EveryEndingHasItsStatusAndItsTexts) {
  struct Case {
    const char* name;
    std::function<void(Rig&)> run;
    Operation operation;
    OutcomeStatus status;
    std::vector<std::string> texts;  // the boxes after any question
  };
  const std::vector<Case> cases = {
      {"write", [](Rig& r) { r.WriteAll(); r.Pump(); }, Operation::WriteProgram, OutcomeStatus::Done,
       {"全部数据已写入！"}},
      {"verify differs",
       [](Rig& r) {
         // Record 0 is the header, so this spoils the first entry. The write itself completes; the
         // read-back is what finds the difference.
         r.session.SetVerifyAfterWrite(true);
         r.module.altered_records[1] = 3;
         r.WriteAll();
         r.Pump();
       },
       Operation::WriteProgram, OutcomeStatus::Differs, {}},
      {"no answer", [](Rig& r) { r.Silence(kLetterReadRecord); r.ReadAll(); r.Pump();
                                 r.session.AbandonOperation(AbandonReason::NoAnswer); },
       Operation::ReadProgram, OutcomeStatus::NoAnswer, {"模块无应答（地址1）"}},
      {"damaged answer", [](Rig& r) { r.Silence(kLetterWriteRecord); r.WriteAll(); r.Pump();
                                      // The fake is just as silent here as in the case above: the
                                      // reason passed to AbandonOperation decides between NoAnswer
                                      // and DamagedAnswer. The second line of the text comes with
                                      // a broken write; the read above has none.
                                      r.session.AbandonOperation(AbandonReason::DamagedAnswer); },
       Operation::WriteProgram, OutcomeStatus::DamagedAnswer,
       {"模块的应答有误（地址1）：校验和错误或应答不完整\n模块中的程序不完整，请重新写入。"}},
      {"link lost", [](Rig& r) { r.Silence(kLetterQuery); r.session.ReadModuleClock(); r.Pump();
                                 r.session.LinkLost("局域网 x"); },
       Operation::ReadClock, OutcomeStatus::LinkFailed, {"连接已断开\n局域网 x"}},
      {"write stopped", [](Rig& r) { r.Silence(kLetterWriteRecord); r.WriteAll(); r.Pump();
                                     // A stop by the user gets no line about the stop itself, just
                                     // the warning that the module's program is incomplete.
                                     r.session.StopOperation(); },
       Operation::WriteProgram, OutcomeStatus::Cancelled, {"模块中的程序不完整，请重新写入。"}},
      {"port closed", [](Rig& r) { r.serial.open = false; r.session.WriteAll(); }, Operation::WriteProgram,
       OutcomeStatus::NotStarted, {"请先打开串口"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Rig rig;
    c.run(rig);
    ASSERT_FALSE(rig.host.outcomes.empty());
    const Outcome& o = rig.host.outcomes.back();
    EXPECT_EQ(o.operation, c.operation);
    EXPECT_EQ(o.status, c.status) << StatusName(o.status);
    EXPECT_EQ(o.address, 1);
    std::vector<std::string> texts;
    for (const MessageSpec& box : OutcomeMessages(o)) texts.push_back(box.text);
    if (c.status == OutcomeStatus::Differs) {
      ASSERT_EQ(texts.size(), 1u);
      // The rest of this text is left unchecked: rfind with position 0 matches at the start of the
      // string or not at all.
      EXPECT_EQ(texts[0].rfind("全部数据已写入！\n校验未通过", 0), 0u) << texts[0];
      ASSERT_TRUE(o.verify);
      EXPECT_EQ(o.verify->status, CheckStatus::Differs);
      EXPECT_EQ(o.module.records.size(), 2u);  // what the module gave back
    } else {
      EXPECT_EQ(texts, c.texts);
    }
    EXPECT_EQ(rig.session.State(), OperationState::Idle);
  }
}

// A question answered no starts nothing, and says so as an outcome of its own.
TEST(Outcome, AQuestionAnsweredNoIsDeclinedAndSendsNothing) {
  Rig rig;
  rig.host.prompter.answers = {MsgAnswer::No};
  Outcome stopped;
  // ConfirmStart is called directly and takes the No queued above as the reply to its question.
  EXPECT_FALSE(ConfirmStart(rig.session, Operation::ReadProgram, rig.host.prompter, &stopped));
  EXPECT_EQ(stopped.status, OutcomeStatus::Declined);
  EXPECT_TRUE(OutcomeMessages(stopped).empty());
  EXPECT_TRUE(rig.serial.frames.empty());
}

// Stopped during the verify read-back or a compare: the owner hears that nothing was
// judged, and an earlier pass no longer stands.
TEST(Outcome, AVerifyOrCompareStoppedOnTheWayHasNoVerdict) {
  for (const bool compare : {false, true}) {
    SCOPED_TRACE(compare ? "compare" : "verify");
    Rig rig;
    rig.session.SetVerifyAfterWrite(true);
    rig.WriteAll();
    rig.Pump();
    // Both checks must have passed first; otherwise Unchecked at the end could be merely the
    // starting value.
    ASSERT_EQ(rig.session.LastVerify().status, CheckStatus::Same);
    rig.session.CompareWithModule();
    rig.Pump();
    ASSERT_EQ(rig.session.LastComparison().status, CheckStatus::Same);

    // Only record reads go unanswered, so in the verify case the write is still acknowledged and
    // the operation hangs in its read-back.
    rig.Silence(kLetterReadRecord);
    if (compare) rig.session.CompareWithModule();
    else rig.WriteAll();
    rig.Pump();
    ASSERT_TRUE(rig.session.TransferRunning());
    // Drops the boxes of the earlier runs, so that the check below sees only what the stop itself
    // shows.
    rig.host.prompter.ClearShown();
    EXPECT_TRUE(rig.session.StopOperation());
    const Outcome& o = rig.session.LastOutcome();
    EXPECT_EQ(o.status, OutcomeStatus::Cancelled);
    EXPECT_EQ(o.reason, OutcomeReason::StoppedByUser);
    EXPECT_EQ(o.operation, compare ? Operation::Compare : Operation::WriteProgram);
    EXPECT_EQ(compare ? rig.session.LastComparison().status : rig.session.LastVerify().status, CheckStatus::Unchecked);
    EXPECT_TRUE(rig.host.prompter.shown.empty()) << "a stopped check changed nothing on the module";
    EXPECT_EQ(rig.session.State(), OperationState::Idle);
  }
}

}  // namespace
}  // namespace iom::test
