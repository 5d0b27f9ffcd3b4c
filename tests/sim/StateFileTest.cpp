// SPDX-License-Identifier: GPL-3.0-or-later
#include "sim/StateFile.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "link/Crc16.h"
#include "support/TempDir.h"

namespace iom {
namespace {

ModuleMemory SampleMemory() {
  ModuleMemory m;
  m.m_records[0] = {0, 0, 0, 2, 0, 2, 0, 0, 0, 14, 0x12, 0x34, 0, 0};
  m.m_records[1] = {5, 0x20, 1, 3, 2};
  m.m_records[65535] = std::vector<std::uint8_t>(255, 0xA5);
  m.m_records[7] = {};
  m.m_packets[0] = std::vector<std::uint8_t>{5, 1, 1, 2, 3};
  m.m_packets[31] = std::vector<std::uint8_t>{2, 0};
  m.m_packets[9] = std::vector<std::uint8_t>{};
  m.m_clock_offset = -28800;
  return m;
}

// A line with a correct CRC, as the writer would make it.
std::string SignedLine(const std::string& body) {
  char crc[8];
  std::snprintf(crc, sizeof crc, "%04X", Crc16Modbus(reinterpret_cast<const std::uint8_t*>(body.data()), body.size()));
  return body + " *" + crc + "\n";
}

TEST(StateFile, SavesAndLoadsTheWholeMemory) {
  test::TempDir dir;
  const std::string path = dir.File("module.state");
  const ModuleMemory memory = SampleMemory();
  std::string error;
  ASSERT_TRUE(SaveStateFile(path, memory, &error)) << error;
  ASSERT_TRUE(SaveStateFile(path, memory, &error)) << "replacing works too: " << error;

  const auto load = LoadStateFile(path);
  ASSERT_TRUE(load.has_value());
  EXPECT_TRUE(load->m_exists);
  EXPECT_FALSE(load->m_parse.Damaged());
  EXPECT_EQ(load->m_parse.m_memory, memory);
  // Nothing is left behind but the file itself.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1);

  const auto missing = LoadStateFile(dir.File("none"));
  ASSERT_TRUE(missing.has_value());
  EXPECT_FALSE(missing->m_exists);
  EXPECT_EQ(missing->m_parse.m_memory, ModuleMemory{});
}

TEST(StateFile, DamageCostsOnlyTheDamagedLines) {
  const std::string good = SerializeState(SampleMemory());
  const std::size_t record1 = good.find("record 1 ");
  ASSERT_NE(record1, std::string::npos);

  std::string flipped = good;
  flipped[good.find("0520010302", record1)] = '6';  // one hex digit of record 1
  const StateParse p1 = ParseState(flipped);
  EXPECT_EQ(p1.m_damaged, 1u);
  EXPECT_EQ(p1.m_memory.m_records.count(1), 0u);
  EXPECT_EQ(p1.m_memory.m_records.size(), 3u);
  EXPECT_EQ(p1.m_memory.m_packets[0], SampleMemory().m_packets[0]);

  // Cut inside a line (a crash while appending): only that line is lost.
  const StateParse p2 = ParseState(std::string_view(good).substr(0, record1 + 12));
  EXPECT_EQ(p2.m_damaged, 1u);
  EXPECT_EQ(p2.m_memory.m_records.count(0), 1u);
  EXPECT_EQ(p2.m_memory.m_records.count(1), 0u);
  EXPECT_EQ(p2.m_memory.m_clock_offset, -28800);

  // Well-signed lines with impossible content are refused.
  const std::string impossible = "iomsim-state 1\n" + SignedLine("packet 32 0200") + SignedLine("record 65536 01") +
                                 SignedLine("record 1 ABC") + SignedLine("clock 9223372036854775807") +
                                 SignedLine("packet 1 0200");
  const StateParse p3 = ParseState(impossible);
  EXPECT_EQ(p3.m_damaged, 4u);
  EXPECT_EQ(p3.m_memory.m_clock_offset, 0);
  EXPECT_EQ(p3.m_memory.m_packets[1], (std::vector<std::uint8_t>{2, 0}));

  // Not a state file at all.
  const StateParse p4 = ParseState("\x89PNG\r\n\x1a\n\x00\x00garbage\n");
  EXPECT_FALSE(p4.m_recognised);
  EXPECT_EQ(p4.m_memory, ModuleMemory{});

  // An empty file is an empty module, not damage.
  EXPECT_FALSE(ParseState("").Damaged());
}

TEST(StateFile, JournalAppendsChangesAndStaysBounded) {
  test::TempDir dir;
  const std::string path = dir.File("module.state");
  ModuleMemory memory = SampleMemory();
  StateJournal journal;
  ASSERT_TRUE(journal.Open(path, memory));
  const std::size_t opened_size = test::ReadFileBytes(path).size();

  memory.m_records[1] = {3, 0x80, 9};
  ASSERT_TRUE(journal.Append(memory, {MemoryItem::Record, 1}));
  memory.m_packets[4] = std::vector<std::uint8_t>{4, 0, 0x41, 0x42};
  ASSERT_TRUE(journal.Append(memory, {MemoryItem::Packet, 4}));
  memory.m_clock_offset = 12345;
  ASSERT_TRUE(journal.Append(memory, {MemoryItem::Clock, 0}));
  const std::string text = test::ReadFileBytes(path);
  EXPECT_EQ(text.find(SerializeState(SampleMemory())), 0u) << "appended, not rewritten";
  const StateParse parse = ParseState(text);
  EXPECT_FALSE(parse.Damaged());
  EXPECT_EQ(parse.m_memory, memory);

  // A record rewritten over and over does not make the file grow without end.
  for (int i = 0; i < 3000; ++i) {
    memory.m_records[2] = {static_cast<std::uint8_t>(i), static_cast<std::uint8_t>(i >> 8)};
    ASSERT_TRUE(journal.Append(memory, {MemoryItem::Record, 2}));
  }
  EXPECT_LT(test::ReadFileBytes(path).size(), opened_size + (StateJournal::kRewriteSlack + 50) * 30);
  EXPECT_EQ(LoadStateFile(path)->m_parse.m_memory, memory);
}

TEST(StateFile, SeveralModulesNameTheirAddressAndOneModuleKeepsThePlainForm) {
  ModuleMemories modules;
  modules[2] = SampleMemory();
  modules[7].m_records[1] = {3, 0x80, 9};
  const std::string text = SerializeStates(modules);
  const StateParse parse = ParseState(text);
  EXPECT_FALSE(parse.Damaged());
  EXPECT_EQ(parse.m_modules, modules);
  EXPECT_EQ(parse.m_memory, ModuleMemory{});
  EXPECT_EQ(StateModules(parse, {7, 9}), (ModuleMemories{{2, modules[2]}, {7, modules[7]}, {9, {}}}));

  // One module alone: the plain form, which loads into the first module simulated.
  const ModuleMemories one{{4, SampleMemory()}};
  EXPECT_EQ(SerializeStates(one), SerializeState(SampleMemory()));
  EXPECT_EQ(StateModules(ParseState(SerializeStates(one)), {9, 4}), (ModuleMemories{{9, SampleMemory()}, {4, {}}}));

  // An appended line names its module; a line for no possible address is damage.
  const std::string appended = text + StateLine(modules[7], 7, {MemoryItem::Clock, 0}) +
                               SignedLine("@256 clock 5") + SignedLine("@7 clock") + SignedLine("@3");
  const StateParse again = ParseState(appended);
  EXPECT_EQ(again.m_damaged, 3u);
  EXPECT_EQ(again.m_modules, modules) << "a bad line adds no module";
}

TEST(StateFile, AFailedSaveIsReportedAndLeavesNothingBehind) {
  test::TempDir dir;
  std::string error;
  EXPECT_FALSE(SaveStateFile(dir.File("no-such-folder/module.state"), SampleMemory(), &error));
  EXPECT_FALSE(error.empty());

  // The final rename fails (a folder is in the way): the temporary file is removed.
  const std::string path = dir.File("module.state");
  std::filesystem::create_directory(path);
  test::WriteFileBytes(path + "/keep", "x");
  error.clear();
  EXPECT_FALSE(SaveStateFile(path, SampleMemory(), &error));
  EXPECT_FALSE(error.empty());
  EXPECT_EQ(test::ReadFileBytes(path + "/keep"), "x");
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1);
}

// Two simulators on one state file: the later refuses it (its changes would replace the
// earlier's); once the earlier has ended, its lock file is gone and the file is free.
// A link to the file is the same file.
TEST(StateFile, ASecondJournalOnTheSameFileIsRefused) {
  test::TempDir dir;
  const std::string path = dir.File("module.state");
  std::filesystem::create_symlink(path, dir.File("link.state"));
  std::string error;
  {
    StateJournal first;
    ASSERT_TRUE(first.Open(path, SampleMemory(), &error)) << error;
    for (const std::string& name : {path, dir.File("link.state")}) {
      StateJournal second;
      EXPECT_FALSE(second.Open(name, ModuleMemory{}, &error)) << name;
      EXPECT_NE(error.find(path), std::string::npos) << error;
    }
    const auto load = LoadStateFile(path);
    ASSERT_TRUE(load.has_value());
    EXPECT_EQ(load->m_parse.m_memory, SampleMemory()) << "the first one's state is whole";
  }
  EXPECT_FALSE(std::filesystem::exists(path + ".lock"));
  StateJournal later;
  EXPECT_TRUE(later.Open(path, SampleMemory(), &error)) << error;
}

}  // namespace
}  // namespace iom
