// SPDX-License-Identifier: GPL-3.0-or-later
// A batch given bad input, and batches that end in other ways than their own: what is
// refused before anything is sent, what a read's --force replaces, what the report and
// the table say, and every target getting its report line whatever ends the batch.
#include <fcntl.h>
#include <linux/fs.h>
#include <signal.h>
#include <spawn.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <nlohmann/json.hpp>
#include <sstream>
#include <thread>

#include "CliProcess.h"
#include "E2eSupport.h"
#include "support/IomsimProcess.h"
#include "support/TempDir.h"
#include "tools/PacketListRows.h"

extern char** environ;

namespace iom::test {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr auto kLogWait = 10s;

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);)
    if (!line.empty()) lines.push_back(line);
  return lines;
}

bool Has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

std::size_t Count(const std::string& text, const std::string& part) {
  std::size_t n = 0;
  for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

using Json = nlohmann::ordered_json;

// Whether the text holds `part` (a reason in a report's error).
bool Has(const Json& text, const std::string& part) { return text.is_string() && Has(text.get<std::string>(), part); }

// Text a terminal shows as it is: valid UTF-8 with no control bytes but line ends.
bool CleanText(const std::string& text) {
  for (std::size_t i = 0; i < text.size();) {
    const auto b = static_cast<unsigned char>(text[i]);
    const std::size_t n = b < 0x80 ? 1 : (b & 0xE0) == 0xC0 ? 2 : (b & 0xF0) == 0xE0 ? 3 : (b & 0xF8) == 0xF0 ? 4 : 0;
    if (n == 0 || i + n > text.size() || (b < 0x20 && b != '\n') || b == 0x7F) return false;
    for (std::size_t k = 1; k < n; ++k)
      if ((static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80) return false;
    i += n;
  }
  return true;
}

// A folder that takes no new files, for root too (the immutable flag), undone at the end.
class UnwritableFolder {
 public:
  explicit UnwritableFolder(const std::string& path) : m_path(path) {
    fs::create_directories(path);
    if (::geteuid() != 0) {
      m_made = ::chmod(path.c_str(), 0555) == 0;
      return;
    }
    SetImmutable(true);
  }
  ~UnwritableFolder() {
    if (::geteuid() != 0) ::chmod(m_path.c_str(), 0755);
    else if (m_made) SetImmutable(false);
  }
  bool Made() const { return m_made; }

 private:
  void SetImmutable(bool on) {
    const int fd = ::open(m_path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    int flags = 0;
    bool done = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
    flags = on ? flags | FS_IMMUTABLE_FL : flags & ~FS_IMMUTABLE_FL;
    done = done && ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
    ::close(fd);
    m_made = on && done;
  }

  std::string m_path;
  bool m_made = false;
};

class CliBatchInput : public ::testing::Test {
 protected:
  void SetUp() override { SaveProject(File("demo.qvl"), DemoProject()); }
  std::string File(const std::string& name) const { return m_dir.File(name); }
  std::string Cwd() const { return m_dir.path().string(); }
  static std::string Lan(const IomsimProcess& sim) { return "127.0.0.1:" + std::to_string(sim.TcpPort()); }
  CliResult Cli(const std::vector<std::string>& args, const std::string& stdin_text = "") {
    return RunCli(args, Cwd(), stdin_text, 30s);
  }

  TempDir m_dir;
};

// A closed terminal (SIGHUP) ends the batch as Ctrl+C does: the target being worked on
// stops after its frame and says how far it got, the others are reported not started,
// and every target has its complete line in the report. (A reader gone from a pipe
// does not end it: CliLostOutputTest.)
TEST_F(CliBatchInput, AnEndingOtherThanCtrlCGivesEveryTargetItsLine) {
  struct Case {
    const char* what;
    std::function<CliResult(const std::vector<std::string>&, const IomsimProcess&)> run;
  };
  const Case cases[] = {
      {"SIGHUP",
       [&](const std::vector<std::string>& args, const IomsimProcess& sim) {
         CliProcess cli;
         EXPECT_TRUE(cli.Start(args, Cwd()));
         EXPECT_TRUE(WaitForLog(sim, "V write record 4,", kLogWait)) << sim.Stderr();
         cli.Signal(SIGHUP);
         return cli.Finish(30s);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Slow answers leave the ending time to come while the first module is written.
    IomsimProcess sim;
    ASSERT_TRUE(sim.Start({"--pty", "--address", "1-3", "--delay", "50", "--verbose"})) << sim.Stderr();
    const std::string report = File(std::string("r-") + (c.what[0] == 'S' ? "hup" : "pipe") + ".jsonl");
    const CliResult r =
        c.run({"write", File("demo.qvl"), "--port", sim.PtyPath(), "--address", "1-3", "--yes", "--report", report},
              sim);
    EXPECT_EQ(r.exit_code, 1) << r.Output();
    std::vector<Json> lines = JsonLines(ReadFileBytes(report));
    ASSERT_EQ(lines.size(), 3u) << ReadFileBytes(report);
    for (Json& line : lines) EXPECT_EQ(line["result"], "interrupted") << line;
    EXPECT_TRUE(Has(ReportOf(lines, sim.PtyPath() + " addr 3")["error"], "not started"));

    // The first module says how far it got, and that is what the module was sent.
    Json first = ReportOf(lines, sim.PtyPath() + " addr 1");
    Json& stopped = first["stopped_at"];
    ASSERT_TRUE(first["entries"].is_number() && stopped["done"].is_number() && stopped["phase"].is_string()) << first;
    const int entries = first["entries"].get<int>(), done = stopped["done"].get<int>();
    EXPECT_EQ(stopped["total"], 11);
    const std::string log = sim.Stderr();
    if (stopped["phase"] == "write") {
      EXPECT_GE(done, 3);
      EXPECT_EQ(entries, done);
      EXPECT_TRUE(Has(log, "V write record " + std::to_string(done) + ",")) << log;
      EXPECT_FALSE(Has(log, "V write record " + std::to_string(done + 2) + ",")) << log;
    } else {
      EXPECT_EQ(stopped["phase"], "verify");
      EXPECT_EQ(entries, 11);  // all written; the read-back stopped
    }
    EXPECT_FALSE(Has(log, "(module 3)")) << log;
  }
}

// Everything a batch can check is checked before the first frame: the targets, the
// devices and hosts they name, the folder a read writes into, the report; a refused or
// declined batch leaves no folder behind.
TEST_F(CliBatchInput, WhatCannotWorkIsRefusedBeforeAnythingIsSent) {
  fs::create_directories(File("a"));
  fs::create_directories(File("b"));
  IomsimProcess sim, twin;
  ASSERT_TRUE(sim.Start({"--pty", "--tcp", "0", "--address", "1,2", "--verbose", "--link", File("a/tty")}))
      << sim.Stderr();
  ASSERT_TRUE(twin.Start({"--pty", "--verbose", "--link", File("b/tty")})) << twin.Stderr();
  const std::string pty = sim.PtyPath(), port = std::to_string(sim.TcpPort());
  WriteFileBytes(File("qv_pV2.ini"), "[ports]\r\nCOM7=" + pty + "\r\n");
  WriteFileBytes(File("localhost.txt"), "port=COM7 address=1\nlan=localhost:" + port + " address=2\n");
  WriteFileBytes(File("zeros.txt"), "# bench\nlan=127.000.0.1:" + port + "\n");
  WriteFileBytes(File("elf.txt"), std::string("\x7f" "ELF\x02\x01\x01\0\0\0\0\xff\xfe\x03\0>\0\n", 17) + "port=COM7\n");
  WriteFileBytes(File("nul.txt"), "port=COM7 address=1\nport=" + pty + std::string("\0x", 2) + " address=2\n");
  UnwritableFolder locked(File("locked"));
  ASSERT_TRUE(locked.Made());
  ASSERT_EQ(::mkfifo(File("r.fifo").c_str(), 0600), 0);
  const std::string demo = File("demo.qvl"), out = File("out"), report = File("r.jsonl");

  struct Case {
    std::vector<std::string> args;
    int exit_code;
    std::vector<std::string> said;
    std::string stdin_text = "";
  };
  const std::vector<Case> cases = {
      {{"write", demo, "--targets", File("localhost.txt"), "--yes", "--report", report},
       2, {File("localhost.txt") + ":2: lan=localhost:" + port, "'localhost'"}},
      {{"write", demo, "--targets", File("zeros.txt"), "--yes"}, 2, {File("zeros.txt") + ":2: ", "127.000.0.1"}},
      {{"clock-get", "--port", "COM7", "--lan", "127.1:" + port}, 2, {"--lan 127.1:" + port + ": '127.1'"}},
      {{"clock-get", "--targets", File("elf.txt")}, 2, {File("elf.txt") + ":1: '?ELF"}},
      {{"write", demo, "--targets", File("nul.txt"), "--yes"}, 2, {File("nul.txt") + ":2: ", "0x00"}},
      {{"clock-get", "--port", "COM60"}, 2, {"COM60", "[ports]", File("qv_pV2.ini"), "COM60=/dev/"}},
      {{"clock-get", "--port", "COM60", "--address", "1,2"}, 2, {"COM60", "[ports]", File("qv_pV2.ini")}},
      {{"read", "--output-dir", File("locked/out"), "--port", pty, "--address", "1,2", "--yes"},
       1, {"--output-dir", File("locked")}},
      {{"read", "--output-dir", File("locked"), "--port", pty, "--address", "1,2", "--yes"},
       1, {"--output-dir", File("locked")}},
      {{"read", "--output-dir", out, "--port", File("a/tty"), "--port", File("b/tty"), "--yes"},
       2, {"would both be saved as"}},
      {{"read", "--output-dir", out, "--port", pty, "--address", "1,2"}, 1, {"cancelled"}, "n\n"},
      {{"clock-get", "--port", pty, "--address", "1,2", "--report", File("r.fifo")}, 2, {File("r.fifo"), "FIFO"}},
  };
  for (const Case& c : cases) {
    const std::string shown = ::testing::PrintToString(c.args);
    const CliResult r = Cli(c.args, c.stdin_text);
    EXPECT_FALSE(r.timed_out) << shown;
    EXPECT_EQ(r.exit_code, c.exit_code) << shown << "\n" << r.Output();
    for (const std::string& part : c.said) EXPECT_TRUE(Has(r.err, part)) << shown << ": " << part << "\n" << r.err;
    EXPECT_TRUE(CleanText(r.err)) << shown << "\n" << r.err;
    EXPECT_TRUE(ReceivedFrames(sim.Stderr()).empty()) << shown << "\n" << sim.Stderr();
    EXPECT_TRUE(ReceivedFrames(twin.Stderr()).empty()) << shown << "\n" << twin.Stderr();
    EXPECT_FALSE(fs::exists(out)) << shown;
    EXPECT_FALSE(fs::exists(File("locked/out"))) << shown;
    EXPECT_FALSE(fs::exists(report)) << shown;
  }
}

// --force replaces a file that is there with what the module holds: nothing of the old
// file stays, neither the packets of a read nor the program of a packets-read.
TEST_F(CliBatchInput, ReadWithForceReplacesTheFileWithTheModule) {
  IomsimProcess sim;
  ASSERT_TRUE(sim.Start({"--pty", "--address", "1,2"})) << sim.Stderr();
  const Project old = DemoProject();
  const std::vector<std::string> empty_packets = PacketListRows(PacketTable{});
  ASSERT_NE(PacketListRows(*old.packets), empty_packets) << "the old file needs packets";
  ASSERT_GT(old.program.Count(), 0u);
  const std::string stem = fs::path(sim.PtyPath()).filename().string();
  for (const char* command : {"read", "packets-read"}) {
    SCOPED_TRACE(command);
    fs::remove_all(File("out"));
    fs::create_directories(File("out"));
    for (int a = 1; a <= 2; ++a) SaveProject(File("out/" + stem + "-addr" + std::to_string(a) + ".qvl"), old);
    const CliResult r =
        Cli({command, "--output-dir", File("out"), "--port", sim.PtyPath(), "--address", "1,2", "--yes", "--force"});
    ASSERT_EQ(r.exit_code, 0) << r.Output();
    for (int a = 1; a <= 2; ++a) {
      const Project now = LoadProject(File("out/" + stem + "-addr" + std::to_string(a) + ".qvl"));
      // The module holds no program and empty packets.
      EXPECT_EQ(now.program.Count(), 0u);
      EXPECT_EQ(PacketListRows(*now.packets), empty_packets);
    }
  }
}

// What the table, the report and the single command say about a write, and where a
// report line starts.
TEST_F(CliBatchInput, TheOutcomeSaysWhatWasCheckedAndWhereItWent) {
  IomsimProcess sim;
  ASSERT_TRUE(sim.Start({"--pty", "--address", "1,2"})) << sim.Stderr();
  const std::string demo = File("demo.qvl");

  // Nothing checked is said so, in the single command's text, the table and the report.
  const CliResult single = Cli({"write", demo, "--port", sim.PtyPath(), "--yes", "--no-verify"});
  EXPECT_EQ(single.exit_code, 0) << single.Output();
  EXPECT_TRUE(Has(single.out, "全部数据已写入！（未校验）")) << single.Output();
  const CliResult packets = Cli({"packets-write", demo, "--port", sim.PtyPath(), "--yes", "--no-verify"});
  EXPECT_TRUE(Has(packets.out, "全部数据包已写入！（未校验）")) << packets.Output();

  // A report whose last line lost its line break: the new lines start lines of their own.
  WriteFileBytes(File("r.jsonl"), "{\"cut\":");
  const CliResult unverified = Cli({"write", demo, "--port", sim.PtyPath(), "--address", "1,2", "--yes",
                                    "--no-verify", "--report", File("r.jsonl")});
  EXPECT_EQ(unverified.exit_code, 0) << unverified.Output();
  EXPECT_EQ(Count(unverified.out, "ok (not verified)"), 2u) << unverified.out;
  const CliResult verified =
      Cli({"write", demo, "--port", sim.PtyPath(), "--address", "1", "--yes", "--report", File("r.jsonl")});
  EXPECT_EQ(verified.exit_code, 0) << verified.Output();
  EXPECT_FALSE(Has(verified.out, "not verified")) << verified.out;
  const std::vector<std::string> lines = Lines(ReadFileBytes(File("r.jsonl")));
  ASSERT_EQ(lines.size(), 4u) << ReadFileBytes(File("r.jsonl"));
  EXPECT_EQ(lines[0], "{\"cut\":");
  for (std::size_t i = 1; i < 4; ++i) {
    Json line = JsonLines(lines[i]).at(0);
    ASSERT_TRUE(line.is_object()) << lines[i];
    EXPECT_EQ(line.begin().key(), "time") << lines[i];
    EXPECT_EQ(line["verified"], i == 3) << lines[i];
  }

  // A file that cannot be saved is named once in the reason.
  const std::string stem = fs::path(sim.PtyPath()).filename().string();
  const std::string blocked = File("out/" + stem + "-addr1.qvl");
  fs::create_directories(blocked);  // a folder where the file would go
  const CliResult read = Cli({"read", "--output-dir", File("out"), "--port", sim.PtyPath(), "--yes", "--force",
                              "--json"});
  EXPECT_EQ(read.exit_code, 1) << read.Output();
  std::vector<Json> result = JsonLines(read.out);
  ASSERT_EQ(result.size(), 1u) << read.out;
  EXPECT_EQ(result[0]["program_file"], blocked) << read.out;
  ASSERT_TRUE(result[0]["error"].is_string()) << read.out;
  const std::string error = result[0]["error"];
  EXPECT_TRUE(Has(error, "文件保存失败！")) << read.out;
  EXPECT_EQ(Count(error, blocked), 1u) << "named once in the error\n" << read.out;
}

// ./qv_pV2.ini that cannot be a settings file is passed over for the config folder, as
// a file named with --settings would be refused: said once, and the command goes on.
TEST_F(CliBatchInput, AnUnusableSettingsFileHereIsSaidOnce) {
  IomsimProcess sim;
  ASSERT_TRUE(sim.Start({"--pty"})) << sim.Stderr();
  const std::string here = File("qv_pV2.ini");
  fs::create_directories(File("xdg/iomconf"));
  WriteFileBytes(File("xdg/iomconf/qv_pV2.ini"), "[ports]\r\nCOM7=" + sim.PtyPath() + "\r\n");
  const char* old_xdg = std::getenv("XDG_CONFIG_HOME");
  const std::string kept = old_xdg != nullptr ? old_xdg : "";
  ::setenv("XDG_CONFIG_HOME", File("xdg").c_str(), 1);
  const std::vector<std::pair<const char*, std::function<void()>>> cases = {
      {"a folder", [&] { fs::create_directories(here); }},
      {"a FIFO", [&] { ::mkfifo(here.c_str(), 0600); }},
      {"a dangling link", [&] { fs::create_symlink(File("gone.ini"), here); }},
      {"NUL bytes", [&] { WriteFileBytes(here, std::string("[ports]\r\nCOM7=/dev/null\0\r\n", 26)); }},
  };
  for (const auto& [what, make] : cases) {
    SCOPED_TRACE(what);
    fs::remove_all(here);
    make();
    const CliResult r = Cli({"clock-get", "--port", "COM7"});
    EXPECT_EQ(r.exit_code, 0) << r.Output();
    EXPECT_EQ(Count(r.err, here), 1u) << r.err;
    EXPECT_TRUE(Has(r.err, File("xdg/iomconf/qv_pV2.ini"))) << r.err;
  }
  fs::remove_all(here);
  // The same file named outright is refused.
  WriteFileBytes(File("nul.ini"), std::string("[ports]\r\nCOM7=/dev/null\0\r\n", 26));
  const CliResult named = Cli({"clock-get", "--port", "COM7", "--settings", File("nul.ini")});
  EXPECT_EQ(named.exit_code, 2) << named.Output();
  if (old_xdg != nullptr) ::setenv("XDG_CONFIG_HOME", kept.c_str(), 1);
  else ::unsetenv("XDG_CONFIG_HOME");
}

}  // namespace
}  // namespace iom::test
