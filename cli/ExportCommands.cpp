// SPDX-License-Identifier: GPL-3.0-or-later
// iomconf-cli commands that turn a project into a document or back: export,
// import-json, show --for-diff.
#include <climits>
#include <cstdlib>
#include <ctime>
#include <memory>
#include <ostream>

#include "app/ExportWriters.h"
#include "app/ProjectFile.h"
#include "app/ProjectJson.h"
#include "cli/Cli.h"
#include "platform/FileIo.h"
#include "platform/OutputTarget.h"

namespace iom::cli {
namespace {

// A JSON file larger than this is refused: far beyond the largest project's JSON form.
constexpr std::size_t kMaxJsonBytes = std::size_t{1} << 30;

// Gives nullopt for any other spelling. CheckExportOptions uses that to refuse the option, which
// is why Export can dereference the result unchecked.
std::optional<ExportContent> ContentFromName(const std::string& name) {
  if (name == "listing") return ExportContent::Listing;
  if (name == "packets") return ExportContent::Packets;
  if (name == "both") return ExportContent::Both;
  return std::nullopt;
}

// realpath fails when, for example, a part of the path does not exist; the path then comes back as
// it was given, so the caller always has a name to show.
std::string AbsolutePath(const std::string& path) {
  char resolved[PATH_MAX];
  return ::realpath(path.c_str(), resolved) ? std::string(resolved) : path;
}

// `path` with its extension (after the last dot of its file name) replaced by `extension`.
std::string WithExtension(const std::string& path, const std::string& extension) {
  const std::size_t slash = path.find_last_of('/');
  const std::size_t dot = path.rfind('.');
  // The dot has to lie at least two places after the last slash, so that a dot in a folder name or
  // at the start of a hidden file's name is not taken for an extension. In "runs.d/plan" the slash
  // is at 6 and the dot at 4; in "runs/.plan" they are at 4 and 5. In both cases the new extension
  // is appended to the whole path.
  const bool has_dot = dot != std::string::npos && (slash == std::string::npos || dot > slash + 1);
  return (has_dot ? path.substr(0, dot) : path) + extension;
}

// Owns what an ExportSource merely points to, so it must live until the document has been built
// and written.
struct LoadedProject {
  InstructionList program;
  std::unique_ptr<PacketTable> packets = std::make_unique<PacketTable>();
};

// Reads the first argument into an empty project. The reason for a failure is already on err when
// this returns false, so callers just return their exit status.
bool Load(const CliOptions& o, LoadedProject& project, std::ostream& err) {
  const ProjectReadResult read = ReadProject(o.args[0], PlaceMode::Replace, -1, project.program, *project.packets, o.edition);
  if (!read.ok) ReportUnreadableFile(err, read.error);
  return read.ok;
}

int ShowForDiff(const CliOptions& o, std::ostream& out, std::ostream& err) {
  LoadedProject project;
  if (!Load(o, project, err)) return kExitFailed;
  // Takes the path as typed and 0 for the time, where Export takes the resolved path and the
  // clock. Neither the working folder nor the moment of the run thus gets into the source of a
  // text meant to be compared.
  const ExportSource source{&project.program, project.packets.get(), o.edition, o.args[0],
                            static_cast<std::uint8_t>(o.address), 0};
  out << ExportDiffText(BuildExportDocument(source, ExportContent::Both));
  return kExitOk;
}

int Export(const CliOptions& o, std::ostream& out, std::ostream& err) {
  // Both dereferences rely on CheckExportOptions having passed: it makes sure that --format is
  // present and known, and that --include, if given, is one of the three names.
  const ExportFormat format = *ExportFormatFromName(*o.format);
  const ExportContent content = o.include ? *ContentFromName(*o.include) : ExportContent::Both;
  LoadedProject project;
  if (!Load(o, project, err)) return kExitFailed;
  const ExportSource source{&project.program, project.packets.get(), o.edition, AbsolutePath(o.args[0]),
                            static_cast<std::uint8_t>(o.address), std::time(nullptr)};
  const ExportDocument doc = BuildExportDocument(source, content);
  // With "-" the document itself goes to standard output and no file name follows it, as that
  // would end up inside the document. The pdf format has been refused for "-" by then.
  if (o.output && *o.output == "-") {
    out << ExportBytes(doc, source, format);
    return kExitOk;
  }
  // The default name is made from the argument as typed, not from the resolved path, so the
  // document lands beside the name the user gave, even if that is a symbolic link to another
  // folder.
  const std::string target = o.output ? *o.output : WithExtension(o.args[0], ExportExtension(format));
  std::string error;
  if (!ExportToFile(doc, source, format, target, &error)) {
    err << "iomconf-cli: export failed: " << error << '\n';
    return kExitFailed;
  }
  // The name of the file written; a device, a FIFO or /dev/stdout gets the document alone.
  if (!WritesInto(target)) out << target << '\n';
  return kExitOk;
}

// Nothing is written until the whole JSON text has been read and accepted, so bad input leaves an
// existing target as it was. A file that cannot be read or saved gives kExitFailed, while JSON
// that is not accepted gives kExitUsage.
int ImportJson(const CliOptions& o, std::ostream& out, std::ostream& err) {
  FileBytes text;
  std::string error;
  if (ReadWholeFile(o.args[0], kMaxJsonBytes, text, &error) != ReadOutcome::Read) {
    err << "iomconf-cli: " << (error.empty() ? o.args[0] + ": cannot be read" : error) << '\n';
    return kExitFailed;
  }
  InstructionList program;
  auto packets = std::make_unique<PacketTable>();
  const ProjectJsonResult read = ReadProjectJson(text, o.edition, program, *packets);
  if (!read.ok) {
    err << "iomconf-cli: " << o.args[0] << ": " << read.error << '\n';
    return kExitUsage;
  }
  // Warnings do not stop the import; they go to err, which keeps standard output for the name of
  // the file written.
  for (const std::string& warning : read.warnings) err << "iomconf-cli: " << o.args[0] << ": " << warning << '\n';
  const std::string target = ProjectOutputPath(*o.output);
  if (!WriteProject(target, program, *packets, o.edition, nullptr, &error)) {
    ReportFailedSave(err, error);
    return kExitFailed;
  }
  if (!WritesInto(target)) out << target << '\n';
  return kExitOk;
}

}  // namespace

// Has to run before RunExportCommand, whose functions dereference options without looking. Each
// refusal uses the comma operator: the message is assigned to *error first, then false is the
// value returned.
bool CheckExportOptions(const CliOptions& o, std::string* error) {
  const bool exporting = o.command == "export";
  if (o.format && !exporting) return *error = "--format is for export", false;
  if (o.include && !exporting) return *error = "--include is for export", false;
  if (o.output && !exporting && o.command != "import-json") return *error = "-o is for export and import-json", false;
  if (o.for_diff && o.command != "show") return *error = "--for-diff is for show", false;
  if (exporting) {
    if (!o.format) return *error = "export takes --format pdf|html|csv|txt|json", false;
    if (!ExportFormatFromName(*o.format)) return *error = "unknown format: " + *o.format + " (pdf, html, csv, txt, json)", false;
    if (o.include && !ContentFromName(*o.include))
      return *error = "--include takes listing, packets or both", false;
    if (*o.format == "pdf" && o.output && *o.output == "-") return *error = "a PDF is written to a file: give -o FILE", false;
  }
  // ImportJson always writes a project file and has no default name for it, so an absent or empty
  // name is refused here, and so is "-".
  if (o.command == "import-json" && (!o.output || o.output->empty() || *o.output == "-"))
    return *error = "import-json takes -o OUT.qvl", false;
  return true;
}

// Whatever is neither export nor import-json runs as show --for-diff, so the caller must send no
// other command here.
int RunExportCommand(const CliOptions& o, std::ostream& out, std::ostream& err) {
  if (o.command == "export") return Export(o, out, err);
  if (o.command == "import-json") return ImportJson(o, out, err);
  return ShowForDiff(o, out, err);
}

}  // namespace iom::cli
