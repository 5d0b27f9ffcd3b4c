// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// iomsim's event loop: one thread, one poll over the stop pipe, the terminal (for
// typed remote reports), the TCP port and the pseudo-terminal. Requests from every
// peer go to the ModuleSimulator of the address they name (one or several modules
// behind the link), so both peers see the same modules. Answers are
// queued per peer with their leaving times (delay, line rate) and written when due.
// Fault injection: every Nth good frame is not answered (nor acted on, as if lost on
// the line), every Nth answer leaves with a bad CRC.
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "link/FrameTrace.h"
#include "sim/ModuleSimulator.h"
#include "sim/SimEndpoint.h"
#include "sim/SimOptions.h"
#include "sim/StateFile.h"

namespace iom {

class TcpEndpoint;
class PtyEndpoint;

class SimServer {
 public:
  explicit SimServer(const SimOptions& options);
  ~SimServer();
  SimServer(const SimServer&) = delete;
  SimServer& operator=(const SimServer&) = delete;

  // Loads the state file and opens the endpoints; prints "tcp PORT" and "pty PATH" on
  // stdout unless `announce` is false (a simulator inside a test: see TcpPort, PtyPath).
  // False with `error` set when something cannot be opened.
  bool Start(std::string* error, bool announce = true);
  // The endpoints opened by Start: the TCP port (0: none), the pty's path ("" none).
  int TcpPort() const;
  std::string PtyPath() const;
  // Good request frames taken so far (read once Run has returned).
  std::uint64_t FramesTaken() const { return m_frames; }

  // Runs until a byte is written to StopFd(). Returns the exit status.
  int Run();

  // The write end of the stop pipe (made by the constructor, -1 if that failed); a
  // signal handler may write to it: kStopByte stops the server, kReleaseByte sends the
  // answers held back (--hold-after).
  int StopFd() const { return m_stop_pipe[1]; }
  static constexpr char kStopByte = 1;
  static constexpr char kReleaseByte = 2;

 private:
  bool LoadState(std::string* error);
  void SaveChange(std::uint8_t address, const MemoryChange& change);
  // Every module's memory, the simulated ones and those only kept in the state file.
  ModuleMemories AllMemories() const;
  void Log(const std::string& text) const;
  void Warn(const std::string& text) const;
  // One frame in the lines of a frame trace, seen from the module's side.
  void LogFrame(TraceKind kind, const std::vector<std::uint8_t>& bytes, bool crc_ok, const std::string& note) const;

  void HandleBytes(SimConnection& peer, const std::vector<std::uint8_t>& bytes, SimTime now);
  void HandleEvents(SimConnection& peer, const std::vector<RequestFramer::Event>& events, SimTime now);
  void HandleRequest(SimConnection& peer, const RequestFramer::Event& e, SimTime now);
  void SendAnswer(SimConnection& peer, std::vector<std::uint8_t> answer, const std::string& meaning,
                  SimTime first_byte, std::size_t request_length);
  void Flush(SimEndpoint& endpoint, SimTime now);
  // Reads the stop pipe: false when the server is to stop.
  bool ReadControl(SimTime now);
  void ReleaseHeld(SimTime now);

  bool WatchTerminal() const;
  void ReadTerminal(SimTime now);
  void TypedLine(const std::string& line, SimTime now);
  void PromptForRemote(std::uint16_t query) const;

  SimOptions m_options;
  std::map<std::uint8_t, ModuleSimulator> m_modules;  // by address
  AddressSet m_addresses;
  ModuleMemories m_kept;  // modules of the state file that this run does not simulate
  LineTiming m_timing;
  std::unique_ptr<TcpEndpoint> m_tcp;
  std::unique_ptr<PtyEndpoint> m_pty;
  std::vector<SimEndpoint*> m_endpoints;
  int m_stop_pipe[2] = {-1, -1};
  bool m_terminal = false;  // remote reports are typed on the terminal
  bool m_terminal_eof = false;
  std::string m_typed;
  bool m_typed_overflow = false;
  std::uint64_t m_frames = 0;
  std::uint64_t m_answers = 0;
  // Answers held back (--hold-after), for the peer each was meant for.
  struct HeldAnswer {
    SimConnection* peer;
    std::vector<std::uint8_t> bytes;
  };
  std::vector<HeldAnswer> m_held;
  bool m_released = false;
  StateJournal m_journal;
  bool m_save_failing = false;
};

}  // namespace iom
