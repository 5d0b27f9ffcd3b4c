// SPDX-License-Identifier: GPL-3.0-or-later
#include "CliProcess.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <thread>

#include "support/TempDir.h"

extern char** environ;

namespace iom::test {

namespace {

using Clock = std::chrono::steady_clock;

std::string MakeTempFile(const char* stem) {
  std::string path = (std::filesystem::temp_directory_path() / (std::string(stem) + "-XXXXXX")).string();
  const int fd = ::mkstemp(path.data());
  if (fd >= 0) ::close(fd);
  return path;
}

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
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, m_stdout_path.c_str(), O_WRONLY | O_TRUNC, 0);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, m_stderr_path.c_str(), O_WRONLY | O_TRUNC, 0);
  if (!cwd.empty()) posix_spawn_file_actions_addchdir_np(&actions, cwd.c_str());
  std::vector<std::string> all{IOMCLI_PATH};
  all.insert(all.end(), args.begin(), args.end());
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
  const auto end = m_started + limit;
  int status = 0;
  for (;;) {
    const pid_t done = ::waitpid(m_pid, &status, WNOHANG);
    if (done == m_pid) break;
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

std::string CliProcess::OutSoFar() const { return ReadFileBytes(m_stdout_path); }
std::string CliProcess::ErrSoFar() const { return ReadFileBytes(m_stderr_path); }

}  // namespace iom::test
