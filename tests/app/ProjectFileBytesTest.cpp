// SPDX-License-Identifier: GPL-3.0-or-later
// Project files shared with other installations, which read and write them through the
// Windows private-profile functions: every byte of a remark or a packet comes back as
// it was, the extra key for exact packet bytes is never applied to another packet, and
// a packet too long to send is named rather than cut.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "app/ProjectFile.h"
#include "platform/Gbk.h"
#include "support/TempDir.h"
#include "support/WindowsProfileWriter.h"

namespace iom {
namespace {

using test::ReadFileBytes;
using test::TempDir;
using test::WindowsProfileWriter;
using test::WriteFileBytes;

const std::string kSamples = IOM_SAMPLES_DIR;
const std::string kBad = "\xEF\xBF\xBD";  // U+FFFD: how a byte that is no GBK shows

struct WindowsEntry {
  std::vector<std::uint8_t> image;
  std::string remark;  // bytes
};
struct WindowsPacket {
  int slot;
  int is_hex;
  std::string text;  // bytes
};

// A project saved by another installation: its writer's keys, in its order.
void WindowsSave(WindowsProfileWriter& w, const std::vector<WindowsEntry>& entries,
                 const std::vector<WindowsPacket>& packets) {
  w.Write("type", "type", "plc_in_out_V2");
  w.WriteInt("num", "num", static_cast<std::int64_t>(entries.size()));
  for (std::size_t i = 0; i < entries.size(); ++i) {
    const std::string section = "第" + std::to_string(i) + "条";
    for (std::size_t k = 0; k < entries[i].image.size(); ++k)
      w.WriteInt(section, "data" + std::to_string(k), entries[i].image[k]);
    w.Write(section, "备注", entries[i].remark);
  }
  for (std::size_t j = 0; j < packets.size(); ++j) {
    const std::string section = "数据区" + std::to_string(j);
    w.WriteInt(section, "序号", packets[j].slot);
    w.WriteInt(section, "进制16", packets[j].is_hex);
    w.Write(section, "数据", packets[j].text);
  }
  w.WriteInt("num", "数据包数量", static_cast<std::int64_t>(packets.size()));
}

std::string WindowsProject(const std::vector<WindowsEntry>& entries, const std::vector<WindowsPacket>& packets) {
  WindowsProfileWriter w;
  WindowsSave(w, entries, packets);
  return w.Bytes();
}

struct Project {
  InstructionList program;
  std::unique_ptr<PacketTable> packets = std::make_unique<PacketTable>();
};

ProjectReadResult Read(const std::string& path, Project& p) {
  return ReadProject(path, PlaceMode::Replace, -1, p.program, *p.packets, Edition::Full);
}

bool Write(const std::string& path, const Project& p) {
  return WriteProject(path, p.program, *p.packets, Edition::Full, nullptr, nullptr);
}

// The fixture writes what the Windows functions wrote into the sample.
TEST(ProjectFileBytes, TheFixtureLaysOutFilesAsWindowsDoes) {
  const std::string sample = ReadFileBytes(kSamples + "/windows-profile-four-entries.qvl");
  EXPECT_EQ(WindowsProject({{{5, 0, 1, 1, 2}, ""}, {{5, 32, 1, 2, 2}, ""}, {{5, 128, 1, 1, 2}, ""},
                            {{5, 192, 1, 2, 1}, ""}},
                           {{2, 1, "01 02 03"}}),
            sample);
}

// Remarks and packet texts with bytes that are no GBK: read, shown with a mark, and
// written (over the file or as a new one) and sent as the very bytes they came as.
TEST(ProjectFileBytes, BytesThatAreNoGbkSurviveEverySave) {
  const std::vector<WindowsEntry> entries = {{{5, 0, 1, 1, 2}, "ab\xFF"}, {{5, 128, 1, 1, 2}, "\x81 \xFE"}};
  const std::vector<WindowsPacket> packets = {{0, 0, "?\xFF"}, {1, 0, "\x80\xFF"}, {2, 0, "\x81\x20\xFF"}};
  const std::string windows = WindowsProject(entries, packets);
  TempDir dir;
  const std::string path = dir.File("w.qvl");
  WriteFileBytes(path, windows);

  Project p;
  ASSERT_TRUE(Read(path, p).ok);
  EXPECT_EQ(ShownText(p.program.At(0).m_remark), "ab" + kBad);
  EXPECT_EQ(ShownText((*p.packets)[1].m_text), "€" + kBad);
  for (const WindowsPacket& packet : packets)
    EXPECT_EQ((*p.packets)[static_cast<std::size_t>(packet.slot)].SentBytes(), packet.text) << packet.slot;

  ASSERT_TRUE(Write(path, p));
  EXPECT_EQ(ReadFileBytes(path), windows) << "saved over itself";
  ASSERT_TRUE(Write(dir.File("new.qvl"), p));
  EXPECT_EQ(ReadFileBytes(dir.File("new.qvl")), windows) << "saved as a new file";

  // Changed remarks keep the bytes they did not change.
  Instruction first = p.program.At(0);
  first.m_remark += "c";
  p.program.SetAt(0, first);
  ASSERT_TRUE(Write(path, p));
  EXPECT_NE(ReadFileBytes(path).find(Utf8ToGbk("备注=") + "ab\xFF" + "c\r\n"), std::string::npos);
}

// Packets 01 "X", 02 "AB\0CD" and 03 "AB" read from a module and saved; another
// installation empties 01 and saves, so that the section that held 02 now holds 03.
// The exact bytes written for 02 must not be applied to 03.
TEST(ProjectFileBytes, ExactBytesStayWithTheirPacket) {
  TempDir dir;
  const std::string path = dir.File("p.qvl");
  Project read;
  (*read.packets)[0].SetStringBytes("X");
  (*read.packets)[1].SetStringBytes(std::string("AB\0CD", 5));
  (*read.packets)[2].SetStringBytes("AB");
  ASSERT_TRUE(Write(path, read));

  Project mine;
  ASSERT_TRUE(Read(path, mine).ok);
  EXPECT_EQ((*mine.packets)[1].SentBytes(), std::string("AB\0CD", 5));

  WindowsProfileWriter other(ReadFileBytes(path));
  WindowsSave(other, {}, {{1, 0, "AB"}, {2, 0, "AB"}});
  WriteFileBytes(path, other.Bytes());
  Project after;
  ASSERT_TRUE(Read(path, after).ok);
  EXPECT_TRUE((*after.packets)[0].IsEmpty());
  EXPECT_EQ((*after.packets)[1].SentBytes(), "AB");  // the other installation kept its text only
  EXPECT_EQ((*after.packets)[2].SentBytes(), "AB");

  // Bytes written beside a packet of the same slot count while its text still matches.
  WriteFileBytes(path, WindowsProject({}, {{1, 0, "AB"}}) + Utf8ToGbk("数据字节=1:41 42 00 43 44\r\n"));
  ASSERT_TRUE(Read(path, after).ok);
  EXPECT_EQ((*after.packets)[1].SentBytes(), std::string("AB\0CD", 5));
  // Written without a slot (as an earlier release of ours did), they are not trusted.
  WriteFileBytes(path, WindowsProject({}, {{1, 0, "AB"}}) + Utf8ToGbk("数据字节=41 42 00 43 44\r\n"));
  ASSERT_TRUE(Read(path, after).ok);
  EXPECT_EQ((*after.packets)[1].SentBytes(), "AB");
}

// Leading zero bytes (a module record 04 00 00 41 or 03 00 00) are kept like any others.
TEST(ProjectFileBytes, PacketsOfZeroBytesAreKept) {
  const std::string cases[] = {std::string("\0A", 2), std::string("\0", 1), std::string("\0\0\r\n\xFF", 5)};
  TempDir dir;
  for (const std::string& bytes : cases) {
    SCOPED_TRACE(testing::PrintToString(bytes));
    Project p;
    (*p.packets)[6].SetStringBytes(bytes);
    ASSERT_TRUE(Write(dir.File("z.qvl"), p));
    Project back;
    ASSERT_TRUE(Read(dir.File("z.qvl"), back).ok);
    EXPECT_FALSE((*back.packets)[6].IsEmpty());
    EXPECT_EQ((*back.packets)[6].SentBytes(), bytes);
  }
}

// A string packet longer than a record carries is named at load and kept whole.
TEST(ProjectFileBytes, AnOverlongPacketIsNamedAndKeptWhole) {
  TempDir dir;
  const std::string path = dir.File("long.qvl");
  const std::string long_text(300, 'L');
  WriteFileBytes(path, WindowsProject({}, {{0, 0, "ok"}, {4, 0, long_text}, {5, 0, std::string(253, 'f')}}));
  Project p;
  const ProjectReadResult r = Read(path, p);
  ASSERT_TRUE(r.ok);
  EXPECT_EQ(r.overlong_packets, std::vector<std::string>{"数据包 5 超长：300 字节，最多 253 字节"});
  EXPECT_EQ((*p.packets)[4].m_text, long_text);
  ASSERT_TRUE(Write(dir.File("again.qvl"), p));
  EXPECT_NE(ReadFileBytes(dir.File("again.qvl")).find(long_text + "\r\n"), std::string::npos);
}

}  // namespace
}  // namespace iom
