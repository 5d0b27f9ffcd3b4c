// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <map>
#include <optional>
#include <random>
#include <string>

#include "platform/Gbk.h"
#include "platform/ProfileFile.h"
#include "support/HeapPeak.h"
#include "support/TempDir.h"

namespace iom {
namespace {

using test::ReadFileBytes;
using test::TempDir;
using test::WriteFileBytes;

struct ReadCase {
  const char* what;
  std::string file;  // UTF-8 here, stored as GBK
  const char* section;
  const char* key;
  std::optional<std::string> expected;
};

TEST(ProfileFile, ReadsAsTheWindowsProfileFunctionsDo) {
  const ReadCase cases[] = {
      {"plain", "[s]\r\nk=v\r\n", "s", "k", "v"},
      {"LF line ends", "[s]\nk=v\n", "s", "k", "v"},
      {"CR line ends", "[s]\rk=v\rj=w", "s", "j", "w"},
      {"no final line break", "[s]\r\nk=v", "s", "k", "v"},
      {"blanks around name and value", "  [s]  \r\n \t k \t=  v w \t\r\n", "s", "k", "v w"},
      {"blanks inside the brackets", "[ s ]\r\nk=v", "s", "k", "v"},
      {"names ignore ASCII case", "[SeCtion]\r\nKeY=v", "sEcTION", "kEy", "v"},
      {"value holds '='", "[s]\r\nk=a=b", "s", "k", "a=b"},
      {"double quotes removed", "[s]\r\nk=\"  v \"", "s", "k", "  v "},
      {"single quotes removed", "[s]\r\nk='v'", "s", "k", "v"},
      {"unequal quotes kept", "[s]\r\nk=\"v'", "s", "k", "\"v'"},
      {"a lone quote kept", "[s]\r\nk=\"", "s", "k", "\""},
      {"two quotes are empty", "[s]\r\nk=\"\"", "s", "k", ""},
      {"empty value", "[s]\r\nk=", "s", "k", ""},
      {"line without '='", "[s]\r\nflag\r\n", "s", "flag", ""},
      {"';' is part of the name", "[s]\r\n;x=1", "s", ";x", "1"},
      {"first key wins", "[s]\r\nk=1\r\nK=2", "s", "k", "1"},
      {"later duplicate section ignored", "[s]\r\nk=1\r\n[t]\r\n[S]\r\nk=2\r\nj=3", "s", "j", std::nullopt},
      {"text after ']' ignored", "[s] tail\r\nk=v", "s", "k", "v"},
      {"header runs to the last ']'", "[a]b]\r\nk=v", "a]b", "k", "v"},
      {"'[' without ']' is a key", "[s]\r\n[k=v", "s", "[k", "v"},
      {"key before any section unreachable", "k=v\r\n[s]\r\n", "s", "k", std::nullopt},
      {"blank-only lines are no keys", "[s]\r\n  \t \r\nk=v", "s", "k", "v"},
      {"missing section", "[s]\r\nk=v", "t", "k", std::nullopt},
      {"missing key", "[s]\r\nk=v", "s", "j", std::nullopt},
      {"Chinese names and value", "[第0条]\r\n备注=中文 remark", "第0条", "备注", "中文 remark"},
      {"乚 (81 5D) does not close the header", "[乚]\r\nk=v", "乚", "k", "v"},
      {"乚 at the end of a header without ']' is a key", "[s]\r\n[乚=v", "s", "[乚", "v"},
      {"value ending in 乚", "[s]\r\nk=a乚", "s", "k", "a乚"},
  };
  for (const ReadCase& c : cases) {
    ProfileFile file = ProfileFile::Parse(Utf8ToGbk(c.file));
    EXPECT_EQ(file.Get(c.section, c.key), c.expected) << c.what;
  }
}

// Integers read as the Windows profile reader reads them, so that files from existing
// installations and hand-edited files mean the same here.
TEST(ProfileFile, ReadsIntegersAsTheWindowsProfileFunctionsDo) {
  const std::pair<std::string, std::uint32_t> cases[] = {
      {"12", 12},
      {"+7", 7},
      {"-1", 0xFFFFFFFFu},
      {"-2147483648", 0x80000000u},
      {"12abc", 12},
      {"abc", 0},
      {"", 0},
      {" 5 ", 5},                         // blanks around the value are trimmed
      {"\"42\"", 42},                     // quotes removed first
      {"\" 1\"", 1},                      // a blank inside the quotes is skipped
      {"\x01\x1F 9", 9},                  // every character up to ' ' is skipped
      {"- 3", 0},                         // nothing may stand between sign and digits
      {"+-3", 0},
      {"007", 7},
      {"4294967297", 1},                  // wraps modulo 2^32
      {"99999999999999999999", 1661992959},
      {"0x2", 2},
      {"0x1F", 31},
      {"0xfFg", 255},                     // g is no digit of base 16
      {"-0x10", 0xFFFFFFF0u},
      {"0X10", 0},                        // upper-case X selects nothing: "0" then 'X'
      {"0x", 0},
      {"0o17", 15},
      {"0o8", 0},
      {"0b101", 5},
      {"0b2", 0},
      {"0B1", 0},
      {"1e3", 1},
      {"0000000000000000000000000009", 9},   // 28 zeros and the 9: within 29 characters
      {"00000000000000000000000000009", 9},  // 29 characters
      {"000000000000000000000000000009", 0}, // the 9 is the 30th character
      {"\x01\x01\x01\x01\x01\x01\x01\x01\x01\x01\x01\x01\x01\x01\x01\x01\x01\x01\x01\x01"
       "\x01\x01\x01\x01\x01\x01\x01\x01\x01" "5", 0},
      {"\xD6\xD0" "5", 0},                 // 中 first: no number
  };
  for (const auto& [text, expected] : cases) {
    ProfileFile file = ProfileFile::Parse("[s]\r\nk=" + text + "\r\n");
    EXPECT_EQ(file.GetInt("s", "k"), expected) << text;
    EXPECT_EQ(file.GetInt(*file.FindSection("s"), "k"), expected) << text;
  }
  EXPECT_EQ(ProfileFile::Parse("[s]").GetInt("s", "k"), 0u);
  EXPECT_EQ(ProfileFile::Parse("[s]\r\nk").GetInt("s", "k"), 0u);
  EXPECT_EQ(ProfileFile::Parse("[s]").GetString("s", "k"), "");
}

TEST(ProfileFile, ReadsStringsWhole) {
  const std::string remark(300, 'R');
  const std::string chinese = [] {
    std::string s;
    for (int i = 0; i < 300; ++i) s += "长";
    return s;
  }();
  ProfileFile file = ProfileFile::Parse(Utf8ToGbk("[s]\r\na=" + remark + "R\r\nb=" + chinese + "\r\n"));
  EXPECT_EQ(file.GetString("s", "a"), remark + "R");
  EXPECT_EQ(file.GetString("s", "b"), chinese);
}

TEST(ProfileFile, WritesANewFileInTheWindowsLayout) {
  ProfileFile file;
  file.Set("type", "type", "plc_in_out_V2");
  file.SetInt("num", "num", 2);
  file.Set("第0条", "备注", "中文");
  file.SetInt("num", "数据包数量", -1);
  file.Set("num", "NUM", "3");  // same key in other case: replaced in place
  EXPECT_EQ(file.Serialize(), Utf8ToGbk("[type]\r\ntype=plc_in_out_V2\r\n[num]\r\nnum=3\r\n数据包数量=-1\r\n"
                                        "[第0条]\r\n备注=中文\r\n"));
  EXPECT_EQ(file.SectionCount(), 3u);
  EXPECT_EQ(file.SectionNames(), (std::vector<std::string>{"type", "num", "第0条"}));
}

TEST(ProfileFile, UpdatesInPlaceAndKeepsEveryOtherByte) {
  const std::string bad_gbk = "junk=\x81\xFF\xFF\x7F\r\n";  // not valid GBK
  const std::string original = "; comment\n"
                               "lead=1\r\n"
                               "[A]\r\n"
                               "Key = old \r\n" +
                               bad_gbk +
                               "\r\n"
                               "[B]\n"
                               "x=1\r"
                               "[a]\r\n"
                               "Key=dup";
  ProfileFile file = ProfileFile::Parse(original);
  EXPECT_EQ(ShownText(file.GetString("a", "junk")), "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\x7F");
  file.Set("a", "key", "new");    // replaced in place, the name keeps its spelling
  file.Set("a", "added", "1");    // after the last key of [A], before the blank line
  file.Set("b", "X", "1");        // the same value: the line keeps its bytes and line end
  file.Set("c", "k", "v");        // new section at the end; the last line gets its break
  EXPECT_EQ(file.Serialize(), "; comment\n"
                              "lead=1\r\n"
                              "[A]\r\n"
                              "Key=new\r\n" +
                                  bad_gbk +
                                  "added=1\r\n"
                                  "\r\n"
                                  "[B]\n"
                                  "x=1\r"
                                  "[a]\r\n"
                                  "Key=dup\r\n"
                                  "[c]\r\n"
                                  "k=v\r\n");
  // Nothing changed: the bytes come back exactly, even without a final line break.
  EXPECT_EQ(ProfileFile::Parse(original).Serialize(), original);
}

// A value with bytes that are no GBK character, read and set again (changed or not),
// is written with those very bytes, as the Windows functions read and write them.
TEST(ProfileFile, ValuesKeepBytesThatAreNoGbk) {
  const std::string values[] = {"ab\xFF", "?\xFF", "\x80\xFF", "\x81 \xFF", "\xA2\xE3", "\xFE"};
  for (const std::string& raw : values) {
    SCOPED_TRACE(testing::PrintToString(raw));
    ProfileFile file = ProfileFile::Parse("[s]\r\nv=" + raw + "\r\nw=" + raw + "\r\n");
    const std::string v = file.GetString("s", "v");
    EXPECT_EQ(Utf8ToGbk(v), raw);
    file.Set("s", "v", v + "x");            // changed: rewritten from the text
    file.Set("s", "w", file.GetString("s", "w"));  // unchanged: left alone
    file.Set("s", "new", v);                // added
    const std::string saved = file.Serialize();
    EXPECT_NE(saved.find("v=" + raw + "x\r\n"), std::string::npos) << testing::PrintToString(saved);
    EXPECT_NE(saved.find("w=" + raw + "\r\n"), std::string::npos) << testing::PrintToString(saved);
    ProfileFile back = ProfileFile::Parse(saved);
    EXPECT_EQ(Utf8ToGbk(back.GetString("s", "new")), raw);
    EXPECT_EQ(Utf8ToGbk(back.GetString("s", "v")), raw + "x");
  }
}

// Sections with many keys are indexed differently from small ones, and a large one
// leaves out repeated names; the rules must not change with the size.
TEST(ProfileFile, LargeSectionsBehaveLikeSmallOnes) {
  for (int keys : {3, 40}) {
    std::string text = "[s]\r\n";
    for (int k = 0; k < keys; ++k) text += "Key" + std::to_string(k) + "=" + std::to_string(k) + "\r\n";
    for (int k = 0; k < 3; ++k) text += "key1=duplicate\r\nKEY0=duplicate\r\n";
    text += "\r\n[t]\r\nx=1\r\n";
    ProfileFile file = ProfileFile::Parse(text);
    EXPECT_EQ(file.GetString("S", "KEY1"), "1") << keys;
    EXPECT_EQ(file.GetInt("s", "key" + std::to_string(keys - 1)), static_cast<std::uint32_t>(keys - 1)) << keys;
    file.Set("s", "KEY" + std::to_string(keys - 1), "last");
    file.Set("s", "KEY1", "one");  // the first of its name, not a repeat
    for (int k = 0; k < 30; ++k) file.Set("s", "new" + std::to_string(k), std::to_string(k));
    file.Set("s", "NEW0", "again");
    ProfileFile back = ProfileFile::Parse(file.Serialize());
    EXPECT_EQ(back.GetString("s", "key1"), "one") << keys;
    EXPECT_EQ(back.GetString("s", "key0"), "0") << keys;
    EXPECT_EQ(back.GetString("s", "new0"), "again") << keys;
    EXPECT_EQ(back.GetString("s", "new29"), "29") << keys;
    EXPECT_EQ(back.GetString("t", "x"), "1") << keys;
    // New values in place and in file order; added keys after the last repeat, before
    // the blank line.
    std::string expected = text;
    const std::string last = "Key" + std::to_string(keys - 1) + "=";
    expected.replace(expected.find(last), last.size() + std::to_string(keys - 1).size(), last + "last");
    expected.replace(expected.find("Key1=1"), 6, "Key1=one");
    std::string added = "new0=again\r\n";
    for (int k = 1; k < 30; ++k) added += "new" + std::to_string(k) + "=" + std::to_string(k) + "\r\n";
    expected.insert(expected.find("\r\n\r\n[t]") + 2, added);
    EXPECT_EQ(file.Serialize(), expected) << keys;
  }
}

TEST(ProfileFile, QuotesValuesThatWouldNotReadBack) {
  const std::pair<std::string, std::string> cases[] = {
      {" lead", "\" lead\""}, {"trail\t", "\"trail\t\""}, {"\"q\"", "\"\"q\"\""}, {"'q'", "\"'q'\""},
      {"\"", "\""},           {"\"q", "\"q"},             {"a b", "a b"},         {"", ""},
  };
  for (const auto& [value, stored] : cases) {
    ProfileFile file;
    file.Set("s", "k", value);
    EXPECT_EQ(file.Serialize(), "[s]\r\nk=" + stored + "\r\n") << value;
    EXPECT_EQ(ProfileFile::Parse(file.Serialize()).GetString("s", "k"), value) << value;
  }
  // A line break cannot live in a value: it must not split the line into new keys.
  ProfileFile file;
  file.Set("s", "k", "a\r\n[x]\nb=1");
  ProfileFile back = ProfileFile::Parse(file.Serialize());
  EXPECT_EQ(back.GetString("s", "k"), "a  [x] b=1");
  EXPECT_FALSE(back.HasSection("x"));
}

// Random names and values, set in random order (some names again in another case),
// must all read back as last set, from the saved bytes.
TEST(ProfileFile, RandomContentRoundTrips) {
  const std::vector<std::string> name_pieces = {"a", "B", "z", "第", "条", "乚", "1", ";", "[", "_", "数据"};
  const std::vector<std::string> value_pieces = {"a", "Z", " ", "\t", "=", ";", "[", "]", "\"", "'", "中",
                                                 "乚", "丄", "€", "5", "\\"};
  std::mt19937 rng(20240601);
  auto pick = [&rng](const std::vector<std::string>& pieces, int max_len, bool name) {
    std::string s;
    const int len = std::uniform_int_distribution<int>(name ? 1 : 0, max_len)(rng);
    for (int i = 0; i < len; ++i) s += pieces[std::uniform_int_distribution<std::size_t>(0, pieces.size() - 1)(rng)];
    if (name && s[0] == '[') s = "x" + s;
    return s;
  };
  auto fold = [](std::string s) {
    for (char& c : s)
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return s;
  };
  for (int round = 0; round < 20; ++round) {
    ProfileFile file = ProfileFile::Parse(Utf8ToGbk("[keep]\r\nx=1\r\n\r\n"));
    std::map<std::pair<std::string, std::string>, std::string> expected;
    std::vector<std::pair<std::string, std::string>> names;
    for (int i = 0; i < 200; ++i) {
      std::pair<std::string, std::string> name;
      if (!names.empty() && rng() % 3 == 0) {
        name = names[rng() % names.size()];
        std::string& key = name.second;
        for (char& c : key)
          if (c >= 'a' && c <= 'z' && rng() % 2) c = static_cast<char>(c - 'a' + 'A');
      } else {
        name = {pick(name_pieces, 3, true), pick(name_pieces, 4, true)};
      }
      names.push_back(name);
      const std::string value = pick(value_pieces, 8, false);
      file.Set(name.first, name.second, value);
      expected[{fold(name.first), fold(name.second)}] = value;
    }
    ProfileFile back = ProfileFile::Parse(file.Serialize());
    for (const auto& [name, value] : expected) {
      ASSERT_EQ(back.Get(name.first, name.second), value) << name.first << "/" << name.second;
      ASSERT_EQ(file.Get(name.first, name.second), value) << name.first << "/" << name.second;
    }
    EXPECT_EQ(back.GetString("keep", "x"), "1");
  }
}

// Reading costs memory in proportion to the file's size whatever the file holds: lines
// that are blank or that no lookup can reach cost nothing, the others a few bytes.
TEST(ProfileFile, MemoryStaysWithinFourTimesTheFileSize) {
  constexpr std::size_t kSize = 1 << 20;
  auto repeat = [](auto&& line) {
    std::string text;
    for (std::size_t i = 0; text.size() < kSize; ++i) text += line(i);
    return text;
  };
  auto digits = [](std::size_t i, int width) {  // base-36 digits: short distinct names
    std::string name;
    for (int d = 0; d < width; ++d, i /= 36) name += "0123456789abcdefghijklmnopqrstuvwxyz"[i % 36];
    return name;
  };
  const std::string seventeen_keys = "a\nb\nc\nd\ne\nf\ng\nh\ni\nj\nk\nl\nm\nn\no\np\nq\n";  // a large section
  struct Shape {
    const char* what;
    std::string text;
    const char* section;  // a key that must still be found
    const char* key;
    const char* value;
    double limit = 4;  // times the file's size
  };
  // Nothing to index: the file's bytes alone (read without a second buffer).
  constexpr double kBytesOnly = 1.05;
  const Shape shapes[] = {
      {"bare line breaks", "[s]\nk=v\n" + repeat([](std::size_t) { return "\n"; }), "s", "k", "v", kBytesOnly},
      {"blank lines", "[s]\nk=v\n" + repeat([](std::size_t) { return " \r\n"; }), "s", "k", "v", kBytesOnly},
      {"one key over and over", "[s]\nk=v\n" + repeat([](std::size_t) { return "k\n"; }), "s", "k", "v"},
      {"two keys by turns", "[s]\nk=v\n" + repeat([](std::size_t i) { return i % 2 ? "a\n" : "b\n"; }), "s", "k",
       "v"},
      {"distinct short keys", "[s]\n" + repeat([&](std::size_t i) { return digits(i, 3) + "\n"; }) + "k=v\n", "s",
       "k", "v"},
      {"distinct short sections", repeat([&](std::size_t i) { return "[" + digits(i, 4) + "]\n"; }) + "[s]\nk=v",
       "s", "k", "v"},
      {"the same section over and over", "[s]\nk=v\n" + repeat([](std::size_t) { return "[]\n"; }), "s", "k", "v"},
      {"small sections of one-letter keys",
       repeat([&](std::size_t i) { return "[" + digits(i, 4) + "]\n" + seventeen_keys; }) +
           "[s]\nk=v",
       "s", "k", "v"},
      {"keys before any section", repeat([](std::size_t) { return "k\n"; }) + "[s]\nk=v", "s", "k", "v", kBytesOnly},
      {"a project", repeat([](std::size_t i) {
         std::string entry = "[\xB5\xDA" + std::to_string(i) + "\xCC\xF5]\r\n";  // [第i条]
         for (int k = 0; k < 9; ++k) entry += "data" + std::to_string(k) + "=" + std::to_string(k * 7) + "\r\n";
         return entry + "\xB1\xB8\xD7\xA2=r\r\n";  // 备注=r
       }) + "[s]\r\nk=v",
       "s", "k", "v"},
  };
  TempDir dir;
  for (const Shape& shape : shapes) {
    const std::string path = dir.File("shape.ini");
    WriteFileBytes(path, shape.text);
    // Every byte allocated while the file is read and looked up counts, passing buffers too.
    std::optional<ProfileFile> file;
    std::optional<std::string> found;
    const std::optional<std::size_t> held = test::PeakHeapGrowth([&] {
      file = ProfileFile::Load(path);
      if (file) found = file->Get(shape.section, shape.key);
    });
    ASSERT_TRUE(file) << shape.what;
    EXPECT_EQ(found, shape.value) << shape.what;
    if (held) {
      EXPECT_LE(*held, shape.limit * static_cast<double>(shape.text.size())) << shape.what;
    }
  }
}

TEST(ProfileFile, LoadsAndSavesFiles) {
  TempDir dir;
  const std::string path = dir.File("a.ini");
  std::optional<ProfileFile> missing = ProfileFile::Load(path);
  ASSERT_TRUE(missing);
  EXPECT_FALSE(missing->exists());
  missing->Set("s", "k", "中");
  std::string error;
  ASSERT_TRUE(missing->Save(path, &error)) << error;
  EXPECT_EQ(ReadFileBytes(path), "[s]\r\nk=\xD6\xD0\r\n");
  std::optional<ProfileFile> loaded = ProfileFile::Load(path);
  ASSERT_TRUE(loaded);
  EXPECT_TRUE(loaded->exists());
  EXPECT_EQ(loaded->GetString("s", "k"), "中");

  // Things that are no readable file are refused with the system's reason, and nothing
  // blocks (a FIFO would wait for a writer if it were opened for reading plainly).
  EXPECT_FALSE(ProfileFile::Load(dir.path().string(), &error));
  EXPECT_NE(error.find("是一个目录"), std::string::npos) << error;
  const std::string fifo = dir.File("fifo");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  EXPECT_FALSE(ProfileFile::Load(fifo, &error));
}

TEST(ProfileFile, SaveKeepsPermissionsAndLinks) {
  TempDir dir;
  const std::string real = dir.File("real.ini");
  const std::string link = dir.File("link.ini");
  WriteFileBytes(real, "[s]\r\nk=1\r\n");
  ASSERT_EQ(chmod(real.c_str(), 0640), 0);
  std::filesystem::create_symlink(real, link);
  ProfileFile file = *ProfileFile::Load(link);
  file.Set("s", "k", "2");
  ASSERT_TRUE(file.Save(link));
  EXPECT_TRUE(std::filesystem::is_symlink(link));
  EXPECT_EQ(ReadFileBytes(real), "[s]\r\nk=2\r\n");
  struct stat st;
  ASSERT_EQ(stat(real.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0640u);
}

TEST(ProfileFile, FailedSaveLeavesTheOldFileWhole) {
  TempDir dir;
  const std::string path = dir.File("p.ini");
  const std::string old_bytes = "[s]\r\nk=old\r\n";
  WriteFileBytes(path, old_bytes);
  ProfileFile file = *ProfileFile::Load(path);
  file.Set("s", "k", std::string(100000, 'x'));

  // A full disk: writes beyond the size limit fail with EFBIG instead of a signal.
  struct rlimit old_limit;
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old_limit), 0);
  auto old_handler = std::signal(SIGXFSZ, SIG_IGN);
  struct rlimit small = old_limit;
  small.rlim_cur = 4096;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  std::string error;
  const bool saved = file.Save(path, &error);
  setrlimit(RLIMIT_FSIZE, &old_limit);
  std::signal(SIGXFSZ, old_handler);

  EXPECT_FALSE(saved);
  EXPECT_NE(error.find("文件过大"), std::string::npos) << error;
  EXPECT_EQ(ReadFileBytes(path), old_bytes);
  std::size_t files = 0;
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(dir.path())) ++files;
  EXPECT_EQ(files, 1u) << "the temporary file was left behind";

  // A folder that does not exist.
  EXPECT_FALSE(file.Save(dir.File("missing/p.ini"), &error));
  EXPECT_NE(error.find("没有那个文件或目录"), std::string::npos) << error;
}

}  // namespace
}  // namespace iom
