// SPDX-License-Identifier: GPL-3.0-or-later
// iomconf-cli packets-write against iomsim with a hex packet longer than the hex reader
// takes (it would reach the module empty): refused before the question and before any
// frame, for one module and for a batch; a packet of 84 bytes, the most two-digit hex
// text the reader takes, is written, verified and read back whole.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>

#include "CliProcess.h"
#include "E2eSupport.h"
#include "support/IomsimProcess.h"
#include "support/TempDir.h"
#include "tools/HexText.h"

namespace iom::test {
namespace {

std::string Hex(int count) {
  std::string text;
  for (int i = 0; i < count; ++i) text += (i ? " " : "") + std::string(1, "0123456789abcdef"[i % 16]) + "3";
  return text;
}

std::string ProjectWithHexPacket(const TempDir& dir, const std::string& name, int count) {
  Project project;
  (*project.packets)[4].m_is_hex = 1;
  (*project.packets)[4].m_text = Hex(count);
  SaveProject(dir.File(name), project);
  return dir.File(name);
}

TEST(CliPacketLimit, AHexPacketTheModuleCannotGetIsRefusedBeforeAnyFrame) {
  TempDir dir;
  IomsimProcess sim;
  ASSERT_TRUE(sim.Start({"--tcp", "0", "--address", "1,2", "--verbose"})) << sim.Stderr();
  const std::string lan = "127.0.0.1:" + std::to_string(sim.TcpPort());
  const std::string refused = ProjectWithHexPacket(dir, "long.qvl", 100);
  const std::string named = "数据包 5 超长：十六进制文本 299 个字符（100 字节），最多 253 个字符";

  // Without --yes, with "y" waiting on its input: no question is asked.
  const CliResult one = RunCli({"packets-write", refused, "--lan", lan, "--timeout", "2"}, "", "y\n");
  EXPECT_EQ(one.exit_code, 1) << one.Output();
  EXPECT_EQ(one.Output().find("[y/n]"), std::string::npos) << one.Output();
  EXPECT_NE(one.Output().find(named), std::string::npos) << one.Output();
  const CliResult batch =
      RunCli({"packets-write", refused, "--lan", lan, "--address", "1,2", "--timeout", "2", "--json"}, "", "y\n");
  EXPECT_EQ(batch.exit_code, 1) << batch.Output();
  EXPECT_EQ(batch.Output().find("[y/n]"), std::string::npos) << batch.Output();
  const auto lines = JsonLines(batch.out);
  ASSERT_EQ(lines.size(), 2u) << batch.Output();
  for (const auto& line : lines) EXPECT_EQ(line["error"], named) << line.dump();
  EXPECT_TRUE(ReceivedFrames(sim.Stderr()).empty());

  const std::string fits = ProjectWithHexPacket(dir, "fits.qvl", 84);
  const CliResult wrote = RunCli({"packets-write", fits, "--lan", lan, "--timeout", "2"}, "", "y\n");
  ASSERT_EQ(wrote.exit_code, 0) << wrote.Output();
  EXPECT_NE(wrote.out.find("校验通过：模块中的 32 个数据包与写入时的一致。"), std::string::npos) << wrote.Output();
  // written, then read back and closed by the clock query
  EXPECT_EQ(ReceivedFrames(sim.Stderr()).size(), 2u * kModulePackets + 1);
  const CliResult read = RunCli({"packets-read", dir.File("back.qvl"), "--lan", lan, "--yes", "--timeout", "2"});
  ASSERT_EQ(read.exit_code, 0) << read.Output();
  EXPECT_EQ((*LoadProject(dir.File("back.qvl")).packets)[4].SentBytes(), HexTokenBytes(Hex(84)));
}

}  // namespace
}  // namespace iom::test
