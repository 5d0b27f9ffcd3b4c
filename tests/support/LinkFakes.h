// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Fakes for the link tests: a transport that records frames, a host holding the
// program and packets, a module that answers the frames it is sent, and a receiver
// for MSG_MODULE_REPORT.
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <utility>
#include <vector>

#include "app/OperationPrompts.h"
#include "link/Frame.h"
#include "link/ModuleHost.h"
#include "link/ModuleLink.h"
#include "link/ModuleSession.h"
#include "link/Transport.h"
#include "support/ScriptedPrompter.h"

namespace iom::test {

using Bytes = std::vector<std::uint8_t>;

// The module's side of the protocol, enough for the transfers: records, packets, a
// clock and a remote report. It answers a record read with 14 bytes, as a module does.
class FakeModule {
 public:
  std::uint8_t address = 1;
  std::map<std::uint16_t, Bytes> records;  // 0: the image header
  std::map<std::uint16_t, Bytes> packets;  // stored packet records
  std::uint32_t clock = 0;
  std::uint32_t remote_parameter = 0;
  std::uint32_t remote_code = 0;
  // Records stored with one byte changed: record number -> byte offset.
  std::map<std::uint16_t, std::size_t> altered_records;
  // Acknowledgements repeat the index and length of the frame they answer (else zeros).
  bool echo_acks = false;

  // Takes one command frame; returns the answer (empty for a frame not meant for it).
  Bytes Answer(const Bytes& frame) const;
  // Applies a write command to the stored state.
  void Apply(const Bytes& frame);
};

class FakeTransport : public FrameTransport {
 public:
  bool IsOpen() const override { return open; }
  void Send(const std::uint8_t* bytes, std::size_t n) override;
  bool SendPending() const override { return pending; }

  bool open = true;
  bool pending = false;  // the last frame has not gone out yet (a serial port's writer thread)
  std::vector<Bytes> frames;
  FakeModule* module = nullptr;   // when set, each frame is answered
  std::deque<Bytes> answers;      // answers not yet delivered
  // When set, sees each frame with its answer and may change the answer (empty: none).
  std::function<void(const Bytes& frame, Bytes& answer)> tamper;
  // When set, says how many more times the answer to a frame comes, each time as a
  // delivery of its own (a module that repeats itself after a pause).
  std::function<int(const Bytes& frame)> repeats;
};

class FakeHost : public ModuleHost {
 public:
  explicit FakeHost(Edition edition = Edition::Full) : edition(edition) {}
  InstructionList& Program() override { return program; }
  PacketTable& Packets() override { return packets; }
  void ProgramChanged() override { ++program_changed; }
  void SetProgressRange(int low, int high) override { range = {low, high}; }
  void SetProgressPos(int pos) override { progress.push_back(pos); }
  void OperationEnded(const Outcome& outcome) override {
    outcomes.push_back(outcome);
    ShowOutcome(prompter, outcome);
  }
  Edition GetEdition() const override { return edition; }
  std::int64_t NowUtc() override { return now; }

  Edition edition;
  InstructionList program;
  PacketTable packets;
  int program_changed = 0;
  std::pair<int, int> range{0, 0};
  std::vector<int> progress;
  ScriptedPrompter prompter;
  std::vector<Outcome> outcomes;  // every outcome, in order
  std::int64_t now = 0;
};

class RecordingReceiver : public ReportReceiver {
 public:
  explicit RecordingReceiver(const ScriptedPrompter* prompter = nullptr) : m_prompter(prompter) {}
  void OnModuleReport(std::uint32_t first, std::uint32_t second) override {
    reports.emplace_back(first, second);
    if (m_prompter != nullptr) boxes_before.push_back(m_prompter->shown.size());
  }
  std::vector<std::pair<std::uint32_t, std::uint32_t>> reports;
  std::vector<std::size_t> boxes_before;  // boxes already shown at each report

 private:
  const ScriptedPrompter* m_prompter;
};

// A session over a fake serial transport with a fake module behind it.
struct SessionRig {
  explicit SessionRig(Edition edition = Edition::Full);
  // Delivers the module's answers (and the answers to the frames they cause) until
  // none is left. Returns how many answers were delivered.
  int Pump();
  // The transfers as a window starts them: what refuses one is shown, else its question
  // is asked, and only a yes starts it.
  void WriteAll() { WriteAll(nullptr); }
  void WriteAll(std::shared_ptr<const OutgoingProgram> program) {
    if (ConfirmStart(session, Operation::WriteProgram, host.prompter)) session.WriteAll(std::move(program));
  }
  void ReadAll() {
    if (ConfirmStart(session, Operation::ReadProgram, host.prompter)) session.ReadAll();
  }
  void WritePacketList() {
    if (ConfirmStart(session, Operation::WritePackets, host.prompter)) session.WritePacketList();
  }
  // Feeds raw bytes as if the serial port had received them.
  void Feed(const Bytes& bytes) { session.OnModuleBytes(bytes.data(), bytes.size(), 3); }

  FakeHost host;
  FakeModule module;
  FakeTransport serial;
  FakeTransport lan;
  ModuleLink link;
  ModuleSession session;
};

Instruction MakeEntry(int is_action, const Bytes& body);
// An action of kind 10 (a text byte run) holding `n` bytes 'a', 'b', ...
Instruction MakeTextEntry(std::uint8_t n);
Bytes ImageOf(const Instruction& entry, Edition edition = Edition::Full);
// A read response / acknowledgement from address `address`.
Bytes Response(std::uint8_t address, std::uint8_t letter, const Bytes& data);
Bytes Ack(std::uint8_t address, std::uint8_t letter);
// An acknowledgement that repeats the index and length of the frame it answers.
Bytes EchoAck(std::uint8_t address, std::uint8_t letter, std::uint16_t index, std::uint16_t length);

}  // namespace iom::test
