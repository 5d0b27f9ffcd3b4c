// SPDX-License-Identifier: GPL-3.0-or-later
#include "CliProcess.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <thread>

#include "support/TempDir.h"

// Spawns iomconf-cli with posix_spawn and turns its wait status and captured output into a
// CliResult. CliProcess by default keeps both output streams in temporary files; PipedCli puts one
// of them into a pipe whose read end the test holds. In both, Start launches the child and Finish
// polls waitpid, kills the child past the limit and only then reads the files. m_pid ties the
// calls together: it is positive from a successful Start until Finish has reaped the child, and
// the destructors kill and reap only while it is.
extern char** environ;

namespace iom::test {

namespace {

using Clock = std::chrono::steady_clock;

// mkstemp fills in the X's inside `path` itself and creates the file. Only the name is kept, so
// the caller has to unlink it.
std::string MakeTempFile(const char* stem) {
  std::string path = (std::filesystem::temp_directory_path() / (std::string(stem) + "-XXXXXX")).string();
  const int fd = ::mkstemp(path.data());
  if (fd >= 0) ::close(fd);
  return path;
}

// Follows the shell's convention: exit(3) gives 3, death by SIGKILL (9) gives 128 + 9 = 137.
int StatusToCode(int status) {
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return -1;
}

}  // namespace

CliProcess::CliProcess()
    : m_stdin_path(MakeTempFile("iomcli-in")),
      m_stdout_path(MakeTempFile("iomcli-out")),
      m_stderr_path(MakeTempFile("iomcli-err")) {}

CliProcess::~CliProcess() {
  if (m_pid > 0) {
    ::kill(m_pid, SIGKILL);
    ::waitpid(m_pid, nullptr, 0);
  }
  for (const auto& path : {m_stdin_path, m_stdout_path, m_stderr_path}) ::unlink(path.c_str());
}

bool CliProcess::Start(const std::vector<std::string>& args, const std::string& cwd, const std::string& stdin_text) {
  WriteFileBytes(m_stdin_path, stdin_text);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, m_stdin_path.c_str(), O_RDONLY, 0);
  // A target set by the test is opened without O_TRUNC, and neither case has O_CREAT, so the path
  // must exist already.
  const std::string& out = m_stdout_target.empty() ? m_stdout_path : m_stdout_target;
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, out.c_str(), O_WRONLY | (m_stdout_target.empty() ? O_TRUNC : 0), 0);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, m_stderr_path.c_str(), O_WRONLY | O_TRUNC, 0);
  // File actions run in the order they were added: the opens above come before the change of
  // directory, so a relative output target is resolved in the test's own directory, not in `cwd`.
  if (!cwd.empty()) posix_spawn_file_actions_addchdir_np(&actions, cwd.c_str());
  std::vector<std::string> all{IOMCLI_PATH};
  all.insert(all.end(), args.begin(), args.end());
  // The pointers refer into the strings of `all`, which must stay unchanged until posix_spawn
  // returns; the list has to end with a null pointer.
  std::vector<char*> argv;
  for (auto& a : all) argv.push_back(a.data());
  argv.push_back(nullptr);
  m_started = Clock::now();
  const int rc = ::posix_spawn(&m_pid, IOMCLI_PATH, &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) m_pid = -1;
  return rc == 0;
}

bool CliProcess::Signal(int signal_number) { return m_pid > 0 && ::kill(m_pid, signal_number) == 0; }

CliResult CliProcess::Finish(std::chrono::milliseconds limit) {
  CliResult result;
  if (m_pid <= 0) return result;
  // The limit runs from Start, not from this call: with 30 s allowed and 10 s already gone, 20 s
  // are left.
  const auto end = m_started + limit;
  int status = 0;
  for (;;) {
    const pid_t done = ::waitpid(m_pid, &status, WNOHANG);
    if (done == m_pid) break;
    // With no status to be had, the result keeps its exit code of -1 and empty output.
    if (done < 0) {
      m_pid = -1;
      return result;
    }
    if (Clock::now() >= end) {
      result.timed_out = true;
      ::kill(m_pid, SIGKILL);
      ::waitpid(m_pid, &status, 0);
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  // The child is reaped and the system may reuse its number, so neither Signal nor the destructor
  // may use it again.
  m_pid = -1;
  result.elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - m_started);
  result.exit_code = StatusToCode(status);
  result.out = ReadFileBytes(m_stdout_path);
  result.err = ReadFileBytes(m_stderr_path);
  return result;
}

CliResult RunCli(const std::vector<std::string>& args, const std::string& cwd, const std::string& stdin_text,
                 std::chrono::milliseconds limit) {
  CliProcess cli;
  if (!cli.Start(args, cwd, stdin_text)) return CliResult{};
  return cli.Finish(limit);
}

PipedCli::PipedCli() : m_file(MakeTempFile("iomcli-other")) {}

PipedCli::~PipedCli() {
  CloseReader();
  if (m_pid > 0) {
    ::kill(m_pid, SIGKILL);
    ::waitpid(m_pid, nullptr, 0);
  }
  ::unlink(m_file.c_str());
}

bool PipedCli::Start(const std::vector<std::string>& args, const std::string& cwd, int piped_stream) {
  int fds[2];
  // O_CLOEXEC keeps the child from inheriting the read end. If it held one, its writes would not
  // fail with EPIPE after CloseReader.
  if (::pipe2(fds, O_CLOEXEC) != 0) return false;
  m_reader = fds[0];
  m_piped = piped_stream;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  // dup2 clears close-on-exec on the copy, so the write end reaches the child under the stream's
  // number alone. The parent closes its own write end after the spawn; otherwise ReadLine would
  // never see end of file.
  posix_spawn_file_actions_adddup2(&actions, fds[1], piped_stream);
  posix_spawn_file_actions_addopen(&actions, piped_stream == STDOUT_FILENO ? STDERR_FILENO : STDOUT_FILENO,
                                   m_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  if (!cwd.empty()) posix_spawn_file_actions_addchdir_np(&actions, cwd.c_str());
  std::vector<std::string> all{IOMCLI_PATH};
  all.insert(all.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (auto& a : all) argv.push_back(a.data());
  argv.push_back(nullptr);
  const int rc = ::posix_spawn(&m_pid, IOMCLI_PATH, &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  ::close(fds[1]);
  if (rc != 0) m_pid = -1;
  return rc == 0;
}

std::string PipedCli::ReadLine(std::chrono::milliseconds limit) {
  const auto end = Clock::now() + limit;
  std::string line;
  char c = 0;
  // Polls in slices of 50 ms so that the limit is checked again even when nothing arrives.
  while (m_reader >= 0 && Clock::now() < end) {
    pollfd p{m_reader, POLLIN, 0};
    if (::poll(&p, 1, 50) <= 0) continue;
    // One byte at a time, so nothing after the newline is taken from the pipe. At end of file an
    // unfinished line is dropped and "" returned.
    if (::read(m_reader, &c, 1) != 1) break;
    if (c == '\n') return line;
    line += c;
  }
  return "";
}

// May be called repeatedly: the destructor calls it again after a test has.
void PipedCli::CloseReader() {
  if (m_reader >= 0) ::close(m_reader);
  m_reader = -1;
}

// Here the limit runs from this call. The pipe is not drained while waiting, so a child that fills
// it with the reader still open blocks until it is killed.
CliResult PipedCli::Finish(std::chrono::milliseconds limit) {
  CliResult result;
  const auto end = Clock::now() + limit;
  int status = 0;
  while (::waitpid(m_pid, &status, WNOHANG) == 0) {
    if (Clock::now() >= end) {
      result.timed_out = true;
      ::kill(m_pid, SIGKILL);
      ::waitpid(m_pid, &status, 0);
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  m_pid = -1;
  result.exit_code = StatusToCode(status);
  (m_piped == STDOUT_FILENO ? result.err : result.out) = ReadFileBytes(m_file);
  return result;
}

std::string CliProcess::OutSoFar() const { return ReadFileBytes(m_stdout_path); }
std::string CliProcess::ErrSoFar() const { return ReadFileBytes(m_stderr_path); }

}  // namespace iom::test
