// SPDX-License-Identifier: GPL-3.0-or-later
// iomconf-cli against iomsim over a pseudo-terminal: the serial link, by device path
// and by a COM name that the [ports] section of the working directory's settings
// file maps to the device.
#include <signal.h>

#include <gtest/gtest.h>

#include <chrono>

#include "CliProcess.h"
#include "E2eSupport.h"
#include "support/IomsimProcess.h"
#include "support/TempDir.h"

namespace iom::test {
namespace {

using namespace std::chrono_literals;

constexpr auto kLogWait = 10s;
// A command that must fail on its own ends well within this (its --timeout is a second);
// only a command that waits for ever gets near it.
constexpr auto kFailBound = 20s;
constexpr const char* kMappedPort = "COM7";

class CliPty : public ::testing::Test {
 protected:
  void StartSim(std::vector<std::string> args) {
    args.insert(args.begin(), {"--pty", "--verbose"});
    ASSERT_TRUE(m_sim.Start(args)) << m_sim.Stderr();
    WriteFileBytes(m_dir.File("qv_pV2.ini"), "[ports]\r\n" + std::string(kMappedPort) + "=" + m_sim.PtyPath() + "\r\n");
  }
  // Runs a module command in the directory of the settings file, confirming with --yes.
  CliResult Cli(std::vector<std::string> args, const std::string& port) {
    args.insert(args.end(), {"--port", port, "--yes"});
    return RunCli(args, m_dir.path().string());
  }
  std::string File(const std::string& name) const { return m_dir.File(name); }

  TempDir m_dir;
  IomsimProcess m_sim;
};

TEST_F(CliPty, ProgramPacketsClockAndRemoteByDeviceAndByComName) {
  StartSim({"--remote", "2:300"});
  Project project = DemoProject();
  (*project.packets)[2].m_text = "你好";
  SaveProject(File("demo.qvl"), project);
  const std::string device = m_sim.PtyPath();

  // Written through the device path, read back through the mapped COM name.
  for (const char* command : {"write", "packets-write"}) {
    const CliResult r = Cli({command, File("demo.qvl")}, device);
    EXPECT_EQ(r.exit_code, 0) << command << "\n" << r.Output();
  }
  const CliResult read = Cli({"read", File("back.qvl")}, kMappedPort);
  EXPECT_EQ(read.exit_code, 0) << read.Output();
  const CliResult packets = Cli({"packets-read", File("back.qvl")}, kMappedPort);
  EXPECT_EQ(packets.exit_code, 0) << packets.Output();
  const Project back = LoadProject(File("back.qvl"));
  EXPECT_EQ(Images(back.program), Images(project.program));
  for (std::size_t i = 0; i < 3; ++i) {
    DataPacket want = (*project.packets)[i];
    DataPacket got = (*back.packets)[i];
    EXPECT_EQ(got.Encode(), want.Encode()) << "packet " << i + 1;
    EXPECT_EQ(got.m_bytes, want.m_bytes) << "packet " << i + 1;
  }
  EXPECT_EQ((*back.packets)[2].m_text, "你好");

  const CliResult set = Cli({"clock-set"}, kMappedPort);
  ASSERT_EQ(set.exit_code, 0) << set.Output();
  const CliResult get = Cli({"clock-get"}, device);
  ASSERT_EQ(get.exit_code, 0) << get.Output();
  EXPECT_NEAR(ShownModuleTime(get.out), ShownModuleTime(set.out), 3) << set.Output() << get.Output();

  const CliResult learn = Cli({"learn", "wireless", "--edition", "serial"}, kMappedPort);
  EXPECT_EQ(learn.exit_code, 0) << learn.Output();
  EXPECT_NE(learn.out.find("接收到无线遥控信号，遥控参数:2 遥控码:300"), std::string::npos) << learn.Output();
}

TEST_F(CliPty, SerialOnlyEditionRefusesInfraredAndSendsNothing) {
  StartSim({"--remote", "2:300"});
  const CliResult r = Cli({"learn", "infrared", "--edition", "serial"}, kMappedPort);
  EXPECT_EQ(r.exit_code, 2) << r.Output();
  EXPECT_NE(r.err.find("infrared"), std::string::npos) << r.Output();
  EXPECT_TRUE(ReceivedFrames(m_sim.Stderr()).empty()) << m_sim.Stderr();
}

TEST_F(CliPty, ModuleThatNeverAnswersEndsAfterTheTimeout) {
  StartSim({"--drop", "1"});
  const CliResult r = Cli({"clock-get", "--timeout", "1"}, kMappedPort);
  EXPECT_EQ(r.exit_code, 3) << r.Output();
  EXPECT_NE(r.err.find("no answer from module address 1"), std::string::npos) << r.Output();
  EXPECT_LT(r.elapsed, kFailBound);
}

TEST_F(CliPty, OtherSideClosingMidTransferEndsTheCommand) {
  StartSim({"--delay", "200"});
  SaveProject(File("demo.qvl"), DemoProject());
  CliProcess cli;
  ASSERT_TRUE(cli.Start({"write", File("demo.qvl"), "--port", kMappedPort, "--yes", "--timeout", "1"},
                        m_dir.path().string()));
  ASSERT_TRUE(WaitForLog(m_sim, "V write record 3", kLogWait)) << m_sim.Stderr();
  ASSERT_EQ(m_sim.Stop(SIGKILL), 128 + SIGKILL);
  const CliResult r = cli.Finish(kFailBound + 5s);
  EXPECT_FALSE(r.timed_out);
  EXPECT_EQ(r.exit_code, 1) << r.Output();
  EXPECT_NE(r.err.find("connection to the module lost"), std::string::npos) << r.Output();
}

}  // namespace
}  // namespace iom::test
