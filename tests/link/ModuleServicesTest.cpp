// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <ctime>

#include "support/LinkFakes.h"
#include "link/ModuleTime.h"

namespace iom::test {
namespace {

// Runs the session's clock, remote-report and data-packet operations against a fake port, module
// and host, and compares the frames sent and the boxes shown. A request leaves its frame in
// serial.frames at once, while the module's answers queue up until Pump delivers them, so checks
// before Pump see the waiting state and checks after it the result. The fake module keeps what is
// written to it, which lets a test write and then read back.
constexpr std::int64_t k2015NewYearUtc = 1420070400;

// The box does not wait for the module: nothing is pumped here, yet the time is shown. It is the
// value sent, not one read back.
TEST(ModuleServices, CalibrateClockSendsUtcPlusEightAndShowsItAtOnce) {
  SessionRig rig;
  rig.host.now = k2015NewYearUtc;
  // A state other than Idle, so that the check below proves calibration leaves a running
  // operation's state alone.
  rig.session.SetState(OperationState::WritePackets);
  rig.session.CalibrateClock();
  ASSERT_EQ(rig.serial.frames.size(), 1u);
  // 1420070400 is 0x54A48E00; eight hours are 28800 seconds, 0x7080, and the sum 0x54A4FE80
  // travels high byte first after the length byte 04.
  EXPECT_EQ(rig.serial.frames[0],
            (Bytes{0x01, 0x58, 0x00, 0x00, 0x00, 0x04, 0x04, 0x54, 0xA4, 0xFE, 0x80, 0x60, 0xE4}));
  ASSERT_EQ(rig.host.prompter.shown.size(), 1u);
  EXPECT_EQ(rig.host.prompter.shown[0].text, "模块的当前时间为：2015年1月1日8时0分0秒，星期四");
  EXPECT_EQ(rig.host.prompter.shown[0].caption, "iomconf");
  EXPECT_EQ(rig.session.State(), OperationState::WritePackets);
  EXPECT_EQ(rig.module.clock, 0x54A4FE80u);

  // No port open: the link's message, then the time all the same.
  SessionRig closed(Edition::SerialOnly);
  closed.serial.open = false;
  closed.host.now = k2015NewYearUtc;
  closed.session.CalibrateClock();
  EXPECT_TRUE(closed.serial.frames.empty());
  ASSERT_EQ(closed.host.prompter.shown.size(), 2u);
  EXPECT_EQ(closed.host.prompter.shown[0].text, "请打开串口！");
  EXPECT_EQ(closed.host.prompter.shown[1].text, "模块的当前时间为：2015年1月1日8时0分0秒，星期四");
  EXPECT_EQ(closed.host.prompter.shown[1].caption, "iomconf-serial");
}

TEST(ModuleServices, ReadModuleClockShowsEveryValue) {
  struct Case {
    std::uint32_t value;
    const char* text;
  };
  // The values sit on the edges: zero, a leap day in a century year, and both sides of 0x80000000,
  // where a signed 32-bit time would turn negative. 0x54A4FE80 reads as 8 o'clock because the
  // eight hours are already in the stored value; reading adds none.
  const Case cases[] = {
      {0, "模块的当前时间为：1970年1月1日0时0分0秒，星期四"},
      {0x54A4FE80u, "模块的当前时间为：2015年1月1日8时0分0秒，星期四"},
      {951782400u, "模块的当前时间为：2000年2月29日0时0分0秒，星期二"},
      {0x7FFFFFFFu, "模块的当前时间为：2038年1月19日3时14分7秒，星期二"},
      {0x80000000u, "模块的当前时间为：2038年1月19日3时14分8秒，星期二"},
      {0xFFFFFFFFu, "模块的当前时间为：2106年2月7日6时28分15秒，星期日"},
  };
  SessionRig rig;
  for (const Case& c : cases) {
    rig.module.clock = c.value;
    rig.serial.frames.clear();
    rig.session.ReadModuleClock();
    EXPECT_EQ(rig.session.State(), OperationState::ReadClock);
    // The request itself empties the last clock value, so from the second turn on the previous
    // turn's answer cannot pass for this one.
    EXPECT_FALSE(rig.session.LastModuleClock().has_value());
    ASSERT_EQ(rig.serial.frames.size(), 1u);
    EXPECT_EQ(Bytes(rig.serial.frames[0].begin(), rig.serial.frames[0].begin() + 6),
              (Bytes{0x01, 0x55, 0x00, 0x00, 0x00, 0x00}));
    rig.Pump();
    EXPECT_EQ(rig.session.State(), OperationState::Idle);
    EXPECT_EQ(rig.host.prompter.shown.back().text, c.text);
    EXPECT_EQ(rig.host.prompter.shown.back().caption, "iomconf");
    EXPECT_EQ(rig.session.LastModuleClock(), c.value);
  }
}

TEST(ModuleServices, CalendarAgreesWithTheCLibraryOverTheWholeRange) {
  // A stride that is prime to every calendar period visits all times of day and days.
  for (std::uint64_t t = 0; t <= 0xFFFFFFFFull; t += 7919 * 13 + 1) {
    // The loop counter has 64 bits because a 32-bit one would wrap before it could exceed
    // 0xFFFFFFFF, and the loop would not end.
    const auto value = static_cast<std::uint32_t>(t);
    const std::time_t as_time = static_cast<std::time_t>(value);
    std::tm tm{};
    // gmtime_r applies no time zone, so the result does not depend on the machine that runs the
    // test.
    ASSERT_NE(gmtime_r(&as_time, &tm), nullptr);
    const CalendarTime c = BreakDownModuleTime(value);
    ASSERT_EQ(c.year, static_cast<unsigned>(tm.tm_year + 1900)) << value;
    ASSERT_EQ(c.month, static_cast<unsigned>(tm.tm_mon + 1)) << value;
    ASSERT_EQ(c.day, static_cast<unsigned>(tm.tm_mday)) << value;
    ASSERT_EQ(c.hour, static_cast<unsigned>(tm.tm_hour)) << value;
    ASSERT_EQ(c.minute, static_cast<unsigned>(tm.tm_min)) << value;
    ASSERT_EQ(c.second, static_cast<unsigned>(tm.tm_sec)) << value;
    ASSERT_EQ(c.weekday, static_cast<unsigned>(tm.tm_wday)) << value;
  }
  // The second argument replaces the blank between date and time.
  EXPECT_EQ(ModuleClockText(0x54A4FE80u), "2015-01-01 08:00:00");
  EXPECT_EQ(ModuleClockText(0xFFFFFFFFu, 'T'), "2106-02-07T06:28:15");
}

TEST(ModuleServices, RemoteReportsReachTheEditorAfterTheBox) {
  struct Case {
    RemoteKind kind;
    std::uint8_t query;
    const char* text;
  };
  const Case cases[] = {
      {RemoteKind::Wireless, 1, "接收到无线遥控信号，遥控参数:305419896 遥控码:4294967295"},
      {RemoteKind::Infrared, 2, "接收到红外遥控信号，遥控参数:305419896 遥控码:4294967295"},
  };
  for (const Case& c : cases) {
    SessionRig rig;
    // Given the prompter, the receiver also notes how many boxes had been shown when each report
    // arrived; that is how the order is checked.
    RecordingReceiver editor(&rig.host.prompter);
    // 0x12345678 is 305419896 and would differ if the bytes were swapped; 0xFFFFFFFF would show as
    // -1 if it were taken as signed.
    rig.module.remote_parameter = 0x12345678;
    rig.module.remote_code = 0xFFFFFFFF;
    rig.session.RequestRemoteReport(c.kind, &editor);
    ASSERT_EQ(rig.serial.frames.size(), 1u);
    EXPECT_EQ(rig.serial.frames[0][1], 'U');
    EXPECT_EQ(rig.serial.frames[0][3], c.query);
    EXPECT_EQ(rig.session.ReportWindow(), &editor);
    rig.Pump();
    EXPECT_EQ(rig.session.State(), OperationState::Idle);
    ASSERT_EQ(rig.host.prompter.shown.size(), 1u);
    EXPECT_EQ(rig.host.prompter.shown[0].text, c.text);
    EXPECT_EQ(rig.host.prompter.shown[0].caption, "注意");
    ASSERT_EQ(editor.reports.size(), 1u);
    EXPECT_EQ(editor.reports[0], std::make_pair(0x12345678u, 0xFFFFFFFFu));
    EXPECT_EQ(editor.boxes_before[0], 1u);  // the box came first
  }
}

// The window goes while its answer is still under way. The box is shown all the same, but the
// session must have dropped the pointer, or it would call into a window that no longer exists.
TEST(ModuleServices, ReportWindowsThatLeftAreNotTold) {
  SessionRig rig;
  RecordingReceiver editor;
  rig.session.RequestRemoteReport(RemoteKind::Wireless, &editor);
  rig.session.ForgetWindow(&editor);
  rig.Pump();
  EXPECT_EQ(rig.host.prompter.shown.size(), 1u);
  EXPECT_TRUE(editor.reports.empty());
  EXPECT_EQ(rig.session.ReportWindow(), nullptr);
}

TEST(ModuleServices, SerialOnlyEditionLearnsNoInfrared) {
  SessionRig rig(Edition::SerialOnly);
  RecordingReceiver editor;
  rig.session.RequestRemoteReport(RemoteKind::Infrared, &editor);
  EXPECT_TRUE(rig.serial.frames.empty());
  EXPECT_EQ(rig.session.State(), OperationState::Idle);
  // Even if the state were set, the answer would be ignored.
  rig.session.SetState(OperationState::LearnInfrared);
  rig.session.SetReportWindow(&editor);
  // Eight bytes are a complete report, two numbers of four bytes, so it is not the length that
  // gets this answer ignored.
  rig.Feed(Response(1, 'U', Bytes(8, 1)));
  EXPECT_TRUE(rig.host.prompter.shown.empty());
  EXPECT_TRUE(editor.reports.empty());
  // Wireless learning is there.
  rig.session.RequestRemoteReport(RemoteKind::Wireless, &editor);
  rig.Pump();
  EXPECT_EQ(editor.reports.size(), 1u);
}

// Sets only the text and its kind. m_length and m_bytes stay as they were until a write or a read
// fills them.
void SetPacket(DataPacket& packet, const std::string& text, bool hex) {
  packet.m_text = text;
  packet.m_is_hex = hex ? 1 : 0;
}

TEST(ModuleServices, PacketListRoundTrip) {
  SessionRig rig;
  SetPacket(rig.host.packets[0], "01 02 03", true);
  SetPacket(rig.host.packets[1], "AB中", false);
  SetPacket(rig.host.packets[31], "ff 00 7e", true);
  SetPacket(rig.host.packets[32], "not sent", false);
  rig.WritePacketList();
  rig.Pump();
  ASSERT_EQ(rig.serial.frames.size(), 32u);
  // The record is 05 01 01 02 03: its first byte counts itself, the hex flag and the three data
  // bytes. The frame puts seven bytes before it and two check bytes after it, 14 in all.
  EXPECT_EQ(rig.serial.frames[0],
            (Bytes{0x01, 0x57, 0x00, 0x00, 0x00, 0x05, 0x05, 0x05, 0x01, 0x01, 0x02, 0x03, 0x0A, 0xBC}));
  // Text travels in GBK, where 中 is D6 D0: four data bytes and the two leading ones make 6.
  EXPECT_EQ(rig.module.packets[1], (Bytes{6, 0, 'A', 'B', 0xD6, 0xD0}));
  EXPECT_EQ(rig.module.packets[2], (Bytes{2, 0}));  // empty packets travel too
  EXPECT_EQ(rig.module.packets[31], (Bytes{5, 1, 0xFF, 0x00, 0x7E}));
  EXPECT_EQ(rig.serial.frames[31][3], 31);
  EXPECT_EQ(rig.host.range, std::make_pair(0, 32));
  EXPECT_EQ(rig.host.progress.size(), 32u);
  // The last of the 32 progress values puts the bar back to its start.
  EXPECT_EQ(rig.host.progress.back(), 0);
  EXPECT_EQ(rig.host.prompter.Texts().back(), "全部数据包已写入！");

  // Copied after the write, which has filled in the lengths and bytes that the read is compared
  // with.
  const PacketTable written = rig.host.packets;
  // Every packet is overwritten first, so that nothing left in the table can pass for something
  // read.
  for (DataPacket& p : rig.host.packets) SetPacket(p, "99", true);
  RecordingReceiver dialog(&rig.host.prompter);
  rig.host.prompter.ClearShown();
  rig.serial.frames.clear();
  rig.session.ReadPacketList(&dialog);
  rig.Pump();
  // 32 packets and the clock query that closes the read.
  ASSERT_EQ(rig.serial.frames.size(), 33u);
  EXPECT_EQ(rig.serial.frames[32], BuildRequestFrame(1, kSentinelLetter, kSentinelQuery));
  EXPECT_EQ(Bytes(rig.serial.frames[0].begin(), rig.serial.frames[0].begin() + 6),
            (Bytes{0x01, 0x54, 0x00, 0x00, 0x00, 0x00}));
  for (int p = 0; p < kModulePackets; ++p) {
    SCOPED_TRACE(p);
    EXPECT_EQ(rig.serial.frames[p][1], 'T');
    EXPECT_EQ(rig.serial.frames[p][3], p);
    // Kind, length and bytes are compared, but not the text: a read rebuilds a hex packet's text
    // from its bytes with a blank after each, so "01 02 03" need not come back letter for letter.
    EXPECT_EQ(rig.host.packets[p].m_is_hex, written[p].m_is_hex);
    EXPECT_EQ(rig.host.packets[p].m_length, written[p].m_length);
    EXPECT_EQ(rig.host.packets[p].m_bytes, written[p].m_bytes);
  }
  EXPECT_EQ(rig.host.packets[1].m_text, "AB中");
  EXPECT_EQ(rig.host.packets[32].m_text, "");  // emptied by the read, never sent
  // A packet list has no numbers to report; the pair of zeros only tells the dialog that the read
  // is done.
  EXPECT_EQ(dialog.reports, (std::vector<std::pair<std::uint32_t, std::uint32_t>>{{0, 0}}));
  EXPECT_EQ(dialog.boxes_before[0], 0u);  // told before the closing box
  EXPECT_EQ(rig.host.prompter.Texts(), std::vector<std::string>{"全部数据已读取完毕！"});

  // From the menu nobody is told.
  rig.session.ReadPacketList(nullptr);
  rig.Pump();
  // Still one report: a null receiver replaces the earlier dialog instead of leaving it
  // registered.
  EXPECT_EQ(dialog.reports.size(), 1u);
}

// The port is checked before the table is emptied, so a read that cannot start costs the user no
// packets.
TEST(ModuleServices, ReadPacketListNeedsAnOpenPort) {
  SessionRig rig;
  rig.serial.open = false;
  SetPacket(rig.host.packets[0], "01", true);
  rig.session.ReadPacketList(nullptr);
  EXPECT_EQ(rig.host.prompter.Texts(), std::vector<std::string>{"请先打开串口"});
  EXPECT_EQ(rig.host.prompter.shown[0].caption, "提示");
  EXPECT_EQ(rig.host.packets[0].m_text, "01");
  EXPECT_EQ(rig.session.State(), OperationState::Idle);
}

TEST(ModuleServices, ShortPacketRecordsKeepOnlyWhatArrived) {
  SessionRig rig;
  rig.module.packets[3] = {10, 1, 0xAA, 0xBB};  // claims 8 bytes, 2 arrive
  rig.module.packets[4] = {1};                  // too short to be a record
  rig.module.packets[6] = {4, 0, 'h'};          // a text that lost a byte
  // No read is running, so this frame changes no packet, but its 0xEE bytes would show up in the
  // short records below if lengths were believed beyond what arrived.
  rig.Feed(Response(1, 'T', Bytes(200, 0xEE)));  // leftovers in the framing buffer
  rig.session.ReadPacketList(nullptr);
  rig.Pump();
  const DataPacket& cut = rig.host.packets[3];
  EXPECT_EQ(cut.m_length, 2);
  EXPECT_EQ(cut.m_is_hex, 1);
  EXPECT_EQ(cut.m_text, "aa bb ");
  // The rest of the buffer must be zero, neither leftovers nor bytes of an earlier packet.
  for (std::size_t i = 2; i < cut.m_bytes.size(); ++i) ASSERT_EQ(cut.m_bytes[i], 0) << i;
  EXPECT_EQ(rig.host.packets[4].m_length, 0);
  EXPECT_EQ(rig.host.packets[4].m_text, "");
  EXPECT_EQ(rig.host.packets[6].m_text, "h");
  // Users count packets from 1, so indexes 3 and 6 are named 4 and 7. Index 4, whose record lacks
  // even the two leading bytes, is emptied but not listed.
  EXPECT_EQ(rig.session.IncompleteItems(), (std::vector<std::uint32_t>{4, 7}));
  const auto texts = rig.host.prompter.Texts();
  ASSERT_EQ(texts.size(), 2u);
  EXPECT_EQ(texts[0], "全部数据已读取完毕！");
  EXPECT_NE(texts[1].find("数据包 4、7"), std::string::npos) << texts[1];
}

// A packet longer than its record can carry is never cut: nothing is sent, and the user
// is told which packet and the limit, before any question.
TEST(ModuleServices, OverlongPacketIsRefusedNeverCut) {
  SessionRig rig;
  std::string text;
  for (int i = 0; i < 130; ++i) text += "中";  // 260 bytes in GBK
  SetPacket(rig.host.packets[0], text, false);
  // Exactly at the limit: 253 bytes and the two leading ones make 255, the most a one-byte length
  // can hold.
  SetPacket(rig.host.packets[5], std::string(253, 'x'), false);
  rig.session.SendPacket(0);
  rig.WritePacketList();
  rig.Pump();
  EXPECT_TRUE(rig.serial.frames.empty());
  // One box for the single packet and one for the list. The list is refused as a whole, so the
  // packets that would fit stay unsent too.
  ASSERT_EQ(rig.host.prompter.shown.size(), 2u);
  for (const auto& box : rig.host.prompter.shown) {
    EXPECT_EQ(box.text, "数据包 1 超长：260 字节，最多 253 字节");
    EXPECT_EQ(box.caption, "提示");
  }
  EXPECT_EQ(rig.session.State(), OperationState::Idle);

  // 253 bytes fill a record: sent whole.
  rig.session.SendPacket(5);
  // Packet 0 is still too long, but sending one packet checks only that packet.
  ASSERT_EQ(rig.serial.frames.size(), 1u);
  const Bytes& frame = rig.serial.frames[0];
  // Byte 6 is the frame's data length and byte 7 the record's own; here both reach 255.
  EXPECT_EQ(frame[6], 255);
  EXPECT_EQ(frame[7], 255);
  EXPECT_EQ(frame.size(), 255u + 9u);
  rig.session.SendPacket(32);  // only packets 0 to 31 travel
  rig.session.SendPacket(-1);
  EXPECT_EQ(rig.serial.frames.size(), 1u);
}

}  // namespace
}  // namespace iom::test
