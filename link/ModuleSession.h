// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The configurator's side of a conversation with the module: the response assembler,
// the operation in progress and its position, and every operation that sends frames
// (program transfer, packet list transfer, clock, remote reports). Runs on the UI
// thread only; received bytes arrive by way of a hand-over from the links' worker
// threads: through OnModuleBytes() from the serial port, through OnLanBytes() (see
// LanSink() and ConnectLan()) from the LAN link.
#include <array>
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "link/Frame.h"
#include "link/ModuleContents.h"
#include "link/ModuleHost.h"
#include "link/ModuleLink.h"
#include "link/Outcome.h"
#include "link/ResponseAssembler.h"
#include "link/TransferCheck.h"
#include "link/Transport.h"

namespace iom {

enum class OperationState : std::uint8_t {
  Idle = 0,
  ReadProgram = 1,
  WriteProgram = 2,
  ReadPackets = 3,
  WritePackets = 4,
  ReadClock = 5,
  LearnWireless = 6,
  LearnInfrared = 7,
};

class FrameTrace;
class LanLink;

// How long ConnectLan waits for the TCP connection before it reports failure.
constexpr std::chrono::milliseconds kLanConnectTimeout{3000};

// What a transfer in progress is doing, for a status line: a read in the state
// ReadProgram may read for the window, for a verify or for a compare.
enum class TransferPhase {
  None,           // idle, or a single question (clock, remote report)
  WriteProgram,
  ReadProgram,
  VerifyProgram,  // reading the program back after a write
  WritePackets,
  ReadPackets,
  VerifyPackets,
  Compare,        // reading the module's program and packets to compare
};

struct TransferProgress {
  TransferPhase phase = TransferPhase::None;
  std::uint32_t done = 0;   // records or packets of this phase answered
  std::uint32_t total = 0;  // of how many (0 while not yet known)
};

// Why an operation was given up.
enum class AbandonReason { NoAnswer, DamagedAnswer };

// A read (of the program, of the packet list, a verify's or a compare's) ends with one
// more request whose answer carries another letter than any of the read's: the clock
// query. The module answers in order, so once that answer is taken every answer to the
// read's requests has come, an answer given twice included. A read answer carries no
// record number; an answer of the read's letter that no request took (one more than
// there were requests) means that some answer cannot be told from a repeat, and the
// read is not believed (see ModuleSession::ReadClosed).
constexpr std::uint8_t kSentinelLetter = kLetterQuery;
constexpr std::uint16_t kSentinelQuery = kQueryClock;

// Acknowledgements in a row, at one address, that repeat the index and length of the
// frame they answer before the module is taken to echo them: from then on one that
// names another frame answers that frame, not the one awaited. Fewer could be chance
// (a module whose four further bytes are constant matches the one frame they name).
constexpr std::uint8_t kEchoesToTrust = 3;

// After a give-up, how long an answer to the abandoned request may still be on its way:
// two of the longest answers (256 bytes) at the module's 9600 baud, 10 bits a byte.
// Whoever sends the next request on the same line waits this long first.
constexpr std::chrono::milliseconds kSettleAfterGiveUp{2 * 256 * 10 * 1000 / 9600 + 1};

class ModuleSession : public RemoteReportService {
 public:
  // Hooks itself into `link` (every frame sent restarts the framing); the link must
  // outlive the session.
  ModuleSession(ModuleHost& host, ModuleLink& link);
  ~ModuleSession();
  ModuleSession(const ModuleSession&) = delete;
  ModuleSession& operator=(const ModuleSession&) = delete;

  // Received bytes, in arrival order (source: serial port number or 1 for the LAN link;
  // not used). The serial port's sink calls this whichever link is chosen. Each call is
  // one burst: bytes that had all been received when it began (a frame sent while they
  // are handled was not on the line when they came, and none of them answers it).
  void OnModuleByte(std::uint8_t b, int source);
  void OnModuleBytes(const std::uint8_t* bytes, std::size_t n, int source);
  // The LAN link's receive path: the bytes are dropped while the serial link is chosen.
  void OnLanBytes(const std::uint8_t* bytes, std::size_t n);
  // A sink for LanLink::Connect that feeds OnLanBytes.
  ByteSink LanSink();

  // The LAN connect sequence, shared by the main window logic and the CLI: chooses the
  // LAN link (link mode 1, kept even when the connection fails), stores the address and
  // port, makes `lan` the link's LAN transport, connects (bounded by `timeout`; the
  // earlier connection and its receive thread are closed first) and ends with a
  // ConnectLan outcome ("建立连接成功" or "建立连接失败" under the program's title). Returns whether it
  // connected; `error` (optional) gets the system's reason for a failure. The
  // serial-only edition has no LAN link: nothing happens, false.
  bool ConnectLan(LanLink& lan, const std::string& address, int port,
                  std::chrono::milliseconds timeout = kLanConnectTimeout, std::string* error = nullptr);

  // One frame per letter, sent through the link's transport rule.
  void SendReadRecord(std::uint16_t record);
  void SendReadPacket(std::uint16_t packet);
  void SendQuery(std::uint16_t kind);
  void SendWriteRecord(std::uint16_t record, const std::uint8_t* data, std::size_t n);
  void SendWritePacket(std::uint16_t packet, const std::uint8_t* data, std::size_t n);
  void SendSetClock(std::uint16_t index, const std::uint8_t* data, std::size_t n);

  // Why `operation` cannot start now (the serial port is not open, packets too long to
  // send), as the outcome that says so; nothing when it can. The owner checks this, then
  // asks its question (ConfirmationFor), then starts the operation: the session asks
  // nothing. An operation started anyway ends with the same outcome.
  std::optional<Outcome> StartRefusal(Operation operation) const;

  // Program transfer. WriteAll sends the program as it was when the write started;
  // given a program made beforehand, it sends that one (and the host's is not used).
  void WriteAll();
  void WriteAll(std::shared_ptr<const OutgoingProgram> program);
  void ReadAll();
  void SendProgramRecord(std::uint32_t k);
  ProgramSummary ProgramImageSummary() const;

  // Verify after write: once WriteAll or WritePacketList has the module's last
  // confirmation, the program (or the packet list) is read back into a scratch copy,
  // never into the host's, and compared with what was written; the user is told the
  // verdict in the write's outcome and the host gets VerifyFinished. Off unless the
  // owner turns it on.
  void SetVerifyAfterWrite(bool on) { m_verify_after_write = on; }
  bool VerifyAfterWrite() const { return m_verify_after_write; }
  // A write that was not read back says so in its closing box ("全部数据已写入！（未校验）"),
  // for an owner whose user may not know that nothing was checked (a command line).
  void SetSayUnverified(bool on) { m_say_unverified = on; }
  const VerifyResult& LastVerify() const { return m_check.LastVerify(); }
  // What the last write sent (the program and the packet records as they were when it
  // started) and what the last read-back found.
  const InstructionList& Written() const { return m_check.Sent().program; }
  const PacketRecords& WrittenPackets() const { return m_check.SentPackets(); }
  const std::vector<std::string>& WrittenPacketRows() const { return m_check.SentPacketRows(); }
  const ModuleContents& Contents() const { return m_check.Contents(); }

  // Reads the module's program and packets into a scratch copy and compares them with
  // the host's; the host's program is not changed. The host gets the outcome, then
  // CompareFinished (also when the module's answers could not be used or the user
  // stopped it).
  void CompareWithModule();
  const ModuleComparison& LastComparison() const { return m_check.LastComparison(); }
  // What the last operation that ended came to.
  const Outcome& LastOutcome() const { return m_outcome; }

  // The operation in progress has waited too long for its answer: ends it (Idle,
  // progress bar 0) and tells the user. A write that was being verified counts as done.
  void AbandonOperation(AbandonReason reason);
  // The connection closed or the serial device went away: the operation in progress
  // ends at once, the same way, with "连接已断开" and `reason`.
  void LinkLost(const std::string& reason);
  // The user stops the transfer in progress: nothing more is sent, and it ends with a
  // Cancelled outcome (a program write's says that the module's program is now
  // incomplete; a verify or compare stopped has no verdict). False when none was running.
  bool StopOperation();
  // A transfer of the program or the packet list runs (a verify and a compare
  // included); a single question (clock, remote report) is none.
  bool TransferRunning() const;
  // True while the operation in progress waits for an answer that the module gives at
  // once (every state but the remote reports, which wait for someone to press a key).
  bool AwaitsPromptAnswer() const;

  TransferProgress Progress() const;

  // Records every frame sent and assembled into `trace` (nullptr: stops).
  void SetTrace(FrameTrace* trace);

  // Module services.
  void CalibrateClock();
  void ReadModuleClock();
  // The clock value of the last answer to ReadModuleClock; none since it was sent.
  std::optional<std::uint32_t> LastModuleClock() const { return m_last_clock; }
  void WritePacketList();
  // `window` is told when the read has ended (the packet list dialog); nullptr from the menu.
  void ReadPacketList(ReportReceiver* window);
  void SendPacket(int p);
  void RequestRemoteReport(RemoteKind kind, ReportReceiver* window) override;

  // The report window slot (the instruction editor that asked for a report).
  void SetReportWindow(ReportReceiver* window) override { m_report_window = window; }
  ReportReceiver* ReportWindow() const override { return m_report_window; }
  void SetPacketListWindow(ReportReceiver* window) { m_packet_list_window = window; }
  ReportReceiver* PacketListWindow() const { return m_packet_list_window; }
  // Empties every slot that holds `window`. A window that may sit in a slot calls this
  // before it is destroyed, so that a late answer never reaches it.
  void ForgetWindow(ReportReceiver* window);

  // Entry numbers (ReadAll: 1 = the first entry) or packet numbers (ReadPacketList: 1 =
  // the first packet) that the last read got back incomplete; the user is told at the
  // end of the read.
  const std::vector<std::uint32_t>& IncompleteItems() const { return m_incomplete; }

  OperationState State() const { return m_state; }
  // Puts the session in `state` at once. A read for the window that was running is
  // given up (the host is told).
  void SetState(OperationState state) { Begin(state); }
  void SetPosition(std::uint32_t position) { m_position = position; }
  std::uint32_t Position() const { return m_position; }
  ModuleLink& Link() { return m_link; }
  const ModuleLink& Link() const { return m_link; }
  const ResponseAssembler& Assembler() const { return m_assembler; }

  // Counts good frames dispatched (for the CLI's and tests' waiting) and frames sent.
  std::uint64_t FramesDispatched() const { return m_frames_dispatched; }
  std::uint64_t FramesSent() const { return m_frames_sent; }
  // Good frames that answered no request waiting for them (late or repeated), ignored.
  std::uint64_t LateAnswers() const { return m_late_answers; }
  // The read in progress has had its last answer and awaits the answer to the request
  // that closes it (kSentinelQuery).
  bool AwaitsSentinel() const { return m_read.sentinel; }
  // Acknowledgements in a row at `address` that echoed the frame they answer, up to
  // kEchoesToTrust (the module is then taken to echo them).
  std::uint8_t EchoesSeen(std::uint8_t address) const { return m_echoes[address]; }

 private:
  // The data of an answer (from frame byte 3 up to the CRC), copied out of the
  // assembler and padded with zeros, so that no step reads past what arrived or
  // anything left over from an earlier frame.
  struct FrameData {
    std::array<std::uint8_t, 256> bytes{};
    std::size_t count = 0;  // how many bytes arrived
    std::uint8_t operator[](std::size_t i) const { return i < bytes.size() ? bytes[i] : 0; }
  };

  // The request whose answer is awaited: the last frame sent, until it is answered or
  // given up.
  struct AwaitedRequest {
    std::uint8_t letter = 0;
    std::uint16_t index = 0;
    std::uint16_t length = 0;
    std::uint64_t sent = 0;  // its number among the frames sent (FramesSent)
  };
  // A burst of received bytes begins: how many of the frames sent had gone out on the
  // line before they came.
  std::uint64_t BurstStart() const;
  void FeedByte(std::uint8_t b, std::uint64_t sent_before);
  void Send(const std::vector<std::uint8_t>& frame);
  // Whether a good frame answers the awaited request (and it is no longer awaited).
  bool TakeAnswer(std::span<const std::uint8_t> frame);
  // Whether an acknowledgement answers the awaited frame, as far as its index and
  // length tell: updates the count of echoes at `address`.
  bool AckMayAnswer(std::uint8_t address, std::uint16_t index, std::uint16_t length);
  void DispatchFrame(const std::uint8_t* frame, std::size_t length);
  void DispatchWriteProgram();
  void DispatchReadProgram(const FrameData& d);
  void StoreProgramRecord(const FrameData& d);
  void DispatchReadPackets(const FrameData& d);
  void DispatchWritePackets();
  void DispatchReadClock(const FrameData& d);
  void DispatchRemoteReport(const FrameData& d, bool infrared);
  // Ends a transfer: Idle, position 0, progress bar 0.
  void FinishTransfer();
  // Starts an operation: a read for the window still running is given up first.
  void Begin(OperationState state);
  // Tells the host that its read in progress will not end (ProgramReadAbandoned,
  // PacketReadAbandoned); nothing when none runs.
  void GiveUpWindowRead();
  // Ends the operation in progress before its last answer, with an outcome that says why.
  void EndEarly(OutcomeStatus status, OutcomeReason reason, const std::string& details);
  // Tells the host when a transfer starts or ends.
  void NoteTransferState();
  // Reads what the module holds into the transfer check (for a verify or a compare).
  enum class ReadPurpose : std::uint8_t { Window, Verify, Compare };
  void StartReadBack(ReadPurpose purpose, bool packets);
  // Reads into the host's program or packets (ReadAll, ReadPacketList, and again).
  void StartProgramRead();
  void StartPacketRead();
  // The read's answers that count (see ReadCheck), from its first request on.
  void OpenReadCheck(bool program, bool packets);
  // The read has had the answer to its last request: the sentinel goes out.
  void CloseRead();
  // The sentinel's answer: the read ends as it would have, is read again once, or ends
  // without a result.
  void ReadClosed();
  void ConcludeRead();
  void ReadAgain();
  void ReadUncertain();
  void FinishWindowRead(bool packets);
  bool StoreReadBackRecord(const FrameData& d);  // false: unusable, the read-back has ended
  bool StoreReadBackPacket(const FrameData& d);
  void EndReadBack(bool packets);
  // A verify or compare ends: `ending` and `why` say what stopped it when it is unchecked.
  void FinishVerify(CheckStatus status, const std::string& reason, OutcomeStatus ending = OutcomeStatus::Done,
                    OutcomeReason why = OutcomeReason::None);
  void FinishCompare(CheckStatus status, const std::string& reason, OutcomeStatus ending = OutcomeStatus::Done,
                     OutcomeReason why = OutcomeReason::None);
  void SendPacketRecord(int p, const ByteImage& record);
  bool RefuseOverlongPackets();
  void SetReadBackProgress(std::uint32_t position);
  void TraceReceived(std::uint8_t b);
  void FlushNoise();
  bool SerialPortMissing() const;
  void NoteIncomplete(std::uint32_t number);
  // An outcome of `operation` for this module; End hands it to the host.
  Outcome NewOutcome(Operation operation, OutcomeStatus status, OutcomeReason reason = OutcomeReason::None,
                     std::string details = {}) const;
  void End(Outcome outcome);
  // The operation a state belongs to (a verify's read-back to its write).
  Operation CurrentOperation() const;
  // A write's outcome: what was sent, and how it was checked.
  Outcome WriteOutcome(bool packets, OutcomeStatus status) const;

  ModuleHost& m_host;
  ModuleLink& m_link;
  ResponseAssembler m_assembler;
  OperationState m_state = OperationState::Idle;
  std::uint32_t m_position = 0;
  std::uint32_t m_record_count = 0;
  int m_header_format = 0;
  ReportReceiver* m_packet_list_window = nullptr;
  ReportReceiver* m_report_window = nullptr;
  std::uint64_t m_frames_dispatched = 0;
  std::uint64_t m_frames_sent = 0;
  std::uint64_t m_late_answers = 0;
  std::optional<AwaitedRequest> m_awaited;
  // Frames sent (counted as FramesSent) that had gone out on the line before the first
  // byte of the answer being gathered came.
  std::uint64_t m_sent_before_frame = 0;
  // Per address, acknowledgements in a row that repeated the index and length of the
  // frame they answer, up to kEchoesToTrust: the module is then taken to echo them.
  std::array<std::uint8_t, 256> m_echoes{};
  // An acknowledgement was refused since the last frame went out for naming another
  // frame: when the module then falls silent it may have stopped echoing.
  bool m_ack_refused = false;
  // The read in progress, for telling whether its answers can be believed.
  struct ReadCheck {
    bool program = false;   // answers of S count
    bool packets = false;   // answers of T count
    std::uint32_t strays = 0;  // such answers that no request took
    bool sentinel = false;  // the closing request is out
    bool repeated = false;  // this is the second attempt
    bool header_differs = false;  // verify: record 0 is not the header written
  };
  ReadCheck m_read;
  bool m_transfer_told = false;  // what the host was last told by TransferRunningChanged
  std::vector<std::uint32_t> m_incomplete;
  std::optional<std::uint32_t> m_last_clock;

  // What a write sends, what a read-back found and the verdicts.
  TransferCheck m_check;
  bool m_verify_after_write = false;
  bool m_say_unverified = false;
  // A read-back: what it is for and where its progress starts.
  ReadPurpose m_purpose = ReadPurpose::Window;
  // A read into the host's program or packets that has started and not yet ended.
  enum class WindowRead : std::uint8_t { None, Program, Packets };
  WindowRead m_window_read = WindowRead::None;
  int m_progress_base = 0;
  Outcome m_outcome;
  FrameTrace* m_trace = nullptr;
  std::vector<std::uint8_t> m_noise;  // skipped bytes of this burst, for the trace
};

}  // namespace iom
