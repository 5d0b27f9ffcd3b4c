// SPDX-License-Identifier: GPL-3.0-or-later
#include "batch/LinkWorker.h"

#include <filesystem>

#include <sstream>

#include "app/ProjectFile.h"
#include "link/ModuleTime.h"
#include "platform/Translate.h"

namespace iom::batch {

struct LinkWorker::Running {
  WorkerTarget target;
  TargetOutcome outcome;
  Clock::time_point started{};
  std::unique_ptr<InstructionList> program;  // read, packets-read: the target's own file
  std::unique_ptr<PacketTable> packets;
  std::uint64_t frames_before = 0;  // clock-set: answered once a frame has come
  Clock::time_point deadline{};     // clock-set: no answer by then
  bool stopping = false;
  std::uint64_t frames_at_stop = 0;
  Clock::time_point stop_deadline{};
};

class LinkWorker::Gate : public FrameTransport {
 public:
  explicit Gate(FrameTransport* inner) : m_inner(inner) {}
  bool IsOpen() const override { return m_inner != nullptr && m_inner->IsOpen(); }
  void Send(const std::uint8_t* bytes, std::size_t n) override {
    if (!m_closed && m_inner != nullptr) m_inner->Send(bytes, n);
  }
  bool SendPending() const override { return !m_closed && m_inner != nullptr && m_inner->SendPending(); }
  void Close() { m_closed = true; }

 private:
  FrameTransport* m_inner;
  bool m_closed = false;
};

namespace {

const char* PhaseName(TransferPhase phase) {
  switch (phase) {
    case TransferPhase::WriteProgram: return "write";
    case TransferPhase::ReadProgram: return "read";
    case TransferPhase::VerifyProgram: return "verify";
    case TransferPhase::WritePackets: return "write packets";
    case TransferPhase::ReadPackets: return "read packets";
    case TransferPhase::VerifyPackets: return "verify packets";
    case TransferPhase::Compare: return "compare";
    case TransferPhase::None: break;
  }
  return "clock";
}

// Bytes and CRC of a packet list as it travels: its 32 records end to end.
ProgramSummary PacketSummary(PacketTable& packets) {
  const PacketRecords records = PacketRecordsOf(packets);
  return SummarizeImages(std::vector<ByteImage>(records.begin(), records.end()));
}

}  // namespace

std::string AwaitedAnswer(const ModuleSession& session) {
  if (session.AwaitsSentinel()) return "the answer that closes the read (a clock query)";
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
    text << Tr("模块的应答有误 (the module's answer was incomplete or failed its checksum; stopped while waiting for ")
         << awaited << ")";
  } else {
    text << Tr("模块没有应答 (no answer from module address ") << address << " within " << seconds
         << " s while waiting for " << awaited << ")";
  }
  return text.str();
}

LinkWorker::LinkWorker(const BatchWork& work, const ResolvedLink& link, std::vector<WorkerTarget> targets,
                       EventLoop& loop, Finished finished)
    : m_work(work),
      m_link_spec(link),
      m_targets(std::move(targets)),
      m_loop(loop),
      m_finished(std::move(finished)),
      m_host(work.edition, work.clock, work.observer),
      m_link(work.edition),
      m_session(m_host, m_link),
      m_watchdog(work.timeout) {
  m_session.SetVerifyAfterWrite(work.verify);
  m_session.SetSayUnverified(work.say_unverified);
  m_link.SetOnFailure([this](const Outcome& outcome) { LinkFailure(outcome); });
  if (!work.trace.empty()) {
    m_trace = std::make_unique<SessionTrace>(m_session, work.trace, work.warn);
  }
}

LinkWorker::~LinkWorker() {
  m_connection.Close();
  m_trace.reset();
}

void LinkWorker::Open() {
  std::string why;
  if (m_link_spec.given.kind == LinkKind::Lan) {
    // The session's outcome of the connect tells the owner how it went.
    if (!m_connection.OpenLan(m_loop, m_session, m_link_spec.host, m_link_spec.tcp_port, &why)) {
      EndRemaining(TargetResult::LinkFailed, Tr("建立连接失败 (") + m_link_spec.identity + ": " + why + ")",
                   TargetFailure::Told);
      return;
    }
  } else if (!m_connection.OpenSerial(m_loop, m_session, PortChoice{m_link_spec.portnr, m_link_spec.device}, &why,
                                      [this](const Outcome& outcome) { LinkFailure(outcome); })) {
    for (std::size_t t = m_next; t < m_targets.size(); ++t) {
      TargetOutcome outcome = NewOutcome(m_targets[t]);
      outcome.result = TargetResult::LinkFailed;
      outcome.error = why;
      outcome.failure = TargetFailure::LinkNotOpened;
      outcome.detail = why;
      m_finished(std::move(outcome));
    }
    m_next = m_targets.size();
    return;
  }
  // Every frame goes through the gate, so that an interrupted target sends no more.
  const bool serial = m_link.SerialChosen();
  m_gate = std::make_unique<Gate>(serial ? m_link.Serial() : m_link.Lan());
  if (serial) m_link.SetSerial(m_gate.get());
  else m_link.SetLan(m_gate.get());
}

void LinkWorker::Poll(Clock::time_point now) {
  if (m_done) return;
  if (!m_opened) {
    m_opened = true;
    if (!m_interrupted) Open();
  }
  if (m_running) Watch(now);
  if (m_trace) m_trace->Drain();
  if (m_running) return;
  if (m_interrupted) EndRemaining(TargetResult::Interrupted, "not started: the batch was interrupted");
  if (m_next < m_targets.size()) {
    // After a give-up the answer to the abandoned request may still be on the line:
    // the next target's first request waits until it would have come.
    if (now < m_settled) return;
    Start(now);
    return;
  }
  m_connection.Close();
  m_done = true;
}

void LinkWorker::Interrupt(Clock::time_point now) {
  if (m_interrupted) return;
  m_interrupted = true;
  if (!m_running) return;
  m_running->stopping = true;
  m_running->frames_at_stop = m_session.FramesDispatched();
  m_running->stop_deadline = now + kStopGrace;
  if (m_gate) m_gate->Close();
  // Frames the gate holds back never reach the line: the trace does not list them.
  m_link.SetTrace(nullptr);
}

TargetOutcome LinkWorker::NewOutcome(const WorkerTarget& target) const {
  TargetOutcome outcome;
  outcome.target = target.index;
  outcome.started = std::chrono::system_clock::now();
  outcome.output_file = target.output_file;
  if (WritesModule(m_work.operation)) outcome.verified = false;
  return outcome;
}

void LinkWorker::Start(Clock::time_point now) {
  m_running = std::make_unique<Running>();
  Running& run = *m_running;
  run.target = m_targets[m_next++];
  run.outcome = NewOutcome(run.target);
  run.started = now;
  m_host.ResetFlags();
  m_link.m_target_address = run.target.address;
  const BatchOperation c = m_work.operation;
  if (ReadsIntoFile(c)) {
    run.program = std::make_unique<InstructionList>();
    run.packets = std::make_unique<PacketTable>();
    // An existing file keeps what the command does not read, unless it is to be replaced.
    const std::string& file = run.target.output_file;
    if (!m_work.replace_files && std::filesystem::exists(file)) {
      const ProjectReadResult read = ReadProject(file, PlaceMode::Replace, -1, *run.program, *run.packets, m_work.edition);
      if (!read.ok) {
        run.outcome.detail = read.error;
        End(TargetResult::Failed, Tr("文件出错！！！ ") + file, TargetFailure::Unreadable);
        return;
      }
    }
  }
  // The session works on what the operation sends or fills from here on, so that a
  // refusal (a packet that cannot go out) is found before the question.
  if (NeedsProject(c)) {
    // The program a write sends is the shared one it is given: the host holds none.
    m_host.Use(c == BatchOperation::Compare ? m_work.program : nullptr, m_work.packets);
  } else {
    m_host.Use(run.program.get(), run.packets.get());
  }
  // The owner that follows the target asks the operation's question, unless the
  // operation is refused anyway (its outcome then says why).
  const Operation operation = SessionOperation(c);
  if (m_work.observer.confirm && !m_session.StartRefusal(operation)) {
    const std::optional<MessageSpec> question = ConfirmationFor(operation, run.target.address);
    if (question && !m_work.observer.confirm(*question)) {
      Outcome declined;
      declined.operation = operation;
      declined.status = OutcomeStatus::Declined;
      declined.address = run.target.address;
      run.outcome.outcome = std::move(declined);
      End(TargetResult::Failed, Tr("已取消 (cancelled)"));
      return;
    }
  }
  StartOperation(run);
  // An operation that did not begin has said why in its outcome.
  if (c != BatchOperation::ClockSet && m_session.State() == OperationState::Idle) {
    End(m_connection.IsOpen() ? TargetResult::Failed : TargetResult::LinkFailed, m_host.OutcomeText(),
        TargetFailure::Told);
  }
}

void LinkWorker::StartOperation(Running& run) {
  const BatchOperation c = m_work.operation;
  switch (c) {
    case BatchOperation::Write: m_session.WriteAll(m_work.outgoing); break;
    case BatchOperation::PacketsWrite: m_session.WritePacketList(); break;
    case BatchOperation::Compare: m_session.CompareWithModule(); break;
    case BatchOperation::Read: m_session.ReadAll(); break;
    case BatchOperation::PacketsRead: m_session.ReadPacketList(nullptr); break;
    case BatchOperation::ClockGet: m_session.ReadModuleClock(); break;
    case BatchOperation::ClockSet:
      run.frames_before = m_session.FramesDispatched();
      m_session.CalibrateClock();
      run.deadline = run.started + m_work.timeout;
      break;
    case BatchOperation::Learn:
      // The report comes when a person presses a key: no watchdog, only the timeout.
      m_session.RequestRemoteReport(m_work.remote, nullptr);
      run.deadline = run.started + m_work.timeout;
      break;
  }
}

void LinkWorker::Watch(Clock::time_point now) {
  Running& run = *m_running;
  const bool clock_set = m_work.operation == BatchOperation::ClockSet;
  const bool timed = clock_set || m_work.operation == BatchOperation::Learn;
  auto finished = [&] {
    return clock_set ? m_session.FramesDispatched() > run.frames_before : m_session.State() == OperationState::Idle;
  };
  if (finished()) {
    Conclude();
    return;
  }
  if (!m_connection.IsOpen()) {
    m_loop.ProcessPending();  // what arrived before the link went
    if (finished()) {
      Conclude();
      return;
    }
    const std::string awaited = AwaitedAnswer(m_session);
    NoteReached();
    // Its outcome would only say what this one says.
    m_host.Quiet();
    m_session.AbandonOperation(AbandonReason::NoAnswer);
    End(TargetResult::LinkFailed, Tr("与模块的连接已断开 (connection to the module lost while waiting for ") + awaited + ")");
    EndRemaining(TargetResult::LinkFailed, "the link was lost before this target");
    return;
  }
  if (run.stopping) {
    if (m_session.FramesDispatched() != run.frames_at_stop || now >= run.stop_deadline) {
      NoteReached();
      m_session.AbandonOperation(AbandonReason::NoAnswer);
      End(TargetResult::Interrupted, "stopped by an interrupt");
    }
    return;
  }
  std::optional<AbandonReason> reason;
  if (timed) {
    if (now >= run.deadline) reason = AbandonReason::NoAnswer;
  } else {
    reason = m_watchdog.Check(m_session, now);
  }
  if (!reason) return;
  const std::string why = GiveUpText(*reason == AbandonReason::DamagedAnswer, run.target.address,
                                     m_work.timeout.count() / 1000.0, AwaitedAnswer(m_session));
  NoteReached();
  m_session.AbandonOperation(*reason);
  m_settled = now + kSettleAfterGiveUp;
  End(TargetResult::NoAnswer, why);
}

void LinkWorker::NoteReached() {
  const TransferProgress progress = m_session.Progress();
  if (progress.phase == TransferPhase::None) return;
  // The session counts the record it waits for among those done, unless it waits for
  // the request that closes the read.
  const std::uint32_t answered = m_session.AwaitsSentinel() ? progress.done : progress.done > 0 ? progress.done - 1 : 0;
  TargetOutcome& o = m_running->outcome;
  o.reached = Reached{PhaseName(progress.phase), answered, progress.total};
  switch (progress.phase) {
    case TransferPhase::VerifyProgram:
      o.entries = m_work.entries;  // all written: the read-back stopped
      break;
    case TransferPhase::VerifyPackets:
      o.entries = static_cast<std::uint32_t>(kModulePackets);
      break;
    case TransferPhase::Compare:
      break;  // the module's entries and packets in one count: see stopped_at
    default:
      o.entries = answered;
      break;
  }
}

void LinkWorker::Conclude() {
  Running& run = *m_running;
  TargetOutcome& o = run.outcome;
  const BatchOperation c = m_work.operation;
  o.result = TargetResult::Ok;
  if (WritesModule(c)) {
    ClassifyWrite(o);
  } else if (ReadsIntoFile(c)) {
    ClassifyRead(o, c == BatchOperation::PacketsRead);
  } else if (c == BatchOperation::Compare) {
    o.entries = m_work.entries;
    o.bytes = m_work.summary.size;
    o.crc = m_work.summary.crc;
    const ModuleComparison& comparison = m_session.LastComparison();
    o.check = SummarizeComparison(comparison, m_work.edition);
    if (!m_host.Compared() || comparison.status == CheckStatus::Unchecked) {
      o.result = TargetResult::NoAnswer;
      o.error = Tr("未能比较 (") + comparison.reason + ")";
    } else if (comparison.status == CheckStatus::Differs) {
      o.result = TargetResult::Differs;
      o.error = Tr("模块中的内容与项目不同 (the module holds something else)");
    }
  } else if (c == BatchOperation::ClockGet) {
    o.clock = m_session.LastModuleClock();
    if (!o.clock) {
      o.result = TargetResult::Failed;
      o.error = m_host.OutcomeText();
      o.failure = TargetFailure::Told;
    }
  } else if (c == BatchOperation::ClockSet) {
    o.clock = static_cast<std::uint32_t>(m_host.LastNow() + kModuleZoneOffset);
  } else if (c == BatchOperation::Learn) {
    const std::optional<Outcome>& learnt = m_host.LastOutcome();
    if (!learnt || !learnt->Succeeded()) {
      o.result = TargetResult::Failed;
      o.error = m_host.OutcomeText();
      o.failure = TargetFailure::Told;
    }
  }
  // The port's own failure on the way (a failed system call) is a failure.
  if (o.result == TargetResult::Ok && !m_link_failure.empty()) {
    o.result = TargetResult::Failed;
    o.error = m_link_failure;
    o.failure = TargetFailure::Told;
  }
  End(o.result, o.error, o.failure);
}

void LinkWorker::ClassifyWrite(TargetOutcome& o) {
  const bool packets = m_work.operation == BatchOperation::PacketsWrite;
  const ProgramSummary summary = packets ? PacketSummary(*m_work.packets) : m_work.summary;
  o.entries = packets ? static_cast<std::uint32_t>(kModulePackets) : m_work.entries;
  o.bytes = summary.size;
  o.crc = summary.crc;
  if (!m_work.verify) return;
  const VerifyResult& verify = m_session.LastVerify();
  if (!m_host.Verified()) {
    o.result = TargetResult::Failed;
    o.error = m_host.OutcomeText();
    o.failure = TargetFailure::Told;
    return;
  }
  o.verified = verify.status != CheckStatus::Unchecked;
  o.check = SummarizeVerify(verify, m_session.Written(), m_session.WrittenPacketRows(), m_session.Contents(),
                            m_work.edition);
  if (verify.status == CheckStatus::Differs) {
    o.result = TargetResult::Differs;
    o.error = Tr("校验未通过 (the module holds something else)");
  } else if (verify.status == CheckStatus::Unchecked) {
    o.result = TargetResult::NoAnswer;
    o.error = Tr("未能校验 (the write is done, but it could not be read back: ") + verify.reason + ")";
  }
}

void LinkWorker::ClassifyRead(TargetOutcome& o, bool packets) {
  Running& run = *m_running;
  // A read whose answers could not be believed saves nothing: the file stays as it was.
  const std::optional<Outcome>& read = m_host.LastOutcome();
  if (!read || !read->Succeeded()) {
    o.result = TargetResult::NoAnswer;
    o.error = m_host.OutcomeText();
    o.failure = TargetFailure::Told;
    return;
  }
  const ProgramSummary summary =
      packets ? PacketSummary(*run.packets) : SummarizeImages(ProgramImages(*run.program, m_work.edition));
  o.entries = packets ? static_cast<std::uint32_t>(kModulePackets) : static_cast<std::uint32_t>(run.program->Count());
  o.bytes = summary.size;
  o.crc = summary.crc;
  // What was read is saved even when some of it came back incomplete.
  std::string error;
  std::string sha256;
  if (!WriteProject(run.target.output_file, *run.program, *run.packets, m_work.edition, nullptr, &error, &sha256)) {
    o.result = TargetResult::Failed;
    o.error = Tr("文件保存失败！ ") + error;  // the reason names the file
    o.failure = TargetFailure::NotSaved;
    o.detail = error;
    return;
  }
  o.output_sha256 = std::move(sha256);
  const auto& incomplete = m_session.IncompleteItems();
  if (!incomplete.empty()) {
    o.result = TargetResult::Incomplete;
    std::string numbers;
    for (std::size_t i = 0; i < incomplete.size() && i < kMaxNamedDifferences; ++i)
      numbers += (i > 0 ? Tr("、") : "") + std::to_string(incomplete[i]);
    o.error = std::to_string(incomplete.size()) + (packets ? Tr(" 个数据包") : Tr(" 条条目")) + Tr("读回不完整：") + numbers;
  }
}

void LinkWorker::LinkFailure(const Outcome& outcome) {
  // A failed call on the port is a failure of the target it happens during; a frame
  // the closed link did not send ends, as the window's, in a give-up.
  if (outcome.reason == OutcomeReason::PortCallFailed) {
    for (const MessageSpec& box : OutcomeMessages(outcome)) m_link_failure = box.text;
  }
  if (m_work.observer.outcome) m_work.observer.outcome(outcome);
}

void LinkWorker::End(TargetResult result, std::string error, TargetFailure failure) {
  if (!m_running) return;
  TargetOutcome outcome = std::move(m_running->outcome);
  outcome.result = result;
  if (!outcome.outcome) outcome.outcome = m_host.LastOutcome();
  if (result != TargetResult::Ok) {
    outcome.error = std::move(error);
    outcome.failure = failure;
  }
  outcome.seconds = std::chrono::duration<double>(Clock::now() - m_running->started).count();
  m_running.reset();
  // A failure of the port while the link opened belongs to its first target.
  m_link_failure.clear();
  m_finished(std::move(outcome));
}

void LinkWorker::EndRemaining(TargetResult result, const std::string& error, TargetFailure failure) {
  for (; m_next < m_targets.size(); ++m_next) {
    TargetOutcome outcome = NewOutcome(m_targets[m_next]);
    outcome.result = result;
    outcome.error = error;
    outcome.failure = failure;
    m_finished(std::move(outcome));
  }
}

WorkerActivity LinkWorker::Activity() const {
  WorkerActivity activity;
  if (!m_opened || !m_running) {
    activity.phase = m_done ? "done" : m_opened ? "" : "connect";
    return activity;
  }
  activity.target = m_running->target.index;
  const TransferProgress progress = m_session.Progress();
  activity.phase = m_running->stopping ? "stopping" : PhaseName(progress.phase);
  activity.done = progress.done;
  activity.total = progress.total;
  return activity;
}

}  // namespace iom::batch
