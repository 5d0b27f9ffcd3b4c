// SPDX-License-Identifier: GPL-3.0-or-later
// A module that gives one of its answers twice (iomsim --repeat), over 200 seeded runs
// of a write with its verify: the verify never passes a module that holds something
// else, and never names a difference that is not there. What the module holds is judged
// by a compare against a second simulator that loads the first one's state and repeats
// nothing. The simulators run in this process, each on a thread of its own; the write
// and the compare take the command line's path (the batch runner, the session, the
// link) over TCP and over a pseudo-terminal.
#include <gtest/gtest.h>
#include <unistd.h>

#include <random>
#include <thread>

#include "E2eSupport.h"
#include "batch/BatchRun.h"
#include "sim/SimServer.h"
#include "support/TempDir.h"

namespace iom::test {
namespace {

using namespace std::chrono_literals;

constexpr int kRuns = 200;
constexpr unsigned kBaud = 38400;

// A simulator whose server loop runs on a thread of its own until Stop.
class SimThread {
 public:
  explicit SimThread(const SimOptions& options) : m_server(options) {}
  ~SimThread() { Stop(); }
  SimThread(const SimThread&) = delete;
  SimThread& operator=(const SimThread&) = delete;

  bool Start() {
    std::string error;
    if (!m_server.Start(&error, false)) {
      ADD_FAILURE() << error;
      return false;
    }
    m_thread = std::thread([this] { m_server.Run(); });
    return true;
  }
  void Stop() {
    if (!m_thread.joinable()) return;
    const char stop = SimServer::kStopByte;
    EXPECT_EQ(::write(m_server.StopFd(), &stop, 1), 1);
    m_thread.join();
  }
  // The link to it: its TCP port, else its pseudo-terminal.
  batch::ResolvedLink Link() const {
    batch::ResolvedLink link;
    if (m_server.TcpPort() != 0) {
      link.given.kind = batch::LinkKind::Lan;
      link.host = "127.0.0.1";
      link.tcp_port = m_server.TcpPort();
      link.identity = link.host + ":" + std::to_string(link.tcp_port);
    } else {
      link.given.kind = batch::LinkKind::Serial;
      link.device = m_server.PtyPath();
      link.portnr = 1;
      link.identity = link.device;
    }
    link.given.text = link.identity;
    link.given.addresses = {1};
    return link;
  }
  std::uint64_t FramesTaken() const { return m_server.FramesTaken(); }

 private:
  SimServer m_server;
  std::thread m_thread;
};

SimOptions Options(bool pty, const std::string& state) {
  SimOptions o;
  if (pty) o.m_pty = true;
  else o.m_tcp_port = 0;
  o.m_state = state;
  o.m_remote = RemoteReport{};  // never waits for a terminal
  return o;
}

batch::TargetOutcome RunTarget(const batch::BatchWork& work, const batch::ResolvedLink& link) {
  EventLoop loop;
  batch::TargetOutcome outcome;
  batch::RunBatch(work, {link}, {batch::BatchTarget{0, 1, "module", ""}}, loop,
                  [&outcome](batch::TargetOutcome ended) { outcome = std::move(ended); });
  return outcome;
}

// Entries of every shape the example holds and a text longer than a read record, or one
// of them over and over (the answers then look alike).
InstructionList MakeProgram(std::mt19937& rng) {
  static const Project demo = DemoProject();
  std::vector<Instruction> pool = demo.program.Entries();
  pool.push_back(LongTextEntry());
  const std::size_t count = 1 + rng() % 8;
  const bool alike = rng() % 2 == 0;
  const Instruction& one = pool[rng() % pool.size()];
  InstructionList program;
  for (std::size_t i = 0; i < count; ++i) program.Append(alike ? one : pool[rng() % pool.size()]);
  return program;
}

TEST(RepeatedAnswerProperty, AVerifyAgreesWithACompareMadeWithoutRepeats) {
  TempDir dir;
  PacketTable no_packets;
  int repeats_in_read_back = 0, paced = 0, read_twice = 0, differing = 0;
  for (int seed = 0; seed < kRuns; ++seed) {
    std::mt19937 rng(static_cast<std::mt19937::result_type>(seed));
    InstructionList program = MakeProgram(rng);
    const auto count = static_cast<unsigned>(program.Count());
    // A verify's answers: count + 1 acknowledgements, count + 1 records read back and
    // the closing query's; the repeat falls on any of them, or after them all.
    const unsigned answers = 2 * count + 3;
    const unsigned repeat = 1 + rng() % (answers + 2);
    // A third of the modules store what they are sent (-1); the others one record
    // altered (count + 1: a record that is not written, so none).
    const int altered = rng() % 3 == 0 ? -1 : static_cast<int>(rng() % (count + 2));
    const bool pty = seed % 2 == 1;
    const bool in_read_back = repeat > count + 1 && repeat <= answers;
    // At once (an answer and its repeat in one write: the repeat came before the next
    // request went out), or at a line rate: the repeat then comes byte by byte after the
    // next request went out, and nothing tells it from that request's answer. Half the
    // repeats in a read-back come so (a slow line costs time).
    const unsigned baud = in_read_back && rng() % 2 == 0 ? kBaud : 0;
    const std::string state = dir.File("m" + std::to_string(seed) + ".state");
    SCOPED_TRACE(::testing::Message() << "seed " << seed << ": " << count << " entries, --repeat " << repeat
                                      << (altered >= 0 ? " --alter-record " + std::to_string(altered) : "")
                                      << (baud != 0 ? " --baud " + std::to_string(baud) : "")
                                      << (pty ? " over a pty" : " over TCP"));

    SimOptions repeating = Options(pty, state);
    repeating.m_repeat = {repeat};
    repeating.m_baud = baud;
    if (altered >= 0) repeating.m_alter = RecordAlteration{static_cast<std::uint16_t>(altered), std::nullopt};
    batch::BatchWork write;
    write.operation = batch::BatchOperation::Write;
    write.timeout = 5s;
    write.entries = count;
    write.outgoing = MakeOutgoingProgram(program, Edition::Full);
    write.summary = SummarizeImages(write.outgoing->images);
    batch::TargetOutcome written;
    std::uint64_t frames = 0;
    {
      SimThread sim(repeating);
      ASSERT_TRUE(sim.Start());
      written = RunTarget(write, sim.Link());
      sim.Stop();
      frames = sim.FramesTaken();
    }

    SimOptions faithful = Options(false, state);
    batch::BatchWork compare;
    compare.operation = batch::BatchOperation::Compare;
    compare.timeout = 5s;
    compare.entries = count;
    compare.program = &program;
    compare.packets = &no_packets;
    compare.summary = SummarizeImages(ProgramImages(program, Edition::Full));
    batch::TargetOutcome compared;
    {
      SimThread sim(faithful);
      ASSERT_TRUE(sim.Start());
      compared = RunTarget(compare, sim.Link());
    }

    ASSERT_TRUE(compared.result == batch::TargetResult::Ok || compared.result == batch::TargetResult::Differs)
        << compared.error;
    // One answer given twice: a second read-back is always clean, so a verdict comes.
    ASSERT_TRUE(written.result == batch::TargetResult::Ok || written.result == batch::TargetResult::Differs)
        << written.error;
    EXPECT_EQ(written.result, compared.result) << written.error << compared.error;
    // Each read-back: count + 1 records and the closing query (a header that differs: 1 and 1).
    const bool header_differs = written.check && written.check->header_differs;
    const std::uint64_t reads = frames - (count + 1);
    read_twice += reads == 2 * (header_differs ? 2 : count + 2);
    repeats_in_read_back += in_read_back;
    paced += baud != 0;
    differing += compared.result == batch::TargetResult::Differs;
  }
  // The seeds reach what the test is for.
  EXPECT_GE(repeats_in_read_back, kRuns / 3);
  EXPECT_GE(paced, kRuns / 10);
  EXPECT_GE(read_twice, kRuns / 4);
  EXPECT_GE(differing, kRuns / 4);
  EXPECT_LE(differing, kRuns * 3 / 4);
  std::printf("runs %d: repeat in the read-back %d (at %u baud %d), read twice %d, module differs %d\n", kRuns,
              repeats_in_read_back, kBaud, paced, read_twice, differing);
}

}  // namespace
}  // namespace iom::test
