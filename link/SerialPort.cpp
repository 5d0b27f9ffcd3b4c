// SPDX-License-Identifier: GPL-3.0-or-later
#include "link/SerialPort.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <system_error>
#include <vector>

#include "platform/DebugTrace.h"

namespace iom {

std::atomic<int> SerialPort::s_live_monitor_threads{0};

namespace {

void SignalEvent(int fd) {
  if (fd < 0) return;
  eventfd_write(fd, 1);
}

void ResetEvent(int fd) {
  eventfd_t value;
  eventfd_read(fd, &value);  // non-blocking: EAGAIN when already reset
}

}  // namespace

std::string ApplicationErrorText(const SerialIoFailure& failure, int portnr) {
  std::string text = "WARNING:  ";
  text += failure.m_operation;
  text += " Failed with the following error: \n";
  text += SystemErrorText(failure.m_errno);
  text += "\nPort: " + std::to_string(portnr) + "\n";
  return text;
}

SerialPort::SerialPort(UiInvoker& ui) : m_handover(ui) {}

SerialPort::~SerialPort() {
  StopMonitor();
  CloseDevice(m_fd);
}

SerialOpenResult SerialPort::Open(int portnr, const std::string& device) {
  Close();
  m_portnr = portnr;
  m_device = device;

  SerialOpenResult result;
  if (portnr <= 0) {
    result.m_error = SerialOpenError::Other;
    result.m_errno = EINVAL;
    result.m_system_text = SystemErrorText(EINVAL);
    return result;
  }
  m_fd = OpenExclusive(device, result);
  if (m_fd < 0) {
    DebugTrace("Opening %s for port %d failed: %s\n", device.c_str(), portnr, result.m_system_text.c_str());
    return result;
  }
  if (auto failure = ConfigureLine(m_fd)) ReportFailure(*failure, portnr);
  DebugTrace("Initialisation for communicationport %d completed.\nUse Startmonitor to communicate.\n", portnr);
  return result;
}

bool SerialPort::StartMonitor(ByteSink sink) {
  StopMonitor();
  if (m_fd < 0) return false;
  m_sink = std::move(sink);
  // Whatever arrived before the monitor was there belongs to nobody.
  ::tcflush(m_fd, TCIOFLUSH);
  m_shutdown_fd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  m_write_fd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  if (m_shutdown_fd < 0 || m_write_fd < 0) {
    ReportFailure(SerialIoFailure{"eventfd()", errno}, m_portnr);
    CloseEvents();
    return false;
  }
  ++s_live_monitor_threads;
  try {
    m_thread = std::thread(&SerialPort::MonitorMain, this, MonitorContext{m_fd, m_shutdown_fd, m_write_fd, m_portnr});
  } catch (const std::system_error& e) {
    --s_live_monitor_threads;
    ReportFailure(SerialIoFailure{"pthread_create()", e.code().value()}, m_portnr);
    CloseEvents();
    return false;
  }
  bool pending;
  {
    std::lock_guard lock(m_write_mutex);
    pending = m_write_length > 0;
  }
  if (pending) SignalEvent(m_write_fd);
  DebugTrace("Thread started\n");
  return true;
}

void SerialPort::Write(const std::uint8_t* bytes, std::size_t n) {
  if (n == 0) return;
  if (n > kWriteBufferSize) {
    DebugTrace("WARNING: frame of %zu bytes dropped; the write buffer holds %zu\n", n, kWriteBufferSize);
    return;
  }
  {
    std::lock_guard lock(m_write_mutex);
    std::memcpy(m_write_buffer.data(), bytes, n);
    m_write_length = n;
  }
  SignalEvent(m_write_fd);
}

bool SerialPort::SendPending() const {
  std::lock_guard lock(m_write_mutex);
  return m_write_length > 0;
}

void SerialPort::Close() {
  StopMonitor();
  CloseDevice(m_fd);
  m_fd = -1;
  m_link_open.store(false);
  std::lock_guard lock(m_write_mutex);
  m_write_length = 0;
}

void SerialPort::StopMonitor() {
  if (!m_thread.joinable()) return;
  SignalEvent(m_shutdown_fd);
  // The thread may be waiting for the UI thread, which is this one: release it.
  m_handover.Cancel();
  m_thread.join();
  m_handover.Rearm();
  CloseEvents();
  DebugTrace("Thread ended\n");
}

void SerialPort::CloseEvents() {
  if (m_shutdown_fd >= 0) ::close(m_shutdown_fd);
  if (m_write_fd >= 0) ::close(m_write_fd);
  m_shutdown_fd = -1;
  m_write_fd = -1;
}

void SerialPort::ReportFailure(const SerialIoFailure& failure, int portnr) {
  if (m_on_failure) m_on_failure(LinkOutcome(OutcomeReason::PortCallFailed, ApplicationErrorText(failure, portnr)));
}

// ---- monitor thread --------------------------------------------------------------

void SerialPort::MonitorMain(MonitorContext ctx) {
  std::array<std::uint8_t, kReadBurstSize> buffer;
  while (MonitorStep(ctx, buffer.data())) {
  }
  --s_live_monitor_threads;
}

// One wait and what follows it. False when the thread is to end.
bool SerialPort::MonitorStep(const MonitorContext& ctx, std::uint8_t* buffer) {
  // The order is the priority: shutdown, then received data, then writing.
  pollfd fds[3] = {{ctx.shutdown_fd, POLLIN, 0}, {ctx.fd, POLLIN, 0}, {ctx.write_fd, POLLIN, 0}};
  if (::poll(fds, 3, -1) < 0) {
    if (errno == EINTR) return true;
    ReportFromMonitor(SerialIoFailure{"poll()", errno}, ctx.portnr);
    ReportLost(ctx);
    return false;
  }
  if (fds[0].revents != 0) return false;
  if ((fds[1].revents & POLLIN) != 0) return ReceiveBurst(ctx, buffer);
  if ((fds[1].revents & (POLLHUP | POLLERR | POLLNVAL)) != 0) {
    ReportLost(ctx);
    return false;
  }
  if ((fds[2].revents & POLLIN) != 0) return SendPendingFrame(ctx);
  return true;
}

bool SerialPort::ReceiveBurst(const MonitorContext& ctx, std::uint8_t* buffer) {
  ssize_t n = ::read(ctx.fd, buffer, kReadBurstSize);
  if (n > 0) return HandOverBytes(ctx, buffer, static_cast<std::size_t>(n));
  int err = n == 0 ? EIO : errno;  // 0 with VMIN 1: the device has hung up
  if (err == EAGAIN || err == EINTR) return true;
  // Any other failure would repeat at every wait: end the thread rather than spin.
  if (!IsLostDeviceError(err)) ReportFromMonitor(SerialIoFailure{"read()", err}, ctx.portnr);
  ReportLost(ctx);
  return false;
}

bool SerialPort::SendPendingFrame(const MonitorContext& ctx) {
  ResetEvent(ctx.write_fd);
  std::array<std::uint8_t, kWriteBufferSize> frame;
  std::size_t length;
  {
    std::lock_guard lock(m_write_mutex);
    length = m_write_length;
    std::memcpy(frame.data(), m_write_buffer.data(), length);
    m_write_length = 0;
  }
  if (length == 0) return true;
  std::size_t sent = 0;
  SerialIoFailure failure;
  // Whatever came meanwhile stays to be read: an answer thrown away unseen could hide
  // one given twice, and cut in two it would be taken for a damaged one.
  WriteOutcome outcome = WriteAll(ctx.fd, frame.data(), length, ctx.shutdown_fd, &sent, &failure);
  if (sent != length) DebugTrace("WARNING: write() error.. Bytes Sent: %zu; Message Length: %zu\n", sent, length);
  if (outcome == WriteOutcome::Stopped) return false;
  if (outcome == WriteOutcome::Failed) {
    if (IsLostDeviceError(failure.m_errno)) {
      ReportLost(ctx);
      return false;
    }
    // The frame is dropped; nobody waits for it.
    ReportFromMonitor(failure, ctx.portnr);
  }
  return true;
}

bool SerialPort::HandOverBytes(const MonitorContext& ctx, const std::uint8_t* bytes, std::size_t n) {
  // The burst is copied into the hand-over: if it is cancelled while the UI thread is
  // still in the sink, this thread must not free what the sink reads.
  return m_handover.RunAndWait([this, portnr = ctx.portnr, burst = std::vector<std::uint8_t>(bytes, bytes + n)] {
    ByteSink sink = m_sink;  // the sink may replace itself (StartMonitor) while it runs
    if (sink) sink(burst.data(), burst.size(), portnr);
  });
}

void SerialPort::ReportFromMonitor(const SerialIoFailure& failure, int portnr) {
  m_handover.RunAndWait([this, failure, portnr] { ReportFailure(failure, portnr); });
}

void SerialPort::ReportLost(const MonitorContext& ctx) {
  DebugTrace("Port %d: the device has gone away\n", ctx.portnr);
  m_handover.RunAndWait([this] {
    auto on_lost = m_on_lost;
    if (on_lost) on_lost();
  });
}

}  // namespace iom
