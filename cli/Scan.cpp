// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/Scan.h"

#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <memory>
#include <ostream>

#include "app/AppSettings.h"
#include "batch/BatchHost.h"
#include "batch/JsonText.h"
#include "batch/LinkConnection.h"
#include "batch/SessionTrace.h"
#include "batch/Targets.h"
#include "cli/Cli.h"
#include "cli/Interrupt.h"
#include "link/ModuleTime.h"
#include "platform/Translate.h"

namespace iom::cli {
namespace {

using namespace batch;

using Clock = std::chrono::steady_clock;

// Asks one address after another on a single link for its module clock and prints a row for each
// that answers. RunScan resolves and opens the link, then for each address sets the target on the
// ModuleLink that the session uses, sends the question and turns the event loop until a clock has
// come, the time is up or the connection has closed. Rows go to out, while the progress line,
// errors and summary go to err, so the rows can be piped on their own.
std::vector<std::uint8_t> AllAddresses() {
  std::vector<std::uint8_t> all;
  // The counter is an int because a std::uint8_t would wrap from 255 to 0 and the loop would never
  // end.
  for (int a = 1; a <= 255; ++a) all.push_back(static_cast<std::uint8_t>(a));
  return all;
}

}  // namespace

int RunScan(const CliOptions& o, std::ostream& out, std::ostream& err) {
  LinkSpec given;
  given.kind = o.links[0].kind;
  given.text = o.links[0].text;
  // Addresses given with the link win over the general list; with neither, 1 to 255 are asked and
  // 0 is left out.
  given.addresses = o.links[0].addresses ? *o.links[0].addresses : o.addresses ? *o.addresses : AllAddresses();
  std::string why;
  const auto links = ResolveLinks({given}, LoadPortMap(o.settings_path), o.settings_path, &why);
  if (!links) {
    err << "iomconf-cli: " << why << '\n';
    return kExitUsage;
  }
  const ResolvedLink& link = links->front();
  // The number given is taken as milliseconds: 250 waits 250 ms for each address.
  const auto timeout = o.timeout_given
                           ? std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double, std::milli>(o.timeout_seconds))
                           : Clock::duration(kScanAnswerTimeout);

  EventLoop loop;
  const TargetObserver nobody;
  BatchHost host(o.edition, SystemClock(), nobody);
  ModuleLink module_link(o.edition);
  ModuleSession session(host, module_link);
  std::unique_ptr<SessionTrace> trace;
  if (o.trace) {
    trace = std::make_unique<SessionTrace>(session, *o.trace,
                                           [&err](const std::string& text) { err << "iomconf-cli: " << text << '\n'; });
  }
  LinkConnection connection;
  const bool opened = link.given.kind == LinkKind::Lan
                          ? connection.OpenLan(loop, session, link.host, link.tcp_port, &why)
                          : connection.OpenSerial(loop, session, PortChoice{link.portnr, link.device}, &why);
  if (!opened) {
    err << (link.given.kind == LinkKind::Lan ? Tr("建立连接失败 (") + link.identity + ": " + why + ")" : why) << '\n';
    return kExitFailed;
  }

  const bool live = ::isatty(STDERR_FILENO) == 1;
  InterruptGuard interrupt;
  const auto began = Clock::now();
  std::size_t asked = 0, answered = 0;
  int status = kExitOk;
  for (std::uint8_t address : given.addresses) {
    // Nobody takes the answers any more (`scan | head -1`): the scan ends there.
    if (InterruptGuard::Requested() || !out) break;
    if (live) err << "\rscan: address " << unsigned{address} << " (" << asked + 1 << "/" << given.addresses.size()
                  << "), " << answered << " answered " << std::flush;
    ++asked;
    module_link.m_target_address = address;
    const auto sent = Clock::now();
    session.ReadModuleClock();
    const auto deadline = sent + timeout;
    while (!session.LastModuleClock()) {
      const auto now = Clock::now();
      if (now >= deadline || !connection.IsOpen()) break;
      // Rounds up, since a remainder of 0.4 ms cut to 0 would turn the loop without waiting; it
      // becomes 1 ms. The deadline and the connection are checked again after each turn.
      loop.RunFor(std::chrono::ceil<std::chrono::milliseconds>(deadline - now));
    }
    if (trace) trace->Drain();
    if (const auto clock = session.LastModuleClock()) {
      ++answered;
      const double ms = std::chrono::duration<double, std::milli>(Clock::now() - sent).count();
      // Clears the progress line first, so that a row printed to the same terminal does not land
      // in the middle of it.
      if (live) err << "\r\x1b[2K" << std::flush;
      if (o.json) {
        JsonObject row;
        row.Add("address", int{address}).Add("clock", ModuleClockText(*clock)).AddFixed("round_trip_ms", ms, 1);
        out << row.Text() << '\n';
      } else {
        char text[96];
        std::snprintf(text, sizeof text, "%3u  %s  %.1f ms\n", unsigned{address}, ModuleClockText(*clock).c_str(), ms);
        out << text;
      }
      out << std::flush;
      continue;
    }
    // Nobody answered this address: the next question starts afresh.
    session.SetState(OperationState::Idle);
    if (!connection.IsOpen()) {
      if (live) err << "\r\x1b[2K";
      err << Tr("iomconf-cli: 与模块的连接已断开 (connection lost while scanning address ") << unsigned{address} << ")\n";
      status = kExitFailed;
      break;
    }
  }
  const double seconds = std::chrono::duration<double>(Clock::now() - began).count();
  if (live) err << "\r\x1b[2K";
  char summary[160];
  // Counts the addresses really asked, so a scan of 255 interrupted after 40 speaks of 40.
  std::snprintf(summary, sizeof summary, "iomconf-cli: %zu of %zu addresses answered (%.1f s%s)\n", answered, asked,
                seconds, InterruptGuard::Requested() ? ", interrupted" : "");
  err << summary;
  // The order matters: closing comes first, then the events still pending in the loop are run, and
  // the trace is drained last so that it can take up what either step added.
  connection.Close();
  loop.ProcessPending();
  if (trace) trace->Drain();
  // A lost connection decides the exit status even when modules had answered before it; their rows
  // are already printed.
  if (status != kExitOk) return status;
  return answered > 0 ? kExitOk : kExitNoAnswer;
}

}  // namespace iom::cli
