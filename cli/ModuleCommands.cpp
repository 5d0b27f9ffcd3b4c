// SPDX-License-Identifier: GPL-3.0-or-later
// iomconf-cli commands that talk to a module over TCP (--lan) or a serial port (--port),
// driving the same module session as the window does. The terminal is the UI thread:
// an event loop runs the received bytes, and a silent module ends the command after
// --timeout seconds instead of waiting for ever.
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <iostream>
#include <memory>
#include <optional>
#include <sstream>

#include "app/AppSettings.h"
#include "app/OperationPrompts.h"
#include "app/ProjectFile.h"
#include "cli/Cli.h"
#include "cli/LinkConnection.h"
#include "cli/Targets.h"
#include "cli/TerminalPrompter.h"
#include "link/FrameTrace.h"
#include "link/LanLink.h"
#include "link/ModuleSession.h"
#include "link/PortMap.h"
#include "link/SerialPort.h"
#include "link/TraceFile.h"
#include "platform/Clock.h"
#include "platform/EventLoop.h"

namespace iom::cli {
namespace {

using Clock = std::chrono::steady_clock;

// The module session's window when it runs in a terminal.
class CliHost : public ModuleHost {
 public:
  CliHost(Edition edition, Prompter& prompter, std::ostream& err, bool progress_bar)
      : m_edition(edition), m_prompter(prompter), m_err(err), m_progress_bar(progress_bar),
        m_packets(std::make_unique<PacketTable>()) {}

  InstructionList& Program() override { return m_program; }
  PacketTable& Packets() override { return *m_packets; }
  void ProgramChanged() override {}
  void SetProgressRange(int low, int high) override {
    m_low = low;
    m_high = high;
  }
  void SetProgressPos(int pos) override {
    if (!m_progress_bar || m_high <= m_low) return;
    const int width = 40;
    const int filled = std::clamp((pos - m_low) * width / (m_high - m_low), 0, width);
    m_err << '\r' << '[' << std::string(static_cast<std::size_t>(filled), '#')
          << std::string(static_cast<std::size_t>(width - filled), ' ') << "] " << pos << '/' << m_high;
    if (pos == 0) m_err << '\r' << std::string(width + 16, ' ') << '\r';
    m_err << std::flush;
  }
  void OperationEnded(const Outcome& outcome) override { ShowOutcome(m_prompter, outcome); }
  Edition GetEdition() const override { return m_edition; }
  std::int64_t NowUtc() override { return m_clock(); }
  void VerifyFinished(const VerifyResult&) override { m_verified = true; }
  void CompareFinished(const ModuleComparison&) override { m_compared = true; }

  bool Verified() const { return m_verified; }
  bool Compared() const { return m_compared; }

 private:
  Edition m_edition;
  Prompter& m_prompter;
  std::ostream& m_err;
  bool m_progress_bar;
  InstructionList m_program;
  std::unique_ptr<PacketTable> m_packets;
  ClockFn m_clock = SystemClock();
  int m_low = 0, m_high = 0;
  bool m_verified = false;
  bool m_compared = false;
};

}  // namespace

std::string AwaitedAnswer(const ModuleSession& session) {
  const std::string position = std::to_string(session.Position());
  const std::string packet = std::to_string(session.Position() + 1);
  switch (session.State()) {
    case OperationState::WriteProgram:
      return "the acknowledgement of record " + position;
    case OperationState::ReadProgram:
      return session.Position() == 0 ? "the program header" : "record " + position;
    case OperationState::WritePackets:
      return "the acknowledgement of packet " + packet;
    case OperationState::ReadPackets:
      return "packet " + packet;
    case OperationState::ReadClock:
      return "the module clock";
    case OperationState::LearnWireless:
    case OperationState::LearnInfrared:
      return "a remote-control report";
    case OperationState::Idle:
      break;
  }
  return "the acknowledgement";
}

std::string GiveUpText(bool damaged, int address, double seconds, const std::string& awaited) {
  std::ostringstream text;
  if (damaged) {
    text << "模块的应答有误 (the module's answer was incomplete or failed its checksum; stopped while waiting for "
         << awaited << ")";
  } else {
    text << "模块没有应答 (no answer from module address " << address << " within " << seconds
         << " s while waiting for " << awaited << ")";
  }
  return text.str();
}

namespace {

// Runs the loop until `done` holds, the link goes away or no good frame has arrived
// for the timeout. Only good frames count as progress, so a module that keeps sending
// damaged answers cannot keep the command waiting; such an operation is given up as
// the window gives it up (a write being verified still counts as written). `tick`
// runs after every turn of the loop. Returns the exit status.
int Wait(EventLoop& loop, const LinkConnection& connection, ModuleSession& session, const CliOptions& o,
         std::ostream& err, const std::function<bool()>& done, const std::function<void()>& tick) {
  const auto timeout = std::chrono::duration<double>(o.timeout_seconds);
  auto last_progress = Clock::now();
  auto frames = session.FramesDispatched();
  while (!done()) {
    loop.RunFor(std::chrono::milliseconds(50));
    tick();
    if (done()) break;
    if (session.FramesDispatched() != frames) {
      frames = session.FramesDispatched();
      last_progress = Clock::now();
      continue;
    }
    if (!connection.IsOpen()) {
      loop.ProcessPending();
      if (done()) break;
      err << "iomconf-cli: 与模块的连接已断开 (connection to the module lost while waiting for "
          << AwaitedAnswer(session) << ")\n";
      return kExitFailed;
    }
    if (Clock::now() - last_progress > timeout) {
      const bool damaged = session.Assembler().HoldsUnusableBytes();
      err << "iomconf-cli: " << GiveUpText(damaged, o.address, o.timeout_seconds, AwaitedAnswer(session)) << '\n';
      session.AbandonOperation(damaged ? AbandonReason::DamagedAnswer : AbandonReason::NoAnswer);
      return kExitNoAnswer;
    }
  }
  return kExitOk;
}

// A verify that found the module holding something else names every difference.
int ReportVerify(const ModuleSession& session, Edition edition, std::ostream& err) {
  const VerifyResult& result = session.LastVerify();
  if (result.status == CheckStatus::Unchecked) {
    err << "iomconf-cli: 未能校验 (the write is done, but it could not be read back: " << result.reason << ")\n";
    return kExitNoAnswer;
  }
  if (result.status == CheckStatus::Same) return kExitOk;
  err << "iomconf-cli: 校验未通过 (the module holds something else):\n";
  for (const std::string& line :
       VerifyDifferenceLines(result, session.Written(), session.WrittenPacketRows(), session.Contents(), edition))
    err << "  " << line << '\n';
  return kExitDiffers;
}

int ReportComparison(const ModuleSession& session, const std::string& file, const CliOptions& o, std::ostream& out,
                     std::ostream& err) {
  const ModuleComparison& comparison = session.LastComparison();
  if (comparison.status == CheckStatus::Unchecked) {
    err << "iomconf-cli: 未能比较 (" << comparison.reason << ")\n";
    return kExitNoAnswer;
  }
  const std::string module = "模块（地址 " + std::to_string(o.address) + "）";
  out << UnifiedDiff(comparison, file, module, o.edition) << std::flush;
  if (const std::string note = BoundNote(comparison); !note.empty()) err << "iomconf-cli: " << note << '\n';
  if (comparison.program.InPart() > 0) {
    err << "iomconf-cli: " << comparison.program.InPart() << " 条较长的条目只比较了模块返回的前 14 字节：第 "
        << InPartNumbers(comparison.program) << " 条 (compared on the bytes a record carries)\n";
  }
  return comparison.status == CheckStatus::Same ? kExitOk : kExitDiffers;
}

}  // namespace

int RunModuleCommand(const CliOptions& o, std::ostream& out, std::ostream& err, std::istream& in) {
  if (!o.lan && !o.port) {
    err << "iomconf-cli: " << o.command << " needs --lan HOST:PORT or --port COMn|DEVICE\n";
    return kExitUsage;
  }
  if (o.command == "learn" && o.args[0] != "wireless" && o.args[0] != "infrared") {
    err << "iomconf-cli: learn takes wireless or infrared\n";
    return kExitUsage;
  }
  if (o.command == "learn" && o.args[0] == "infrared" && !HasInfraredLearning(o.edition)) {
    err << "iomconf-cli: the serial-only edition does not learn infrared codes\n";
    return kExitUsage;
  }

  EventLoop loop;
  // A compare's standard output is its diff alone: what the session tells goes to stderr.
  TerminalPrompter prompter(o.command == "compare" ? err : out, in, o.yes);
  CliHost host(o.edition, prompter, err, isatty(STDERR_FILENO) != 0);
  ModuleLink link(o.edition, prompter);
  link.m_target_address = static_cast<std::uint8_t>(o.address);
  ModuleSession session(host, link);
  session.SetVerifyAfterWrite(o.verify);
  session.SetSayUnverified(true);
  // The trace follows the frames from the first one on; a file that cannot be written
  // is said once, and the command goes on.
  FrameTrace trace;
  std::optional<TraceFile> trace_file;
  if (o.trace) {
    trace_file.emplace(*o.trace, TraceSide::Configurator,
                       [&err](const std::string& why) { err << "iomconf-cli: " << why << '\n'; });
    session.SetTrace(&trace);
  }
  auto tick = [&] {
    if (trace_file) trace_file->Drain(trace);
  };

  // What the command starts from: the project file it writes or compares with, or the
  // file it will update.
  std::string file;
  if (o.command == "write" || o.command == "packets-write" || o.command == "compare") {
    file = o.args[0];
    const ProjectReadResult read = ReadProject(file, PlaceMode::Replace, -1, host.Program(), host.Packets(), o.edition);
    if (!read.ok) {
      ReportUnreadableFile(err, read.error);
      return kExitFailed;
    }
  } else if (o.command == "read" || o.command == "packets-read") {
    file = ProjectPathWithExtension(o.args[0]);
    // An existing file keeps what the command does not read.
    if (std::filesystem::exists(file)) {
      const ProjectReadResult read = ReadProject(file, PlaceMode::Replace, -1, host.Program(), host.Packets(), o.edition);
      if (!read.ok) {
        ReportUnreadableFile(err, read.error);
        return kExitFailed;
      }
    }
  }

  LinkConnection connection;
  if (o.lan) {
    std::string address;
    int port = 0;
    if (!SplitHostPort(*o.lan, &address, &port)) {
      err << "iomconf-cli: --lan takes HOST:PORT, e.g. 127.0.0.1:8080\n";
      return kExitUsage;
    }
    if (!connection.OpenLan(loop, session, address, port, nullptr)) return kExitFailed;
  } else {
    const PortMap map = LoadPortMap(o.settings_path);
    if (const std::string problem = PortProblem(*o.port, map, o.settings_path); !problem.empty()) {
      err << "iomconf-cli: --port " << *o.port << ": " << problem << '\n';
      return kExitUsage;
    }
    std::optional<PortChoice> port = ParsePortArgument(*o.port, map);
    std::string why;
    if (!connection.OpenSerial(loop, prompter, session, *port, &why)) {
      err << why << '\n';
      return kExitFailed;
    }
  }

  int status = kExitOk;
  Outcome stopped;  // what kept an operation from starting
  auto idle = [&session] { return session.State() == OperationState::Idle; };
  auto run = [&](const std::function<void()>& start) {
    start();
    if (session.State() != OperationState::Idle) status = Wait(loop, connection, session, o, err, idle, tick);
  };
  if (o.command == "write") {
    run([&] {
      if (ConfirmStart(session, Operation::WriteProgram, prompter, &stopped)) session.WriteAll();
    });
  } else if (o.command == "read") {
    run([&] {
      if (ConfirmStart(session, Operation::ReadProgram, prompter, &stopped)) session.ReadAll();
    });
  } else if (o.command == "packets-write") {
    run([&] {
      if (ConfirmStart(session, Operation::WritePackets, prompter, &stopped)) session.WritePacketList();
    });
  } else if (o.command == "packets-read") {
    run([&] {
      if (ConfirmStart(session, Operation::ReadPackets, prompter, &stopped)) session.ReadPacketList(nullptr);
    });
  } else if (o.command == "compare") {
    run([&] {
      if (ConfirmStart(session, Operation::Compare, prompter, &stopped)) session.CompareWithModule();
    });
  } else if (o.command == "clock-set") {
    const auto before = session.FramesDispatched();
    session.CalibrateClock();
    status = Wait(loop, connection, session, o, err, [&] { return session.FramesDispatched() > before; }, tick);
  } else if (o.command == "clock-get") {
    session.ReadModuleClock();
    status = Wait(loop, connection, session, o, err, idle, tick);
  } else if (o.command == "learn") {
    const RemoteKind kind = o.args[0] == "wireless" ? RemoteKind::Wireless : RemoteKind::Infrared;
    session.RequestRemoteReport(kind, nullptr);
    status = Wait(loop, connection, session, o, err, idle, tick);
  }
  if (status == kExitOk && host.Verified()) status = ReportVerify(session, o.edition, err);
  if (status == kExitOk && host.Compared()) status = ReportComparison(session, file, o, out, err);

  if (status == kExitOk && stopped.status == OutcomeStatus::Declined) {
    err << "iomconf-cli: 已取消 (cancelled)\n";
    status = kExitFailed;
  }
  // What was read is saved even when the module's answer was incomplete.
  if (status == kExitOk && (o.command == "read" || o.command == "packets-read")) {
    std::string error;
    if (!WriteProject(file, host.Program(), host.Packets(), o.edition, nullptr, &error)) {
      ReportFailedSave(err, error);
      status = kExitFailed;
    } else {
      out << file << '\n';
    }
    // Saved, but not a faithful copy of the module: the entries were named above.
    if (status == kExitOk && !session.IncompleteItems().empty()) {
      err << "iomconf-cli: " << session.IncompleteItems().size() << " item(s) came back incomplete\n";
      status = kExitFailed;
    }
  }
  // A warning shown on the way (an unopened link, a failed system call) is a failure.
  if (status == kExitOk && prompter.FailureShown()) status = kExitFailed;
  connection.Close();
  loop.ProcessPending();
  tick();
  return status;
}

}  // namespace iom::cli
