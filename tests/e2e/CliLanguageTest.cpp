// SPDX-License-Identifier: GPL-3.0-or-later
// iomconf-cli under English: its messages are English, while a batch report keeps its
// field names and result codes (only its texts change language).
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "CliProcess.h"
#include "E2eSupport.h"
#include "support/IomsimProcess.h"
#include "support/TempDir.h"

namespace iom::test {
namespace {

using Json = nlohmann::ordered_json;

// Bytes outside ASCII: the Chinese texts have them, the English ones none.
std::size_t WideBytes(const std::string& text) {
  std::size_t n = 0;
  for (unsigned char c : text) n += c >= 0x80 ? 1 : 0;
  return n;
}

// The report object without what changes from run to run or with the language.
Json Codes(Json line) {
  for (const char* text : {"time", "duration_s", "error"}) line.erase(text);
  if (line.contains("compare") && line["compare"].is_object()) line["compare"].erase("differences");
  return line;
}

TEST(CliLanguage, ReportCodesStayAndItsTextsChangeLanguage) {
  TempDir dir;
  const Project demo = DemoProject();
  const std::string written = dir.File("written.qvl"), other = dir.File("other.qvl");
  SaveProject(written, demo);
  Project changed = DemoProject();
  changed.program.RemoveAt(0);
  SaveProject(other, changed);

  IomsimProcess sim;
  ASSERT_TRUE(sim.Start({"--tcp", "0"})) << sim.Stderr();
  const std::string lan = "127.0.0.1:" + std::to_string(sim.TcpPort());
  const CliResult setup = RunCli({"write", written, "--lan", lan, "--yes", "--no-verify"});
  ASSERT_EQ(setup.exit_code, 0) << setup.Output();

  std::vector<Json> lines;
  for (const char* language : {"zh", "en"}) {
    const CliResult compared = RunCli({"--lang", language, "compare", other, "--lan", lan, "--json", "--timeout", "2"});
    const std::vector<Json> report = JsonLines(compared.out);
    ASSERT_EQ(report.size(), 1u) << language << '\n' << compared.Output();
    lines.push_back(report[0]);
  }
  const Json& zh = lines[0];
  const Json& en = lines[1];
  ASSERT_EQ(zh.value("result", ""), "differs") << zh.dump();
  EXPECT_EQ(Codes(en), Codes(zh));
  ASSERT_TRUE(en["error"].is_string() && zh["error"].is_string()) << en.dump();
  EXPECT_GT(WideBytes(zh["error"].get<std::string>()), 0u);
  EXPECT_EQ(WideBytes(en["error"].get<std::string>()), 0u) << en["error"];
  ASSERT_EQ(en["compare"]["differences"].size(), zh["compare"]["differences"].size());
  for (std::size_t i = 0; i < en["compare"]["differences"].size(); ++i)
    EXPECT_NE(en["compare"]["differences"][i], zh["compare"]["differences"][i]) << i;
}

TEST(CliLanguage, MessagesAreEnglish) {
  TempDir dir;
  const struct {
    std::vector<std::string> args;
    std::string english;  // the first line of standard error
  } cases[] = {
      {{"--lang", "en", "show", dir.File("missing.qvl")}, "File error!"},
      {{"--lang", "en", "relay", "1", "查询", "1", "2", "3", "256"},
       "iomconf-cli: relay: 256: “Enter a whole number from 0 to 255.”"},
  };
  for (const auto& c : cases) {
    const CliResult run = RunCli(c.args);
    EXPECT_NE(run.exit_code, 0) << run.Output();
    EXPECT_EQ(run.err.substr(0, run.err.find('\n')), c.english) << run.Output();
  }
}

}  // namespace
}  // namespace iom::test
