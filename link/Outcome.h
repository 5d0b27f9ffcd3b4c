// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What a module operation came to, as a value for whoever started it: the window's
// host shows boxes made from it, the command line prints it or writes it to a report.
// The session builds one at the end of every operation (and when one cannot start) and
// hands it to its host; nothing below asks the user anything or shows anything.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "editions/Edition.h"
#include "link/ModuleContents.h"
#include "link/TransferCheck.h"
#include "platform/Prompter.h"

namespace iom {

enum class Operation : std::uint8_t {
  WriteProgram,  // with its verify, when one follows
  ReadProgram,
  WritePackets,  // with its verify, when one follows
  ReadPackets,
  SendPacket,    // one packet from the packet list dialog
  SetClock,
  ReadClock,
  LearnRemote,
  Compare,
  ConnectLan,
  Link,          // the link itself, whatever runs: a frame it could not send, a failed call on the port
};

enum class OutcomeStatus : std::uint8_t {
  NotStarted,     // refused before a frame was sent (see reason)
  Done,           // done (a verify or a compare found the module holding the same)
  Differs,        // a verify or a compare found the module holding something else
  NoAnswer,       // the module was silent
  DamagedAnswer,  // its answers could not be used
  LinkFailed,     // the link did not open, or went away
  Cancelled,      // stopped by the user on the way
  Declined,       // the user said no to the question before it
};

enum class OutcomeReason : std::uint8_t {
  None,
  SerialPortClosed,  // the serial link is chosen and its port is not open
  TooManyEntries,    // more program entries than a record number can name
  OverlongPackets,   // packets too long for their records (details: one line each)
  ConnectFailed,     // the LAN connection failed (details: what the user can do)
  NoAnswer,          // no answer within the timeout
  DamagedAnswer,     // bytes came that made no good answer
  LinkLost,          // details: where and why
  UnusableAnswer,    // an answer came whole but cannot be used (details: which and why)
  StoppedByUser,
  SerialLinkClosed,  // a frame was not sent: the serial link is chosen and not open
  PortCallFailed,    // a system call on the serial port failed (details: the call, the error, the port)
  UncertainAnswers,  // a read met answers it could not tell from repeats, twice: its result cannot be believed
};

// "done", "differs", "no answer", "damaged answer", "link failed", "cancelled",
// "declined", "not started".
const char* StatusName(OutcomeStatus status);

struct Outcome {
  Operation operation = Operation::ReadClock;
  OutcomeStatus status = OutcomeStatus::NotStarted;
  OutcomeReason reason = OutcomeReason::None;
  std::string details;
  std::uint8_t address = 0;  // the module's address
  Edition edition = Edition::Full;

  // What was sent: the program and the packet records as they were when it started.
  std::shared_ptr<const OutgoingProgram> written;
  PacketRecords written_packets;
  std::vector<std::string> written_packet_rows;
  // A write not read back says so ("全部数据已写入！（未校验）") for an owner whose user
  // may not know that nothing was checked.
  bool say_unverified = false;
  // What the module returned: a read's incomplete entries (from 1) or packets (from 1),
  // a clock, a remote report, and what a verify or compare read back.
  std::vector<std::uint32_t> incomplete;
  std::optional<std::uint32_t> clock;
  std::optional<std::pair<std::uint32_t, std::uint32_t>> report;  // parameter, code
  bool infrared = false;  // the report is of an infrared remote (else wireless)
  ModuleContents module;
  // The differences: a verify (a write that was read back) or a compare.
  std::optional<VerifyResult> verify;
  std::optional<ModuleComparison> comparison;

  bool Succeeded() const { return status == OutcomeStatus::Done; }
};

// The questions asked before a transfer that changes the module or the screen.
extern const char* const kWriteAllQuestion;
extern const char* const kReadAllQuestion;

// Why an operation ended before its last answer, as the user reads it: "模块无应答（地址1）",
// "连接已断开\n" and `details`, or `details` for the other reasons.
std::string EndingText(OutcomeReason reason, std::uint8_t address, const std::string& details);

// What the link reports outside any operation: `reason` (SerialLinkClosed or
// PortCallFailed) with its details.
Outcome LinkOutcome(OutcomeReason reason, std::string details = {});

// The boxes the window shows for an outcome, in order: their exact texts, captions and
// icons (none for an outcome the user needs no word about: a compare whose dialog
// follows, a transfer the user stopped that left nothing broken, a question declined).
std::vector<MessageSpec> OutcomeMessages(const Outcome& outcome);

// The question asked before a transfer that changes the module or the screen
// (a write, a read into the window), or nothing for the operations that ask none.
std::optional<MessageSpec> ConfirmationFor(Operation operation, std::uint8_t address);

}  // namespace iom
