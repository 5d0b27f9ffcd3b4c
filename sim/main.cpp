// SPDX-License-Identifier: GPL-3.0-or-later
// iomsim: a simulated I/O controller module on a loopback TCP port and/or a
// pseudo-terminal. See SimUsage() for the options.
#include <sys/prctl.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "editions/Edition.h"
#include "platform/OutputStream.h"
#include "sim/SimOptions.h"
#include "sim/SimServer.h"

namespace {

constexpr int kExitUsage = 2;
constexpr int kExitFailure = 1;

volatile std::sig_atomic_t g_stop_fd = -1;

void OnStopSignal(int) {
  const char byte = iom::SimServer::kStopByte;
  if (g_stop_fd >= 0) (void)!::write(g_stop_fd, &byte, 1);
}

void OnReleaseSignal(int) {
  const char byte = iom::SimServer::kReleaseByte;
  if (g_stop_fd >= 0) (void)!::write(g_stop_fd, &byte, 1);
}

void InstallSignals(int stop_fd) {
  g_stop_fd = stop_fd;
  struct sigaction stop {};
  stop.sa_handler = OnStopSignal;
  sigemptyset(&stop.sa_mask);
  sigaction(SIGINT, &stop, nullptr);
  sigaction(SIGTERM, &stop, nullptr);
  struct sigaction release {};
  release.sa_handler = OnReleaseSignal;
  sigemptyset(&release.sa_mask);
  sigaction(SIGUSR1, &release, nullptr);
  // A vanished client must not kill the process, and a background job that writes its
  // log to the terminal must not be stopped.
  std::signal(SIGPIPE, SIG_IGN);
  std::signal(SIGTTOU, SIG_IGN);
  std::signal(SIGTTIN, SIG_IGN);
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string> args(argv + 1, argv + argc);
  std::string error;
  const auto options = iom::ParseSimOptions(args, &error);
  if (!options) {
    std::fprintf(stderr, "iomsim: %s\n%s", error.c_str(), iom::SimUsage().c_str());
    return kExitUsage;
  }
  if (options->m_help || options->m_version) {
    const std::string text = options->m_help ? iom::SimUsage()
                                             : iom::VersionLine("iomsim", "module simulator for both editions") + "\n" +
                                                   iom::LicenceNotice();
    if (const int err = iom::PrintAndCloseStandardOutput(text)) {
      std::fprintf(stderr, "iomsim: cannot write to standard output: %s\n", std::strerror(err));
      return kExitFailure;
    }
    return 0;
  }
  // Paced answers leave when their bytes are due: wake on time, not up to the default
  // 50 us of timer slack late on every byte.
  if (options->m_baud != 0) ::prctl(PR_SET_TIMERSLACK, 1UL, 0, 0, 0);
  iom::SimServer server(*options);
  // Before Start prints the endpoints: whoever reads them may stop us at once.
  InstallSignals(server.StopFd());
  if (!server.Start(&error)) {
    std::fprintf(stderr, "iomsim: %s\n", error.c_str());
    return kExitFailure;
  }
  return server.Run();
}
