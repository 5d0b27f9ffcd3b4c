// SPDX-License-Identifier: GPL-3.0-or-later
// The broker URL, the station's name and where the password comes from.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>

#include "mqtt/MqttUrl.h"
#include "mqtt/Spool.h"
#include "support/TempDir.h"

namespace iom::mqtt {
namespace {

TEST(MqttUrl, ParsesWhatItMayHoldAndRefusesTheRest) {
  struct Case {
    const char* text;
    bool ok;
    bool tls;
    const char* user;
    const char* host;
    int port;
    const char* prefix;
    const char* why;  // part of the error
  };
  const Case cases[] = {
      {"mqtt://broker", true, false, "", "broker", 1883, "", ""},
      {"mqtts://line@broker.example:9000/plant/a/", true, true, "line", "broker.example", 9000, "plant/a", ""},
      {"mqtts://10.0.0.5", true, true, "", "10.0.0.5", 8883, "", ""},
      {"mqtt://[::1]:1884/p", true, false, "", "::1", 1884, "p", ""},
      {"http://broker", false, false, "", "", 0, "", "unknown scheme http"},
      {"broker:1883", false, false, "", "", 0, "", "not a URL"},
      {"mqtt://user:secret@broker", false, false, "", "", 0, "", "password does not go into the URL"},
      {"mqtt://broker:0", false, false, "", "", 0, "", "port"},
      {"mqtt://broker:70000", false, false, "", "", 0, "", "port"},
      {"mqtt://broker:", false, false, "", "", 0, "", "no port"},
      {"mqtt:///prefix", false, false, "", "", 0, "", "no host"},
      {"mqtt://broker/a/#", false, false, "", "", 0, "", "+, #"},
      {"mqtt://broker/a//b", false, false, "", "", 0, "", "empty level"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    std::string why;
    const auto url = ParseMqttUrl(c.text, &why);
    ASSERT_EQ(url.has_value(), c.ok) << why;
    if (!c.ok) {
      EXPECT_NE(why.find(c.why), std::string::npos) << why;
      continue;
    }
    EXPECT_EQ(url->tls, c.tls);
    EXPECT_EQ(url->user, c.user);
    EXPECT_EQ(url->host, c.host);
    EXPECT_EQ(url->port, c.port);
    EXPECT_EQ(url->prefix, c.prefix);
    // The text names the same broker again, and never a password.
    const auto again = ParseMqttUrl(url->Text(), &why);
    ASSERT_TRUE(again);
    EXPECT_EQ(again->Text(), url->Text());
  }
  std::string why;
  EXPECT_EQ(ParseMqttUrl("mqtt://b/plant", &why)->Topic("s1", "result"), "plant/s1/result");
  EXPECT_EQ(ParseMqttUrl("mqtt://b", &why)->Topic("s1", "job"), "s1/job");
}

TEST(MqttUrl, StationNamesAreSingleTopicLevels) {
  EXPECT_EQ(StationNameProblem("bench-3"), "");
  for (const char* bad : {"", "all", "a/b", "a+", "#"}) EXPECT_NE(StationNameProblem(bad), "") << bad;
}

TEST(MqttUrl, PasswordFromTheFileElseTheEnvironment) {
  test::TempDir dir;
  test::WriteFileBytes(dir.File("pw"), "s3cret\r\nsecond line\n");
  ::setenv(kPasswordVariable, "from-env", 1);
  std::optional<std::string> password;
  std::string why;
  ASSERT_TRUE(ReadMqttPassword(dir.File("pw"), &password, &why));
  EXPECT_EQ(password, "s3cret");
  ASSERT_TRUE(ReadMqttPassword(std::nullopt, &password, &why));
  EXPECT_EQ(password, "from-env");
  ::unsetenv(kPasswordVariable);
  ASSERT_TRUE(ReadMqttPassword(std::nullopt, &password, &why));
  EXPECT_FALSE(password);
  EXPECT_FALSE(ReadMqttPassword(dir.File("missing"), &password, &why));
  EXPECT_NE(why.find("missing"), std::string::npos);
  // Only the first line is read, and no more of it than MQTT can carry.
  test::WriteFileBytes(dir.File("long"), std::string(kMaxPasswordBytes, 'p') + "\n");
  ASSERT_TRUE(ReadMqttPassword(dir.File("long"), &password, &why)) << why;
  EXPECT_EQ(password->size(), kMaxPasswordBytes);
  test::WriteFileBytes(dir.File("long"), std::string(kMaxPasswordBytes + 1, 'p'));
  EXPECT_FALSE(ReadMqttPassword(dir.File("long"), &password, &why));
  EXPECT_NE(why.find("longer than"), std::string::npos) << why;
}

TEST(Spool, KeepsEachResultWholeUntilRemoved) {
  test::TempDir dir;
  Spool spool(dir.path() / "spool");
  SpoolEntry a{"", "s1/b1/COM3 addr 1", "mqtt://h:1883/p", std::nullopt, "p/s1/result", "{\"id\":1}"};
  SpoolEntry b{"", "s1/b1/COM3 addr 2", "mqtts://h:8883", std::string("/ca.pem"), "s1/result", "{\"id\":2}"};
  std::string why;
  ASSERT_TRUE(spool.Put(a, &why)) << why;
  ASSERT_TRUE(spool.Put(b, &why)) << why;
  SpoolEntry again = a;
  ASSERT_TRUE(spool.Put(again, &why));  // the same id: the same file
  auto listed = spool.List();
  ASSERT_EQ(listed.size(), 2u);
  for (const SpoolEntry& e : listed) {
    const SpoolEntry& put = e.id == a.id ? a : b;
    EXPECT_EQ(e.url, put.url);
    EXPECT_EQ(e.ca_file, put.ca_file);
    EXPECT_EQ(e.topic, put.topic);
    EXPECT_EQ(e.payload, put.payload);
  }
  Spool::Remove(listed[0]);
  EXPECT_EQ(spool.List().size(), 1u);
  // A file too large to be a result, or no result at all, is passed over and named;
  // the large one is not read (it takes no disk: its room is a hole).
  const auto large = spool.Folder() / "large.json";
  test::WriteFileBytes(large.string(), "");
  std::filesystem::resize_file(large, kMaxSpoolEntryBytes + 1);
  test::WriteFileBytes((spool.Folder() / "other.json").string(), "[1]");
  std::vector<std::string> passed_over;
  EXPECT_EQ(spool.List(&passed_over).size(), 1u);
  ASSERT_EQ(passed_over.size(), 2u);
  std::sort(passed_over.begin(), passed_over.end());
  EXPECT_NE(passed_over[0].find("large.json: 文件过大"), std::string::npos) << passed_over[0];
  EXPECT_NE(passed_over[1].find("other.json: no result"), std::string::npos) << passed_over[1];
  // A folder that cannot be made: the result is not kept, and the caller hears why.
  test::WriteFileBytes(dir.File("file"), "");
  Spool blocked(dir.path() / "file" / "spool");
  EXPECT_FALSE(blocked.Put(a, &why));
  EXPECT_FALSE(why.empty());
}

}  // namespace
}  // namespace iom::mqtt
