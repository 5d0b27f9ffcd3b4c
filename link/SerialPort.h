// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A serial port on POSIX termios, fixed at 9600 baud, 8 data bits, no parity, 1 stop
// bit, opened for exclusive use. The UI thread opens, starts, writes and stops it; a
// monitor thread does all waiting, reading and writing on the device:
//
//   - received bytes are read in bursts and handed to the UI thread through a
//     Handover; the thread waits until the sink has handled the burst, so the bytes
//     are handled on the UI thread, in arrival order, one burst at a time;
//   - Write() leaves one frame in a one-frame buffer and returns at once; the thread
//     sends it once no received byte is waiting (what comes meanwhile is read after);
//   - a shutdown wins over received data, and received data over writing;
//   - when the device goes away (unplugged, other side of a pseudo-terminal closed)
//     the owner is told once on the UI thread and the thread ends.
//
// A failed system call after the device was opened is told at once to the owner, as
// an outcome naming the call, the system's text and the port number (the owner shows
// it); the port then carries on as well as it can.
#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

#include "link/SerialIo.h"
#include "link/SerialOpenResult.h"
#include "link/Transport.h"
#include "link/Outcome.h"
#include "platform/Handover.h"
#include "platform/UiInvoker.h"

namespace iom {

// "WARNING:  <operation> Failed with the following error: \n<system text>\nPort: <n>\n"
std::string ApplicationErrorText(const SerialIoFailure& failure, int portnr);

class SerialPort : public FrameTransport {
 public:
  static constexpr std::size_t kWriteBufferSize = 512;

  explicit SerialPort(UiInvoker& ui);
  ~SerialPort() override;  // stops and joins the monitor thread, closes the device
  SerialPort(const SerialPort&) = delete;
  SerialPort& operator=(const SerialPort&) = delete;

  // Stops an earlier monitor thread and closes the earlier device, clears the
  // link-open flag and any frame not yet sent, then opens and configures `device` as
  // port number `portnr` (1 or more; it is the source of the received bytes and is
  // named in failures). A device that cannot be opened is only returned; a
  // configuration call that fails on an opened device is told as a failure (see
  // SetOnFailure) and the port stays open.
  SerialOpenResult Open(int portnr, const std::string& device);

  // Starts the monitor thread (stopping an earlier one); received bytes go to `sink`
  // on the UI thread. False when no device is open or the thread cannot be started.
  bool StartMonitor(ByteSink sink);

  // Queues one frame for the monitor thread and returns at once. A frame not yet sent
  // is replaced. A frame longer than the write buffer is dropped.
  void Write(const std::uint8_t* bytes, std::size_t n);

  // Stops the monitor thread, closes the device and clears the link-open flag.
  void Close();

  // Told, on the UI thread, when a system call on the port fails (an outcome of the
  // link, PortCallFailed, whose details say which call, why and on which port): the
  // owner shows it.
  void SetOnFailure(std::function<void(const Outcome&)> fn) { m_on_failure = std::move(fn); }

  // Told once, on the UI thread, when the device goes away; the monitor thread has
  // ended by then. The owner clears the link-open flag and tells the user.
  void SetOnLost(std::function<void()> on_lost) { m_on_lost = std::move(on_lost); }

  // The link-open flag: set by the owner after Open() and StartMonitor() succeeded.
  bool IsOpen() const override { return m_link_open.load(); }
  void SetLinkOpen(bool open) { m_link_open.store(open); }
  void Send(const std::uint8_t* bytes, std::size_t n) override { Write(bytes, n); }
  // A frame waits in the write buffer. While the monitor thread hands received bytes
  // over it writes nothing, so this holds for the whole of a burst.
  bool SendPending() const override;

  bool HasDevice() const { return m_fd >= 0; }
  int PortNumber() const { return m_portnr; }
  const std::string& Device() const { return m_device; }

  // Monitor threads of all ports that have started and not yet ended (for tests).
  static int LiveMonitorThreads() { return s_live_monitor_threads.load(); }

 private:
  struct MonitorContext {
    int fd;
    int shutdown_fd;
    int write_fd;
    int portnr;
  };
  static constexpr std::size_t kReadBurstSize = 256;

  void StopMonitor();
  void CloseEvents();
  void ReportFailure(const SerialIoFailure& failure, int portnr);

  // Monitor thread.
  void MonitorMain(MonitorContext ctx);
  bool MonitorStep(const MonitorContext& ctx, std::uint8_t* buffer);
  bool ReceiveBurst(const MonitorContext& ctx, std::uint8_t* buffer);
  bool SendPendingFrame(const MonitorContext& ctx);
  bool HandOverBytes(const MonitorContext& ctx, const std::uint8_t* bytes, std::size_t n);
  void ReportFromMonitor(const SerialIoFailure& failure, int portnr);
  void ReportLost(const MonitorContext& ctx);

  std::function<void(const Outcome&)> m_on_failure;
  Handover m_handover;
  std::atomic<bool> m_link_open{false};
  int m_fd = -1;
  int m_portnr = 0;
  std::string m_device;
  std::thread m_thread;
  int m_shutdown_fd = -1;
  int m_write_fd = -1;
  ByteSink m_sink;
  std::function<void()> m_on_lost;

  mutable std::mutex m_write_mutex;  // guards the write buffer and length
  std::array<std::uint8_t, kWriteBufferSize> m_write_buffer{};
  std::size_t m_write_length = 0;

  static std::atomic<int> s_live_monitor_threads;
};

}  // namespace iom
