// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Runs iomconf-cli (IOMCLI_PATH) as a child process: in a working directory of the
// test's choice, with text on its standard input, and never longer than a limit (it
// is killed then, and the result says so). Its standard output and error are kept in
// files, so that no amount of output can block it.
#include <sys/types.h>

#include <chrono>
#include <string>
#include <vector>

namespace iom::test {

struct CliResult {
  int exit_code = -1;  // the exit status, 128 + signal when killed, -1 when not run
  std::string out;
  std::string err;
  std::chrono::milliseconds elapsed{0};
  bool timed_out = false;  // it was killed for running past the limit

  // Everything it printed, for assertion messages.
  std::string Output() const { return "stdout:\n" + out + "stderr:\n" + err; }
};

class CliProcess {
 public:
  CliProcess();
  ~CliProcess();  // kills it if it is still running
  CliProcess(const CliProcess&) = delete;
  CliProcess& operator=(const CliProcess&) = delete;

  // Sends its standard output to `path` (a device, a FIFO) instead of a file of its
  // own; the result's `out` is then empty. Before Start.
  void SendStandardOutputTo(std::string path) { m_stdout_target = std::move(path); }

  // Starts iomconf-cli with the arguments, in `cwd` ("" keeps the test's own), with
  // `stdin_text` as its standard input. False when it could not be started.
  bool Start(const std::vector<std::string>& args, const std::string& cwd = "", const std::string& stdin_text = "");

  // Waits until it ends, killing it after `limit`.
  CliResult Finish(std::chrono::milliseconds limit);

  bool Running() const { return m_pid > 0; }
  pid_t Pid() const { return m_pid; }
  // Sends it a signal (Ctrl+C is SIGINT). False when it is not running.
  bool Signal(int signal_number);
  // What it has written to standard output and standard error so far.
  std::string OutSoFar() const;
  std::string ErrSoFar() const;

 private:
  pid_t m_pid = -1;
  std::chrono::steady_clock::time_point m_started;
  std::string m_stdin_path, m_stdout_path, m_stderr_path;
  std::string m_stdout_target;
};

// iomconf-cli with its standard output or standard error going into a pipe that the
// test holds, as in `iomconf-cli … | head -1`; the other goes to a file.
class PipedCli {
 public:
  PipedCli();
  ~PipedCli();  // kills it if it is still running
  PipedCli(const PipedCli&) = delete;
  PipedCli& operator=(const PipedCli&) = delete;

  // `piped_stream`: STDOUT_FILENO or STDERR_FILENO.
  bool Start(const std::vector<std::string>& args, const std::string& cwd, int piped_stream);
  // Reads the pipe up to the end of its first line, as `head -1` does (the line without
  // its end; "" when none came within `limit`).
  std::string ReadLine(std::chrono::milliseconds limit);
  // The reader goes away: the next write into the pipe fails (EPIPE).
  void CloseReader();
  // The exit code (128 + signal when killed) and what went to the file (`out` or `err`,
  // whichever was not piped).
  CliResult Finish(std::chrono::milliseconds limit);

 private:
  std::string m_file;
  int m_piped = -1;
  pid_t m_pid = -1;
  int m_reader = -1;
};

// Start and Finish in one go.
CliResult RunCli(const std::vector<std::string>& args, const std::string& cwd = "",
                 const std::string& stdin_text = "",
                 std::chrono::milliseconds limit = std::chrono::seconds(30));

}  // namespace iom::test
