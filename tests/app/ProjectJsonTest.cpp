// SPDX-License-Identifier: GPL-3.0-or-later
// The project's JSON form: what it reads back, and the path it names for a fault.
#include <gtest/gtest.h>

#include <memory>
#include <nlohmann/json.hpp>
#include <string>

#include "app/ProjectFile.h"
#include "app/ProjectJson.h"
#include "platform/Gbk.h"
#include "support/HeapPeak.h"
#include "support/TempDir.h"

namespace iom {
namespace {

using test::TempDir;

struct Project {
  InstructionList program;
  std::unique_ptr<PacketTable> packets = std::make_unique<PacketTable>();
};

// The fixture with remarks of every sort and an entry without a kind, plus packets of
// each kind: a hex one, a plain string and a string whose bytes its text cannot give back.
Project Fixture() {
  Project p;
  EXPECT_TRUE(ReadProject(IOM_SAMPLES_DIR "/windows-profile-remarks.qvl", PlaceMode::Replace, -1, p.program,
                          *p.packets, Edition::Full).ok);
  (*p.packets)[0].m_is_hex = 1;
  (*p.packets)[0].m_text = "01 a2 FF";
  (*p.packets)[0].Encode();
  (*p.packets)[4].m_is_hex = 0;
  (*p.packets)[4].m_text = "开机,\"ok\"";
  (*p.packets)[4].Encode();
  (*p.packets)[31].SetStringBytes(std::string("AT\0\r\n", 5));
  return p;
}

// What a project file holds after `p` is saved and read again.
Project Saved(const Project& p, const std::string& path) {
  std::string error;
  EXPECT_TRUE(WriteProject(path, p.program, *p.packets, Edition::Full, nullptr, &error)) << error;
  Project back;
  EXPECT_TRUE(ReadProject(path, PlaceMode::Replace, -1, back.program, *back.packets, Edition::Full).ok);
  return back;
}

void ExpectSamePackets(const PacketTable& a, const PacketTable& b) {
  for (int slot = 0; slot < kModulePackets; ++slot) {
    SCOPED_TRACE(slot);
    EXPECT_EQ(a[slot].m_text, b[slot].m_text);
    EXPECT_EQ(a[slot].m_is_hex, b[slot].m_is_hex);
    EXPECT_EQ(a[slot].SentBytes(), b[slot].SentBytes());
  }
}

TEST(ProjectJson, ProjectFileToJsonAndBackReadsToTheSameProject) {
  TempDir dir;
  const Project original = Saved(Fixture(), dir.File("a.qvl"));
  const std::string text = ProjectJsonText(original.program, original.packets.get(), Edition::Full, nullptr);
  Project read;
  const ProjectJsonResult result = ReadProjectJson(text, Edition::Full, read.program, *read.packets);
  ASSERT_TRUE(result.ok) << result.error;
  EXPECT_TRUE(result.warnings.empty());
  const Project back = Saved(read, dir.File("b.qvl"));
  EXPECT_EQ(back.program, original.program);
  ExpectSamePackets(*back.packets, *original.packets);
}

// An entry named by its fields alone is the entry its bytes describe; where both are
// given and disagree, the bytes stand and the reader is told.
TEST(ProjectJson, NamedFieldsBuildTheEntryAndBytesWinOverThem) {
  const Project p = Fixture();
  nlohmann::ordered_json json = nlohmann::ordered_json::parse(ProjectJsonText(p.program, p.packets.get(), Edition::Full, nullptr));
  for (auto& entry : json["entries"]) {
    if (entry["bytes"] != "") entry.erase("bytes");
  }
  json["entries"][0]["bytes"] = "05 00 01 03 02";  // the third input, not the first the fields name
  InstructionList program;
  auto packets = std::make_unique<PacketTable>();
  const ProjectJsonResult result = ReadProjectJson(json.dump(), Edition::Full, program, *packets);
  ASSERT_TRUE(result.ok) << result.error;
  ASSERT_EQ(result.warnings.size(), 1u);
  EXPECT_EQ(result.warnings[0].rfind("entries[0]:", 0), 0u) << result.warnings[0];
  ASSERT_EQ(program.Count(), p.program.Count());
  EXPECT_EQ(program.At(0).m_body[kBodyParam1], 3);
  for (std::size_t i = 1; i < program.Count(); ++i) {
    if (p.program.At(i).ImageLength(Edition::Full) == 0) continue;  // stored as its remark only
    EXPECT_EQ(program.At(i), p.program.At(i)) << "entry " << i;
  }
  // The switch state of an online device, a value area of one byte.
  ASSERT_TRUE(ReadProjectJson(R"({"entries":[{"condition":{"kind":18,"param1":2,"param2":4,"state":3}}]})",
                              Edition::Full, program, *packets).ok);
  const Instruction& online = program.At(0);
  EXPECT_EQ(online.ImageLength(Edition::Full), 6);
  EXPECT_EQ(online.ImageByte(5, Edition::Full), 3);
  const auto back = nlohmann::ordered_json::parse(ProjectJsonText(program, nullptr, Edition::Full, nullptr));
  EXPECT_EQ(back["entries"][0]["condition"]["state"], 3);
  EXPECT_TRUE(back["entries"][0]["condition"]["state_name"].is_string());
}

// `count` bytes as two-digit hex text: 84 bytes take 251 characters, 85 take 254.
std::string Hex(std::size_t count) {
  std::string text;
  for (std::size_t i = 0; i < count; ++i) text += (i ? " " : "") + std::string("a") + "0123456789abcdef"[i % 16];
  return text;
}

TEST(ProjectJson, AFaultNamesItsPathAndChangesNothing) {
  const std::string entry = R"({"action":{"kind":1,"param1":1,"param2":2},"remark":"r"})";
  const std::string ok = R"({"version":1,"entries":[)" + entry + "]}";
  struct Case {
    std::string json;
    std::string path;
  };
  const Case cases[] = {
      {R"({"entries":[)", "$:"},
      {R"([1,2])", "$:"},
      {R"({"version":3,"entries":[]})", "version:"},
      {R"({"packets":[]})", "entries:"},
      {"{\"entries\":[" + entry + R"(,{"action":{"kind":1,"param1":99,"param2":2}}]})", "entries[1].action.param1:"},
      {R"({"entries":[{"condition":{"kind":250}}]})", "entries[0].condition.kind:"},
      {R"({"entries":[{"condition":{"kind":-1}}]})", "entries[0].condition.kind:"},
      {R"({"entries":[{"condition":{"kind":18,"param1":1,"param2":1,"state":6}}]})", "entries[0].condition.state:"},
      {R"({"entries":[{"condition":{"kind":1},"action":{"kind":1}}]})", "entries[0]:"},
      {R"({"entries":[{"action":{"kind":2,"param1":1,"param2":1,"value1":4294967296}}]})", "entries[0].action.value1:"},
      {R"({"entries":[{"bytes":"05 00 01 01"}]})", "entries[0].bytes:"},
      {R"({"entries":[{"bytes":"05 00 fa 01 02"}]})", "entries[0].bytes:"},
      {R"({"entries":[{"bytes":"zz"}]})", "entries[0].bytes:"},
      {R"({"entries":[{"bytes":"05 00 01 01 02","remark":7}]})", "entries[0].remark:"},
      {R"({"entries":[],"packets":[{"number":1001,"kind":"hex","bytes":"01"}]})", "packets[0].number:"},
      {R"({"entries":[],"packets":[{"number":0,"kind":"hex","bytes":"01"}]})", "packets[0].number:"},
      {R"({"entries":[],"packets":[{"number":1,"kind":"hex"},{"number":1,"kind":"hex"}]})", "packets[1].number:"},
      {R"({"entries":[],"packets":[{"number":2,"kind":"text"}]})", "packets[0].kind:"},
      {R"({"entries":[],"packets":[{"number":2,"kind":"hex","text":"xyz"}]})", "packets[0].text:"},
      {R"({"entries":[],"x":1e999})", "$:"},  // a number no double holds
      // The entries are read as they come, yet the text's syntax and the version are
      // judged first, as for a text read whole.
      {R"({"entries":[{"condition":{"kind":250}}],)", "$:"},
      {R"({"entries":[{"condition":{"kind":250}}],"version":3})", "version:"},
      // What a module could not be given as it stands: hex text longer than the packet
      // reader takes (100 bytes), a string longer than a record, in packets 1 to 32.
      {R"({"entries":[],"packets":[{"number":5,"kind":"hex","bytes":")" + Hex(100) + R"("}]})", "packets[0]:"},
      {R"({"entries":[],"packets":[{"number":5,"kind":"hex","text":")" + Hex(85) + R"("}]})", "packets[0]:"},
      {R"({"entries":[],"packets":[{"number":32,"kind":"string","text":")" + std::string(254, 'a') + R"("}]})",
       "packets[0]:"},
      // A flag says what the kind says.
      {R"({"entries":[],"packets":[{"number":2,"kind":"string","flag":2,"text":"a"}]})", "packets[0].flag:"},
      {R"({"entries":[],"packets":[{"number":2,"kind":"hex","flag":0,"text":"01"}]})", "packets[0].flag:"},
      {R"({"entries":[],"packets":[{"number":2,"kind":"hex","flag":2147483648,"text":"01"}]})", "packets[0].flag:"},
      {R"({"entries":[],"packets":[{"number":2,"kind":"hex","text":"01","text_bytes":"zz"}]})", "packets[0].text_bytes:"},
      {R"({"entries":[{"bytes":"05 00 01 01 02","remark_bytes":7}]})", "entries[0].remark_bytes:"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.json);
    Project p = Fixture();
    const InstructionList before = p.program;
    const ProjectJsonResult result = ReadProjectJson(c.json, Edition::Full, p.program, *p.packets);
    EXPECT_FALSE(result.ok);
    EXPECT_EQ(result.error.rfind(c.path, 0), 0u) << result.error;
    EXPECT_EQ(p.program, before);
    EXPECT_EQ((*p.packets)[0].m_text, "01 a2 FF");
  }
  Project p = Fixture();
  EXPECT_TRUE(ReadProjectJson(ok, Edition::Full, p.program, *p.packets).ok);
  EXPECT_EQ(p.program.Count(), 1u);
  EXPECT_TRUE((*p.packets)[0].IsEmpty());
}

// Bytes beside a remark or a packet text give it back exactly while the text is still
// what they show; a text changed since stands, and the reader is told.
TEST(ProjectJson, BytesBesideATextGiveItWhileItIsUnchanged) {
  const std::string entry = R"({"bytes":"05 00 01 01 02","remark":)";
  struct Case {
    std::string json;
    std::string remark;  // of the entry, as GBK bytes
    std::string text;    // of packet 40
    std::size_t warnings;
  };
  const Case cases[] = {
      {"{\"entries\":[" + entry + R"("\ufffd€ab","remark_bytes":"ff 80 61 62"}],"packets":[)" +
           R"({"number":40,"kind":"hex","flag":-7,"text":"\ufffd","text_bytes":"fe","bytes":""}]})",
       "\xFF\x80" "ab", "\xFE", 0},
      {"{\"entries\":[" + entry + R"("edited","remark_bytes":"ff 80 61 62"}],"packets":[)" +
           R"({"number":40,"kind":"string","text":"new","text_bytes":"fe"}]})",
       "edited", "new", 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.json);
    InstructionList program;
    auto packets = std::make_unique<PacketTable>();
    const ProjectJsonResult result = ReadProjectJson(c.json, Edition::Full, program, *packets);
    ASSERT_TRUE(result.ok) << result.error;
    EXPECT_EQ(result.warnings.size(), c.warnings);
    ASSERT_EQ(program.Count(), 1u);
    EXPECT_EQ(Utf8ToGbk(program.At(0).m_remark), c.remark);
    EXPECT_EQ(Utf8ToGbk((*packets)[39].m_text), c.text);
  }
  InstructionList program;
  auto packets = std::make_unique<PacketTable>();
  ASSERT_TRUE(ReadProjectJson(cases[0].json, Edition::Full, program, *packets).ok);
  EXPECT_EQ((*packets)[39].m_is_hex, -7);
}

// A value no member uses is passed over without being copied, however large, also in a
// text with a fault after it: reading takes no memory in proportion to it.
TEST(ProjectJson, AValueNoMemberUsesIsNotCopied) {
  const std::string big(std::size_t{16} << 20, 'a');
  const std::string entry = R"({"bytes":"05 00 01 01 02","text":")" + big + R"("})";
  const std::pair<std::string, bool> cases[] = {  // the text, whether it reads
      {R"({"x":")" + big + R"(","entries":[]})", true},
      {R"({"x":")" + big + R"(\u00e9\n","entries":[]})", true},
      {R"({")" + big + R"(":1,"entries":[]})", true},
      {R"({"entries":[)" + entry + "]}", true},
      {R"({"entries":[],"packets":[{"number":1,"kind":"hex","text":"01","x":")" + big + R"("}]})", true},
      {R"({"entries":[")" + big + R"("]})", false},
      {R"({"x":")" + big + R"(","entries":[]} x)", false},
  };
  for (const auto& [text, reads] : cases) {
    SCOPED_TRACE(text.substr(0, 40));
    InstructionList program;
    auto packets = std::make_unique<PacketTable>();
    ProjectJsonResult result;
    const auto peak = test::PeakHeapGrowth([&] { result = ReadProjectJson(text, Edition::Full, program, *packets); });
    if (!peak) GTEST_SKIP() << "no heap count in this build";
    EXPECT_LT(*peak, std::size_t{1} << 20);
    EXPECT_EQ(result.ok, reads) << result.error;
  }
}

// The reader takes the common forms itself and leaves the rest to the JSON library: both
// ways give the same program, and a text the library refuses is refused.
TEST(ProjectJson, EveryFormOfJsonReadsAsTheLibraryReadsIt) {
  const std::string bytes = R"("bytes":"05 00 01 01 02")";
  struct Case {
    std::string json;
    std::string error;  // the path the fault names; "" when it reads
    std::string remark;  // of the first entry
    std::size_t count;
  };
  const Case cases[] = {
      {R"({"entries":[{)" + bytes + R"(,"remark":"a\"b\\c\/\r\n\t"}]})", "", "a\"b\\c/\r\n\t", 1},
      {R"({"entries":[{)" + bytes + R"(,"remark":"\u4e2d\ud83d\ude00"}]})", "", "中\xF0\x9F\x98\x80", 1},
      {R"({"entries":[{)" + bytes + ",\"remark\":\"\xF0\x9F\x98\x80\xE4\xB8\xAD\"}]}", "", "\xF0\x9F\x98\x80\xE4\xB8\xAD", 1},
      {"\xEF\xBB\xBF{\"entries\":[]}", "", "", 0},
      {R"({"entries":[{)" + bytes + R"(,"remark":"a\u0000b\u20AC"}]})", "", std::string("a\0b€", 6), 1},
      {R"({"entries":[{)" + bytes + R"(,"remark":"\udc00"}]})", "$:", "", 0},
      {R"({"entries":[{)" + bytes + R"(,"remark":"\ud83d"}]})", "$:", "", 0},
      {R"({"entries":[{)" + bytes + R"(,"remark":"\ud83dx"}]})", "$:", "", 0},
      {R"({"x":-12.5e-3,"y":-9223372036854775809,"entries":[{)" + bytes + "}]}", "", "", 1},
      // A member name longer than any the reader uses names none of them.
      {R"({"entries":[{)" + bytes + R"(,"remark_bytes_and_more":"zz"}]})", "", "", 1},
      // The last of a member given twice stands, "entries" too; members not used are passed over.
      {R"({"entries":[{"remark":"x",)" + bytes + R"(,"remark":"y"}]})", "", "y", 1},
      {R"({"entries":[{"action":{"kind":250},"action":{"kind":1,"param1":1,"param2":1}}]})", "", "", 1},
      {R"({"entries":[{"bytes":"zz"}],"entries":[{)" + bytes + "},{" + bytes + "}]}", "", "", 2},
      {R"({"entries":[{"x":{"y":[1,{"bytes":"zz"}]},)" + bytes + R"(}],"z":[{"a":null}]})", "", "", 1},
      {R"({"entries":[{)" + bytes + R"(,"action":{"kind":1,"param1":-0,"param2":1}}]})", "", "", 1},
      {"{\"entries\":[{" + bytes + ",\"remark\":\"\xC3\x28\"}]}", "$:", "", 0},
      {"{\"entries\":[{" + bytes + ",\"remark\":\"\xC0\xAF\"}]}", "$:", "", 0},
      {"{\"entries\":[{" + bytes + ",\"remark\":\"\xED\xA0\x80\"}]}", "$:", "", 0},
      {"{\"entries\":[{" + bytes + ",\"remark\":\"a\x01\"}]}", "$:", "", 0},
      {R"({"entries":[{"action":{"kind":01}}]})", "$:", "", 0},
      {R"({"entries":[]} x)", "$:", "", 0},
      {R"({"entries":[{"action":{"kind":2,"param1":1,"param2":1,"value1":18446744073709551616}}]})",
       "entries[0].action.value1:", "", 0},
      {R"({"entries":[{"action":{"kind":1.0}}]})", "entries[0].action.kind:", "", 0},
      {R"({"entries":[[1,{"bytes":"zz"}],5]})", "entries[0]:", "", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.json);
    InstructionList program;
    auto packets = std::make_unique<PacketTable>();
    const ProjectJsonResult result = ReadProjectJson(c.json, Edition::Full, program, *packets);
    if (!c.error.empty()) {
      EXPECT_FALSE(result.ok);
      EXPECT_EQ(result.error.rfind(c.error, 0), 0u) << result.error;
      continue;
    }
    ASSERT_TRUE(result.ok) << result.error;
    ASSERT_EQ(program.Count(), c.count);
    if (c.count > 0) {
      EXPECT_EQ(program.At(0).m_remark, c.remark);
    }
  }
}

}  // namespace
}  // namespace iom
