// SPDX-License-Identifier: GPL-3.0-or-later
// Feeds arbitrary bytes to the module session as if a module had sent them, in every
// operation state. Input layout:
//   byte 0: bits 0-2 the operation state, bit 3 the serial-only edition, bit 4 framed
//           mode, bit 5 start the state's operation instead of setting the state,
//           bits 6-7 the starting position (0, 1, 31 or 65535)
//   byte 1: the target address
//   rest:   raw mode: the received bytes. Framed mode: chunks [n][n bytes], each sent
//           as target address + the n bytes + a good CRC, so that whole frames get
//           past the CRC test and reach the dispatcher.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "app/OperationPrompts.h"
#include "link/Frame.h"
#include "link/FrameTrace.h"
#include "link/ModuleHost.h"
#include "link/ModuleLink.h"
#include "link/ModuleSession.h"
#include "link/Transport.h"

namespace {

using namespace iom;

class QuietPrompter : public Prompter {
 public:
  MsgAnswer Show(const MessageSpec& box) override {
    // Touch the text so that a bad string would be noticed by the sanitizers.
    m_chars += box.text.size() + box.caption.size();
    return box.buttons == MsgButtons::YesNo ? MsgAnswer::Yes : MsgAnswer::Ok;
  }
  std::optional<std::string> AskOpenPath() override { return std::nullopt; }
  std::optional<std::string> AskSavePath() override { return std::nullopt; }

 private:
  std::size_t m_chars = 0;
};

class NullTransport : public FrameTransport {
 public:
  bool IsOpen() const override { return true; }
  void Send(const std::uint8_t* bytes, std::size_t n) override {
    if (n > 0) m_last = bytes[n - 1];
  }

 private:
  std::uint8_t m_last = 0;
};

class FuzzHost : public ModuleHost {
 public:
  explicit FuzzHost(Edition edition) : m_edition(edition) {
    Instruction condition;
    condition.m_body[kBodyKind] = 1;
    condition.m_body[kBodyParam1] = 1;
    m_program.Append(condition);
    Instruction text;
    text.m_is_action = 1;
    text.m_body[kBodyKind] = 10;
    text.m_body[kBodyRunLength] = 40;
    m_program.Append(text);
    m_packets[0].m_text = "01 02 03";
    m_packets[0].m_is_hex = 1;
    m_packets[1].m_text = "文本";
  }
  InstructionList& Program() override { return m_program; }
  PacketTable& Packets() override { return m_packets; }
  void ProgramChanged() override {}
  void SetProgressRange(int, int) override {}
  void SetProgressPos(int) override {}
  void OperationEnded(const Outcome& outcome) override { ShowOutcome(m_prompter, outcome); }
  Prompter& GetPrompter() { return m_prompter; }
  Edition GetEdition() const override { return m_edition; }
  std::int64_t NowUtc() override { return 1420070400; }

 private:
  Edition m_edition;
  InstructionList m_program;
  PacketTable m_packets;
  QuietPrompter m_prompter;
};

class NullReceiver : public ReportReceiver {
 public:
  void OnModuleReport(std::uint32_t first, std::uint32_t second) override { m_sum += first ^ second; }

 private:
  std::uint32_t m_sum = 0;
};

void StartOperation(ModuleSession& session, OperationState state, ReportReceiver* receiver) {
  switch (state) {
    case OperationState::Idle: session.CalibrateClock(); break;
    case OperationState::ReadProgram: session.ReadAll(); break;
    case OperationState::WriteProgram: session.WriteAll(); break;
    case OperationState::ReadPackets: session.ReadPacketList(receiver); break;
    case OperationState::WritePackets: session.WritePacketList(); break;
    case OperationState::ReadClock: session.ReadModuleClock(); break;
    case OperationState::LearnWireless: session.RequestRemoteReport(RemoteKind::Wireless, receiver); break;
    case OperationState::LearnInfrared: session.RequestRemoteReport(RemoteKind::Infrared, receiver); break;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  const std::uint8_t control = data[0];
  const auto state = static_cast<OperationState>(control & 7);
  const Edition edition = (control & 8) != 0 ? Edition::SerialOnly : Edition::Full;
  const bool framed = (control & 16) != 0;
  const bool start = (control & 32) != 0;
  static const std::uint32_t kPositions[] = {0, 1, 31, 65535};
  const std::uint8_t target = data[1];

  FuzzHost host(edition);
  NullTransport transport;
  ModuleLink link(edition);
  link.SetSerial(&transport);
  link.m_target_address = target;
  ModuleSession session(host, link);
  // Every write is read back and every frame traced: the read-backs and the trace see
  // the same bytes.
  session.SetVerifyAfterWrite(true);
  FrameTrace trace(64);
  session.SetTrace(&trace);
  NullReceiver receiver;
  if (start && (control >> 6) == 1) {
    session.CompareWithModule();
  } else if (start) {
    StartOperation(session, state, &receiver);
  } else {
    session.SetState(state);
    session.SetPosition(kPositions[control >> 6]);
    session.SetReportWindow(&receiver);
    session.SetPacketListWindow(&receiver);
  }

  const std::uint8_t* rest = data + 2;
  std::size_t left = size - 2;
  // What was traced is shown as the monitor shows it.
  auto show_trace = [&trace] {
    std::size_t length = 0;
    trace.ReadSince(0, [&length](const TraceEntry& e) { length += TraceLines(e, TraceSide::Configurator).size(); });
    return length;
  };
  if (!framed) {
    session.OnModuleBytes(rest, left, 1);
    show_trace();
    return 0;
  }
  while (left > 0) {
    const std::size_t n = std::min<std::size_t>(rest[0], left - 1);
    std::vector<std::uint8_t> frame{target};
    frame.insert(frame.end(), rest + 1, rest + 1 + n);
    AppendCrc(frame);
    session.OnModuleBytes(frame.data(), frame.size(), 1);
    rest += n + 1;
    left -= n + 1;
  }
  show_trace();
  return 0;
}
