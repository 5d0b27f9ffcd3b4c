// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What the module session needs of the window that owns it (the main window logic in
// the GUI, a batch's link worker): the data it reads and fills, the progress bar, the
// listing rebuild, and what each operation came to.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "editions/Edition.h"
#include "model/InstructionList.h"
#include "model/RemarksBack.h"
#include "tools/DataPacket.h"

namespace iom {

struct VerifyResult;
struct ModuleComparison;
struct Outcome;

class ModuleHost {
 public:
  virtual ~ModuleHost() = default;
  virtual InstructionList& Program() = 0;
  virtual PacketTable& Packets() = 0;
  // The program changed (read from the module): rebuild the listing.
  virtual void ProgramChanged() = 0;
  // A read of the program from the module: it starts, each entry read arrives, and it
  // either ends or is given up (no answer, another operation started). Here the program
  // is emptied when the read starts and filled as the entries arrive; a read that ends
  // gives the entries the remarks of the entries they line up with in the program they
  // replace (RemarksBack), and a read given up puts that program back. A host that
  // records its changes (the main window's undo) overrides these.
  virtual void ProgramReadStarted() {
    m_replaced_program = std::move(Program());
    Program() = InstructionList();
    ProgramChanged();
  }
  virtual void ProgramEntryRead(const Instruction& entry) { Program().Append(entry); }
  virtual void ProgramReadFinished() {
    GiveRemarksBack(m_replaced_program, Program(), GetEdition());
    m_replaced_program = InstructionList();
    ProgramChanged();
  }
  virtual void ProgramReadAbandoned() {
    Program() = std::move(m_replaced_program);
    m_replaced_program = InstructionList();
    ProgramChanged();
  }
  // A read of the packet list, the same way: every slot is emptied when it starts and
  // each packet read is stored in its slot; a read given up puts the packets back.
  virtual void PacketReadStarted() {
    m_replaced_packets = std::make_unique<PacketTable>(Packets());
    for (DataPacket& packet : Packets()) packet.Clear();
  }
  virtual void PacketRead(std::size_t slot, const DataPacket& packet) { Packets()[slot] = packet; }
  virtual void PacketReadFinished() { m_replaced_packets.reset(); }
  virtual void PacketReadAbandoned() {
    if (m_replaced_packets) Packets() = *m_replaced_packets;
    m_replaced_packets.reset();
  }
  virtual void SetProgressRange(int low, int high) = 0;
  virtual void SetProgressPos(int pos) = 0;
  // An operation has ended, or could not start: the host tells the user what it came to
  // (the window shows OutcomeMessages). Called where the operation ends, before the
  // report window, the verify or the compare hears of it.
  virtual void OperationEnded(const Outcome& outcome) = 0;
  virtual Edition GetEdition() const = 0;
  // Seconds since 1970-01-01 00:00:00 UTC.
  virtual std::int64_t NowUtc() = 0;
  // A verify after a write has ended, stopped included (the host has had the outcome).
  virtual void VerifyFinished(const VerifyResult& /*result*/) {}
  // A compare has ended: the module's contents against the host's (when the module's
  // answers could not be used, the user has been told why).
  virtual void CompareFinished(const ModuleComparison& /*comparison*/) {}
  // A transfer of the program or the packet list (a verify or a compare included)
  // started or ended.
  virtual void TransferRunningChanged(bool /*running*/) {}

 private:
  // What a read in progress replaces, for the hooks above.
  InstructionList m_replaced_program;
  std::unique_ptr<PacketTable> m_replaced_packets;
};

enum class RemoteKind { Wireless, Infrared };

// Receives MSG_MODULE_REPORT: a remote-control report (parameter, code) for the
// instruction editor, or (0, 0) for the packet list dialog when its read has ended.
class ReportReceiver {
 public:
  virtual ~ReportReceiver() = default;
  virtual void OnModuleReport(std::uint32_t first, std::uint32_t second) = 0;
};

// Asking the module for the next remote-control code it receives. The report reaches
// the window in the report slot (after the user has seen it) as OnModuleReport.
class RemoteReportService {
 public:
  virtual ~RemoteReportService() = default;
  // Sets the operation state and the report window, then sends the query (with no
  // open link the user is told so and nothing is sent).
  virtual void RequestRemoteReport(RemoteKind kind, ReportReceiver* window) = 0;
  virtual void SetReportWindow(ReportReceiver* window) = 0;
  virtual ReportReceiver* ReportWindow() const = 0;
};

}  // namespace iom
