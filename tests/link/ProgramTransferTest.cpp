// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include "support/LinkFakes.h"
#include "link/Crc16.h"

namespace iom::test {
namespace {

const char* const kWriteQuestion = "继续进行将会擦除所有目标板内部的信息并以当前信息取代，继续吗？";
const char* const kReadQuestion = "继续进行将会擦除当前界面的信息并以目标板信息取代，继续吗？";

InstructionList TwoEntries() {
  InstructionList program;
  Instruction first = MakeEntry(0, {1, 3, 2});  // image length 5
  first.m_or_previous = 1;
  program.Append(first);
  program.Append(MakeEntry(1, {2, 1, 1, 0, 0, 0, 100}));  // image length 9
  return program;
}

TEST(ProgramTransfer, TwoEntryTransferSendsTheExactFrames) {
  SessionRig rig;
  rig.host.program = TwoEntries();
  rig.host.program.SetAt(0, [] {
    Instruction e = MakeEntry(0, {1, 3, 2});
    e.m_or_previous = 1;
    e.m_remark = "备注";
    return e;
  }());
  rig.WriteAll();
  rig.Pump();
  const std::vector<Bytes> written = {
      {0x01, 0x56, 0x00, 0x00, 0x00, 0x0E, 0x0E, 0x00, 0x00, 0x00, 0x02, 0x00, 0x02,
       0x00, 0x00, 0x00, 0x0E, 0xFE, 0x23, 0x00, 0x00, 0xFE, 0xAB},
      {0x01, 0x56, 0x00, 0x01, 0x00, 0x05, 0x05, 0x05, 0x20, 0x01, 0x03, 0x02, 0xC9, 0xBC},
      {0x01, 0x56, 0x00, 0x02, 0x00, 0x09, 0x09, 0x09, 0x80, 0x02, 0x01, 0x01, 0x00, 0x00, 0x00, 0x64, 0x2C, 0xA5},
  };
  EXPECT_EQ(rig.serial.frames, written);
  EXPECT_EQ(rig.host.range, std::make_pair(0, 3));
  EXPECT_EQ(rig.host.progress, (std::vector<int>{1, 2, 0}));
  EXPECT_EQ(rig.session.State(), OperationState::Idle);
  ASSERT_EQ(rig.host.prompter.shown.size(), 2u);
  EXPECT_EQ(rig.host.prompter.shown[0].text, kWriteQuestion);
  EXPECT_EQ(rig.host.prompter.shown[0].caption, "警告 目标地址1");
  EXPECT_EQ(rig.host.prompter.shown[0].buttons, MsgButtons::YesNo);
  EXPECT_EQ(rig.host.prompter.shown[1].text, "全部数据已写入！");
  EXPECT_EQ(rig.host.prompter.shown[1].caption, "提示");

  // Read it back from the module that was just written.
  rig.serial.frames.clear();
  rig.host.prompter.ClearShown();
  rig.host.progress.clear();
  const int changed_before = rig.host.program_changed;
  const InstructionList before_read = rig.host.program;
  rig.ReadAll();
  EXPECT_EQ(rig.host.program.Count(), 0u);  // emptied before any answer
  EXPECT_EQ(rig.host.range, std::make_pair(0, 1));
  rig.Pump();
  const std::vector<Bytes> read = {
      {0x01, 0x53, 0x00, 0x00, 0x00, 0x0E, 0x04, 0x02},
      {0x01, 0x53, 0x00, 0x01, 0x00, 0x0E, 0x55, 0xC2},
      {0x01, 0x53, 0x00, 0x02, 0x00, 0x0E, 0xA5, 0xC2},
      {0x01, 0x55, 0x00, 0x00, 0x00, 0x00, 0x0D, 0xC6},  // the clock query that closes the read
  };
  EXPECT_EQ(rig.serial.frames, read);
  // Remarks never travel; the program read is the one that was there, so its remark
  // comes back.
  EXPECT_EQ(rig.host.program, before_read);
  EXPECT_EQ(rig.host.range, std::make_pair(0, 2));
  EXPECT_EQ(rig.host.progress, (std::vector<int>{1, 2, 0}));
  EXPECT_EQ(rig.host.program_changed, changed_before + 2);  // emptied, then filled
  EXPECT_EQ(rig.host.prompter.Texts(), (std::vector<std::string>{kReadQuestion, "全部数据已读取完毕！"}));
  EXPECT_EQ(rig.session.State(), OperationState::Idle);
  EXPECT_EQ(rig.session.Position(), 0u);
}

// A read given up on the way (no answer, another operation started) puts the program
// and the packets back as they were.
TEST(ProgramTransfer, AReadGivenUpPutsTheProgramAndPacketsBack) {
  struct Case {
    const char* name;
    void (*interrupt)(ModuleSession&);
  } cases[] = {
      {"no answer", [](ModuleSession& s) { s.AbandonOperation(AbandonReason::NoAnswer); }},
      {"another operation", [](ModuleSession& s) { s.ReadModuleClock(); }},
  };
  for (const Case& c : cases) {
    SessionRig rig;
    rig.host.program = TwoEntries();
    rig.host.packets[0].m_text = "kept";
    rig.WriteAll();
    rig.Pump();
    rig.host.program.Append(MakeEntry(0, {1, 4, 2}));
    // The module stops answering after the first record and the first packet.
    rig.serial.tamper = [](const Bytes& frame, Bytes& answer) {
      if (frame[3] >= 2 && (frame[1] == kLetterReadRecord || frame[1] == kLetterReadPacket)) answer.clear();
    };
    const InstructionList before = rig.host.program;
    rig.ReadAll();
    rig.Pump();
    ASSERT_EQ(rig.host.program.Count(), 1u) << c.name;
    c.interrupt(rig.session);
    EXPECT_EQ(rig.host.program, before) << c.name;

    rig.session.ReadPacketList(nullptr);
    rig.Pump();
    c.interrupt(rig.session);
    EXPECT_EQ(rig.host.packets[0].m_text, "kept") << c.name;
  }
}

TEST(ProgramTransfer, EmptyProgramIsOneHeaderFrame) {
  SessionRig rig;
  rig.WriteAll();
  ASSERT_EQ(rig.serial.frames.size(), 1u);
  const Bytes& frame = rig.serial.frames[0];
  ASSERT_EQ(frame.size(), 23u);
  EXPECT_EQ(Bytes(frame.begin() + 7, frame.begin() + 21),
            (Bytes{0, 0, 0, 2, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF, 0, 0}));
  rig.Pump();
  EXPECT_EQ(rig.serial.frames.size(), 1u);
  EXPECT_EQ(rig.host.prompter.Texts().back(), "全部数据已写入！");

  // A module whose header gives count 0: the read ends at its first answer.
  rig.module.records.clear();
  rig.ReadAll();
  rig.Pump();
  EXPECT_EQ(rig.host.program.Count(), 0u);
  EXPECT_EQ(rig.host.prompter.Texts().back(), "全部数据已读取完毕！");
}

TEST(ProgramTransfer, ConfirmationGuardsEveryTransfer) {
  struct Case {
    const char* name;
    void (SessionRig::*start)();
    const char* question;
  };
  const Case cases[] = {{"write all", &SessionRig::WriteAll, kWriteQuestion},
                        {"read all", &SessionRig::ReadAll, kReadQuestion},
                        {"write packets", &SessionRig::WritePacketList, kWriteQuestion}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    {
      // Serial link chosen, port closed: told to open it, nothing else happens.
      SessionRig rig;
      rig.serial.open = false;
      rig.host.program = TwoEntries();
      (rig.*c.start)();
      ASSERT_EQ(rig.host.prompter.shown.size(), 1u);
      EXPECT_EQ(rig.host.prompter.shown[0].text, "请先打开串口");
      EXPECT_EQ(rig.host.prompter.shown[0].caption, "提示");
      EXPECT_TRUE(rig.serial.frames.empty());
      EXPECT_EQ(rig.host.program, TwoEntries());
      EXPECT_EQ(rig.session.State(), OperationState::Idle);
    }
    {
      // The user answers No.
      SessionRig rig;
      rig.link.m_target_address = 7;
      rig.host.program = TwoEntries();
      rig.host.prompter.answers = {MsgAnswer::No};
      (rig.*c.start)();
      ASSERT_EQ(rig.host.prompter.shown.size(), 1u);
      EXPECT_EQ(rig.host.prompter.shown[0].text, c.question);
      EXPECT_EQ(rig.host.prompter.shown[0].caption, "警告 目标地址7");
      EXPECT_TRUE(rig.serial.frames.empty());
      EXPECT_EQ(rig.host.program, TwoEntries());
      EXPECT_EQ(rig.session.State(), OperationState::Idle);
    }
    {
      // LAN link chosen: asked without testing the connection, even with no serial port.
      SessionRig rig;
      rig.serial.open = false;
      rig.link.m_link_mode = kLinkLan;
      (rig.*c.start)();
      EXPECT_EQ(rig.host.prompter.Texts(), std::vector<std::string>{c.question});
      EXPECT_EQ(rig.lan.frames.size(), 1u);
      EXPECT_TRUE(rig.serial.frames.empty());
    }
  }
}

TEST(ProgramTransfer, FrameSendingRule) {
  SessionRig rig;
  // LAN chosen: the socket gets the frame even with a serial port open.
  rig.link.m_link_mode = kLinkLan;
  rig.session.SendReadRecord(0);
  EXPECT_EQ(rig.lan.frames.size(), 1u);
  EXPECT_TRUE(rig.serial.frames.empty());
  // Serial chosen and closed: one box per frame, nothing sent.
  rig.link.m_link_mode = kLinkSerial;
  rig.serial.open = false;
  rig.session.SendQuery(0);
  rig.session.SendReadPacket(3);
  EXPECT_TRUE(rig.serial.frames.empty());
  ASSERT_EQ(rig.host.prompter.shown.size(), 2u);
  for (const MessageSpec& box : rig.host.prompter.shown) {
    EXPECT_EQ(box.text, "请打开串口！");
    EXPECT_EQ(box.caption, "注意：");
    EXPECT_EQ(box.buttons, MsgButtons::Ok);
  }
  // The serial-only edition has no link mode: a stored 1 still means the serial port.
  SessionRig serial_only(Edition::SerialOnly);
  serial_only.link.m_link_mode = kLinkLan;
  serial_only.session.SendReadRecord(300);
  ASSERT_EQ(serial_only.serial.frames.size(), 1u);
  EXPECT_EQ(serial_only.serial.frames[0][2], 0x01);
  EXPECT_EQ(serial_only.serial.frames[0][3], 0x2C);
  EXPECT_TRUE(serial_only.lan.frames.empty());
}

TEST(ProgramTransfer, TransferWaitsOnBadOrForeignAnswers) {
  SessionRig rig;
  rig.host.program = TwoEntries();
  rig.WriteAll();
  rig.serial.answers.clear();
  ASSERT_EQ(rig.serial.frames.size(), 1u);
  const Bytes foreign = Ack(2, 'V');  // another module
  ASSERT_EQ(std::count(foreign.begin(), foreign.end(), 1), 0);
  rig.Feed(foreign);
  Bytes bad = Ack(1, 'V');
  bad[3] ^= 1;
  rig.Feed(bad);
  EXPECT_EQ(rig.serial.frames.size(), 1u);
  EXPECT_EQ(rig.session.State(), OperationState::WriteProgram);
  EXPECT_TRUE(rig.host.progress.empty());
  // A new operation abandons it; the next good frame answers the new one.
  rig.session.ReadModuleClock();
  rig.Feed(Response(1, 'U', {0, 0, 0, 0}));
  EXPECT_EQ(rig.session.State(), OperationState::Idle);
  EXPECT_EQ(rig.host.prompter.Texts().back(), "模块的当前时间为：1970年1月1日0时0分0秒，星期四");
}

TEST(ProgramTransfer, TargetAddressShapesFramesAndAnswers) {
  SessionRig rig;
  rig.link.m_target_address = 5;
  rig.module.address = 5;
  rig.host.program = TwoEntries();
  rig.WriteAll();
  rig.Feed(Ack(1, 'V'));  // not ours
  EXPECT_EQ(rig.serial.frames.size(), 1u);
  rig.Pump();
  ASSERT_EQ(rig.serial.frames.size(), 3u);
  for (const Bytes& f : rig.serial.frames) EXPECT_EQ(f[0], 5);
}

TEST(ProgramTransfer, IdleIgnoresGoodFrames) {
  SessionRig rig;
  rig.Feed(Ack(1, 'X'));
  rig.Feed(Response(1, 'S', Bytes(14, 3)));
  // Nothing was asked: both are left aside.
  EXPECT_EQ(rig.session.FramesDispatched(), 0u);
  EXPECT_EQ(rig.session.LateAnswers(), 2u);
  EXPECT_TRUE(rig.serial.frames.empty());
  EXPECT_TRUE(rig.host.prompter.shown.empty());
  EXPECT_EQ(rig.host.program.Count(), 0u);
}

TEST(ProgramTransfer, OtherFormatWordReadsEveryRecordAndStoresNone) {
  SessionRig rig;
  rig.module.records[0] = {0, 0, 0, 3, 0, 2};
  rig.module.records[1] = ImageOf(MakeEntry(0, {1, 1, 1}));
  rig.module.records[2] = ImageOf(MakeEntry(0, {1, 1, 1}));
  rig.ReadAll();
  rig.Pump();
  EXPECT_EQ(rig.serial.frames.size(), 4u);  // header, two records, the closing query
  EXPECT_EQ(rig.host.program.Count(), 0u);
  EXPECT_EQ(rig.host.prompter.Texts().back(), "全部数据已读取完毕！");
}

TEST(ProgramTransfer, LongEntriesComeBackIncompleteAndAreNamed) {
  SessionRig rig;
  // Entry 2 is a 10-byte text (image 16 bytes), entry 4 claims a run of 250 bytes.
  rig.module.records = {{0, {0, 0, 0, 2, 0, 4}},
                        {1, ImageOf(MakeEntry(0, {1, 3, 2}))},
                        {2, ImageOf(MakeTextEntry(10))},
                        {3, ImageOf(MakeEntry(1, {2, 1, 1, 0, 0, 0, 7}))},
                        {4, {255, 0x80, 10, 1, 1, 250, 'x', 'y'}}};
  // Something longer arrived earlier and sits in the framing buffer.
  rig.Feed(Response(1, 'S', Bytes(60, 0xEE)));
  rig.ReadAll();
  rig.Pump();

  ASSERT_EQ(rig.host.program.Count(), 4u);
  const Instruction& text = rig.host.program.At(1);
  EXPECT_EQ(text.m_body[kBodyRunLength], 10);
  // 14 bytes arrived: flags, kind, 2 params, n and the first 8 text bytes.
  for (int i = 0; i < 8; ++i) EXPECT_EQ(text.m_body[kBodyRunData + i], 'a' + i);
  EXPECT_EQ(text.m_body[kBodyRunData + 8], 0);
  EXPECT_EQ(text.m_body[kBodyRunData + 9], 0);
  for (std::size_t i = kBodyRunData + 8; i < kBodySize; ++i) ASSERT_EQ(text.m_body[i], 0) << i;
  EXPECT_EQ(rig.host.program.At(3).m_body[kBodyRunLength], kMaxRunLength);
  EXPECT_EQ(rig.host.program.At(2), MakeEntry(1, {2, 1, 1, 0, 0, 0, 7}));

  EXPECT_EQ(rig.session.IncompleteItems(), (std::vector<std::uint32_t>{2, 4}));
  const auto texts = rig.host.prompter.Texts();
  ASSERT_EQ(texts.size(), 3u);
  EXPECT_EQ(texts[1], "全部数据已读取完毕！");
  EXPECT_NE(texts[2].find("第 2、4 条"), std::string::npos) << texts[2];
  EXPECT_EQ(rig.host.prompter.shown[2].caption, "提示");

  // The next read starts with a clean list.
  rig.module.records = {{0, {0, 0, 0, 2, 0, 1}}, {1, ImageOf(MakeEntry(0, {1, 3, 2}))}};
  rig.ReadAll();
  rig.Pump();
  EXPECT_TRUE(rig.session.IncompleteItems().empty());
  EXPECT_EQ(rig.host.prompter.Texts().back(), "全部数据已读取完毕！");
}

TEST(ProgramTransfer, IncompleteListIsCapped) {
  SessionRig rig;
  rig.module.records[0] = {0, 0, 0, 2, 0, 30};
  for (std::uint16_t k = 1; k <= 30; ++k) rig.module.records[k] = ImageOf(MakeTextEntry(20));
  rig.ReadAll();
  rig.Pump();
  EXPECT_EQ(rig.session.IncompleteItems().size(), 30u);
  const std::string text = rig.host.prompter.Texts().back();
  EXPECT_NE(text.find("第 1、2、3、"), std::string::npos) << text;
  EXPECT_NE(text.find("、20 条等，共 30 条"), std::string::npos) << text;
  EXPECT_EQ(text.find("、21"), std::string::npos) << text;
}

TEST(ProgramTransfer, ImageSummaryCoversImagesOnly) {
  SessionRig rig;
  EXPECT_EQ(rig.session.ProgramImageSummary().size, 0u);
  EXPECT_EQ(rig.session.ProgramImageSummary().crc, 0xFFFF);
  rig.host.program = TwoEntries();
  Bytes images = ImageOf(rig.host.program.At(0));
  const Bytes second = ImageOf(rig.host.program.At(1));
  images.insert(images.end(), second.begin(), second.end());
  EXPECT_EQ(rig.session.ProgramImageSummary().size, 14u);
  EXPECT_EQ(rig.session.ProgramImageSummary().crc, Crc16Modbus(images.data(), images.size()));
}

}  // namespace
}  // namespace iom::test
