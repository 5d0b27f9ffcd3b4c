// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <string>

#include "app/AppSettings.h"
#include "support/TempDir.h"

namespace iom {
namespace {

using test::ReadFileBytes;
using test::TempDir;
using test::WriteFileBytes;

// Checks how settings are read from and written to an INI file, by comparing parsed fields and
// exact file bytes in temporary folders. CompanySection builds the contact section that a write is
// expected to add, from the same functions the program uses, so the expected bytes follow the
// configured contact texts. Reading and writing are run for both editions, because the serial one
// treats the link mode differently. The last file's path and the port map have their own calls and
// are tested apart from the main settings.
std::string CompanySection() {
  return std::string("[company_info]\r\nweb=") + ContactWeb() + "\r\nQQ=" + ContactMessaging() +
         "\r\ntel=" + ContactPhone() + "\r\n";
}

// The root folder already ends in a slash, so the second line makes sure that no double slash
// appears.
TEST(AppSettings, PathIsTheStartupDirectoryPlusTheFileName) {
  EXPECT_EQ(SettingsPath("/home/u/work"), "/home/u/work/qv_pV2.ini");
  EXPECT_EQ(SettingsPath("/"), "/qv_pV2.ini");
  EXPECT_NE(SettingsPath("/a"), SettingsPath("/b"));
}

TEST(AppSettings, ReadsFlagsPortAndLinkMode) {
  // Expected values stand in the order link mode, port index, auto-open port, auto-open file. The
  // two sets differ only where the file sets the link mode: the serial edition must still report
  // 0.
  struct Case {
    const char* what;
    const char* file;  // nullptr: no file
    AppSettings full;
    AppSettings serial;
  };
  // The port index has to fit 0 to 255, and a value outside becomes 0 rather than being clamped or
  // wrapped: 300 gives 0, not 255 or 44. The range applies after the base is decoded, so 0x10
  // gives 16 while 0x100, which is 256, gives 0.
  const Case cases[] = {
      {"no file: defaults", nullptr, {0, 0, false, false}, {0, 0, false, false}},
      {"all set",
       "[canshu]\r\nstr_auto_com=true\r\nstr_auto_file=true\r\nm_com_num=2\r\nm_com_or_tcp=1\r\n",
       {1, 2, true, true},
       {0, 2, true, true}},
      {"only exactly \"true\" is true", "[canshu]\r\nstr_auto_com=True\r\nstr_auto_file=yes\r\n",
       {0, 0, false, false}, {0, 0, false, false}},
      {"names ignore case", "[CANSHU]\r\nSTR_AUTO_COM=true\r\nM_COM_NUM=254\r\n", {0, 254, true, false},
       {0, 254, true, false}},
      {"port index above 255 reads as 0", "[canshu]\r\nm_com_num=300\r\n", {0, 0, false, false},
       {0, 0, false, false}},
      {"negative port index reads as 0", "[canshu]\r\nm_com_num=-1\r\n", {0, 0, false, false},
       {0, 0, false, false}},
      {"hexadecimal port index", "[canshu]\r\nm_com_num=0x10\r\n", {0, 16, false, false}, {0, 16, false, false}},
      {"hexadecimal port index above 255 reads as 0", "[canshu]\r\nm_com_num=0x100\r\n", {0, 0, false, false},
       {0, 0, false, false}},
  };
  for (const Case& c : cases) {
    TempDir dir;
    const std::string path = SettingsPath(dir.path().string());
    // A null text leaves the file absent, which differs from an empty file; the read must then
    // give the defaults.
    if (c.file) WriteFileBytes(path, c.file);
    for (Edition edition : {Edition::Full, Edition::SerialOnly}) {
      const AppSettings& want = edition == Edition::Full ? c.full : c.serial;
      AppSettings got = ReadSettings(path, edition);
      EXPECT_EQ(got.m_com_or_tcp, want.m_com_or_tcp) << c.what;
      EXPECT_EQ(got.m_com_num, want.m_com_num) << c.what;
      EXPECT_EQ(got.m_auto_com, want.m_auto_com) << c.what;
      EXPECT_EQ(got.m_auto_file, want.m_auto_file) << c.what;
    }
  }
}

// Compares whole files, so section order, key order and CRLF line ends are all fixed here. Both
// writes pass link mode 1, yet the serial edition's file must have no m_com_or_tcp line.
TEST(AppSettings, WritesTheKeysInTableOrder) {
  TempDir dir;
  const std::string full = dir.File("full.ini");
  ASSERT_TRUE(WriteSettings(full, {1, 3, true, false}, Edition::Full));
  EXPECT_EQ(ReadFileBytes(full), CompanySection() +
                                     "[canshu]\r\nstr_auto_com=true\r\nstr_auto_file=false\r\nm_com_num=3\r\n"
                                     "m_com_or_tcp=1\r\n");
  const std::string serial = dir.File("serial.ini");
  ASSERT_TRUE(WriteSettings(serial, {1, 3, false, true}, Edition::SerialOnly));
  EXPECT_EQ(ReadFileBytes(serial),
            CompanySection() + "[canshu]\r\nstr_auto_com=false\r\nstr_auto_file=true\r\nm_com_num=3\r\n");
}

TEST(AppSettings, SerialEditionLeavesTheLinkModeAlone) {
  TempDir dir;
  const std::string path = dir.File("s.ini");
  WriteFileBytes(path, "[canshu]\r\nm_com_or_tcp = 1 \r\nstr_auto_com=true\r\n[ports]\r\nCOM1=/dev/ttyS0\r\n");
  AppSettings settings = ReadSettings(path, Edition::SerialOnly);
  EXPECT_TRUE(settings.m_auto_com);  // the full edition's LAN choice does not stop auto-open here
  ASSERT_TRUE(WriteSettings(path, settings, Edition::SerialOnly));
  // The existing link mode line stays byte for byte, odd spaces included. Keys that were missing
  // go at the end of their own section, before [ports], and the missing company section goes at
  // the end of the file.
  EXPECT_EQ(ReadFileBytes(path), "[canshu]\r\nm_com_or_tcp = 1 \r\nstr_auto_com=true\r\nstr_auto_file=false\r\n"
                                 "m_com_num=0\r\n[ports]\r\nCOM1=/dev/ttyS0\r\n" +
                                     CompanySection());
  // The full edition reads the kept link mode, and the flag written survives a full write.
  AppSettings full = ReadSettings(path, Edition::Full);
  EXPECT_EQ(full.m_com_or_tcp, 1);
  ASSERT_TRUE(WriteSettings(path, full, Edition::Full));
  EXPECT_TRUE(ReadSettings(path, Edition::Full).m_auto_com);
}

// A settings write must neither create the [file] section nor lose one that is there. The path
// holds Chinese characters and a space after a slash, so it also shows that such names come back
// unchanged.
TEST(AppSettings, LastFileIsWrittenOnlyByItsOwnCall) {
  TempDir dir;
  const std::string path = dir.File("s.ini");
  ASSERT_TRUE(WriteSettings(path, {}, Edition::Full));
  EXPECT_EQ(ReadFileBytes(path).find("[file]"), std::string::npos);
  EXPECT_EQ(ReadLastFile(path), "");
  ASSERT_TRUE(WriteLastFile(path, "/home/用户/ 项目.qvl"));
  EXPECT_EQ(ReadLastFile(path), "/home/用户/ 项目.qvl");
  ASSERT_TRUE(WriteSettings(path, {}, Edition::Full));
  EXPECT_EQ(ReadLastFile(path), "/home/用户/ 项目.qvl");
}

TEST(AppSettings, UnwritableFileIsReportedAndNotReplaced) {
  TempDir dir;
  std::string error;
  WriteFileBytes(dir.File("file"), "");  // stands where a folder of the path would go
  EXPECT_FALSE(WriteSettings(dir.File("file/s.ini"), {}, Edition::Full, &error));
  EXPECT_FALSE(error.empty());
  // A path that exists but cannot be read as a file is not overwritten.
  EXPECT_FALSE(WriteLastFile(dir.path().string(), "x.qvl", &error));
  // The expected words mean "is a directory": the error has to name the actual cause, in Chinese.
  EXPECT_NE(error.find("是一个目录"), std::string::npos) << error;
}

TEST(AppSettings, PortMapNamesComPortsOneToTwoFiftyFive) {
  TempDir dir;
  const std::string path = dir.File("s.ini");
  EXPECT_TRUE(ReadPortMap(path).empty());
  // Each entry left out of the result breaks one rule: COM2 is in another section, COM256 and COM0
  // are out of range, COM03 has a leading zero and COM4 has no value. COM5 is given twice and the
  // first wins. Section and key names ignore case, so [Ports] and com3 count.
  WriteFileBytes(path,
                 "[canshu]\r\nCOM2=/dev/not-here\r\n"
                 "[Ports]\r\ncom3 = /dev/ttyUSB0\r\nCOM255=/dev/ttyACM9\r\nCOM256=/dev/x\r\nCOM0=/dev/x\r\n"
                 "COM03=/dev/x\r\nCOM4=\r\nCOM5=/dev/ttyS4\r\nCOM5=/dev/dup\r\n");
  const std::map<int, std::string> expected = {{3, "/dev/ttyUSB0"}, {5, "/dev/ttyS4"}, {255, "/dev/ttyACM9"}};
  EXPECT_EQ(ReadPortMap(path), expected);
}

}  // namespace
}  // namespace iom
