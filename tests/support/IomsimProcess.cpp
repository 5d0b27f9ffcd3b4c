// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/IomsimProcess.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

// Launches the simulator as a child, with its stdout on a pipe and its stderr in a temporary file,
// and offers the socket, terminal and byte helpers to talk to it. Start spawns the child and reads
// the pipe until the wanted endpoints are announced; other lines are kept for Stdout. Wait reaps
// the child and sets m_pid to -1, which tells the other methods that nothing is left to signal or
// reap. Deadlines use the steady clock, so a change of the system time does not move them.
extern char** environ;

namespace iom::test {

namespace {

using Clock = std::chrono::steady_clock;

// Follows the shell's convention: a child killed by SIGKILL (9) gives 137, which a test can tell
// from an ordinary small exit code.
int StatusToCode(int status) {
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return -1;
}

// Stops at 0 once the deadline has passed, because a negative timeout would make poll wait without
// limit.
int Remaining(Clock::time_point end) {
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now()).count();
  return static_cast<int>(std::max<long long>(left, 0));
}

}  // namespace

IomsimProcess::IomsimProcess() {
  std::string tmpl = (std::filesystem::temp_directory_path() / "iomsim-stderr-XXXXXX").string();
  // mkstemp replaces the Xs in place, so tmpl holds the real name afterwards. The descriptor is
  // not needed, as the child opens the file by name.
  const int fd = ::mkstemp(tmpl.data());
  if (fd >= 0) ::close(fd);
  m_stderr_path = tmpl;
}

IomsimProcess::~IomsimProcess() {
  // A Stop that times out returns -1 and leaves m_pid set, so the second call still has a process
  // to kill.
  if (m_pid > 0 && Stop(SIGTERM) < 0) Stop(SIGKILL);
  if (m_stdout_fd >= 0) ::close(m_stdout_fd);
  ::unlink(m_stderr_path.c_str());
}

bool IomsimProcess::Start(const std::vector<std::string>& args, int stdin_fd) {
  int out[2];
  // Close-on-exec keeps both pipe ends out of the child; the copy that dup2 makes as its stdout
  // does not inherit the flag.
  if (::pipe2(out, O_CLOEXEC) != 0) return false;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (stdin_fd >= 0)
    posix_spawn_file_actions_adddup2(&actions, stdin_fd, STDIN_FILENO);
  else
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
  // There is no O_CREAT here, so the file made by the constructor must still exist. O_TRUNC drops
  // the text of an earlier start.
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, m_stderr_path.c_str(), O_WRONLY | O_TRUNC, 0);
  std::vector<std::string> all{IOMSIM_PATH};
  all.insert(all.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (auto& a : all) argv.push_back(a.data());
  argv.push_back(nullptr);
  const int rc = ::posix_spawn(&m_pid, IOMSIM_PATH, &actions, nullptr, argv.data(), environ);
  // The parent gives up its write end next: while that stayed open, reading the pipe would not
  // reach end of file when the child ends.
  posix_spawn_file_actions_destroy(&actions);
  ::close(out[1]);
  m_stdout_fd = out[0];
  if (rc != 0) {
    m_pid = -1;
    return false;
  }
  auto given = [&args](const std::string& option) {
    // Accepts `--tcp` and `--tcp=0`, but not a longer option that merely begins the same way.
    return std::any_of(args.begin(), args.end(),
                       [&](const std::string& a) { return a == option || a.rfind(option + "=", 0) == 0; });
  };
  const bool want_tcp = given("--tcp");
  const bool want_pty = given("--pty");
  return ReadAnnouncements(want_tcp, want_pty);
}

bool IomsimProcess::ReadAnnouncements(bool want_tcp, bool want_pty) {
  const auto end = Clock::now() + std::chrono::seconds(10);
  std::string text;
  // The one deadline covers both announcements together. With neither wanted, the loop is skipped
  // and nothing is read.
  while ((want_tcp && m_tcp_port < 0) || (want_pty && m_pty_path.empty())) {
    pollfd p{m_stdout_fd, POLLIN, 0};
    if (::poll(&p, 1, Remaining(end)) <= 0) return false;
    char block[256];
    const ssize_t got = ::read(m_stdout_fd, block, sizeof block);
    if (got <= 0) return false;
    text.append(block, static_cast<std::size_t>(got));
    // The pipe delivers bytes, not lines, so an unfinished line stays in `text` for the next read:
    // "tcp 50" followed by "00" and a newline gives port 5000, not 50.
    for (std::size_t eol; (eol = text.find('\n')) != std::string::npos; text.erase(0, eol + 1)) {
      const std::string line = text.substr(0, eol);
      if (line.rfind("tcp ", 0) == 0) m_tcp_port = std::atoi(line.c_str() + 4);
      else if (line.rfind("pty ", 0) == 0) m_pty_path = line.substr(4);
      else m_stdout_rest += line + "\n";
    }
  }
  m_stdout_rest += text;
  return true;
}

int IomsimProcess::Wait(std::chrono::milliseconds timeout) {
  if (m_pid <= 0) return -1;
  const auto end = Clock::now() + timeout;
  for (;;) {
    int status = 0;
    // waitpid has no timeout of its own, so it is asked without blocking, every 5 ms, until the
    // deadline.
    const pid_t done = ::waitpid(m_pid, &status, WNOHANG);
    if (done == m_pid) {
      // Once reaped, the number may be given to another process, so it must not be signalled
      // again.
      m_pid = -1;
      return StatusToCode(status);
    }
    if (done < 0 || Clock::now() >= end) return -1;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

int IomsimProcess::Stop(int signal_number) {
  if (m_pid <= 0) return -1;
  ::kill(m_pid, signal_number);
  return Wait(std::chrono::seconds(20));
}

std::string IomsimProcess::Stderr() const {
  std::ifstream in(m_stderr_path, std::ios::binary);
  std::ostringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

std::string IomsimProcess::Stdout() {
  char block[4096];
  ssize_t got;
  // Blocks until end of file, so a child that is still running would hold the caller here. The
  // text accumulates, and a second call returns it again.
  while (m_stdout_fd >= 0 && (got = ::read(m_stdout_fd, block, sizeof block)) > 0)
    m_stdout_rest.append(block, static_cast<std::size_t>(got));
  return m_stdout_rest;
}

int RunIomsim(const std::vector<std::string>& args, std::string* out, std::string* err) {
  IomsimProcess p;
  // A run that announces nothing (bad options, --help) makes Start return false; it
  // has still been started, and is waited for below.
  (void)p.Start(args);
  const int code = p.Wait(std::chrono::seconds(10));
  if (out) *out = p.Stdout();
  if (err) *err = p.Stderr();
  return code;
}

int ConnectLoopback(int port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  addr.sin_port = htons(static_cast<std::uint16_t>(port));
  if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
    ::close(fd);
    return -1;
  }
  // Turns off Nagle's algorithm, so small frames leave at once instead of waiting for earlier data
  // to be acknowledged.
  const int one = 1;
  ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
  return fd;
}

int OpenRawTerminal(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return -1;
  termios tio{};
  // Without raw mode the terminal could echo input, hold it back until a newline and translate
  // control characters, which would spoil binary frames.
  if (::tcgetattr(fd, &tio) == 0) {
    ::cfmakeraw(&tio);
    ::tcsetattr(fd, TCSANOW, &tio);
  }
  return fd;
}

bool WriteBytes(int fd, const std::vector<std::uint8_t>& bytes) {
  std::size_t done = 0;
  // write may take only part of the bytes, so it goes on from where the last call stopped.
  while (done < bytes.size()) {
    const ssize_t put = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) return false;
    done += static_cast<std::size_t>(put);
  }
  return true;
}

std::vector<std::uint8_t> ReadBytes(int fd, std::size_t n, std::chrono::milliseconds timeout) {
  const auto end = Clock::now() + timeout;
  std::vector<std::uint8_t> got;
  while (got.size() < n) {
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, Remaining(end)) <= 0) break;
    std::uint8_t block[512];
    // Asks for no more than is still missing, so bytes beyond `n` stay queued for the next call.
    const ssize_t r = ::read(fd, block, std::min(sizeof block, n - got.size()));
    if (r <= 0) break;
    got.insert(got.end(), block, block + r);
  }
  return got;
}

}  // namespace iom::test
