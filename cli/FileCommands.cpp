// SPDX-License-Identifier: GPL-3.0-or-later
// iomconf-cli commands that work on project files only: show, packets, resave, relay.
#include <memory>
#include <ostream>

#include "app/ProjectFile.h"
#include "cli/Cli.h"
#include "model/Listing.h"
#include "platform/OutputTarget.h"
#include "platform/Translate.h"
#include "tools/PacketListRows.h"
#include "tools/RelayCommand.h"

namespace iom::cli {
namespace {

// N_ just marks the text for the translation catalogue; the translation happens in
// ReportFailedSave, when the message is printed.
constexpr const char* kSaveError = N_("文件保存失败！");

// Reads the project named by the command's first argument, or says why it cannot.
bool ReadArgumentProject(const CliOptions& o, InstructionList& program, PacketTable& packets, std::ostream& err) {
  // Packets that are too long are named on err but do not make the read fail: the return value
  // depends on read.ok alone, so show, packets and resave all carry on with them.
  const ProjectReadResult read = ReadProject(o.args[0], PlaceMode::Replace, -1, program, packets, o.edition);
  if (!read.ok) ReportUnreadableFile(err, read.error);
  // Kept whole, and refused by a packet list write.
  for (const std::string& line : read.overlong_packets) err << "iomconf-cli: " << line << " (too long to be sent)\n";
  return read.ok;
}

int Show(const CliOptions& o, std::ostream& out, std::ostream& err) {
  InstructionList program;
  auto packets = std::make_unique<PacketTable>();
  if (!ReadArgumentProject(o, program, *packets, err)) return kExitFailed;
  Listing listing = RenderListing(program, 1, o.edition);
  for (const std::string& row : listing.rows) out << row << '\n';
  out << listing.size_label << '\n';
  return kExitOk;
}

int Packets(const CliOptions& o, std::ostream& out, std::ostream& err) {
  InstructionList program;
  auto packets = std::make_unique<PacketTable>();
  if (!ReadArgumentProject(o, program, *packets, err)) return kExitFailed;
  for (const std::string& row : PacketListRows(*packets)) out << row << '\n';
  return kExitOk;
}

// The project is held in memory in full before the target is touched, so a failed read leaves the
// target as it was.
int Resave(const CliOptions& o, std::ostream& out, std::ostream& err) {
  InstructionList program;
  auto packets = std::make_unique<PacketTable>();
  if (!ReadArgumentProject(o, program, *packets, err)) return kExitFailed;
  const std::string target = ProjectOutputPath(o.args[1]);
  std::string error;
  if (!WriteProject(target, program, *packets, o.edition, nullptr, &error)) {
    ReportFailedSave(err, error);
    return kExitFailed;
  }
  // The name of the file written; a device, a FIFO or /dev/stdout gets the project alone.
  if (!WritesInto(target)) out << target << '\n';
  return kExitOk;
}

// Checks the five numbers before anything is built, and stops at the first bad one with
// kExitUsage. The result is printed as text; nothing is sent from here.
int Relay(const CliOptions& o, std::ostream& out, std::ostream& err) {
  long values[5];
  // Argument 1 is not a number and goes to BuildRelayCommand as text, so the positions skip it:
  // values[1] comes from o.args[2].
  const int indexes[5] = {0, 2, 3, 4, 5};
  for (int i = 0; i < 5; ++i) {
    const std::string& text = o.args[static_cast<std::size_t>(indexes[i])];
    char* end = nullptr;
    values[i] = std::strtol(text.c_str(), &end, 10);
    // An empty text needs its own test, since strtol turns it into 0 with end at the terminator,
    // which would pass as a valid 0. "12x" fails because end stops at the x, and a number too
    // large for a long fails because strtol returns LONG_MAX. The range is tested while the value
    // is still a long: after the cast to one byte, 256 would have become 0.
    if (text.empty() || *end != '\0' || values[i] < 0 || values[i] > 255) {
      err << "iomconf-cli: relay: " << text << ": “" << Tr("请填入一个在0和255之间的整数。") << "”\n";
      return kExitUsage;
    }
  }
  auto command = BuildRelayCommand(static_cast<std::uint8_t>(values[0]), o.args[1],
                                   static_cast<std::uint8_t>(values[1]), static_cast<std::uint8_t>(values[2]),
                                   static_cast<std::uint8_t>(values[3]), static_cast<std::uint8_t>(values[4]));
  if (!command) {
    err << Tr("请选择功能码") << '\n';
    return kExitUsage;
  }
  out << FormatRelayCommand(*command) << '\n';
  return kExitOk;
}

}  // namespace

// Shared with the export and module commands, so an unreadable file is told alike everywhere: the
// translated text on one line, the reason on the next.
void ReportUnreadableFile(std::ostream& err, const std::string& reason) { err << Tr(kFileErrorText) << '\n' << reason << '\n'; }

void ReportFailedSave(std::ostream& err, const std::string& reason) { err << Tr(kSaveError) << ' ' << reason << '\n'; }

// Any other command runs as relay, which reads arguments 0 to 5 without checking their number, so
// both must be settled before the call.
int RunFileCommand(const CliOptions& o, std::ostream& out, std::ostream& err) {
  if (o.command == "show") return Show(o, out, err);
  if (o.command == "packets") return Packets(o, out, err);
  if (o.command == "resave") return Resave(o, out, err);
  return Relay(o, out, err);
}

}  // namespace iom::cli
