// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What the link benchmarks share (a header, since every bench/*.cpp is a program of
// its own): iomsim as a child process, the configurator's side in this process (a
// ModuleSession with an event loop as its UI thread), a program of many entries, and
// the measurement of a write all followed by a read all.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "app/OperationPrompts.h"
#include "link/Crc16.h"
#include "link/Frame.h"
#include "link/ModuleHost.h"
#include "link/ModuleLink.h"
#include "link/ModuleSession.h"
#include "model/Bytes.h"
#include "platform/EventLoop.h"

extern char** environ;

namespace iom::bench {

using Clock = std::chrono::steady_clock;

// Bits per character on a 8N1 line: start bit, 8 data bits, stop bit.
constexpr double kBitsPerByte = 10.0;
constexpr std::size_t kProgramEntries = 2000;
// How long a transfer may sit without any received byte before the run is given up.
constexpr auto kIdleLimit = std::chrono::seconds(10);

// iomsim, started with the given arguments; its announcements read from stdout.
class SimChild {
 public:
  explicit SimChild(std::vector<std::string> args) {
    int out[2];
    if (::pipe2(out, O_CLOEXEC) != 0) return;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    args.insert(args.begin(), IOMSIM_PATH);
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    if (::posix_spawn(&m_pid, IOMSIM_PATH, &actions, nullptr, argv.data(), environ) != 0) m_pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    ::close(out[1]);
    ReadAnnouncements(out[0]);
    ::close(out[0]);
  }
  ~SimChild() {
    if (m_pid <= 0) return;
    ::kill(m_pid, SIGTERM);
    ::waitpid(m_pid, nullptr, 0);
  }
  SimChild(const SimChild&) = delete;
  SimChild& operator=(const SimChild&) = delete;

  int TcpPort() const { return m_tcp_port; }
  const std::string& PtyPath() const { return m_pty_path; }
  bool Ready() const { return m_pid > 0 && (m_tcp_port > 0 || !m_pty_path.empty()); }

 private:
  void ReadAnnouncements(int fd) {
    std::string text;
    pollfd p{fd, POLLIN, 0};
    while (text.find('\n') == std::string::npos && ::poll(&p, 1, 10000) > 0) {
      char block[256];
      const ssize_t got = ::read(fd, block, sizeof block);
      if (got <= 0) break;
      text.append(block, static_cast<std::size_t>(got));
    }
    if (text.rfind("tcp ", 0) == 0) m_tcp_port = std::atoi(text.c_str() + 4);
    if (text.rfind("pty ", 0) == 0) m_pty_path = text.substr(4, text.find('\n') - 4);
  }

  pid_t m_pid = -1;
  int m_tcp_port = -1;
  std::string m_pty_path;
};

// Answers every question with Yes and keeps the last message.
class QuietPrompter : public Prompter {
 public:
  MsgAnswer Show(const MessageSpec& box) override {
    if (box.buttons == MsgButtons::YesNo) return MsgAnswer::Yes;
    m_last = box.text;
    return MsgAnswer::Ok;
  }
  std::optional<std::string> AskOpenPath() override { return std::nullopt; }
  std::optional<std::string> AskSavePath() override { return std::nullopt; }
  const std::string& Last() const { return m_last; }

 private:
  std::string m_last;
};

// The window's part, without a window: the program and packets, nothing drawn.
class BenchHost : public ModuleHost {
 public:
  InstructionList& Program() override { return m_program; }
  PacketTable& Packets() override { return *m_packets; }
  void ProgramChanged() override {}
  void SetProgressRange(int, int) override {}
  void SetProgressPos(int) override {}
  void OperationEnded(const Outcome& outcome) override { ShowOutcome(m_prompter, outcome); }
  Edition GetEdition() const override { return Edition::Full; }
  std::int64_t NowUtc() override { return 0; }

  QuietPrompter m_prompter;

 private:
  InstructionList m_program;
  std::unique_ptr<PacketTable> m_packets = std::make_unique<PacketTable>();
};

// Notes when each frame is handed to the transport it stands in front of.
class SendClock : public FrameTransport {
 public:
  void SetInner(FrameTransport* inner) { m_inner = inner; }
  bool IsOpen() const override { return m_inner != nullptr && m_inner->IsOpen(); }
  void Send(const std::uint8_t* bytes, std::size_t n) override {
    m_sends.push_back(Clock::now());
    if (m_inner != nullptr) m_inner->Send(bytes, n);
  }
  std::vector<Clock::time_point> Take() { return std::exchange(m_sends, {}); }

 private:
  FrameTransport* m_inner = nullptr;
  std::vector<Clock::time_point> m_sends;
};

// The configurator's side: the event loop is this thread's UI loop. Frames pass the
// send clock on their way to the real transport.
struct Configurator {
  EventLoop loop;
  BenchHost host;
  ModuleLink link{Edition::Full};
  ModuleSession session{host, link};
  SendClock clock;

  void TimeLan(FrameTransport& lan) {
    clock.SetInner(&lan);
    link.SetLan(&clock);
  }
  void TimeSerial(FrameTransport& serial) {
    clock.SetInner(&serial);
    link.SetSerial(&clock);
  }
};

// `count` entries whose images are 5, 9 and 14 bytes long (all fit one read record).
inline InstructionList MakeProgram(std::size_t count) {
  const std::vector<std::vector<std::uint8_t>> images{
      {5, 0x00, 1, 1, 3},
      {9, 0x80, 2, 1, 1, 0, 0, 2, 88},
      {14, 0x80, 10, 1, 5, 8, 'L', 'I', 'G', 'H', 'T', ' ', 'O', 'N'},
  };
  InstructionList program;
  program.Reserve(count);
  for (std::size_t i = 0; i < count; ++i) {
    Instruction entry;
    const auto& image = images[i % images.size()];
    for (std::size_t j = 0; j < image.size(); ++j) entry.SetImageByte(static_cast<std::uint8_t>(j), image[j]);
    program.Append(entry);
  }
  return program;
}

// Bytes on the wire, both directions, for a write all and a read all of `program`.
inline std::size_t WireBytes(const InstructionList& program) {
  constexpr std::size_t kHeaderRecord = 14;
  const std::size_t records = program.Count() + 1;
  std::size_t bytes = kHeaderRecord + kDataFrameOverhead + kAckFrameSize;  // write: the header
  for (std::size_t i = 0; i < program.Count(); ++i)
    bytes += program.At(i).ImageLength(Edition::Full) + kDataFrameOverhead + kAckFrameSize;
  bytes += records * (kRequestFrameSize + kReadRecordLength + kReadResponseOverhead);  // read
  return bytes;
}

inline double CpuSeconds() {
  rusage usage{};
  ::getrusage(RUSAGE_SELF, &usage);
  auto seconds = [](const timeval& t) { return static_cast<double>(t.tv_sec) + t.tv_usec / 1e6; };
  return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

struct TransferFigures {
  bool ok = false;
  std::size_t frames = 0;  // command frames sent (each answered once)
  double wall_seconds = 0;
  double cpu_seconds = 0;  // this process: UI thread and receive thread
  std::vector<Clock::time_point> sends;  // when each frame was handed over for sending
};

// The time each frame and its answer take on a line of `baud`, in the order sent.
inline std::vector<double> FrameLineSeconds(const InstructionList& program, unsigned baud) {
  std::vector<double> seconds;
  auto add = [&](std::size_t bytes) { seconds.push_back(static_cast<double>(bytes) * kBitsPerByte / baud); };
  add(kReadRecordLength + kDataFrameOverhead + kAckFrameSize);
  for (std::size_t i = 0; i < program.Count(); ++i)
    add(program.At(i).ImageLength(Edition::Full) + kDataFrameOverhead + kAckFrameSize);
  for (std::size_t k = 0; k <= program.Count(); ++k)
    add(kRequestFrameSize + kReadRecordLength + kReadResponseOverhead);
  return seconds;
}

// The median time, in microseconds, from one frame being sent to the next beyond what
// the first frame and its answer take on the line: the per-frame overhead, untouched by
// the few frames that a busy machine delays by milliseconds. The gap between the last
// write and the first read is left out.
inline double MedianOverheadUs(const TransferFigures& f, const std::vector<double>& line_seconds,
                               std::size_t phase_end) {
  std::vector<double> overhead;
  for (std::size_t i = 0; i + 1 < f.sends.size() && i < line_seconds.size(); ++i) {
    if (i == phase_end) continue;
    const double interval = std::chrono::duration<double>(f.sends[i + 1] - f.sends[i]).count();
    overhead.push_back((interval - line_seconds[i]) * 1e6);
  }
  if (overhead.empty()) return 0;
  std::nth_element(overhead.begin(), overhead.begin() + overhead.size() / 2, overhead.end());
  return overhead[overhead.size() / 2];
}

// Runs one operation to its end; false when it stalls.
inline bool RunToIdle(Configurator& c) {
  return c.loop.RunUntil([&c] { return c.session.State() == OperationState::Idle; },
                         std::chrono::duration_cast<std::chrono::milliseconds>(kIdleLimit));
}

// Writes `program` to the module and reads it back, timing both together.
inline TransferFigures WriteAllReadAll(Configurator& c, const InstructionList& program) {
  TransferFigures f;
  c.host.Program() = program;
  c.clock.Take();
  const double cpu0 = CpuSeconds();
  const auto t0 = Clock::now();
  c.session.WriteAll();
  const bool wrote = RunToIdle(c);
  c.session.ReadAll();
  const bool read = wrote && RunToIdle(c);
  f.wall_seconds = std::chrono::duration<double>(Clock::now() - t0).count();
  f.cpu_seconds = CpuSeconds() - cpu0;
  f.frames = 2 * (program.Count() + 1);
  f.sends = c.clock.Take();
  f.ok = wrote && read && c.host.Program() == program;
  if (!f.ok) std::fprintf(stderr, "transfer failed (wrote %d, read %d): %s\n", wrote, read, c.host.m_prompter.Last().c_str());
  return f;
}

// Prints the configurator's total time against the line-rate minimum, and against a
// direct client's on the same kind of link, and returns the overhead over the minimum
// in percent.
inline double ReportAgainstLineRate(const char* what, const TransferFigures& configurator,
                                    const TransferFigures& direct, const InstructionList& program, unsigned baud) {
  const std::size_t bytes = WireBytes(program);
  const double minimum = static_cast<double>(bytes) * kBitsPerByte / baud;
  auto percent = [minimum](double seconds) { return (seconds / minimum - 1.0) * 100.0; };
  auto per_frame_us = [](double seconds, std::size_t frames) { return seconds / static_cast<double>(frames) * 1e6; };
  std::printf("%s: %zu bytes on the wire, line-rate minimum %.2f s\n", what, bytes, minimum);
  std::printf("  direct client:  %.2f s, %+.2f%% (%.0f us per frame: simulator and kernel)\n", direct.wall_seconds,
              percent(direct.wall_seconds), per_frame_us(direct.wall_seconds - minimum, direct.frames));
  std::printf("  configurator:   %.2f s, %+.2f%% (%.0f us per frame), %.1f us CPU per frame\n",
              configurator.wall_seconds, percent(configurator.wall_seconds),
              per_frame_us(configurator.wall_seconds - minimum, configurator.frames),
              per_frame_us(configurator.cpu_seconds, configurator.frames));
  std::printf("  configurator above the direct client: %+.2f%% of the minimum (%.0f us per frame)\n",
              (configurator.wall_seconds - direct.wall_seconds) / minimum * 100.0,
              per_frame_us(configurator.wall_seconds - direct.wall_seconds, configurator.frames));
  const std::vector<double> line = FrameLineSeconds(program, baud);
  const double direct_median = MedianOverheadUs(direct, line, program.Count());
  const double configurator_median = MedianOverheadUs(configurator, line, program.Count());
  const double mean_frame_us = minimum / static_cast<double>(configurator.frames) * 1e6;
  std::printf("  median per frame above the line time: direct %.0f us, configurator %.0f us "
              "(its own share %.0f us, %.2f%% of a mean frame of %.0f us)\n",
              direct_median, configurator_median, configurator_median - direct_median,
              (configurator_median - direct_median) / mean_frame_us * 100.0, mean_frame_us);
  return percent(configurator.wall_seconds);
}

// The same frames sent by the plainest possible client: one thread, blocking I/O on
// `fd`, each answer read whole before the next frame goes out, no hand-over. What it
// takes above the line-rate minimum is the simulator's and the kernel's share; what the
// configurator takes above this client is its own.
inline TransferFigures DirectWriteAllReadAll(int fd, const InstructionList& program) {
  TransferFigures f;
  f.sends.reserve(2 * (program.Count() + 1));
  auto exchange = [fd, &f](const std::vector<std::uint8_t>& frame, std::size_t answer) {
    f.sends.push_back(Clock::now());
    for (std::size_t put = 0; put < frame.size();) {
      const ssize_t n = ::write(fd, frame.data() + put, frame.size() - put);
      if (n <= 0) return false;
      put += static_cast<std::size_t>(n);
    }
    std::uint8_t buffer[kMaxResponseData + kReadResponseOverhead];
    for (std::size_t got = 0; got < answer;) {
      pollfd p{fd, POLLIN, 0};
      if (::poll(&p, 1, static_cast<int>(std::chrono::milliseconds(kIdleLimit).count())) <= 0) return false;
      const ssize_t n = ::read(fd, buffer, answer - got);
      if (n <= 0) return false;
      got += static_cast<std::size_t>(n);
    }
    return true;
  };
  std::vector<std::uint8_t> images;
  for (std::size_t i = 0; i < program.Count(); ++i)
    for (std::uint8_t j = 0; j < program.At(i).ImageLength(Edition::Full); ++j)
      images.push_back(program.At(i).ImageByte(j, Edition::Full));
  std::uint8_t header[kReadRecordLength] = {0, 0, 0, 2};
  header[4] = static_cast<std::uint8_t>(program.Count() >> 8);
  header[5] = static_cast<std::uint8_t>(program.Count());
  WriteU32BE(header + 6, static_cast<std::uint32_t>(images.size()));
  const std::uint16_t crc = Crc16Modbus(images.data(), images.size());
  header[10] = static_cast<std::uint8_t>(crc);
  header[11] = static_cast<std::uint8_t>(crc >> 8);

  const double cpu0 = CpuSeconds();
  const auto t0 = Clock::now();
  bool ok = exchange(BuildDataFrame(1, kLetterWriteRecord, 0, header, sizeof header), kAckFrameSize);
  for (std::size_t k = 1, at = 0; ok && k <= program.Count(); ++k) {
    const std::uint8_t length = program.At(k - 1).ImageLength(Edition::Full);
    ok = exchange(BuildDataFrame(1, kLetterWriteRecord, static_cast<std::uint16_t>(k), &images[at], length),
                  kAckFrameSize);
    at += length;
  }
  for (std::size_t k = 0; ok && k <= program.Count(); ++k)
    ok = exchange(BuildRequestFrame(1, kLetterReadRecord, static_cast<std::uint16_t>(k)),
                  kReadRecordLength + kReadResponseOverhead);
  f.wall_seconds = std::chrono::duration<double>(Clock::now() - t0).count();
  f.cpu_seconds = CpuSeconds() - cpu0;
  f.frames = 2 * (program.Count() + 1);
  f.ok = ok;
  if (!ok) std::fprintf(stderr, "direct transfer failed\n");
  return f;
}

inline std::size_t EntriesFromArgs(int argc, char** argv) {
  if (argc > 1) {
    const long n = std::strtol(argv[1], nullptr, 10);
    if (n > 0 && n <= 65535) return static_cast<std::size_t>(n);
  }
  return kProgramEntries;
}

}  // namespace iom::bench
