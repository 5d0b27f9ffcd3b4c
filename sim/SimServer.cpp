// SPDX-License-Identifier: GPL-3.0-or-later
#include "sim/SimServer.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ctime>

#include "link/Frame.h"
#include "link/FrameTrace.h"
#include "platform/OutputStream.h"
#include "sim/PtyEndpoint.h"
#include "sim/StateFile.h"
#include "sim/TcpEndpoint.h"

namespace iom {

namespace {
// Longest typed line kept, counted without its newline: 256 characters still pass, and the 257th
// makes ReadTerminal discard the line.
constexpr std::size_t kMaxTypedLine = 256;
constexpr const char* kDamagedSuffix = ".damaged";

// A module whose clock nobody has set runs on the local time of the machine it was
// started on, as one set by a user would: its offset from UTC is the zone's now.
std::int64_t LocalZoneOffset() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  // Seconds east of UTC, with daylight saving included if it is in force now: 7200 at UTC+2,
  // negative west of Greenwich.
  return local.tm_gmtoff;
}

// An offset of 0 counts as "never set", so this can be called again after a state file is loaded
// and leaves any other offset alone. The memory is copied, changed and handed back whole through
// SetMemory.
void StartClockAtLocalTime(ModuleSimulator& module) {
  if (module.Memory().m_clock_offset != 0) return;
  ModuleMemory memory = module.Memory();
  memory.m_clock_offset = LocalZoneOffset();
  module.SetMemory(std::move(memory));
}

// A deadline already past becomes a zero wait, since ppoll refuses a negative time with EINVAL.
// 1.5 s is 1500000000 ns and gives 1 s and 500000000 ns.
timespec ToTimespec(SimClock::duration d) {
  const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(std::max(d, SimClock::duration::zero()));
  return timespec{static_cast<time_t>(ns.count() / 1000000000), static_cast<long>(ns.count() % 1000000000)};
}
}  // namespace

SimServer::SimServer(const SimOptions& options)
    : m_options(options),
      m_timing{options.m_baud, std::chrono::milliseconds(options.m_delay_ms)} {
  for (std::uint8_t address : options.m_addresses) {
    // An address listed twice finds the module made the first time, so it still has one memory.
    ModuleSimulator& module = m_modules.try_emplace(address, address).first->second;
    module.SetRemoteReport(options.m_remote);
    module.SetAlteration(options.m_alter);
    StartClockAtLocalTime(module);
    m_addresses.set(address);
  }
  // Non-blocking on both ends: ReadControl can read until the pipe is empty, and a signal handler
  // that writes to a full pipe does not hang. A constructor cannot return the failure, so -1 marks
  // it and Start reports it.
  if (::pipe2(m_stop_pipe, O_NONBLOCK | O_CLOEXEC) != 0) m_stop_pipe[0] = m_stop_pipe[1] = -1;
}

// The descriptor given out by StopFd is closed here, so a signal handler must stop using it before
// the server is destroyed.
SimServer::~SimServer() {
  for (int fd : m_stop_pipe)
    if (fd >= 0) ::close(fd);
}

void SimServer::Log(const std::string& text) const {
  if (m_options.m_verbose) std::fprintf(stderr, "iomsim: %s\n", text.c_str());
}

void SimServer::Warn(const std::string& text) const { std::fprintf(stderr, "iomsim: %s\n", text.c_str()); }

void SimServer::LogFrame(TraceKind kind, const std::vector<std::uint8_t>& bytes, bool crc_ok,
                         const std::string& note) const {
  if (!m_options.m_verbose) return;
  TraceEntry entry;
  entry.time = std::chrono::system_clock::now();
  entry.kind = kind;
  entry.crc_ok = crc_ok;
  entry.bytes = bytes;
  std::fprintf(stderr, "%s\n", TraceLines(entry, TraceSide::Module, note).c_str());
}

// The state is loaded before any endpoint opens, so no peer can reach a module that still has its
// initial memory. m_endpoints holds plain pointers to the objects owned by m_tcp and m_pty; an
// endpoint joins the list only once it has opened.
bool SimServer::Start(std::string* error, bool announce) {
  if (m_stop_pipe[0] < 0) {
    if (error) *error = "cannot make the stop pipe";
    return false;
  }
  if (!m_options.m_state.empty() && !LoadState(error)) return false;
  auto log = [this](const std::string& text) { Log(text); };
  // Tests whether a port was given, not its value: port 0 also opens a listener, and the
  // announcement then gives the port really taken.
  if (m_options.m_tcp_port) {
    m_tcp = std::make_unique<TcpEndpoint>(m_addresses, m_timing, log);
    if (!m_tcp->Listen(*m_options.m_tcp_port, error)) return false;
    m_endpoints.push_back(m_tcp.get());
  }
  if (m_options.m_pty) {
    m_pty = std::make_unique<PtyEndpoint>(m_addresses, m_timing, log);
    if (!m_pty->Open(m_options.m_link, error)) return false;
    m_endpoints.push_back(m_pty.get());
  }
  // With a fixed remote report in the options nothing needs to be typed, so standard input is left
  // alone.
  m_terminal = !m_options.m_remote && ::isatty(STDIN_FILENO) == 1;
  if (!announce) return true;
  // Whoever started us learns the endpoints from these lines: lost, they are an error.
  std::string endpoints;
  if (m_tcp) endpoints += "tcp " + std::to_string(m_tcp->Port()) + "\n";
  if (m_pty) endpoints += "pty " + m_pty->SlavePath() + "\n";
  if (const int err = WriteInto(STDOUT_FILENO, endpoints)) {
    if (error) *error = std::string("cannot announce the endpoints on standard output: ") + std::strerror(err);
    return false;
  }
  return true;
}

int SimServer::TcpPort() const { return m_tcp ? m_tcp->Port() : 0; }

std::string SimServer::PtyPath() const { return m_pty ? m_pty->SlavePath() : ""; }

// Fills the modules from the state file, then opens the journal, which writes the state out
// afresh. That order matters: opening the journal first would replace the file's content with the
// initial memories. A file that does not exist yet is no error.
bool SimServer::LoadState(std::string* error) {
  const std::string& path = m_options.m_state;
  std::string why;
  const auto load = LoadStateFile(path, &why);
  if (!load) {
    if (error) *error = "state file " + path + ": " + why;
    return false;
  }
  for (auto& [address, memory] : StateModules(load->m_parse, m_options.m_addresses)) {
    const auto module = m_modules.find(address);
    if (module != m_modules.end()) {
      module->second.SetMemory(std::move(memory));
      // SetMemory has just replaced the offset set by the constructor, so a loaded offset of 0
      // needs the local time again.
      StartClockAtLocalTime(module->second);
    } else {
      // Modules this run does not simulate are kept to be written back. If the file holds modules
      // 1 and 2 and only 1 is simulated, module 2 would otherwise vanish at the next rewrite.
      m_kept[address] = std::move(memory);
    }
  }
  if (load->m_exists) {
    if (load->m_parse.Damaged()) {
      // Keep the damaged file for inspection and go on with what could be read.
      const std::string kept = path + kDamagedSuffix;
      const bool renamed = ::rename(path.c_str(), kept.c_str()) == 0;
      const std::string what = load->m_too_large ? "is larger than " + std::to_string(kMaxStateFileBytes) +
                                                       " bytes: read its start only"
                                                 : "is damaged (" + std::to_string(load->m_parse.m_damaged) +
                                                       " bad lines)";
      Warn("state file " + path + " " + what + "; loaded what was readable" +
           (renamed ? ", kept the file as " + kept : ""));
    }
  }
  if (!m_journal.Open(path, AllMemories(), &why)) {
    if (error) *error = "cannot write the state file: " + why;
    return false;
  }
  return true;
}

ModuleMemories SimServer::AllMemories() const {
  ModuleMemories memories = m_kept;
  for (const auto& [address, module] : m_modules) memories[address] = module.Memory();
  return memories;
}

// Call this after the change is in the module's memory, because the line is built from the current
// value there. The item count covers the kept modules too: the journal compares it with the lines
// in the file to decide when a rewrite is due.
void SimServer::SaveChange(std::uint8_t address, const MemoryChange& change) {
  const ModuleMemory& memory = m_modules.at(address).Memory();
  // One module alone keeps the file's plain form; several name theirs on every line.
  const bool several = m_modules.size() + m_kept.size() > 1;
  const std::string line = several ? StateLine(memory, address, change) : StateLine(memory, change);
  std::size_t items = StateItemCount(m_kept);
  for (const auto& module : m_modules) items += StateItemCount(module.second.Memory());
  std::string why;
  // The whole state is passed as a function, so the cost of serializing every module is paid only
  // when the journal rewrites the file.
  if (m_journal.Append(line, items, [this] { return SerializeStates(AllMemories()); }, &why)) {
    if (m_save_failing) Warn("state file " + m_options.m_state + " saved again");
    m_save_failing = false;
    return;
  }
  // Said once until it works again, so that a failing disk does not flood the log.
  if (!m_save_failing) Warn("cannot save the state file: " + why);
  m_save_failing = true;
}

// Each pass gathers descriptors and the earliest deadline, waits, takes input from all sources,
// and only then writes what is due. Without a deadline the wait has no limit, so anything that
// must happen later has to show up in a peer's NextDeadline or an endpoint's AddPollFds.
int SimServer::Run() {
  std::vector<pollfd> fds;
  std::vector<std::uint8_t> received;
  for (;;) {
    SimTime now = SimClock::now();
    fds.clear();
    // The stop pipe must stay at index 0 and the terminal, when watched, at index 1, since both
    // are looked up by position below. The endpoints add theirs after them.
    fds.push_back({m_stop_pipe[0], POLLIN, 0});
    // Asked again on each pass, as the process may move between foreground and background. The
    // result is kept for the whole pass, because it also says whether index 1 is the terminal.
    const bool terminal = WatchTerminal();
    if (terminal) fds.push_back({STDIN_FILENO, POLLIN, 0});
    std::optional<SimTime> deadline;
    for (SimEndpoint* e : m_endpoints) {
      e->AddPollFds(fds, now, deadline);
      if (SimConnection* peer = e->Peer())
        if (const auto d = peer->NextDeadline()) deadline = deadline ? std::min(*deadline, *d) : *d;
    }
    timespec timeout{};
    if (deadline) timeout = ToTimespec(*deadline - now);
    const int ready = ::ppoll(fds.data(), fds.size(), deadline ? &timeout : nullptr, nullptr);
    // An interrupted wait is not an error: the pass goes on with no descriptor marked ready.
    if (ready < 0 && errno != EINTR) {
      Warn(std::string("poll: ") + std::strerror(errno));
      return 1;
    }
    now = SimClock::now();
    if (ready > 0 && fds[0].revents != 0 && !ReadControl(now)) return 0;
    if (terminal && ready > 0 && fds[1].revents != 0) ReadTerminal(now);
    for (SimEndpoint* e : m_endpoints) {
      received.clear();
      e->Service(fds, now, received);
      // The peer is fetched again after Service, which may have changed it.
      if (SimConnection* peer = e->Peer(); peer && !received.empty()) HandleBytes(*peer, received, now);
    }
    for (SimEndpoint* e : m_endpoints) {
      if (SimConnection* peer = e->Peer()) {
        std::vector<RequestFramer::Event> events;
        // Done on every pass, even when nothing arrived, because silence on the line can produce
        // events too.
        peer->CheckIdle(now, events);
        HandleEvents(*peer, events, now);
        // Takes a fresh time, so that answers which fell due while requests were being handled
        // leave in this pass.
        Flush(*e, SimClock::now());
      }
    }
  }
}

// Empties the pipe, so several release bytes count as one release. Any byte other than
// kReleaseByte stops the server at once, even if a release was read before it.
bool SimServer::ReadControl(SimTime now) {
  char bytes[64];
  ssize_t got;
  bool release = false;
  while ((got = ::read(m_stop_pipe[0], bytes, sizeof bytes)) > 0) {
    for (ssize_t i = 0; i < got; ++i) {
      if (bytes[i] == kReleaseByte) release = true;
      else return false;
    }
  }
  if (release) ReleaseHeld(now);
  return true;
}

void SimServer::ReleaseHeld(SimTime now) {
  // Never reset: after the first release no later answer is held, whatever m_hold_after says.
  m_released = true;
  Warn("releasing " + std::to_string(m_held.size()) + " held answers");
  for (HeldAnswer& held : m_held) {
    // To the peer it was meant for, if that one is still there.
    for (SimEndpoint* e : m_endpoints)
      if (e->Peer() == held.peer) held.peer->QueueAnswer(held.bytes, now, 0);
  }
  m_held.clear();
  for (SimEndpoint* e : m_endpoints) Flush(*e, now);
}

void SimServer::HandleBytes(SimConnection& peer, const std::vector<std::uint8_t>& bytes, SimTime now) {
  std::vector<RequestFramer::Event> events;
  peer.Received(bytes.data(), bytes.size(), now, events);
  HandleEvents(peer, events, now);
}

void SimServer::HandleEvents(SimConnection& peer, const std::vector<RequestFramer::Event>& events, SimTime now) {
  for (const auto& e : events) {
    if (e.m_kind == RequestFramer::EventKind::Request) {
      HandleRequest(peer, e, now);
      continue;
    }
    if (!m_options.m_verbose) continue;
    switch (e.m_kind) {
      case RequestFramer::EventKind::Skipped:
        LogFrame(TraceKind::Noise, e.m_bytes, true,
                 peer.Name() + (e.m_count > e.m_bytes.size() ? ": " + std::to_string(e.m_count) + " bytes, the first shown" : ""));
        break;
      case RequestFramer::EventKind::Foreign:
        LogFrame(TraceKind::Received, e.m_bytes, true,
                 peer.Name() + ": for address " + std::to_string(e.m_bytes[0]) + ", ignored");
        break;
      case RequestFramer::EventKind::Request:
        // Requests were dealt with above; this case only keeps the switch complete.
        break;
    }
  }
}

void SimServer::HandleRequest(SimConnection& peer, const RequestFramer::Event& e, SimTime now) {
  ++m_frames;
  // With a drop of 3, frames 3, 6 and 9 are lost, counted over all peers together. The return
  // comes before the module sees the frame, so a dropped write changes no memory, yet FramesTaken
  // still includes it.
  if (m_options.m_drop != 0 && m_frames % m_options.m_drop == 0) {
    LogFrame(TraceKind::Received, e.m_bytes, true,
             peer.Name() + ": dropped (every " + std::to_string(m_options.m_drop) + "th frame), not answered");
    return;
  }
  // The framer passes on only frames for the addresses simulated here.
  const std::uint8_t address = e.m_bytes[0];
  const SimExchange x = m_modules.at(address).Handle(e.m_bytes, e.m_offset);
  const std::string module = m_modules.size() > 1 ? " (module " + std::to_string(address) + ")" : "";
  LogFrame(TraceKind::Received, e.m_bytes, true, peer.Name() + module + ": " + x.m_meaning);
  // The change goes to the journal before the answer is queued, so a peer is not told of a write
  // that was never attempted on disk. A failed save only warns, and the answer still goes out.
  if (x.m_change && !m_options.m_state.empty()) SaveChange(address, *x.m_change);
  if (x.m_awaits_remote) {
    // Remembered per peer until TypedLine takes it. An exchange may both wait for a report and
    // carry an immediate answer, so control goes on to the checks below.
    peer.AddPendingRemote(address, x.m_query);
    Log(peer.Name() + ": " + x.m_answer_meaning);
    PromptForRemote(x.m_query);
  }
  if (x.m_answer.empty()) {
    if (!x.m_awaits_remote) Log(peer.Name() + ": " + x.m_answer_meaning);
    return;
  }
  SendAnswer(peer, x.m_answer, x.m_answer_meaning, peer.ArrivalOf(e.m_offset, now), e.m_bytes.size());
}

// Both immediate answers and typed remote reports pass through here, so they share one count for
// corruption, holding and repeating. The answer is taken by value because it may be altered or
// moved away, and it must not be empty.
void SimServer::SendAnswer(SimConnection& peer, std::vector<std::uint8_t> answer, const std::string& meaning,
                           SimTime first_byte, std::size_t request_length) {
  ++m_answers;
  std::string note = meaning;
  const bool corrupt = m_options.m_corrupt != 0 && m_answers % m_options.m_corrupt == 0;
  if (corrupt) {
    // Inverting every bit of the last byte, which belongs to the CRC, guarantees a mismatch while
    // the data bytes stay as they were.
    answer.back() ^= 0xFF;
    note += " (CRC corrupted: every " + std::to_string(m_options.m_corrupt) + "th answer)";
  }
  // With a value of 2, answers 1 and 2 leave and the third is the first held. A value of 0 holds
  // from the very first answer, which is why the option is optional rather than using 0 for "off".
  if (m_options.m_hold_after && !m_released && m_answers > *m_options.m_hold_after) {
    if (m_held.empty()) Warn("holding answers back until SIGUSR1");
    LogFrame(TraceKind::Sent, answer, !corrupt, peer.Name() + ": " + note + " (held back)");
    m_held.push_back({&peer, std::move(answer)});
    return;
  }
  LogFrame(TraceKind::Sent, answer, !corrupt, peer.Name() + ": " + note);
  peer.QueueAnswer(answer, first_byte, request_length);
  if (m_options.m_repeat.count(m_answers) != 0) {
    LogFrame(TraceKind::Sent, answer, !corrupt, peer.Name() + ": the same answer again");
    peer.QueueAnswer(answer, first_byte, request_length);
  }
}

void SimServer::Flush(SimEndpoint& endpoint, SimTime now) {
  SimConnection* peer = endpoint.Peer();
  if (peer == nullptr || peer->WriteBlocked()) return;
  const std::vector<std::uint8_t> due = peer->TakeDue(now);
  if (due.empty()) return;
  const ssize_t put = endpoint.Write(due.data(), due.size());
  if (put < 0) return;  // the peer is gone, and its answers with it
  const auto written = static_cast<std::size_t>(put);
  if (written < due.size()) {
    // TakeDue has already removed these bytes from the queue, so the unsent tail must go back or
    // the peer would get a cut frame. If 10 bytes are due and 4 are written, the last 6 return,
    // and no more is tried while the peer is marked blocked.
    peer->PutBack(due.data() + written, due.size() - written, now);
    peer->SetWriteBlocked(true);
  }
}

bool SimServer::WatchTerminal() const {
  // A background job must not read its controlling terminal (it would be stopped, or
  // see EIO). A terminal that is not the controlling one has no foreground group.
  if (!m_terminal || m_terminal_eof) return false;
  const pid_t foreground = ::tcgetpgrp(STDIN_FILENO);
  return foreground < 0 || foreground == ::getpgrp();
}

void SimServer::PromptForRemote(std::uint16_t query) const {
  if (!m_terminal) return;
  std::fprintf(stderr, "iomsim: waiting for a %s remote report; type PARAM:CODE and press Enter: ",
               query == kQueryWireless ? "wireless" : "infrared");
  std::fflush(stderr);
}

// A read may bring part of a line or several lines, so the text gathers in m_typed across calls
// and is acted on at each newline.
void SimServer::ReadTerminal(SimTime now) {
  char block[256];
  const ssize_t got = ::read(STDIN_FILENO, block, sizeof block);
  // End of input, or a terminal that has gone away (EIO): stop listening to it.
  if (got == 0 || (got < 0 && errno != EAGAIN && errno != EINTR)) m_terminal_eof = true;
  if (got <= 0) return;
  for (ssize_t i = 0; i < got; ++i) {
    if (block[i] != '\n') {
      // An overlong line is thrown away whole.
      if (m_typed.size() < kMaxTypedLine) m_typed += block[i];
      else m_typed_overflow = true;
      continue;
    }
    if (!m_typed_overflow) TypedLine(m_typed, now);
    m_typed.clear();
    m_typed_overflow = false;
  }
}

void SimServer::TypedLine(const std::string& line, SimTime now) {
  std::string text = line;
  // Blanks go wherever they stand, so "1 : 42" is read as "1:42"; a line of blanks alone is
  // ignored without a warning.
  text.erase(std::remove_if(text.begin(), text.end(), [](char c) { return c == ' ' || c == '\t' || c == '\r'; }),
             text.end());
  if (text.empty()) return;
  const auto report = ParseRemoteReport(text);
  if (!report) {
    Warn("type PARAM:CODE, two numbers such as 1:305419896");
    return;
  }
  bool sent = false;
  for (SimEndpoint* e : m_endpoints) {
    SimConnection* peer = e->Peer();
    if (peer == nullptr) continue;
    // Every waiting query gets the report; both kinds of answer look alike.
    for (const SimConnection::PendingRemote& pending : peer->TakePendingRemote()) {
      SendAnswer(*peer, m_modules.at(pending.m_address).RemoteAnswer(*report),
                 "parameter " + std::to_string(report->m_param) + ", code " + std::to_string(report->m_code), now, 0);
      sent = true;
    }
  }
  Warn(sent ? "remote report sent" : "no remote report is being waited for");
}

}  // namespace iom
