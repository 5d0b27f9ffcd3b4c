// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Runs the module simulator (IOMSIM_PATH) as a child process for a test: starts it,
// reads the endpoints it announces ("tcp PORT", "pty PATH"), and stops it at the end.
// Its stderr goes to a file that the test can read.
#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

namespace iom::test {

class IomsimProcess {
 public:
  IomsimProcess();
  ~IomsimProcess();  // stops it (SIGTERM, then SIGKILL) if still running
  IomsimProcess(const IomsimProcess&) = delete;
  IomsimProcess& operator=(const IomsimProcess&) = delete;

  // Starts iomsim with the arguments and waits up to 10 s for the announcements that
  // --tcp and --pty ask for. stdin is /dev/null unless `stdin_fd` is given.
  bool Start(const std::vector<std::string>& args, int stdin_fd = -1);

  int TcpPort() const { return m_tcp_port; }
  const std::string& PtyPath() const { return m_pty_path; }
  pid_t Pid() const { return m_pid; }

  // Sends the signal and waits up to 20 s: the exit code, 128 + signal number when it
  // was killed, or -1 when it did not end.
  int Stop(int signal_number);
  // Waits up to `timeout` for it to end by itself (same results as Stop).
  int Wait(std::chrono::milliseconds timeout);

  // Everything it has written to stderr so far.
  std::string Stderr() const;
  // What it wrote to stdout after the announcements (read once it has ended).
  std::string Stdout();

 private:
  bool ReadAnnouncements(bool want_tcp, bool want_pty);

  pid_t m_pid = -1;
  int m_stdout_fd = -1;
  std::string m_stderr_path;
  std::string m_stdout_rest;
  int m_tcp_port = -1;
  std::string m_pty_path;
};

// Runs iomsim to completion (stdin /dev/null) and returns its exit status.
int RunIomsim(const std::vector<std::string>& args, std::string* out, std::string* err);

// A connected loopback TCP socket, or -1.
int ConnectLoopback(int port);
// Opens a terminal (the simulator's pty) for reading and writing, in raw mode; -1 on failure.
int OpenRawTerminal(const std::string& path);
bool WriteBytes(int fd, const std::vector<std::uint8_t>& bytes);
// Reads until `n` bytes have come or `timeout` has passed; returns what came.
std::vector<std::uint8_t> ReadBytes(int fd, std::size_t n, std::chrono::milliseconds timeout);

}  // namespace iom::test
