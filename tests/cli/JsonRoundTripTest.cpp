// SPDX-License-Identifier: GPL-3.0-or-later
// The JSON form carries whatever a project file holds: export --format json, then
// import-json, then resave gives the very bytes resave gives, for the project files of
// the source tree and for files from elsewhere with bytes that are no GBK, packet
// numbers beyond 32 and hex flags other than 1. Only a packet the module could not be
// given as it stands is refused by import-json, as the packet list write refuses it.
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "app/ProjectJson.h"
#include "cli/Cli.h"
#include "support/TempDir.h"
#include "support/WindowsProfileWriter.h"

namespace iom {
namespace {

using test::ReadFileBytes;
using test::TempDir;
using test::WindowsProfileWriter;
using test::WriteFileBytes;

struct Output {
  int status;
  std::string out;
  std::string err;
};

Output RunCli(const std::vector<std::string>& args) {
  std::ostringstream out, err;
  std::istringstream in;
  const int status = cli::Run(args, out, err, in);
  return {status, out.str(), err.str()};
}

// `count` bytes as two-digit hex text.
std::string Hex(int count) {
  std::string text;
  for (int i = 0; i < count; ++i) text += (i ? " " : "") + std::string(1, "0123456789abcdef"[i % 16]) + "c";
  return text;
}

// A project file from elsewhere, written as the Windows profile functions write it:
// `packets` are (序号, 进制16, 数据 as bytes) in section order.
struct Packet {
  std::string index;
  std::string flag;
  std::string text;
  std::string exact = "";  // 数据字节, when given
};
std::string FileFromElsewhere(const std::vector<std::string>& remarks, const std::vector<Packet>& packets) {
  WindowsProfileWriter w;
  w.Write("type", "type", "plc_in_out_V2");
  w.WriteInt("num", "num", static_cast<std::int64_t>(remarks.size()));
  for (std::size_t i = 0; i < remarks.size(); ++i) {
    const std::string section = "第" + std::to_string(i) + "条";
    // An input condition, an action with a value, an entry of no kind by turns.
    const std::vector<std::vector<int>> images = {{5, 0, 1, 1, 2}, {9, 0x80, 2, 1, 1, 0, 0, 0, 100}, {5, 0, 250, 1, 1}};
    const std::vector<int>& image = images[i % images.size()];
    for (std::size_t k = 0; k < image.size(); ++k) w.WriteInt(section, "data" + std::to_string(k), image[k]);
    w.Write(section, "备注", remarks[i]);
  }
  w.WriteInt("num", "数据包数量", static_cast<std::int64_t>(packets.size()));
  for (std::size_t j = 0; j < packets.size(); ++j) {
    const std::string section = "数据区" + std::to_string(j);
    w.Write(section, "序号", packets[j].index);
    w.Write(section, "进制16", packets[j].flag);
    w.Write(section, "数据", packets[j].text);
    if (!packets[j].exact.empty()) w.Write(section, "数据字节", packets[j].exact);
  }
  return w.Bytes();
}

TEST(JsonRoundTrip, ExportImportResaveGivesTheBytesResaveGives) {
  TempDir dir;
  std::vector<std::string> files;
  for (const char* folder : {IOM_SAMPLES_DIR, IOM_SOURCE_DIR "/examples"}) {
    for (const auto& item : std::filesystem::directory_iterator(folder))
      if (item.path().extension() == ".qvl") files.push_back(item.path().string());
  }
  ASSERT_GE(files.size(), 3u);
  struct Made {
    const char* name;
    std::string bytes;
    bool later_version;  // it holds what the first version of the form cannot carry
  };
  const Made made[] = {
      // Remarks and texts with bytes that are no GBK character, and characters outside
      // GBK as their four-byte GB18030 sequences (an emoji, U+0080).
      {"not-gbk",
       FileFromElsewhere({"\xFF\x80" "ab\x81\xD6", "ab\x81", "\x80", "\xFE\xFE", "\x95\x32\x82\x36 \x81\x30\x81\x30"},
                         {{"0", "0", "\xFF\xFE"}, {"1", "1", "0a \xFF"}, {"2", "0", "\x95\x32\x82\x36"}}),
       true},
      // Packet numbers beyond 32, hex flags other than 1 (also as the file's reader takes
      // them: -1, 4294967294), exact bytes beside a text, a string longer than a record
      // and hex text longer than the hex reader takes where no rule can send them.
      {"numbers-and-flags", FileFromElsewhere({"a", "b", "c"}, {{"31", "2", "01 02"},
                                                                {"32", "0", "abc"},
                                                                {"999", "255", "zz"},
                                                                {"5", "-1", "aa bb"},
                                                                {"6", "4294967294", "01"},
                                                                {"7", "0", "AT", "7:41 54 0d 0a"},
                                                                {"8", "0", "AB", "8:41 42 00 43"},
                                                                {"40", "0", std::string(300, 'y')},
                                                                {"500", "1", Hex(100)},
                                                                {"2", "1", "  1  2   f  "},
                                                                {"0", "1", Hex(84)}}),
       true},
      // Numbers with leading zeros, signs and hex prefixes; numbers outside the table,
      // one slot named twice; a value in quotes.
      {"odd-sections", FileFromElsewhere({}, {{"1000", "1", "01"},
                                              {"-1", "0", "gone"},
                                              {"003", "0", "first"},
                                              {"3", "0", "second"},
                                              {"0x0A", "+1", "0b"},
                                              {"11", "01", "\" 1 2 \""}}),
       false},
  };
  std::vector<bool> later(files.size(), false);
  for (const Made& m : made) {
    files.push_back(dir.File(std::string(m.name) + ".qvl"));
    later.push_back(m.later_version);
    WriteFileBytes(files.back(), m.bytes);
  }
  for (std::size_t f = 0; f < files.size(); ++f) {
    const std::string& file = files[f];
    SCOPED_TRACE(file);
    const std::string stem = dir.File(std::filesystem::path(file).stem().string());
    ASSERT_EQ(RunCli({"resave", file, stem + "-resaved.qvl"}).status, 0);
    ASSERT_EQ(RunCli({"export", file, "--format", "json", "-o", stem + ".json"}).status, 0);
    const Output imported = RunCli({"import-json", stem + ".json", "-o", stem + "-imported.qvl"});
    ASSERT_EQ(imported.status, 0) << imported.err;
    EXPECT_EQ(imported.err, "");
    ASSERT_EQ(RunCli({"resave", stem + "-imported.qvl", stem + "-again.qvl"}).status, 0);
    EXPECT_EQ(ReadFileBytes(stem + "-again.qvl"), ReadFileBytes(stem + "-resaved.qvl"));
    // A form the first version could read in whole is written as that version.
    EXPECT_NE(ReadFileBytes(stem + ".json").find(later[f] ? "\"version\": 2," : "\"version\": 1,"), std::string::npos);
  }
}

// A packet of 1 to 32 that the module could not be given as it stands is named when the
// file is read and refused by import-json, which writes nothing.
TEST(JsonRoundTrip, APacketTheModuleCannotGetIsRefusedByTheImport) {
  TempDir dir;
  const std::string cases[] = {FileFromElsewhere({}, {{"4", "1", Hex(85)}}),
                               FileFromElsewhere({}, {{"31", "0", std::string(254, 's')}})};
  for (const std::string& bytes : cases) {
    WriteFileBytes(dir.File("long.qvl"), bytes);
    const Output shown = RunCli({"packets", dir.File("long.qvl")});
    EXPECT_NE(shown.err.find("超长"), std::string::npos) << shown.err;
    ASSERT_EQ(RunCli({"export", dir.File("long.qvl"), "--format", "json", "-o", dir.File("long.json")}).status, 0);
    const Output imported = RunCli({"import-json", dir.File("long.json"), "-o", dir.File("out.qvl")});
    EXPECT_EQ(imported.status, 2);
    EXPECT_NE(imported.err.find("packets[0]: packet "), std::string::npos) << imported.err;
    EXPECT_FALSE(std::filesystem::exists(dir.File("out.qvl")));
  }
}

// A text larger than the form may be is refused before it is read, and nothing is written.
TEST(JsonRoundTrip, ATextTooLargeIsRefusedBeforeItIsRead) {
  TempDir dir;
  WriteFileBytes(dir.File("large.json"), "");
  std::filesystem::resize_file(dir.File("large.json"), kMaxProjectJsonBytes + 1);  // a hole: no disk used
  const Output r = RunCli({"import-json", dir.File("large.json"), "-o", dir.File("out.qvl")});
  EXPECT_EQ(r.status, cli::kExitFailed);
  EXPECT_NE(r.err.find("large.json: 文件过大（268435457 字节，最多 268435456 字节）"), std::string::npos) << r.err;
  EXPECT_FALSE(std::filesystem::exists(dir.File("out.qvl")));
}

}  // namespace
}  // namespace iom
