// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/Batch.h"

#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <ostream>

#include "app/AppSettings.h"
#include "app/ProjectFile.h"
#include "batch/BatchReport.h"
#include "batch/BatchRun.h"
#include "batch/Targets.h"
#include "cli/BatchProgress.h"
#include "cli/Cli.h"
#include "cli/Interrupt.h"
#include "cli/ReportSink.h"
#include "cli/TerminalPrompter.h"
#include "cli/TracePath.h"
#include "platform/EventLoop.h"
#include "platform/Format.h"
#include "platform/SystemErrorText.h"
#include "platform/Translate.h"

namespace iom::cli {
namespace {

using namespace batch;

// The targets named in the question before it is asked.
constexpr std::size_t kMaxListedTargets = 20;

struct Terminal {
  bool live = false;
  int rows = 24;
  int columns = 80;
};

Terminal StderrTerminal() {
  Terminal t;
  const char* term = std::getenv("TERM");
  t.live = ::isatty(STDERR_FILENO) == 1 && !(term != nullptr && std::string(term) == "dumb");
  winsize size{};
  if (t.live && ::ioctl(STDERR_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_row > 0 && size.ws_col > 0) {
    t.rows = size.ws_row;
    t.columns = size.ws_col;
  }
  return t;
}

// Why files cannot be written in `dir`, or "" when they can: an existing folder must
// take new files; a missing one must be one that can be made (its nearest existing
// parent a folder that takes new ones).
std::string OutputFolderProblem(const std::filesystem::path& dir) {
  std::filesystem::path folder = std::filesystem::absolute(dir).lexically_normal();
  for (;;) {
    struct stat st {};
    if (::stat(folder.c_str(), &st) == 0) {
      if (!S_ISDIR(st.st_mode)) return folder.string() + ": " + SystemErrorText(ENOTDIR);
      if (::access(folder.c_str(), W_OK | X_OK) != 0) return folder.string() + ": " + SystemErrorText(errno);
      return "";
    }
    if (errno != ENOENT || !folder.has_relative_path()) return folder.string() + ": " + SystemErrorText(errno);
    folder = folder.parent_path();
  }
}

// Where each target of a read goes. Refuses, before anything is sent, two targets
// that would write one file, a file that is there already (unless --force), and a
// folder that cannot take the files. The folder is made only once the batch is
// accepted (MakeOutputFolder).
bool PlanOutputFiles(const CliOptions& o, const std::vector<ResolvedLink>& links, std::vector<BatchTarget>& targets,
                     std::string* error, int* status) {
  *status = kExitUsage;
  if (!o.output_dir) {
    targets.front().output_file = ProjectOutputPath(o.args[0]);
    return true;
  }
  const std::filesystem::path dir(*o.output_dir);
  if (const std::string problem = OutputFolderProblem(dir); !problem.empty()) {
    *error = "--output-dir: " + problem;
    *status = kExitFailed;
    return false;
  }
  std::map<std::string, std::string> names;  // file -> target
  std::vector<std::string> existing;
  for (BatchTarget& t : targets) {
    t.output_file = (dir / TargetFileName(links[t.link].given, t.address)).string();
    const auto [it, fresh] = names.emplace(t.output_file, t.name);
    if (!fresh) {
      *error = it->second + " and " + t.name + " would both be saved as " + t.output_file;
      return false;
    }
    if (std::filesystem::exists(t.output_file)) existing.push_back(t.output_file);
  }
  if (!existing.empty() && !o.force) {
    *error = "not replacing what is there already (give --force to replace):";
    for (const std::string& file : existing) *error += "\n  " + file;
    *status = kExitFailed;
    return false;
  }
  return true;
}

// The one question of the batch, for the commands whose transfer asks one.
bool AskOnce(const CliOptions& o, BatchOperation operation, const std::vector<BatchTarget>& targets,
             std::ostream& err, std::istream& in) {
  const std::optional<MessageSpec> asked = ConfirmationFor(SessionOperation(operation), 0);
  if (!asked) return true;
  const std::string& question = asked->text;
  if (!o.yes) {
    err << Tr("目标 (") << targets.size() << Tr(" 个模块):\n");
    for (std::size_t i = 0; i < targets.size() && i < kMaxListedTargets; ++i) err << "  " << targets[i].name << '\n';
    if (targets.size() > kMaxListedTargets) err << "  … " << targets.size() - kMaxListedTargets << " more\n";
  }
  TerminalPrompter prompter(err, in, o.yes);
  return prompter.AskYesNo(question, Tr("警告 ") + std::to_string(targets.size()) + Tr(" 个模块"));
}

bool MakeOutputFolder(const std::string& dir, std::string* error) {
  std::error_code ec;
  std::filesystem::create_directories(dir, ec);
  if (!ec && std::filesystem::is_directory(dir, ec)) return true;
  *error = "--output-dir: " + dir + ": " + SystemErrorText(ec ? ec : std::make_error_code(std::errc::not_a_directory));
  return false;
}

// Which results standard output lost, and where they are kept all the same.
std::string LostResultsText(const std::vector<std::string>& lost, const ReportFile& report) {
  std::string names;
  for (std::size_t i = 0; i < lost.size() && i < kMaxListedTargets; ++i) names += (i == 0 ? "" : ", ") + lost[i];
  if (lost.size() > kMaxListedTargets) names += ", …";
  if (report.IsOpen())
    return Format(Tr("%zu 个模块的结果未能写入标准输出（%s），报告 %s 中有全部结果"), lost.size(), names.c_str(),
                  report.Path().c_str());
  return Format(Tr("%zu 个模块的结果未能写入标准输出：%s"), lost.size(), names.c_str());
}

std::string Summary(const std::vector<TargetOutcome>& outcomes) {
  std::map<TargetResult, std::size_t> counts;
  for (const TargetOutcome& o : outcomes) ++counts[o.result];
  std::string text = std::to_string(outcomes.size()) + (outcomes.size() == 1 ? " target:" : " targets:");
  bool first = true;
  for (const auto& [result, count] : counts) {
    text += (first ? " " : ", ") + std::to_string(count) + " " + ResultName(result);
    first = false;
  }
  return text;
}

}  // namespace

int RunBatch(const CliOptions& o, std::ostream& out, std::ostream& err, std::istream& in, ReportSink* sink) {
  auto fail = [&err](int status, const std::string& why) {
    err << "iomconf-cli: " << why << '\n';
    return status;
  };
  std::string why;
  if (!o.targets_file && o.links.empty()) {
    return fail(kExitUsage, o.command + " needs --lan HOST:PORT, --port COMn|DEVICE or --targets FILE");
  }
  const auto links_given = LinksGiven(o, &why);
  if (!links_given) return fail(kExitUsage, why);
  const auto links = ResolveLinks(*links_given, LoadPortMap(o.settings_path), o.settings_path, &why);
  if (!links) return fail(kExitUsage, why);
  if (o.trace && links->size() > 1) return fail(kExitUsage, "--trace follows one link: give it with one --port or --lan");
  std::vector<BatchTarget> targets = Flatten(*links);
  const std::optional<BatchOperation> operation = BatchOperationNamed(o.command);
  if (!operation || !OnSeveralModules(*operation)) return fail(kExitUsage, o.command + " cannot run on several modules");
  const bool reads = ReadsIntoFile(*operation);
  if (reads && !o.output_dir && targets.size() > 1)
    return fail(kExitUsage, o.command + " with several modules writes one file for each: give --output-dir DIR");

  BatchWork work;
  work.operation = *operation;
  work.edition = o.edition;
  work.verify = o.verify;
  work.replace_files = o.output_dir && o.force;
  work.timeout = std::chrono::milliseconds(static_cast<long long>(o.timeout_seconds * 1000));
  work.trace = o.trace.value_or("");
  work.warn = [&err](const std::string& text) { err << "iomconf-cli: " << text << '\n'; };
  ReportContext context;
  context.host = HostName();
  context.batch = o.batch_id;
  context.operation = o.command;

  BatchProject project;
  if (NeedsProject(work.operation)) {
    const std::string& file = o.args[0];
    // The digest names the bytes that were parsed and go out, not the file as it may be later.
    std::string sha256;
    if (!LoadProject(file, work, project, &why, &sha256)) {
      ReportUnreadableFile(err, why);
      return kExitFailed;
    }
    context.program_file = std::filesystem::absolute(file).lexically_normal().string();
    context.program_sha256 = std::move(sha256);
  }
  if (reads && o.trace && o.output_dir) {
    // The files the reads will save, named before anything is made.
    std::vector<std::string> outputs;
    for (const BatchTarget& t : targets)
      outputs.push_back((std::filesystem::path(*o.output_dir) / TargetFileName((*links)[t.link].given, t.address)).string());
    if (const auto clash = TraceClash(*o.trace, outputs)) return fail(kExitUsage, *clash);
  }
  if (reads) {
    int status = kExitOk;
    if (!PlanOutputFiles(o, *links, targets, &why, &status)) return fail(status, why);
  }
  ReportFile report;
  if (o.report && !report.Open(*o.report, &why)) return fail(kExitUsage, "--report " + why);
  // From the question on, a signal ends the batch cleanly (a reader gone from a pipe
  // does not: see Interrupt.h).
  InterruptGuard interrupt;
  if (!AskOnce(o, work.operation, targets, err, in)) return fail(kExitFailed, Tr("已取消 (cancelled)"));
  if (o.output_dir && !MakeOutputFolder(*o.output_dir, &why)) return fail(kExitFailed, why);

  std::vector<std::string> names;
  for (const BatchTarget& t : targets) names.push_back(t.name);
  const Terminal terminal = StderrTerminal();
  BatchProgress progress(err, terminal.live, terminal.rows, terminal.columns, names);
  std::vector<TargetOutcome> outcomes(targets.size());
  std::vector<std::string> lines(targets.size());
  std::vector<std::string> lost;  // the targets whose result did not reach standard output
  std::vector<bool> ended(targets.size(), false);
  std::size_t printed = 0;  // --json: the lines out, in the targets' order
  // Each line as soon as its target and those before it have ended: a reader sees the
  // results as they come, and a reader that has gone (`| head -1`) is noticed for every
  // line it misses. The work goes on: what was begun on the modules is finished, and
  // the report keeps every line.
  auto print_ended = [&] {
    for (; printed < targets.size() && ended[printed]; ++printed) {
      out << lines[printed] << '\n' << std::flush;
      if (!out) lost.push_back(targets[printed].name);
    }
  };
  bool report_failed = false;
  auto finished = [&](TargetOutcome outcome) {
    const BatchTarget& t = targets[outcome.target];
    lines[outcome.target] = ReportLine(context, (*links)[t.link], t.address, outcome);
    std::string failure;
    if (report.IsOpen() && !report.Append(lines[outcome.target], &failure) && !report_failed) {
      report_failed = true;
      err << "iomconf-cli: " << Format(Tr("无法写入报告：%s"), failure.c_str()) << '\n';
    }
    ended[outcome.target] = true;
    if (o.json) print_ended();
    if (sink != nullptr) sink->Result(t.name, lines[outcome.target]);
    progress.Finished(outcome);
    outcomes[outcome.target] = std::move(outcome);
  };

  if (sink != nullptr) sink->Begin();
  EventLoop loop;
  BatchTurnView view;
  view.stop = [] { return InterruptGuard::Requested(); };
  view.turned = [&progress, sink, &names](const std::vector<WorkerActivity>& activities, LinkWorker::Clock::time_point now) {
    progress.Update(activities, now);
    if (sink != nullptr) sink->Progress(names, activities);
  };
  const bool interrupted = batch::RunBatch(work, *links, targets, loop, finished, view);
  progress.Close();

  if (o.json) {
    std::fill(ended.begin(), ended.end(), true);  // every target has its line by now
    print_ended();
  } else {
    out << ResultTable(names, outcomes) << std::flush;
    if (!out) lost = names;
  }
  if (!lost.empty()) err << "iomconf-cli: " << LostResultsText(lost, report) << '\n';
  err << "iomconf-cli: " << Summary(outcomes) << (interrupted ? " (interrupted)" : "") << '\n';
  std::vector<int> statuses;
  for (const TargetOutcome& outcome : outcomes) statuses.push_back(ResultStatus(outcome.result));
  if (report_failed || !lost.empty()) statuses.push_back(kExitFailed);
  return BatchStatus(statuses);
}

}  // namespace iom::cli
