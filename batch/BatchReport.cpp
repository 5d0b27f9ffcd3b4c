// SPDX-License-Identifier: GPL-3.0-or-later
#include "batch/BatchReport.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <ctime>
#include <filesystem>

#include "batch/JsonText.h"
#include "link/ModuleTime.h"
#include "platform/SystemErrorText.h"
#include "platform/Translate.h"

namespace iom::batch {
namespace {

// Turns the outcome of one target into a line of JSON and appends it to the report file.
// ReportLine joins what the batch shares with what the target gave; nested objects are first built
// as text and then added as JSON. A missing CRC, check, clock or stopping point is written as
// null, not left out. ReportFile has to be opened before Append, which reports success only after
// the line is written and the flush has not failed for a reason that matters.
std::string CheckObject(const CheckSummary& check) {
  JsonObject o;
  o.Add("outcome", check.outcome)
      .AddRaw("differing_entries", JsonArray(check.differing_entries))
      .AddRaw("extra_module_entries", JsonArray(check.extra_entries))
      .AddRaw("differing_packets", JsonArray(check.differing_packets))
      .Add("header_differs", check.header_differs)
      .AddRaw("checked_in_part", JsonArray(check.in_part))
      .AddRaw("differences", JsonArray(check.lines));
  return o.Text();
}

std::string TargetObject(const ResolvedLink& link, std::uint8_t address) {
  JsonObject o;
  o.Add("name", TargetName(link.given, address));
  // The member name tells the kinds apart: "lan" with a null device, or "port" with its device.
  if (link.given.kind == LinkKind::Lan) {
    o.Add("lan", link.given.text).AddNull("device");
  } else {
    o.Add("port", link.given.text).Add("device", link.device);
  }
  o.Add("address", int{address});
  return o.Text();
}

}  // namespace

std::string IsoUtc(std::chrono::system_clock::time_point time) {
  // Seconds and milliseconds come from one count, so they always belong together: 1500 ms gives
  // second 1 and the fraction .500.
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(time.time_since_epoch()).count();
  const std::time_t seconds = static_cast<std::time_t>(ms / 1000);
  std::tm tm{};
  gmtime_r(&seconds, &tm);
  char text[96];
  // tm_year counts from 1900 and tm_mon from 0: 126 and 2 print as 2026-03.
  std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d.%03dZ", tm.tm_year + 1900, tm.tm_mon + 1,
                tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec, static_cast<int>(ms % 1000));
  return text;
}

std::string ReportLine(const ReportContext& context, const ResolvedLink& link, std::uint8_t address,
                       const TargetOutcome& outcome) {
  std::optional<std::string> file = context.program_file;
  std::optional<std::string> sha = context.program_sha256;
  if (!outcome.output_file.empty()) {
    // A read names the file it wrote, when it wrote one.
    const bool saved = outcome.result == TargetResult::Ok || outcome.result == TargetResult::Incomplete;
    file = std::filesystem::absolute(outcome.output_file).lexically_normal().string();
    // With any other result the path is still given, but the digest is null.
    sha = saved ? outcome.output_sha256 : std::nullopt;
  }
  JsonObject o;
  o.Add("time", IsoUtc(outcome.started))
      .Add("host", context.host)
      .Add("batch", context.batch)
      .Add("operation", context.operation)
      .Add("program_file", file)
      .Add("program_sha256", sha)
      .AddRaw("target", TargetObject(link, address))
      .Add("result", ResultName(outcome.result))
      .Add("exit_status", ResultStatus(outcome.result))
      .Add("entries", std::uint64_t{outcome.entries})
      .Add("image_size", outcome.bytes);
  if (outcome.crc) {
    char crc[8];
    // Padded to four digits, so 0x1C4 is written as "01C4".
    std::snprintf(crc, sizeof crc, "%04X", unsigned{*outcome.crc});
    o.Add("image_crc", crc);
  } else {
    o.AddNull("image_crc");
  }
  // The key follows the context's operation text, which must therefore be the command's name;
  // without a check the same key holds null.
  if (outcome.check) o.AddRaw(context.operation == "compare" ? "compare" : "verify", CheckObject(*outcome.check));
  else o.AddNull(context.operation == "compare" ? "compare" : "verify");
  if (outcome.verified) o.Add("verified", *outcome.verified);
  else o.AddNull("verified");
  if (outcome.reached) {
    JsonObject reached;
    reached.Add("phase", outcome.reached->phase)
        .Add("done", std::uint64_t{outcome.reached->done})
        .Add("total", std::uint64_t{outcome.reached->total});
    o.AddRaw("stopped_at", reached.Text());
  } else {
    o.AddNull("stopped_at");
  }
  if (outcome.clock) o.Add("clock", ModuleClockText(*outcome.clock, 'T'));
  else o.AddNull("clock");
  o.AddSeconds("duration_s", outcome.seconds);
  o.Add("error", outcome.error.empty() ? std::nullopt : std::optional<std::string>(outcome.error));
  return o.Text();
}

bool ReportFile::Open(const std::string& path, std::string* error) { return m_stream.Open(path, error); }

// Reads the last byte through a second, read-only descriptor, so the stream itself need not be
// readable. An empty file, a non-file or a failed call gives false, and no line break is added.
bool ReportFile::EndsInsideALine() const {
  struct stat st {};
  if (!m_stream.IsFile() || ::fstat(m_stream.fd(), &st) != 0 || st.st_size == 0) return false;
  // O_NONBLOCK keeps this from hanging if the path now names a FIFO.
  const int fd = ::open(m_stream.Name().c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return false;
  char last = '\n';
  struct stat same {};
  // The path may name another file by now, so device and inode must match before its last byte
  // counts. A file of 5 bytes is read at offset 4.
  const bool read = ::fstat(fd, &same) == 0 && same.st_ino == st.st_ino && same.st_dev == st.st_dev &&
                    ::pread(fd, &last, 1, same.st_size - 1) == 1;
  ::close(fd);
  return read && last != '\n';
}

// Takes the line without its line break. Only the first call looks at how the file ends.
bool ReportFile::Append(const std::string& line, std::string* error) {
  // A file whose last line has no line break (cut short, or written by hand) gets one
  // first, so that the new object starts a line of its own.
  const std::string text = (m_lines++ == 0 && EndsInsideALine() ? "\n" : "") + line + "\n";
  // One write: lines of batches that share the file never mix.
  if (!m_stream.Write(text, error)) return false;
  // A pipe, a terminal or /dev/null keeps nothing to flush (EINVAL): only a file's
  // flush that fails means the line may be lost.
  if (::fdatasync(m_stream.fd()) != 0 && errno != EINVAL && errno != EROFS) {
    if (error) *error = m_stream.Name() + ": " + SystemErrorText(errno);
    // The write went through, so the line may be in the file despite the failure.
    return false;
  }
  return true;
}

std::string HostName() {
  // The zeroed array and the byte held back guarantee a terminator even if the name is cut.
  char name[HOST_NAME_MAX + 1] = {};
  if (::gethostname(name, sizeof name - 1) != 0) return "";
  return name;
}

}  // namespace iom::batch
