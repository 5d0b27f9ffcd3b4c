// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/Cli.h"

#include <unistd.h>

#include <cerrno>
#include <ostream>

#include "app/SettingsLocation.h"
#include "cli/TracePath.h"
#include "platform/Format.h"
#include "platform/SystemErrorText.h"
#include "platform/Translate.h"

namespace iom::cli {

// Parses the command line, answers help and version, settles the settings path, then hands the
// command to the runner that serves it and returns its status. A lone "help" is tested before the
// parse error is reported, because the parser knows no such command. The options are completed
// here with settings_path before they reach a runner. EndOutput takes the status at the end and
// may still turn success into failure.
int Run(const std::vector<std::string>& argv, std::ostream& out, std::ostream& err, std::istream& in) {
  std::string error;
  std::optional<CliOptions> options = ParseCommandLine(argv, &error);
  if ((options && options->help) || argv == std::vector<std::string>{"help"}) {
    out << UsageText();
    return kExitOk;
  }
  if (!options) {
    err << "iomconf-cli: " << error << "\n\n" << UsageText();
    return kExitUsage;
  }
  if (options->version) {
    out << VersionLine("iomconf-cli", EditionName(options->edition)) << '\n' << LicenceNotice();
    return kExitOk;
  }
  const SettingsLocation settings = LocateSettings(options->settings, CurrentSettingsEnvironment());
  if (!settings.error.empty()) {
    err << "iomconf-cli: " << settings.error << '\n';
    return kExitUsage;
  }
  options->settings_path = settings.path;
  // This comes before the dispatch, so a clash stops the run before a command has begun its work.
  if (options->trace) {
    if (const auto clash = TraceClash(*options->trace, FilesOfCommand(*options))) {
      err << "iomconf-cli: " << *clash << '\n';
      return kExitUsage;
    }
  }
  const std::string& c = options->command;
  // Only show with --for-diff goes this way; a plain show falls through to the file commands
  // below.
  if (c == "export" || c == "import-json" || (c == "show" && options->for_diff))
    return RunExportCommand(*options, out, err);
  if (c == "show" || c == "packets" || c == "resave" || c == "relay") return RunFileCommand(*options, out, err);
  // The commands that reach a module read the settings (the [ports] section).
  if (!settings.notice.empty()) err << "iomconf-cli: " << settings.notice << '\n';
  if (c == "scan") return RunScan(*options, out, err);
  if (IsMqttCommand(c)) return RunMqttCommand(*options, out, err, in);
  if (IsBatch(*options)) return RunBatchCommand(*options, out, err, in);
  return RunModuleCommand(*options, out, err, in);
}

int EndOutput(int status, std::ostream& out, const OutputStream& standard_output, std::ostream& err) {
  out.flush();
  // The first reason is kept: a failed close counts only when no write error was recorded, and
  // EBADF or EINTR from it is not taken as lost output.
  int lost = standard_output.Error();
  // A file system that writes late (over a network) tells its failure at the close.
  if (::close(STDOUT_FILENO) != 0 && lost == 0 && errno != EBADF && errno != EINTR) lost = errno;
  if (lost != 0) {
    err << "iomconf-cli: " << Format(Tr("无法写入标准输出：%s"), SystemErrorText(lost).c_str()) << '\n';
    if (status == kExitOk) status = kExitFailed;
  }
  // What standard error lost cannot be said there: the status tells it.
  if (!err.flush() && status == kExitOk) status = kExitFailed;
  return status;
}

}  // namespace iom::cli
