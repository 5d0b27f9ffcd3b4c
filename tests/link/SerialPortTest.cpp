// SPDX-License-Identifier: GPL-3.0-or-later
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/eventfd.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "link/PortMap.h"
#include "link/SerialIo.h"
#include "link/SerialPort.h"
#include "platform/EventLoop.h"
#include "platform/FileIo.h"
#include "support/TempDir.h"

namespace iom {
namespace {

using namespace std::chrono_literals;
using Bytes = std::vector<std::uint8_t>;

// How long something that must happen may take before the test calls it a hang: bytes
// through a pseudo-terminal and hand-overs take microseconds.
constexpr auto kHang = 20s;

// The far end of a serial line: the master side of a pseudo-terminal pair. The
// port under test opens the slave device by its path, as it would /dev/ttyUSB0.
class Pty {
 public:
  Pty() {
    // The slave starts with the usual cooked settings, as a freshly plugged adapter
    // would: raw mode is the port's job.
    int slave = -1;
    char name[128] = {};
    if (openpty(&m_master, &slave, name, nullptr, nullptr) != 0) {
      ADD_FAILURE() << "openpty failed: " << std::strerror(errno);
      return;
    }
    m_path = name;
    ::close(slave);
    ::fcntl(m_master, F_SETFL, O_NONBLOCK);
  }
  ~Pty() { CloseMaster(); }
  Pty(const Pty&) = delete;
  Pty& operator=(const Pty&) = delete;

  const std::string& path() const { return m_path; }

  void CloseMaster() {
    if (m_master >= 0) ::close(m_master);
    m_master = -1;
  }

  void Send(const Bytes& bytes) {
    std::size_t done = 0;
    auto deadline = std::chrono::steady_clock::now() + kHang;
    while (done < bytes.size() && std::chrono::steady_clock::now() < deadline) {
      ssize_t w = ::write(m_master, bytes.data() + done, bytes.size() - done);
      if (w > 0) done += static_cast<std::size_t>(w);
      else std::this_thread::sleep_for(1ms);
    }
  }

  // Waits until there is something to read, at most `timeout`.
  bool WaitReadable(std::chrono::milliseconds timeout) {
    pollfd p{m_master, POLLIN, 0};
    return ::poll(&p, 1, static_cast<int>(timeout.count())) == 1;
  }

  // Reads until n bytes have come or `timeout` has passed.
  Bytes Receive(std::size_t n, std::chrono::milliseconds timeout) {
    Bytes got;
    auto deadline = std::chrono::steady_clock::now() + timeout;
    while (got.size() < n) {
      auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
      if (left.count() <= 0) break;
      pollfd p{m_master, POLLIN, 0};
      if (::poll(&p, 1, static_cast<int>(left.count())) <= 0) break;
      std::uint8_t buffer[512];
      ssize_t r = ::read(m_master, buffer, std::min(sizeof buffer, n - got.size()));
      if (r > 0) got.insert(got.end(), buffer, buffer + r);
      else std::this_thread::sleep_for(1ms);
    }
    return got;
  }

 private:
  int m_master = -1;
  std::string m_path;
};

// An EventLoop that counts what worker threads hand to it, so that a test can wait
// until the monitor thread is blocked in a hand-over.
class CountingLoop : public UiInvoker {
 public:
  void Post(std::function<void()> fn) override {
    ++posted;
    loop.Post(std::move(fn));
  }
  bool WaitPosted(int n) {
    auto deadline = std::chrono::steady_clock::now() + kHang;
    while (posted.load() < n && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(1ms);
    return posted.load() >= n;
  }
  EventLoop loop;
  std::atomic<int> posted{0};
};

struct Received {
  Bytes bytes;
  std::vector<int> sources;
  bool off_ui_thread = false;
};

ByteSink SinkInto(Received& r) {
  return [&r, ui = std::this_thread::get_id()](const std::uint8_t* b, std::size_t n, int source) {
    if (std::this_thread::get_id() != ui) r.off_ui_thread = true;
    r.bytes.insert(r.bytes.end(), b, b + n);
    r.sources.push_back(source);
  };
}

Bytes AllByteValues() {
  Bytes all;
  for (int v = 0; v < 256; ++v) all.push_back(static_cast<std::uint8_t>(v));
  return all;
}

class SerialPortTest : public ::testing::Test {
 protected:
  bool RunUntil(const std::function<bool()>& pred) { return ui.loop.RunUntil(pred, kHang); }
  // Runs the UI loop until pred() holds, also when no more work is coming.
  bool RunUntilState(const std::function<bool()>& pred) {
    auto deadline = std::chrono::steady_clock::now() + kHang;
    while (!pred() && std::chrono::steady_clock::now() < deadline) ui.loop.RunFor(5ms);
    return pred();
  }

  CountingLoop ui;
  // What the ports told their owner (a failed system call).
  std::vector<Outcome> failures;
  void Watch(SerialPort& port) {
    port.SetOnFailure([this](const Outcome& outcome) { failures.push_back(outcome); });
  }
  Received got;
  int baseline_threads = SerialPort::LiveMonitorThreads();
};

TEST_F(SerialPortTest, FramesAndReceivedBytesTravelByteExact) {
  Pty pty;
  SerialPort port(ui);
  Watch(port);
  ASSERT_TRUE(port.Open(4, pty.path()).Ok());
  ASSERT_TRUE(port.StartMonitor(SinkInto(got)));

  // Every byte value, so that no line-discipline rewriting (CR/LF, XON/XOFF, signal
  // characters, 8th bit) goes unnoticed in either direction.
  const Bytes all = AllByteValues();
  port.Send(all.data(), all.size());
  EXPECT_EQ(pty.Receive(all.size(), kHang), all);

  pty.Send({0x01, 0x53, 0x00, 0x0D, 0x0A});
  pty.Send(all);
  Bytes expected = {0x01, 0x53, 0x00, 0x0D, 0x0A};
  for (std::uint8_t v : all) expected.push_back(v);
  ASSERT_TRUE(RunUntil([&] { return got.bytes.size() >= expected.size(); }));
  EXPECT_EQ(got.bytes, expected);
  EXPECT_FALSE(got.off_ui_thread);
  for (int source : got.sources) EXPECT_EQ(source, 4);
  EXPECT_TRUE(failures.empty());
}

TEST_F(SerialPortTest, FrameWaitsForReceivedBytesAndALaterWriteReplacesIt) {
  Pty pty;
  SerialPort port(ui);
  Watch(port);
  ASSERT_TRUE(port.Open(1, pty.path()).Ok());
  ASSERT_TRUE(port.StartMonitor(SinkInto(got)));

  // The monitor hands a received byte over and waits while the UI thread is busy.
  pty.Send({0x41});
  ASSERT_TRUE(ui.WaitPosted(1));
  const Bytes first = {1, 2, 3};
  const Bytes second = {7, 8, 9, 10};
  port.Write(first.data(), first.size());
  port.Write(second.data(), second.size());
  // More input is waiting when the UI thread gets to the first byte: it is received
  // before the frame goes out.
  pty.Send({0x42});
  EXPECT_TRUE(pty.Receive(1, 100ms).empty()) << "written before the received byte was handled";

  ASSERT_TRUE(RunUntil([&] { return got.bytes.size() >= 2; }));
  EXPECT_EQ(got.bytes, (Bytes{0x41, 0x42}));
  EXPECT_EQ(pty.Receive(second.size(), kHang), second);
  // The replaced frame never follows: the next frame is the next thing on the line.
  const Bytes third = {11, 12};
  port.Write(third.data(), third.size());
  EXPECT_EQ(pty.Receive(third.size(), kHang), third);
}

TEST_F(SerialPortTest, OpenFailuresAreToldApartAndShowNothing) {
  Pty pty;
  SerialPort holder(ui);
  Watch(holder);
  ASSERT_TRUE(holder.Open(1, pty.path()).Ok());
  test::TempDir dir;

  struct Case {
    std::string device;
    SerialOpenError error;
  };
  const Case cases[] = {
      {"/dev/iomconf-no-such-tty", SerialOpenError::NotFound},
      {pty.path(), SerialOpenError::Busy},
      {pty.path(), SerialOpenError::Busy},  // a refused open must not release the holder's claim
      {dir.path().string(), SerialOpenError::NotTerminal},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.device);
    SerialPort port(ui);
    Watch(port);
    SerialOpenResult result = port.Open(3, c.device);
    EXPECT_EQ(result.m_error, c.error);
    EXPECT_NE(result.m_errno, 0);
    EXPECT_FALSE(result.m_system_text.empty());
    EXPECT_FALSE(port.HasDevice());
    EXPECT_FALSE(port.IsOpen());
    EXPECT_FALSE(port.StartMonitor(SinkInto(got)));
  }
  EXPECT_TRUE(failures.empty());
  EXPECT_EQ(SerialPort::LiveMonitorThreads(), baseline_threads);
}

TEST(SerialPortText, ApplicationErrorNamesTheCallTheReasonAndThePort) {
  // Only a terminal is opened, and a terminal takes every configuration call, so the
  // failure is told for calls a test cannot make fail; its text and box are checked here.
  const std::string text = ApplicationErrorText(SerialIoFailure{"ioctl(TIOCEXCL)", ENOTTY}, 7);
  EXPECT_EQ(text, "WARNING:  ioctl(TIOCEXCL) Failed with the following error: \n" + SystemErrorText(ENOTTY) + "\nPort: 7\n");
  const std::vector<MessageSpec> boxes = OutcomeMessages(LinkOutcome(OutcomeReason::PortCallFailed, text));
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].text, text);
  EXPECT_EQ(boxes[0].caption, "Application Error");
  EXPECT_EQ(boxes[0].icon, MsgIcon::Stop);
}

TEST_F(SerialPortTest, LostDeviceIsToldOnceThreadEndsAndOpenAgainWorks) {
  SerialPort port(ui);
  Watch(port);
  int lost = 0;
  port.SetOnLost([&] { ++lost; });
  {
    Pty gone;
    ASSERT_TRUE(port.Open(2, gone.path()).Ok());
    ASSERT_TRUE(port.StartMonitor(SinkInto(got)));
    port.SetLinkOpen(true);
    gone.CloseMaster();
    ASSERT_TRUE(RunUntilState([&] { return lost == 1 && SerialPort::LiveMonitorThreads() == baseline_threads; }));
    // The thread has ended: whatever it handed over is queued by now.
    ui.loop.ProcessPending();
    EXPECT_EQ(lost, 1);
    EXPECT_EQ(SerialPort::LiveMonitorThreads(), baseline_threads);
    EXPECT_TRUE(failures.empty());
  }

  Pty again;
  ASSERT_TRUE(port.Open(2, again.path()).Ok());
  EXPECT_FALSE(port.IsOpen());  // Open clears the flag; the owner sets it again
  ASSERT_TRUE(port.StartMonitor(SinkInto(got)));
  again.Send({0x55});
  ASSERT_TRUE(RunUntil([&] { return !got.bytes.empty(); }));
  EXPECT_EQ(got.bytes, Bytes{0x55});
  EXPECT_EQ(lost, 1);
}

TEST_F(SerialPortTest, ReopeningLeavesExactlyOneMonitorThread) {
  Pty a;
  Pty b;
  SerialPort port(ui);
  Watch(port);
  ASSERT_TRUE(port.Open(1, a.path()).Ok());
  ASSERT_TRUE(port.StartMonitor(SinkInto(got)));
  EXPECT_EQ(SerialPort::LiveMonitorThreads(), baseline_threads + 1);

  // The same device again: closing it must have given up the exclusive claim.
  ASSERT_TRUE(port.Open(1, a.path()).Ok());
  ASSERT_TRUE(port.StartMonitor(SinkInto(got)));
  EXPECT_EQ(SerialPort::LiveMonitorThreads(), baseline_threads + 1);

  ASSERT_TRUE(port.Open(2, b.path()).Ok());
  ASSERT_TRUE(port.StartMonitor(SinkInto(got)));
  EXPECT_EQ(SerialPort::LiveMonitorThreads(), baseline_threads + 1);

  a.Send({0x11});
  b.Send({0x22});
  ASSERT_TRUE(RunUntil([&] { return !got.bytes.empty(); }));
  // Only one monitor thread runs, and it has handed over b's byte; a byte from a would
  // have come from another.
  ui.loop.ProcessPending();
  EXPECT_EQ(got.bytes, Bytes{0x22});
  EXPECT_EQ(got.sources, std::vector<int>{2});

  EXPECT_EQ(port.Open(3, "/dev/iomconf-no-such-tty").m_error, SerialOpenError::NotFound);
  EXPECT_EQ(SerialPort::LiveMonitorThreads(), baseline_threads);
}

TEST_F(SerialPortTest, DestroyingWhileAHandoverIsPendingDoesNotHang) {
  Pty pty;
  int calls = 0;
  {
    SerialPort port(ui);
    Watch(port);
    ASSERT_TRUE(port.Open(1, pty.path()).Ok());
    ASSERT_TRUE(port.StartMonitor([&](const std::uint8_t*, std::size_t, int) { ++calls; }));
    pty.Send({1, 2, 3});
    ASSERT_TRUE(ui.WaitPosted(1));
  }
  EXPECT_EQ(SerialPort::LiveMonitorThreads(), baseline_threads);
  // The queued hand-over outlives the port; running it must not reach the port.
  ui.loop.ProcessPending();
  EXPECT_EQ(calls, 0);
}

TEST(SerialIo, OnlyTerminalsAreSerialPorts) {
  test::TempDir dir;
  const std::string file = dir.File("not-a-port");
  test::WriteFileBytes(file, "x");
  const std::string fifo = dir.File("fifo");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  for (const std::string& device : {file, fifo, std::string("/dev/null"), std::string("/dev/full"),
                                    std::string("/proc/self/mem")}) {
    SerialOpenResult result;
    EXPECT_EQ(OpenExclusive(device, result), -1) << device;
    EXPECT_EQ(result.m_error, SerialOpenError::NotTerminal) << device;
    EXPECT_EQ(OpenFailureExplanation(result, device), "不是串口设备：" + device);
  }
  // Nothing was written to the file.
  std::string bytes;
  ASSERT_EQ(ReadWholeFile(file, 16, bytes), ReadOutcome::Read);
  EXPECT_EQ(bytes, "x");
}

// The monitor thread's write step, on its own.

// Input not yet read when a frame goes out is read after it, never thrown away: it may
// be an answer that the session has to account for.
TEST(SerialIo, WritingAFrameKeepsInputNotYetRead) {
  Pty pty;
  SerialOpenResult result;
  int fd = OpenExclusive(pty.path(), result);
  ASSERT_GE(fd, 0) << result.m_system_text;
  ASSERT_FALSE(ConfigureLine(fd).has_value());
  pty.Send({'s', 't', 'a', 'l', 'e'});
  pollfd p{fd, POLLIN, 0};
  ASSERT_EQ(::poll(&p, 1, static_cast<int>(std::chrono::milliseconds(kHang).count())), 1);

  const Bytes frame = {0x01, 0x53, 0x00, 0x00, 0x00, 0x0E};
  std::size_t sent = 0;
  SerialIoFailure failure;
  EXPECT_EQ(WriteAll(fd, frame.data(), frame.size(), -1, &sent, &failure), WriteOutcome::Sent);
  EXPECT_EQ(sent, frame.size());
  EXPECT_EQ(pty.Receive(frame.size(), kHang), frame);
  std::uint8_t unread[8];
  EXPECT_EQ(::read(fd, unread, sizeof unread), 5);
  EXPECT_EQ(Bytes(unread, unread + 5), (Bytes{'s', 't', 'a', 'l', 'e'}));
  CloseDevice(fd);
}

TEST(SerialIo, WriteAllWaitsForRoomAndStopsOnRequest) {
  Pty pty;
  SerialOpenResult result;
  int fd = OpenExclusive(pty.path(), result);
  ASSERT_GE(fd, 0) << result.m_system_text;
  ASSERT_FALSE(ConfigureLine(fd).has_value());
  // Far more than a pseudo-terminal holds while nobody reads (some 70 kB): the writer
  // runs out of room again and again.
  Bytes frame(512 * 1024);
  for (std::size_t i = 0; i < frame.size(); ++i) frame[i] = static_cast<std::uint8_t>(i * 7 + 1);

  // The far end reads in small steps; the writer waits for the room each step makes
  // and sends the whole frame.
  Bytes got;
  std::thread reader([&] {
    while (got.size() < frame.size()) {
      const Bytes chunk = pty.Receive(std::min<std::size_t>(37, frame.size() - got.size()), kHang);
      if (chunk.empty()) break;
      got.insert(got.end(), chunk.begin(), chunk.end());
    }
  });
  std::size_t sent = 0;
  SerialIoFailure failure;
  EXPECT_EQ(WriteAll(fd, frame.data(), frame.size(), -1, &sent, &failure), WriteOutcome::Sent);
  reader.join();
  EXPECT_EQ(sent, frame.size());
  EXPECT_TRUE(got == frame) << got.size() << " bytes came";

  // Nobody reading: the room never comes, and a stop request ends the wait. It is made
  // once the writer is under way.
  int stop = eventfd(0, EFD_CLOEXEC);
  std::thread stopper([&] {
    EXPECT_TRUE(pty.WaitReadable(kHang));
    eventfd_write(stop, 1);
  });
  EXPECT_EQ(WriteAll(fd, frame.data(), frame.size(), stop, &sent, &failure), WriteOutcome::Stopped);
  stopper.join();
  EXPECT_LT(sent, frame.size());
  ::close(stop);
  CloseDevice(fd);
}

}  // namespace
}  // namespace iom
