// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/ProjectFile.h"
#include "platform/Gbk.h"
#include "platform/ProfileFile.h"
#include "platform/Sha256.h"
#include "support/HeapPeak.h"
#include "support/TempDir.h"

namespace iom {
namespace {

using test::ReadFileBytes;
using test::TempDir;
using test::WriteFileBytes;

// Checks that project files survive the way from memory to disk and back, and that damaged or
// foreign files are read within fixed limits or refused whole. Most tests build a file, either
// with ProjectText or by saving a Project, then load it through Read and compare entries, remarks
// and packet slots. Others compare raw file bytes, because a save updates an existing file in
// place and what it leaves there matters too. Files go to a TempDir, while the samples are only
// read.
const std::string kSamples = IOM_SAMPLES_DIR;

// Byte 0 of a filled image is its own length, as in {5, 0, 1, 1, 2}, which has five bytes. Bytes
// not listed stay as a new Instruction has them, so an empty image gives an entry with nothing but
// its remark. The index is cast to 8 bits, so an image may have at most 256 bytes.
Instruction FromImage(const std::vector<std::uint8_t>& image, const std::string& remark = "") {
  Instruction e;
  for (std::size_t j = 0; j < image.size(); ++j) e.SetImageByte(static_cast<std::uint8_t>(j), image[j]);
  e.m_remark = remark;
  return e;
}

// Random bytes, quickly (xorshift).
std::string Junk(std::size_t size, std::uint64_t seed) {
  // The seed must not be 0, since shifts and exclusive-ors of 0 stay 0 and the junk would be all
  // zero bytes. A given seed yields the same bytes on each run, so a failure can be repeated.
  std::string junk(size, '\0');
  for (std::size_t i = 0; i < size; ++i) {
    seed ^= seed << 13;
    seed ^= seed >> 7;
    seed ^= seed << 17;
    junk[i] = static_cast<char>(seed >> 32);
  }
  return junk;
}

std::string Repeat(const std::string& piece, int times) {
  std::string s;
  for (int i = 0; i < times; ++i) s += piece;
  return s;
}

// A project file's text, written as UTF-8 here and stored as GBK with CR LF. A \x01 in
// the text stands for the byte 0xFF, which is no GBK character.
std::string ProjectText(const std::string& body) {
  // With CR LF in place, the marker's value starts at offset 13 (8 bytes for the section line, 5
  // for "type=") and ends before offset 26. RefusedFilesChangeNothing edits the text at these two
  // offsets, so a change to this prefix must be carried over there.
  std::string text = "[type]\ntype=plc_in_out_V2\n" + body;
  std::string crlf;
  for (char c : text) crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
  std::string gbk = Utf8ToGbk(crlf);
  // The swap has to follow the conversion, because 0xFF is not valid UTF-8 and could not pass
  // through it. It hits no real character: 0x01 is never the second byte of a GBK pair.
  for (char& c : gbk)
    if (c == '\x01') c = '\xFF';
  return gbk;
}

// The table is held by pointer, which keeps its 1000 slots off the stack and makes a Project
// movable but not copyable.
struct Project {
  InstructionList program;
  std::unique_ptr<PacketTable> packets = std::make_unique<PacketTable>();
};

// Reads into what p already holds instead of starting from an empty project. The tests rely on
// this to see which entries and packets a load replaces and which it leaves alone.
ProjectReadResult Read(const std::string& path, Project& p, PlaceMode mode = PlaceMode::Replace, int row = -1,
                       Edition edition = Edition::Full) {
  return ReadProject(path, mode, row, p.program, *p.packets, edition);
}

bool Write(const std::string& path, const Project& p, Edition edition = Edition::Full, std::string* error = nullptr) {
  return WriteProject(path, p.program, *p.packets, edition, nullptr, error);
}

TEST(ProjectFile, ReadsTheSampleProjects) {
  Project four;
  ProjectReadResult r = Read(kSamples + "/windows-profile-four-entries.qvl", four);
  ASSERT_TRUE(r.ok) << r.error;
  EXPECT_EQ(r.entries_read, 4u);
  InstructionList expected;
  expected.Append(FromImage({5, 0, 1, 1, 2}));
  expected.Append(FromImage({5, 32, 1, 2, 2}));
  expected.Append(FromImage({5, 128, 1, 1, 2}));
  expected.Append(FromImage({5, 192, 1, 2, 1}));
  EXPECT_EQ(four.program, expected);
  EXPECT_EQ((*four.packets)[2].m_text, "01 02 03");
  EXPECT_EQ((*four.packets)[2].m_is_hex, 1);
  EXPECT_EQ((*four.packets)[0].m_text, "");

  Project remarks;
  r = Read(kSamples + "/windows-profile-remarks.qvl", remarks);
  ASSERT_TRUE(r.ok) << r.error;
  // The long remarks are measured in GBK bytes, two for each Chinese character: 249 of them and
  // "ab" make 500, one more than 499. The last remark has characters whose second byte equals ], A
  // or a backslash, so a reader that looks at single bytes instead of characters could go wrong on
  // it.
  const std::vector<Instruction> want = {
      FromImage({5, 0, 1, 1, 2}, "中文备注"),
      FromImage({5, 0, 1, 2, 2}),
      FromImage({5, 128, 1, 1, 2}, "ASCII remark"),
      FromImage({9, 128, 2, 1, 1, 0, 0, 0, 9}, "x=1; [y]"),
      FromImage({9, 128, 12, 0, 1, 0, 0, 0, 0}, "被忽略"),
      FromImage({}, "x"),
      FromImage({9, 0, 11, 1, 1, 0, 8, 30, 0}, "时 间"),
      FromImage({9, 0, 3, 1, 4, 0, 0, 0, 100}, "定时器备注 with 混合 text 123"),
      FromImage({5, 128, 5, 3, 5}, "abc"),
      // Longer than 499 bytes, where a reader with a fixed buffer would cut it; read whole.
      FromImage({5, 0, 2, 1, 1}, std::string(600, 'R')),
      FromImage({5, 0, 2, 2, 1}, Repeat("长", 249) + "ab"),
      FromImage({5, 0, 2, 3, 1}, Repeat("长", 300)),
      FromImage({5, 0, 2, 4, 1}, "乚丄乗 trail bytes ] A \\"),
  };
  ASSERT_EQ(remarks.program.Count(), want.size());
  for (std::size_t i = 0; i < want.size(); ++i) EXPECT_EQ(remarks.program.At(i), want[i]) << "entry " << i;
}

TEST(ProjectFile, RewritingTheSamplesReproducesThemByteForByte) {
  for (const char* name : {"windows-profile-four-entries.qvl", "windows-profile-remarks.qvl"}) {
    Project p;
    ASSERT_TRUE(Read(kSamples + "/" + name, p).ok);
    // Each sample gets a folder of its own. A copy left by the sample before would be updated in
    // place and keep its surplus sections, and the bytes would then differ.
    TempDir dir;
    const std::string copy = dir.File("copy.qvl");
    std::string error;
    ASSERT_TRUE(Write(copy, p, Edition::Full, &error)) << error;
    EXPECT_EQ(ReadFileBytes(copy), ReadFileBytes(kSamples + "/" + name)) << name;
    // Saving again over itself changes nothing either.
    ASSERT_TRUE(Write(copy, p));
    EXPECT_EQ(ReadFileBytes(copy), ReadFileBytes(kSamples + "/" + name)) << name;
  }
}

// The remarks carry what has a meaning of its own in a profile file: outer blanks, enclosing
// quotes, equals signs, semicolons and brackets. The kinds 7 and -1 are neither hex nor string and
// must come back as they are, not turned into 0 or 1. Slots 0 and 999 are the two ends of the
// table.
TEST(ProjectFile, WhatIsWrittenReadsBackUnchanged) {
  Project p;
  p.program.Append(FromImage({5, 0xE0, 1, 3, 2}, " leading and trailing blanks "));
  p.program.Append(FromImage({13, 0x80, 7, 1, 2, 0xDE, 0xAD, 0xBE, 0xEF, 0, 0, 0, 1}, "\"quoted\""));
  p.program.Append(FromImage({11, 0x80, 10, 1, 5, 5, 'A', '=', 0x81, 0x5D, ']'}, "=;[x]"));
  p.program.Append(FromImage({3, 0, 6}, "设备上电 €"));
  p.program.Append(FromImage({}, ""));
  (*p.packets)[0].m_text = " 01 02";
  (*p.packets)[0].m_is_hex = 7;
  (*p.packets)[999].m_text = "字符串'";
  (*p.packets)[5].m_text = "x";
  (*p.packets)[5].m_is_hex = -1;
  for (Edition edition : {Edition::Full, Edition::SerialOnly}) {
    TempDir dir;
    ASSERT_TRUE(Write(dir.File("p.qvl"), p, edition));
    Project back;
    ASSERT_TRUE(Read(dir.File("p.qvl"), back, PlaceMode::Replace, -1, edition).ok);
    EXPECT_EQ(back.program, p.program);
    for (int x : {0, 5, 999}) {
      EXPECT_EQ((*back.packets)[x].m_text, (*p.packets)[x].m_text) << x;
      EXPECT_EQ((*back.packets)[x].m_is_hex, (*p.packets)[x].m_is_hex) << x;
    }
  }
}

// A report names the bytes a command parsed and wrote: the digest of an update in place
// covers the lines the file kept, and the digest of a read the bytes as they were read.
TEST(ProjectFile, DigestsNameTheBytesParsedAndWritten) {
  TempDir dir;
  const std::string path = dir.File("p.qvl");
  // The foreign section is there before the save, so a digest taken over the project's own lines
  // alone would not match the file.
  WriteFileBytes(path, "[other]\r\nkept=1\r\n");
  Project p;
  p.program.Append(FromImage({3, 0, 6}, "备注"));
  std::string written, read, error;
  ASSERT_TRUE(WriteProject(path, p.program, *p.packets, Edition::Full, nullptr, &error, &written)) << error;
  EXPECT_EQ(written, Sha256OfFile(path));
  Project back;
  ASSERT_TRUE(ReadProject(path, PlaceMode::Replace, -1, back.program, *back.packets, Edition::Full, &read).ok);
  EXPECT_EQ(read, written);
  EXPECT_NE(read, Sha256Hex("[other]\r\nkept=1\r\n"));
}

// Slot 0 needs the extra key, because its line break cannot stand in a one-line value. Slot 3 does
// without it although its bytes are no GBK, since they fit on the line as they are, and slot 4 is
// plain text.
TEST(ProjectFile, StringPacketsKeepTheirLineBreaksAndExactBytes) {
  TempDir dir;
  const std::string path = dir.File("packets.qvl");
  InstructionList program;
  auto packets = std::make_unique<PacketTable>();
  (*packets)[0].m_text = "AT\r\n";
  (*packets)[3].SetStringBytes(std::string("\x81\x20\xFF", 3));
  (*packets)[4].m_text = "plain";
  ASSERT_TRUE(WriteProject(path, program, *packets, Edition::Full, nullptr, nullptr));

  // What another installation reads: the text, a line break as a blank; beside it our
  // bytes, with the slot they belong to. Bytes that are no GBK stand in the text as they are.
  const std::string file = GbkToUtf8(ReadFileBytes(path));
  EXPECT_NE(file.find("数据=\"AT  \"\r\n数据字节=0:41 54 0d 0a\r\n"), std::string::npos) << file;
  EXPECT_NE(ReadFileBytes(path).find(Utf8ToGbk("数据=") + "\x81\x20\xFF\r\n"), std::string::npos) << file;
  // The search starts one byte after the first extra key, so a hit would mean that slot 3 or 4 had
  // been given one as well.
  EXPECT_EQ(file.find("数据字节", file.find("数据字节=0:") + 1), std::string::npos) << file;

  auto back = std::make_unique<PacketTable>();
  ASSERT_TRUE(ReadProject(path, PlaceMode::Replace, -1, program, *back, Edition::Full).ok);
  for (int slot : {0, 3, 4}) {
    EXPECT_EQ((*back)[slot].m_text, (*packets)[slot].m_text) << slot;
    EXPECT_EQ((*back)[slot].Encode(), (*packets)[slot].Encode()) << slot;
    EXPECT_EQ((*back)[slot].m_bytes, (*packets)[slot].m_bytes) << slot;
  }

  // Another program changed the text: the bytes beside it no longer count.
  std::string edited = ReadFileBytes(path);
  // The six characters replaced include both quotes. The extra key still says 41 54 0d 0a, which
  // no longer agrees with the text ATZ, and so the text wins.
  edited.replace(edited.find("\"AT  \""), 6, "ATZ");
  WriteFileBytes(path, edited);
  ASSERT_TRUE(ReadProject(path, PlaceMode::Replace, -1, program, *back, Edition::Full).ok);
  EXPECT_EQ((*back)[0].m_text, "ATZ");

  // The same sections saved with plain packets lose the stale bytes.
  (*packets)[0].m_text = "ok";
  (*packets)[3].m_text = "ok";
  ASSERT_TRUE(WriteProject(path, program, *packets, Edition::Full, nullptr, nullptr));
  // The save empties the key instead of removing it: it is still in the section, with nothing
  // after its equals sign.
  EXPECT_NE(ReadFileBytes(path).find("\xca\xfd\xbe\xdd\xd7\xd6\xbd\xda=\r\n"), std::string::npos);
}

TEST(ProjectFile, PlacesEntriesByMode) {
  TempDir dir;
  const std::string path = dir.File("p.qvl");
  WriteFileBytes(path, ProjectText("[num]\nnum=2\n数据包数量=1\n[第0条]\ndata0=5\ndata1=0\ndata2=1\ndata3=7\ndata4=1\n"
                                   "备注=a\n[第1条]\n备注=b\n[数据区0]\n序号=1\n数据=new\n"));
  auto remarks = [](const Project& p) {
    std::string s;
    for (std::size_t i = 0; i < p.program.Count(); ++i) s += p.program.At(i).m_remark.empty() ? "-" : p.program.At(i).m_remark;
    return s;
  };
  auto fresh = [] {
    Project p;
    for (const char* r : {"X", "Y", "Z"}) p.program.Append(FromImage({}, r));
    (*p.packets)[1].m_text = "old";
    (*p.packets)[2].m_text = "kept";
    return p;
  };
  struct Case {
    PlaceMode mode;
    int row;
    const char* program;
    const char* packet1;
  };
  // Insert puts the new entries after the given row, so row 0 gives XabYZ. Row 2 is the last one,
  // and with -1 or 3, which name no row, the entries also go to the end. Replace ignores the row
  // and is the only mode that takes packets from the file; even then slot 2, which the file does
  // not mention, keeps its text.
  const Case cases[] = {
      {PlaceMode::Replace, 1, "ab", "new"},   {PlaceMode::Append, 1, "XYZab", "old"},
      {PlaceMode::Insert, 0, "XabYZ", "old"}, {PlaceMode::Insert, 2, "XYZab", "old"},
      {PlaceMode::Insert, -1, "XYZab", "old"}, {PlaceMode::Insert, 3, "XYZab", "old"},
  };
  for (const Case& c : cases) {
    Project p = fresh();
    ASSERT_TRUE(Read(path, p, c.mode, c.row).ok);
    EXPECT_EQ(remarks(p), c.program) << static_cast<int>(c.mode) << " row " << c.row;
    EXPECT_EQ((*p.packets)[1].m_text, c.packet1);
    EXPECT_EQ((*p.packets)[2].m_text, "kept");
  }
}

TEST(ProjectFile, RefusedFilesChangeNothing) {
  TempDir dir;
  const std::string junk = Junk(1 << 20, 7);
  struct Case {
    const char* what;
    std::string bytes;
  };
  // The cap is 1000000 entries. 4295967297 is 2^32 + 1000001 and 0xF4241 is 1000001, so both must
  // be refused just like the plain decimal number: neither the wrap to 32 bits nor the base prefix
  // is a way past the cap.
  const Case cases[] = {
      {"empty file", ""},
      {"binary junk", junk},
      {"marker in other case", ProjectText("[num]\nnum=1\n").replace(13, 3, "PLC")},
      {"marker with a suffix", ProjectText("").insert(26, "x")},
      {"no type section", Utf8ToGbk("[num]\r\nnum=1\r\n")},
      {"more entries than the cap", ProjectText("[num]\nnum=1000001\n")},
      {"entry count wrapping to the cap + 1", ProjectText("[num]\nnum=4295967297\n")},
      {"the cap + 1 in hexadecimal", ProjectText("[num]\nnum=0xF4241\n")},
  };
  for (const Case& c : cases) {
    const std::string path = dir.File("bad.qvl");
    WriteFileBytes(path, c.bytes);
    Project p;
    // The project is filled beforehand, because a refused file must leave the entries and packets
    // as they were, not merely return an error.
    p.program.Append(FromImage({5, 0, 1, 1, 2}, "keep"));
    (*p.packets)[0].m_text = "keep";
    const InstructionList before = p.program;
    ProjectReadResult r = Read(path, p);
    EXPECT_FALSE(r.ok) << c.what;
    EXPECT_FALSE(r.error.empty()) << c.what;
    EXPECT_EQ(p.program, before) << c.what;
    EXPECT_EQ((*p.packets)[0].m_text, "keep") << c.what;
  }
  Project p;
  EXPECT_FALSE(Read(dir.File("does-not-exist.qvl"), p).ok);
  EXPECT_FALSE(Read(dir.path().string(), p).ok);
}

TEST(ProjectFile, DamagedEntriesReadWithinBounds) {
  // Keys up to data299 are written so that the case with data0=300 has more than it may read:
  // data256 to data299 must be left out.
  std::string many_keys;
  for (int k = 1; k < 300; ++k) many_keys += "data" + std::to_string(k) + "=" + std::to_string(k) + "\n";
  struct Case {
    const char* what;
    std::string body;
    std::vector<Instruction> expected;
    std::size_t clamped;
  };
  Instruction wide;  // data0=300: only data0..data255 are read
  for (int k = 1; k < 256; ++k) wide.SetImageByte(static_cast<std::uint8_t>(k), static_cast<std::uint8_t>(k));
  // Numbers are read up to the first character that does not fit: 0x1z gives 1, and 0X2 gives 0
  // because only the lower-case prefix counts. Data bytes keep their low 8 bits, so 384 (0x180)
  // becomes 0x80 and -1 becomes 0xFF. A run length is cut to 249 and counted, once for each entry
  // concerned. The literal with \x01 is split before the b, which would otherwise be read as
  // another hex digit.
  const Case cases[] = {
      {"missing entry count", "[第0条]\ndata0=5\n", {}, 0},
      {"negative entry count", "[num]\nnum=-1\n[第0条]\ndata0=5\n", {}, 0},
      {"missing section yields a cleared entry",
       "[num]\nnum=2\n[第0条]\ndata0=5\ndata1=0\ndata2=1\ndata3=3\ndata4=2\n备注=r\n",
       {FromImage({5, 0, 1, 3, 2}, "r"), FromImage({})},
       0},
      {"data0 missing or 0 keeps only the remark", "[num]\nnum=2\n[第0条]\ndata1=128\n备注=r\n[第1条]\ndata0=0\ndata2=5\n",
       {FromImage({}, "r"), FromImage({})}, 0},
      {"negative data0 reads no keys", "[num]\nnum=1\n[第0条]\ndata0=-5\ndata2=5\n", {FromImage({})}, 0},
      {"hand-written numbers with a base prefix",
       "[num]\nnum=0x1\n[第0条]\ndata0=0b101\ndata1=0o0\ndata2= 1\ndata3=0x1z\ndata4=0X2\n",
       {FromImage({5, 0, 1, 1, 0})}, 0},
      {"data0 above 255 reads 256 keys", "[num]\nnum=1\n[第0条]\ndata0=300\n" + many_keys, {wide}, 0},
      {"data keys take their low 8 bits", "[num]\nnum=1\n[第0条]\ndata0=5\ndata1=384\ndata2=257\ndata3=-1\n",
       {FromImage({5, 0x80, 1, 0xFF})}, 0},
      {"run length above 249 is clamped",
       "[num]\nnum=2\n[第0条]\ndata0=7\ndata1=128\ndata2=10\ndata3=1\ndata4=1\ndata5=250\ndata6=65\n"
       "[第1条]\ndata0=6\ndata1=0\ndata2=16\ndata3=1\ndata4=1\ndata5=255\n",
       {FromImage({7, 128, 10, 1, 1, 249, 65}), FromImage({6, 0, 16, 1, 1, 249})},
       2},
      {"invalid GBK in a remark is kept", "[num]\nnum=1\n[第0条]\n备注=a\x01" "b\n",
       {FromImage({}, GbkToUtf8("a\xFF" "b"))}, 0},
  };
  TempDir dir;
  for (const Case& c : cases) {
    const std::string path = dir.File("d.qvl");
    WriteFileBytes(path, ProjectText(c.body));
    Project p;
    ProjectReadResult r = Read(path, p);
    ASSERT_TRUE(r.ok) << c.what << ": " << r.error;
    EXPECT_EQ(r.clamped_runs, c.clamped) << c.what;
    ASSERT_EQ(p.program.Count(), c.expected.size()) << c.what;
    for (std::size_t i = 0; i < c.expected.size(); ++i) EXPECT_EQ(p.program.At(i), c.expected[i]) << c.what << " #" << i;
  }
}

TEST(ProjectFile, PacketSectionsActAsTheCountSays) {
  struct Case {
    const char* what;
    std::string body;
    std::string packet0, packet5;
  };
  // A section the count promises but the file lacks acts like one with index 0 and no text, so it
  // empties packet 0. The order decides the rest: with count 3 and sections 0 and 2, packet 0 is
  // set to "first" and then emptied by the missing section 1. With count 2 and only section 1, it
  // is emptied first and then set to "late".
  const Case cases[] = {
      {"missing count reads no packets", "[数据区0]\n序号=5\n数据=new\n", "old0", "old5"},
      {"negative count reads no packets", "[num]\n数据包数量=-1\n[数据区0]\n序号=5\n数据=new\n", "old0", "old5"},
      {"index 1000 and negative are skipped",
       "[num]\n数据包数量=2\n[数据区0]\n序号=1000\n数据=new\n[数据区1]\n序号=-1\n数据=new\n", "old0", "old5"},
      {"missing index sets packet 0", "[num]\n数据包数量=1\n[数据区0]\n数据=new\n", "new", "old5"},
      {"a missing section after the one for 0 empties it",
       "[num]\n数据包数量=3\n[数据区0]\n序号=0\n数据=first\n[数据区2]\n序号=5\n数据=five\n", "", "five"},
      {"a missing section before the one for 0 does not",
       "[num]\n数据包数量=2\n[数据区1]\n序号=0\n数据=late\n", "late", "old5"},
      {"a huge count visits only what exists, then empties 0",
       "[num]\n数据包数量=2147483647\n[数据区7]\n序号=5\n数据=five\n", "", "five"},
      {"sections beyond the count are ignored", "[num]\n数据包数量=1\n[数据区0]\n序号=5\n数据=a\n[数据区1]\n序号=5\n数据=b\n",
       "old0", "a"},
      {"only the exact section name counts", "[num]\n数据包数量=2\n[数据区00]\n序号=5\n数据=a\n[数据区1]\n序号=0\n数据=b\n",
       "b", "old5"},
  };
  TempDir dir;
  for (const Case& c : cases) {
    const std::string path = dir.File("p.qvl");
    WriteFileBytes(path, ProjectText(c.body));
    Project p;
    (*p.packets)[0].m_text = "old0";
    (*p.packets)[0].m_is_hex = 1;
    (*p.packets)[5].m_text = "old5";
    ASSERT_TRUE(Read(path, p).ok) << c.what;
    EXPECT_EQ((*p.packets)[0].m_text, c.packet0) << c.what;
    EXPECT_EQ((*p.packets)[5].m_text, c.packet5) << c.what;
    // Packet 0 starts out marked as hex, so this shows that emptying a packet resets its kind
    // along with its text.
    if (c.packet0.empty()) {
      EXPECT_EQ((*p.packets)[0].m_is_hex, 0) << c.what;
    }
  }
}

// A large remark reads whole and large junk is refused; what the reader holds for
// either stays within a few times the file's size, counting every byte allocated on the
// way, passing buffers too. (How long they take is measured in bench_project.)
TEST(ProjectFile, LargeFilesAreReadWithinBounds) {
  TempDir dir;
  const std::string path = dir.File("big.qvl");
  const std::string remark(50 << 20, 'r');
  WriteFileBytes(path, ProjectText("[num]\nnum=1\n[第0条]\n备注=") + remark + "\r\n");
  // Measures the profile loader alone, so that its share can be held to a tighter bound than a
  // whole project read.
  auto held_by_loading = [&path] {
    return test::PeakHeapGrowth([&path] { EXPECT_TRUE(ProfileFile::Load(path)); });
  };
  Project p;
  const std::optional<std::size_t> read = test::PeakHeapGrowth([&] { ASSERT_TRUE(Read(path, p).ok); });
  EXPECT_EQ(p.program.At(0).m_remark.size(), remark.size());
  // The measurement is optional. Without a figure the bound is skipped, and the test still checks
  // that the remark was read in full.
  if (read) {
    EXPECT_LE(*read, 4 * remark.size());
  }
  if (const auto held = held_by_loading()) {
    // One huge line may cost its own size and 1 MiB on top, which leaves no room for a second copy
    // of the remark, even a passing one.
    EXPECT_LE(*held, remark.size() + (1 << 20));
  }

  const std::string junk = Junk(50 << 20, 3);
  WriteFileBytes(path, junk);
  const std::optional<std::size_t> refused = test::PeakHeapGrowth([&] { EXPECT_FALSE(Read(path, p).ok); });
  if (refused) {
    EXPECT_LE(*refused, 4 * junk.size());
  }
  if (const auto held = held_by_loading()) {
    // Random bytes hold a line feed about once in 256, so 50 MiB fall into some 200000 lines. The
    // bound is wider here than for the single long line.
    EXPECT_LE(*held, 4 * junk.size());
  }
}

TEST(ProjectFile, SavingUpdatesTheFileInPlace) {
  TempDir dir;
  const std::string path = dir.File("p.qvl");
  Project five;
  for (int i = 0; i < 5; ++i) five.program.Append(FromImage({9, 0, 3, 1, 4, 0, 0, 0, static_cast<std::uint8_t>(i)}, "r"));
  (*five.packets)[3].m_text = "three";
  (*five.packets)[7].m_text = "07";
  (*five.packets)[7].m_is_hex = 1;
  ASSERT_TRUE(Write(path, five));
  const std::string written = ReadFileBytes(path);
  EXPECT_NE(written.find(Utf8ToGbk("[num]\r\nnum=5\r\n数据包数量=2\r\n[第0条]")), std::string::npos);
  // Packet sections are numbered one after another, not by slot: slots 3 and 7 land in sections 0
  // and 1, and the slot itself is stored as the index inside the section.
  EXPECT_NE(written.find(Utf8ToGbk("[数据区0]\r\n序号=3\r\n进制16=0\r\n数据=three\r\n[数据区1]\r\n序号=7\r\n进制16=1\r\n")),
            std::string::npos);

  // A shorter program over it: the old sections stay, the counts decide. An entry
  // without a kind must not read back as the entry that was stored there before.
  Project two;
  // This entry overwrites section 0, which still has the nine data keys of the earlier entry.
  // Unless the save makes them void, the old instruction would come back under the new remark.
  two.program.Append(FromImage({}, "now empty"));
  two.program.Append(FromImage({5, 0, 1, 1, 2}));
  ASSERT_TRUE(Write(path, two, Edition::SerialOnly));
  const std::string rewritten = ReadFileBytes(path);
  EXPECT_NE(rewritten.find(Utf8ToGbk("[第4条]")), std::string::npos);
  EXPECT_NE(rewritten.find(Utf8ToGbk("[数据区1]")), std::string::npos);
  Project back;
  ASSERT_TRUE(Read(path, back).ok);
  EXPECT_EQ(back.program, two.program);
  // Both packet sections are still in the file, but the new packet count is 0, so the load visits
  // neither of them.
  EXPECT_EQ((*back.packets)[3].m_text, "");
  EXPECT_EQ((*back.packets)[7].m_text, "");
}

TEST(ProjectFile, ReportsProgressAndFailures) {
  TempDir dir;
  Project p;
  for (int i = 0; i < 3; ++i) p.program.Append(FromImage({5, 0, 1, 1, 2}));
  std::vector<std::pair<int, int>> calls;
  ASSERT_TRUE(WriteProject(dir.File("p.qvl"), p.program, *p.packets, Edition::Full,
                           [&calls](int position, int range) { calls.emplace_back(position, range); }, nullptr));
  // One call for each of the 3 entries, one for each of the 1000 packet slots, empty ones
  // included, and a last one that sets the position back to 0. Calls 0 to 2 thus belong to the
  // entries and calls 3 to 1002 to the slots.
  ASSERT_EQ(calls.size(), 3u + 1000u + 1u);
  EXPECT_EQ(calls[2], std::make_pair(2, 3));
  EXPECT_EQ(calls[3], std::make_pair(0, 1000));
  EXPECT_EQ(calls[1002], std::make_pair(999, 1000));
  EXPECT_EQ(calls.back(), std::make_pair(0, 1000));

  std::string error;
  // A save does not create missing folders; it fails and passes on the system's reason in the
  // error text.
  EXPECT_FALSE(Write(dir.File("no-such-folder/p.qvl"), p, Edition::Full, &error));
  EXPECT_NE(error.find("没有那个文件或目录"), std::string::npos) << error;
  EXPECT_FALSE(Write(dir.path().string(), p, Edition::Full, &error));
  EXPECT_NE(error.find("是一个目录"), std::string::npos) << error;
}

TEST(ProjectFile, ExtensionRule) {
  // Only an exact, lower-case .qvl at the very end counts. Otherwise the extension is added and
  // nothing is replaced, so abc.QVL becomes abc.QVL.qvl, and the bare name qvl, which has no dot,
  // gets one too.
  const std::pair<const char*, const char*> cases[] = {
      {"abc", "abc.qvl"}, {"abc.qvl", "abc.qvl"}, {"abc.QVL", "abc.QVL.qvl"},
      {"qvl", "qvl.qvl"}, {"/d/项目.qvl", "/d/项目.qvl"}, {"a.qvl.bak", "a.qvl.bak.qvl"},
  };
  for (const auto& [path, expected] : cases) EXPECT_EQ(ProjectPathWithExtension(path), expected) << path;
}

}  // namespace
}  // namespace iom
