// SPDX-License-Identifier: GPL-3.0-or-later
// The production line, measured with the real programs: iomconf-cli writing (and
// verifying) one program to several iomsim links at 9600 baud at once against one
// link alone, a scan of a whole bus, and a batch of 100 modules on four links.
//
//   bench_batch [ENTRIES]     (default 500)
//
// Goals: eight links take at most 1.1 times as long as one (the links are bound by
// the line, not the processor); a scan of 255 addresses with 3 modules answering ends
// within the sum of its timeouts plus 10 %; a batch runs one thread per link besides
// its own. Exit 0 when every goal is met, 2 when one is missed.
#include <sys/wait.h>

#include <atomic>
#include <filesystem>
#include <thread>

#include "LinkBench.h"
#include "app/ProjectFile.h"

namespace iom::bench {
namespace {

constexpr unsigned kBaud = 9600;
constexpr std::size_t kLinks = 8;
constexpr double kGoalScaling = 1.1;
constexpr double kScanTimeoutSeconds = 0.050;  // iomconf-cli's default per address
constexpr double kGoalScanSlack = 1.1;

struct Run {
  int status = -1;
  double seconds = 0;
  double cpu_seconds = 0;
  long peak_rss_kb = 0;
  long max_threads = 0;
};

long Threads(pid_t pid) {
  std::error_code ec;
  std::filesystem::directory_iterator tasks("/proc/" + std::to_string(pid) + "/task", ec);
  return ec ? 0 : static_cast<long>(std::distance(tasks, std::filesystem::directory_iterator{}));
}

// Runs iomconf-cli with `args` (its output to /dev/null) and measures it, sampling its
// threads while it runs.
Run RunCli(std::vector<std::string> args) {
  Run run;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  args.insert(args.begin(), IOMCLI_PATH);
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  const auto start = Clock::now();
  pid_t pid = -1;
  const int rc = ::posix_spawn(&pid, IOMCLI_PATH, &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) return run;
  int status = 0;
  rusage usage{};
  for (;;) {
    const pid_t done = ::wait4(pid, &status, WNOHANG, &usage);
    if (done == pid) break;
    run.max_threads = std::max(run.max_threads, Threads(pid));
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  run.seconds = std::chrono::duration<double>(Clock::now() - start).count();
  auto seconds = [](const timeval& t) { return static_cast<double>(t.tv_sec) + t.tv_usec / 1e6; };
  run.cpu_seconds = seconds(usage.ru_utime) + seconds(usage.ru_stime);
  run.peak_rss_kb = usage.ru_maxrss;
  run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return run;
}

void Print(const char* what, const Run& r) {
  std::printf("%-44s exit %d, %7.2f s, %.2f s CPU, peak %ld KB, at most %ld threads\n", what, r.status, r.seconds,
              r.cpu_seconds, r.peak_rss_kb, r.max_threads);
}

int Main(std::size_t entries) {
  const std::filesystem::path dir = std::filesystem::temp_directory_path() / ("bench-batch-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  const std::string project = (dir / "program.qvl").string();
  const std::string report = (dir / "report.jsonl").string();
  {
    PacketTable packets;
    std::string error;
    if (!WriteProject(project, MakeProgram(entries), packets, Edition::Full, nullptr, &error)) {
      std::fprintf(stderr, "%s: %s\n", project.c_str(), error.c_str());
      return 1;
    }
  }
  const std::vector<std::string> paced{"--pty", "--baud", std::to_string(kBaud)};
  bool goals = true;

  Run one;
  {
    SimChild sim(paced);
    if (!sim.Ready()) return 1;
    one = RunCli({"write", project, "--port", sim.PtyPath(), "--yes", "--report", report});
    Print("write + verify, 1 link at 9600 baud", one);
  }
  Run eight;
  {
    std::vector<std::unique_ptr<SimChild>> sims;
    std::vector<std::string> args{"write", project, "--yes", "--report", report};
    for (std::size_t i = 0; i < kLinks; ++i) {
      sims.push_back(std::make_unique<SimChild>(paced));
      if (!sims.back()->Ready()) return 1;
      args.insert(args.end(), {"--port", sims.back()->PtyPath()});
    }
    eight = RunCli(args);
    Print("write + verify, 8 links at 9600 baud", eight);
  }
  const double scaling = eight.seconds / one.seconds;
  std::printf("%zu entries: 8 links take %.3f x the time of one (goal <= %.1f)\n", entries, scaling, kGoalScaling);
  goals = goals && one.status == 0 && eight.status == 0 && scaling <= kGoalScaling;

  {
    std::vector<std::string> args = paced;
    args.insert(args.end(), {"--address", "17,100,200"});
    SimChild sim(args);
    if (!sim.Ready()) return 1;
    const Run scan = RunCli({"scan", "--port", sim.PtyPath()});
    Print("scan of 255 addresses, 3 answering, 9600 baud", scan);
    const double budget = 255 * kScanTimeoutSeconds * kGoalScanSlack;
    std::printf("scan: %.2f s against %.2f s of timeouts (goal <= %.2f s)\n", scan.seconds, 255 * kScanTimeoutSeconds,
                budget);
    goals = goals && scan.status == 0 && scan.seconds <= budget;
  }
  {
    std::vector<std::unique_ptr<SimChild>> sims;
    std::vector<std::string> args{"write", project, "--yes", "--report", report};
    for (int i = 0; i < 4; ++i) {
      sims.push_back(std::make_unique<SimChild>(std::vector<std::string>{"--pty", "--address", "1-25"}));
      if (!sims.back()->Ready()) return 1;
      args.insert(args.end(), {"--port", sims.back()->PtyPath(), "--address", "1-25"});
    }
    const Run hundred = RunCli(args);
    Print("write + verify, 100 modules on 4 links, no rate", hundred);
    goals = goals && hundred.status == 0 && hundred.max_threads <= 1 + 4;
  }
  std::filesystem::remove_all(dir);
  std::printf("goals %s\n", goals ? "met" : "missed");
  return goals ? 0 : 2;
}

}  // namespace
}  // namespace iom::bench

int main(int argc, char** argv) {
  return iom::bench::Main(argc > 1 ? static_cast<std::size_t>(std::strtoul(argv[1], nullptr, 10)) : 500);
}
