// SPDX-License-Identifier: GPL-3.0-or-later
// Verify after write, compare with the module, and giving up an operation the module
// does not answer, on a session over a fake module.
#include <gtest/gtest.h>

#include "link/AnswerWatchdog.h"
#include "tools/HexText.h"
#include "support/LinkFakes.h"

namespace iom::test {
namespace {

using namespace std::chrono_literals;

const char* const kWriteQuestion = "继续进行将会擦除所有目标板内部的信息并以当前信息取代，继续吗？";

// Two short entries of one rule and a text action longer than a read record.
InstructionList ThreeEntries() {
  InstructionList program;
  Instruction first = MakeEntry(0, {1, 3, 2});
  first.m_remark = "输入一";
  program.Append(first);
  program.Append(MakeEntry(1, {2, 1, 1, 0, 0, 0, 100}));
  program.Append(MakeTextEntry(20));
  return program;
}

struct VerifyRig : SessionRig {
  VerifyRig() {
    host.program = ThreeEntries();
    session.SetVerifyAfterWrite(true);
  }
  std::vector<Bytes> FramesWithLetter(std::uint8_t letter) const {
    std::vector<Bytes> out;
    for (const Bytes& f : serial.frames)
      if (f[1] == letter) out.push_back(f);
    return out;
  }
};

TEST(VerifyAfterWrite, ReadsBackWithTheReadFramesAndPasses) {
  VerifyRig rig;
  rig.WriteAll();
  rig.Pump();
  const std::vector<Bytes> reads = rig.FramesWithLetter('S');
  ASSERT_EQ(reads.size(), 4u);  // header and three records, as a read all asks them
  for (std::uint16_t k = 0; k < 4; ++k) EXPECT_EQ(reads[k], BuildRequestFrame(1, 'S', k));
  EXPECT_EQ(rig.host.prompter.Texts(),
            (std::vector<std::string>{kWriteQuestion, "全部数据已写入！\n校验通过：模块中的 3 条程序与写入时的程序一致。\n"
                                                      "其中 1 条较长的条目只校验了模块返回的前 14 字节（部分校验）：第 3 条"}));
  EXPECT_EQ(rig.host.prompter.shown.back().caption, "提示");
  // One bar over both phases: four records written, four read back, then 0.
  EXPECT_EQ(rig.host.range, std::make_pair(0, 8));
  EXPECT_EQ(rig.host.progress, (std::vector<int>{1, 2, 3, 4, 5, 6, 7, 0}));
  EXPECT_EQ(rig.session.LastVerify().status, CheckStatus::Same);
  EXPECT_EQ(rig.host.program, ThreeEntries());  // the window's program is never read into
  EXPECT_EQ(rig.session.State(), OperationState::Idle);
}

TEST(VerifyAfterWrite, SessionsShareOneProgramMadeBeforehand) {
  // Two sessions write the same program, made once, to two modules; neither copies it
  // and neither reads the host's program.
  const auto program = MakeOutgoingProgram(ThreeEntries(), Edition::Full);
  VerifyRig first, second;
  first.host.program = InstructionList{};
  second.module.altered_records[1] = 3;
  for (VerifyRig* rig : {&first, &second}) {
    rig->WriteAll(program);
    rig->Pump();
    EXPECT_EQ(&rig->session.Written(), &program->program);
  }
  // Held by each session, its last outcome and the host's record of that outcome.
  EXPECT_EQ(program.use_count(), 1 + 2 * 3);
  EXPECT_EQ(first.session.LastOutcome().written, program);
  EXPECT_EQ(first.session.LastVerify().status, CheckStatus::Same);
  EXPECT_EQ(first.module.records.size(), 4u);
  EXPECT_EQ(second.session.LastVerify().status, CheckStatus::Differs);
  EXPECT_EQ(first.host.program.Count(), 0u);
}

TEST(VerifyAfterWrite, NamesTheEntryTheModuleStoredDifferently) {
  VerifyRig rig;
  rig.module.altered_records[2] = 8;  // the value byte of the second entry
  rig.WriteAll();
  rig.Pump();
  const VerifyResult& result = rig.session.LastVerify();
  EXPECT_EQ(result.status, CheckStatus::Differs);
  EXPECT_EQ(result.program.Differences(), 1u);
  const MessageSpec& box = rig.host.prompter.shown.back();
  EXPECT_EQ(box.caption, "警告");
  EXPECT_EQ(box.icon, MsgIcon::Warning);
  EXPECT_EQ(box.text.rfind("全部数据已写入！\n校验未通过：模块中的程序与写入的不同（1 处）：\n第 2 条（规则 1）：", 0), 0u)
      << box.text;
  EXPECT_NE(box.text.find("；模块："), std::string::npos) << box.text;
}

TEST(VerifyAfterWrite, ReadBackThatCannotBeUsedIsNeverAPass) {
  const struct {
    const char* name;
    std::function<void(const Bytes&, Bytes&)> tamper;
    std::optional<AbandonReason> abandon;  // the owner gives up waiting
    const char* reason;
  } cases[] = {
      {"silent", [](const Bytes& f, Bytes& a) { if (f[1] == 'S') a.clear(); }, AbandonReason::NoAnswer,
       "未能校验：模块无应答（地址1）"},
      {"damaged", [](const Bytes& f, Bytes& a) { if (f[1] == 'S') a.back() ^= 1; }, AbandonReason::DamagedAnswer,
       "未能校验：模块的应答有误（地址1）"},
      {"short record", [](const Bytes& f, Bytes& a) {
         if (f[1] == 'S' && f[3] == 2) a = Response(1, 'S', {9, 0x80, 2});
       }, std::nullopt, "未能校验：模块返回的第 2 条记录不完整（3 字节，应有 9 字节）"},
  };
  for (const auto& c : cases) {
    VerifyRig rig;
    rig.serial.tamper = c.tamper;
    rig.WriteAll();
    rig.Pump();
    if (c.abandon) {
      EXPECT_NE(rig.session.State(), OperationState::Idle) << c.name;
      rig.session.AbandonOperation(*c.abandon);
    }
    EXPECT_EQ(rig.session.State(), OperationState::Idle) << c.name;
    EXPECT_EQ(rig.session.LastVerify().status, CheckStatus::Unchecked) << c.name;
    const std::string text = rig.host.prompter.shown.back().text;
    // The write itself is reported as done.
    EXPECT_EQ(text.rfind("全部数据已写入！\n", 0), 0u) << c.name << ": " << text;
    EXPECT_NE(text.find(c.reason), std::string::npos) << c.name << ": " << text;
    EXPECT_EQ(rig.host.progress.back(), 0) << c.name;
  }
}

TEST(VerifyAfterWrite, PacketListIsReadBackAndCompared) {
  VerifyRig rig;
  rig.host.packets[2].m_text = "abc";
  rig.WritePacketList();
  rig.Pump();
  EXPECT_EQ(rig.FramesWithLetter('T').size(), 32u);
  EXPECT_EQ(rig.host.prompter.Texts().back(), "全部数据包已写入！\n校验通过：模块中的 32 个数据包与写入时的一致。");
  EXPECT_EQ(rig.host.range, std::make_pair(0, 64));

  rig.serial.tamper = [](const Bytes& f, Bytes& a) {
    if (f[1] == 'T' && f[3] == 2) a = Response(1, 'T', {5, 0, 'a', 'b', 'd'});
  };
  rig.WritePacketList();
  rig.Pump();
  EXPECT_EQ(rig.session.LastVerify().differing_packets, (std::vector<int>{2}));
  EXPECT_EQ(rig.host.prompter.Texts().back(),
            "全部数据包已写入！\n校验未通过：模块中有 1 个数据包与写入的不同：\n写入 03 字符串：abc；模块 03 字符串：abd");
}

// A module answers at most 249 bytes of a packet: a longer one is compared on those and
// named as checked in part; a record no write could carry never counts as alike.
TEST(VerifyAfterWrite, LongPacketsAreComparedOnWhatTheModuleReturns) {
  VerifyRig rig;
  rig.host.packets[4].m_text = std::string(253, 'x');
  rig.WritePacketList();
  rig.Pump();
  EXPECT_EQ(rig.host.prompter.Texts().back(),
            "全部数据包已写入！\n校验通过：模块中的 32 个数据包与写入时的一致。\n"
            "其中较长的数据包只校验了模块返回的前 249 字节（部分校验）：数据包 5");
  rig.serial.tamper = [](const Bytes& f, Bytes& a) {
    if (f[1] != 'T' || f[3] != 4) return;
    Bytes record{255, 0};
    record.insert(record.end(), 253, 'x');
    record[200] = 'y';
    a = Response(1, 'T', record);
  };
  rig.WritePacketList();
  rig.Pump();
  EXPECT_EQ(rig.session.LastVerify().differing_packets, (std::vector<int>{4}));
  EXPECT_TRUE(rig.session.LastVerify().packets_in_part.empty());

  PacketRecords expected;
  ModuleContents module;
  for (std::size_t p = 0; p < expected.size(); ++p) module.packets[p] = expected[p] = Bytes{2, 0};
  expected[0] = Bytes{255, 0};
  expected[0].insert(expected[0].end(), 300, 'L');  // a packet of 300 bytes, never sent
  module.packets[0] = Bytes(expected[0].begin(), expected[0].begin() + kMaxResponseData);
  EXPECT_EQ(ComparePackets(expected, module), (std::vector<int>{0}));
}

TEST(WriteAll, SendsTheProgramAsItWasWhenTheWriteStarted) {
  VerifyRig rig;
  rig.session.SetVerifyAfterWrite(false);
  const std::vector<Bytes> images{ImageOf(rig.host.program.At(0)), ImageOf(rig.host.program.At(1)),
                                  ImageOf(rig.host.program.At(2))};
  rig.WriteAll();
  // Edited while the header is on its way: emptied, then refilled with many entries.
  rig.host.program.RemoveAll();
  for (int i = 0; i < 50; ++i) rig.host.program.Append(MakeEntry(0, {1, 1, 1}));
  rig.Pump();
  const std::vector<Bytes> written = rig.FramesWithLetter('V');
  ASSERT_EQ(written.size(), 4u);
  EXPECT_EQ(written[0][7 + 5], 3);  // the header counts the three entries it started with
  for (std::size_t k = 1; k < 4; ++k) EXPECT_EQ(Bytes(written[k].begin() + 7, written[k].end() - 2), images[k - 1]);
  EXPECT_EQ(rig.host.prompter.Texts().back(), "全部数据已写入！");

  // The packet list the same way.
  rig.host.packets[1].m_text = "before";
  rig.WritePacketList();
  rig.host.packets[1].m_text = "after";
  rig.Pump();
  EXPECT_EQ(rig.module.packets[1], (Bytes{8, 0, 'b', 'e', 'f', 'o', 'r', 'e'}));
}

TEST(Compare, ReadsTheModuleApartFromTheWindowAndAlignsTheDifferences) {
  VerifyRig rig;
  rig.host.program.InsertBefore(2, MakeEntry(1, {2, 2, 1, 0, 0, 0, 7}));
  const InstructionList project = rig.host.program;
  InstructionList module_program = project;
  module_program.InsertAfter(0, MakeEntry(0, {4, 1, 1}));  // an entry the project lacks
  module_program.RemoveAt(3);                               // one the module lacks
  const std::vector<Bytes> images = [&] {
    std::vector<Bytes> out;
    for (std::size_t i = 0; i < module_program.Count(); ++i) out.push_back(ImageOf(module_program.At(i)));
    return out;
  }();
  rig.module.records[0] = ImageHeader(images);
  for (std::size_t k = 0; k < images.size(); ++k) rig.module.records[static_cast<std::uint16_t>(k + 1)] = images[k];
  rig.host.packets[4].m_text = "xyz";
  const PacketTable packets_before = rig.host.packets;

  rig.session.CompareWithModule();
  rig.Pump();
  const ModuleComparison& comparison = rig.session.LastComparison();
  EXPECT_EQ(comparison.status, CheckStatus::Differs);
  ASSERT_EQ(comparison.program.rows.size(), 5u);
  EXPECT_EQ(comparison.program.rows[1].kind, DiffKind::Added);
  EXPECT_EQ(comparison.program.rows[3].kind, DiffKind::Removed);
  EXPECT_TRUE(comparison.program.rows[4].in_part);
  EXPECT_EQ(comparison.program.Differences(), 2u);
  EXPECT_EQ(comparison.differing_packets, (std::vector<int>{4}));
  EXPECT_EQ(rig.host.program, project);
  EXPECT_EQ(rig.host.packets[4].m_text, packets_before[4].m_text);
  EXPECT_TRUE(rig.host.prompter.shown.empty());  // nothing asked, nothing told: the owner shows it
  // Header, four records, 32 packets, the clock query that closes the read.
  EXPECT_EQ(rig.serial.frames.size(), 38u);
  EXPECT_EQ(rig.serial.frames.back(), BuildRequestFrame(1, kSentinelLetter, kSentinelQuery));
}

// One bad byte in the header the module stored: the verify does not go by the count it
// names, and the header is the difference.
TEST(VerifyAfterWrite, AHeaderOtherThanTheOneWrittenIsTheDifferenceAndNothingMoreIsAsked) {
  VerifyRig rig;
  rig.module.altered_records[0] = 4;  // the high byte of the count: 259 entries
  rig.WriteAll();
  rig.Pump();
  EXPECT_EQ(rig.FramesWithLetter('S').size(), 1u);
  const VerifyResult& result = rig.session.LastVerify();
  EXPECT_EQ(result.status, CheckStatus::Differs);
  EXPECT_TRUE(result.header_differs);
  const std::string text = rig.host.prompter.Texts().back();
  EXPECT_EQ(text.rfind("全部数据已写入！\n校验未通过：模块中的程序与写入的不同（1 处）：\n程序头（记录 0）：写入 3 条，", 0), 0u)
      << text;
  EXPECT_NE(text.find("；模块 259 条，"), std::string::npos) << text;
}

// The module's header names far more entries than its image size has room for: the
// compare reads no further than that, says so, and shows the header as a difference in
// the words the verify uses.
TEST(Compare, ReadsNoMoreRecordsThanTheHeadersImageSizeHasRoomFor) {
  VerifyRig rig;
  rig.session.SetVerifyAfterWrite(false);
  rig.WriteAll();
  rig.Pump();
  std::uint32_t size = 0;
  for (std::size_t i = 0; i < rig.host.program.Count(); ++i) size += ImageOf(rig.host.program.At(i)).size();
  rig.module.records[0][4] ^= 0xFF;  // 65283 entries
  rig.serial.frames.clear();

  rig.session.CompareWithModule();
  rig.Pump();
  const ModuleComparison& comparison = rig.session.LastComparison();
  const std::size_t room = size / 3;
  EXPECT_EQ(rig.FramesWithLetter('S').size(), 1 + room);
  EXPECT_EQ(comparison.status, CheckStatus::Differs);
  EXPECT_TRUE(comparison.header_differs);
  EXPECT_EQ(comparison.header_records, 65283u);
  EXPECT_NE(BoundNote(comparison).find("65283"), std::string::npos) << BoundNote(comparison);
  const std::vector<std::string> lines = ComparisonDifferenceLines(comparison, Edition::Full);
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines[0].rfind("程序头（记录 0）：项目 3 条，", 0), 0u) << lines[0];
  EXPECT_NE(lines[0].find("；模块 65283 条，"), std::string::npos) << lines[0];
  EXPECT_NE(UnifiedDiff(comparison, "p.qvl", "模块", Edition::Full).find("@@ 程序头（记录 0） @@\n-3 条，"),
            std::string::npos);

  // The same entries under a header with one other byte: the header alone differs.
  rig.module.records[0][4] ^= 0xFF;
  rig.module.records[0][10] ^= 0x01;
  rig.session.CompareWithModule();
  rig.Pump();
  EXPECT_TRUE(rig.session.LastComparison().program.Equal());
  EXPECT_TRUE(rig.session.LastComparison().header_differs);
  EXPECT_EQ(rig.session.LastComparison().status, CheckStatus::Differs);
  EXPECT_EQ(BoundNote(rig.session.LastComparison()), "");
  EXPECT_NE(UnifiedDiff(rig.session.LastComparison(), "p.qvl", "模块", Edition::Full).find("@@ 程序头（记录 0） @@"),
            std::string::npos);
}

// Differences whose two sides read the same, or whose module side has no kind that can
// be read, show their bytes.
TEST(DifferenceLines, ShowTheBytesWhereTheTextsCannotTellTheSidesApart) {
  VerifyRig rig;
  rig.serial.tamper = [](const Bytes& f, Bytes& a) {
    // An empty packet stored as hex: both rows read "01 ".
    if (f[1] == 'T' && f[3] == 0) a = Response(1, 'T', {2, 1});
    if (f[1] == 'S' && f[3] == 1) {
      Bytes data(a.begin() + 3, a.end() - 2);
      data[2] = 0xEE;  // a kind code no catalogue has
      a = Response(1, 'S', data);
    }
  };
  rig.WritePacketList();
  rig.Pump();
  const std::string packets = rig.host.prompter.Texts().back();
  EXPECT_NE(packets.find("写入 01 （字节 02 00）；模块 01 （字节 02 01）"), std::string::npos) << packets;

  rig.WriteAll();
  rig.Pump();
  const std::string program = rig.host.prompter.Texts().back();
  const Bytes image = ImageOf(rig.host.program.At(0));
  Bytes damaged = image;
  damaged[2] = 0xEE;
  EXPECT_NE(program.find("；模块：" + ProgramRows(rig.session.Contents().program, Edition::Full)[0].text + "（字节 " +
                         FormatHexBytes(damaged.data(), damaged.size()) + "）"),
            std::string::npos)
      << program;
}

TEST(AnswerWatchdog, GivesUpAfterTheTimeoutWithoutProgress) {
  VerifyRig rig;
  rig.session.SetVerifyAfterWrite(false);
  rig.serial.module = nullptr;  // nothing answers
  AnswerWatchdog watchdog(5000ms);
  const auto t0 = AnswerWatchdog::Clock::time_point{} + 1h;
  rig.WriteAll();
  EXPECT_FALSE(watchdog.Check(rig.session, t0));
  EXPECT_FALSE(watchdog.Check(rig.session, t0 + 4999ms));
  EXPECT_EQ(watchdog.Check(rig.session, t0 + 5000ms), AbandonReason::NoAnswer);

  // Progress starts the wait again; bytes that make no good frame count as damaged.
  rig.session.ReadModuleClock();
  EXPECT_FALSE(watchdog.Check(rig.session, t0 + 6s));
  rig.Feed({0x01, 0x55, 0x04, 0x00});  // an answer that stops short
  EXPECT_FALSE(watchdog.Check(rig.session, t0 + 10s));
  EXPECT_EQ(watchdog.Check(rig.session, t0 + 11s), AbandonReason::DamagedAnswer);

  // Waiting for someone to press a remote is not waiting for the module.
  rig.session.RequestRemoteReport(RemoteKind::Wireless, nullptr);
  EXPECT_FALSE(watchdog.Check(rig.session, t0 + 20s));
  EXPECT_FALSE(watchdog.Check(rig.session, t0 + 1h));
}

TEST(AbandonOperation, EndsTheTransferSoItCanStartAgainAtOnce) {
  VerifyRig rig;
  rig.session.SetVerifyAfterWrite(false);
  rig.serial.module = nullptr;
  rig.WriteAll();
  rig.session.AbandonOperation(AbandonReason::NoAnswer);
  EXPECT_EQ(rig.session.State(), OperationState::Idle);
  EXPECT_EQ(rig.host.progress.back(), 0);
  // The module holds the new header and part of the program: the user is told.
  EXPECT_EQ(rig.host.prompter.shown.back().text, "模块无应答（地址1）\n模块中的程序不完整，请重新写入。");
  rig.serial.module = &rig.module;
  rig.WriteAll();
  rig.Pump();
  EXPECT_EQ(rig.host.prompter.Texts().back(), "全部数据已写入！");
}

}  // namespace
}  // namespace iom::test
