// SPDX-License-Identifier: GPL-3.0-or-later
// iomconf-cli commands that talk to one module over TCP (--lan) or a serial port
// (--port): a batch of one, run by the batch library like any batch, but told on the
// terminal as it happens, as the window would tell it: the session's texts on
// standard output (standard error for a compare, whose output is its diff), its
// question answered by --yes or typed, a progress bar on a terminal, and what went
// wrong as one line on standard error. A silent module ends the command after
// --timeout seconds instead of waiting for ever.
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <ostream>

#include "app/AppSettings.h"
#include "app/OperationPrompts.h"
#include "app/ProjectFile.h"
#include "batch/BatchRun.h"
#include "cli/Cli.h"
#include "cli/TerminalPrompter.h"
#include "link/PortMap.h"
#include "platform/OutputTarget.h"
#include "platform/Translate.h"

namespace iom::cli {
namespace {

using namespace batch;

// The progress bar on standard error, as the transfer moves on.
class ProgressBar {
 public:
  explicit ProgressBar(std::ostream& err) : m_err(err) {}
  void Range(int low, int high) {
    m_low = low;
    m_high = high;
  }
  void Pos(int pos) {
    if (m_high <= m_low) return;
    const int width = 40;
    const int filled = std::clamp((pos - m_low) * width / (m_high - m_low), 0, width);
    m_err << '\r' << '[' << std::string(static_cast<std::size_t>(filled), '#')
          << std::string(static_cast<std::size_t>(width - filled), ' ') << "] " << pos << '/' << m_high;
    if (pos == 0) m_err << '\r' << std::string(width + 16, ' ') << '\r';
    m_err << std::flush;
  }

 private:
  std::ostream& m_err;
  int m_low = 0, m_high = 0;
};

// The one link of the command line, or why it names none (said on err; exit status 2).
std::optional<ResolvedLink> OneLink(const CliOptions& o, std::ostream& err) {
  ResolvedLink link;
  link.given.addresses = {static_cast<std::uint8_t>(o.address)};
  if (o.lan) {
    link.given.kind = LinkKind::Lan;
    link.given.text = *o.lan;
    if (!SplitHostPort(*o.lan, &link.host, &link.tcp_port)) {
      err << "iomconf-cli: --lan takes HOST:PORT, e.g. 127.0.0.1:8080\n";
      return std::nullopt;
    }
    link.identity = *o.lan;
    return link;
  }
  link.given.text = *o.port;
  const PortMap map = LoadPortMap(o.settings_path);
  if (const std::string problem = PortProblem(*o.port, map, o.settings_path); !problem.empty()) {
    err << "iomconf-cli: --port " << *o.port << ": " << problem << '\n';
    return std::nullopt;
  }
  const std::optional<PortChoice> port = ParsePortArgument(*o.port, map);
  link.portnr = port->m_portnr;
  link.device = port->m_device;
  link.identity = port->m_device;
  return link;
}

// A compare that was done: the diff on standard output, what it could not compare on
// standard error.
int ReportComparison(const ModuleComparison& comparison, const std::string& file, const CliOptions& o,
                     std::ostream& out, std::ostream& err) {
  const std::string module = Tr("模块（地址 ") + std::to_string(o.address) + Tr("）");
  out << UnifiedDiff(comparison, file, module, o.edition) << std::flush;
  if (const std::string note = BoundNote(comparison); !note.empty()) err << "iomconf-cli: " << note << '\n';
  if (comparison.program.InPart() > 0) {
    err << "iomconf-cli: " << comparison.program.InPart() << Tr(" 条较长的条目只比较了模块返回的前 14 字节：第 ")
        << InPartNumbers(comparison.program) << Tr(" 条 (compared on the bytes a record carries)\n");
  }
  return comparison.status == CheckStatus::Same ? kExitOk : kExitDiffers;
}

// What the target came to, beyond the texts the session told on the way.
int Report(const CliOptions& o, BatchOperation operation, const TargetOutcome& t, const std::string& file,
           std::ostream& out, std::ostream& err) {
  const int status = ResultStatus(t.result);
  switch (t.failure) {
    case TargetFailure::Told: return status;
    case TargetFailure::LinkNotOpened: err << t.detail << '\n'; return status;
    case TargetFailure::Unreadable: ReportUnreadableFile(err, t.detail); return status;
    case TargetFailure::NotSaved: ReportFailedSave(err, t.detail); return status;
    case TargetFailure::None: break;
  }
  const bool checked = t.result == TargetResult::Ok || t.result == TargetResult::Differs;
  if (operation == BatchOperation::Compare && checked && t.outcome && t.outcome->comparison)
    return ReportComparison(*t.outcome->comparison, file, o, out, err);
  if (t.result == TargetResult::Differs && t.check) {
    // A verify that found the module holding something else names every difference.
    err << "iomconf-cli: " << t.error << ":\n";
    for (const std::string& line : t.check->lines) err << "  " << line << '\n';
    return status;
  }
  if (ReadsIntoFile(operation) && (t.result == TargetResult::Ok || t.result == TargetResult::Incomplete)) {
    out << file << '\n';
    // Saved, but not a faithful copy of the module: the entries were named above.
    if (t.result == TargetResult::Incomplete && t.outcome)
      err << "iomconf-cli: " << t.outcome->incomplete.size() << " item(s) came back incomplete\n";
    return status;
  }
  if (t.result != TargetResult::Ok) err << "iomconf-cli: " << t.error << '\n';
  return status;
}

}  // namespace

int RunModuleCommand(const CliOptions& o, std::ostream& out, std::ostream& err, std::istream& in) {
  if (!o.lan && !o.port) {
    err << "iomconf-cli: " << o.command << " needs --lan HOST:PORT or --port COMn|DEVICE\n";
    return kExitUsage;
  }
  const std::optional<BatchOperation> operation = BatchOperationNamed(o.command);
  if (!operation) {
    err << "iomconf-cli: " << o.command << " does not talk to a module\n";
    return kExitUsage;
  }
  BatchWork work;
  work.operation = *operation;
  work.edition = o.edition;
  work.verify = o.verify;
  work.say_unverified = true;
  work.timeout = std::chrono::milliseconds(static_cast<long long>(o.timeout_seconds * 1000));
  if (work.operation == BatchOperation::Learn) {
    if (o.args[0] != "wireless" && o.args[0] != "infrared") {
      err << "iomconf-cli: learn takes wireless or infrared\n";
      return kExitUsage;
    }
    work.remote = o.args[0] == "wireless" ? RemoteKind::Wireless : RemoteKind::Infrared;
    if (work.remote == RemoteKind::Infrared && !HasInfraredLearning(o.edition)) {
      err << "iomconf-cli: the serial-only edition does not learn infrared codes\n";
      return kExitUsage;
    }
  }

  // What the command starts from: the project file it writes or compares with, or the
  // file it will update (which must be readable before anything is sent).
  BatchProject project;
  std::string file;
  std::string why;
  if (NeedsProject(work.operation)) {
    file = o.args[0];
    if (!LoadProject(file, work, project, &why)) {
      ReportUnreadableFile(err, why);
      return kExitFailed;
    }
  } else if (ReadsIntoFile(work.operation)) {
    file = ProjectOutputPath(o.args[0]);
    BatchProject existing;
    // A device or FIFO is written into: there is nothing to read first.
    if (std::filesystem::exists(file) && !WritesInto(file)) {
      const ProjectReadResult read =
          ReadProject(file, PlaceMode::Replace, -1, existing.program, *existing.packets, o.edition);
      if (!read.ok) {
        ReportUnreadableFile(err, read.error);
        return kExitFailed;
      }
    }
  }
  const std::optional<ResolvedLink> link = OneLink(o, err);
  if (!link) return kExitUsage;

  // The session's texts as they come; a compare's standard output is its diff alone.
  TerminalPrompter prompter(work.operation == BatchOperation::Compare ? err : out, in, o.yes);
  ProgressBar bar(err);
  work.observer.outcome = [&prompter](const Outcome& outcome) { ShowOutcome(prompter, outcome); };
  work.observer.confirm = [&prompter](const MessageSpec& question) {
    return prompter.Show(question) == MsgAnswer::Yes;
  };
  if (isatty(STDERR_FILENO) != 0) {
    work.observer.progress_range = [&bar](int low, int high) { bar.Range(low, high); };
    work.observer.progress_pos = [&bar](int pos) { bar.Pos(pos); };
  }
  // The trace follows the frames from the first one on; a file that cannot be written
  // is said once, and the command goes on.
  work.trace = o.trace.value_or("");
  work.warn = [&err](const std::string& text) { err << "iomconf-cli: " << text << '\n'; };

  BatchTarget target{0, static_cast<std::uint8_t>(o.address), TargetName(link->given, link->given.addresses[0]),
                     ReadsIntoFile(work.operation) ? file : ""};
  TargetOutcome outcome;
  EventLoop loop;
  RunBatch(work, {*link}, {target}, loop, [&outcome](TargetOutcome ended) { outcome = std::move(ended); });
  return Report(o, work.operation, outcome, file, out, err);
}

}  // namespace iom::cli
