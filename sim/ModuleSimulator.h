// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The module's side of the protocol, without any I/O: received bytes go in, answer
// frames come out. It frames requests (RequestFramer), ignores frames for other
// addresses, and acts as the module: it stores program records (V) and packet records
// (W), runs a clock (X sets it, U 0 reads it) and answers reads (S, T) and remote
// report queries (U 1, U 2).
//
// Answers: V, W and X are acknowledged with address, letter, index (2 bytes, big-
// endian), n (2 bytes, big-endian) and CRC. S gets the record's first 14 bytes, zero-
// padded (14 zero bytes for a record never written); T the stored packet record (02 00
// for one never written); U 0 the clock, 4 bytes big-endian; U 1 and U 2 the remote
// parameter and code, 4 bytes big-endian each.
//
// Not answered, and nothing stored: W and T for packets above 31, X with other than 4
// data bytes, U with a query kind above 2, and U 1 or U 2 while no remote report is
// set (the module waits for a remote; the caller may answer later with RemoteAnswer).
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/Clock.h"
#include "sim/ModuleMemory.h"
#include "sim/RequestFramer.h"

namespace iom {

constexpr std::uint8_t kDefaultModuleAddress = 1;

struct RemoteReport {
  std::uint32_t m_param = 0;
  std::uint32_t m_code = 0;
};

// A fault to inject: program record m_record is stored with one byte changed (1 added
// to it), so that reading it back gives other bytes than were written. The byte is
// m_offset, or without one the last byte that a read of the record returns.
struct RecordAlteration {
  std::uint16_t m_record = 0;
  std::optional<std::size_t> m_offset;
};

// One good request frame and what the module did with it.
struct SimExchange {
  std::vector<std::uint8_t> m_request;
  std::uint64_t m_offset = 0;          // stream offset of the request's first byte
  std::vector<std::uint8_t> m_answer;  // empty: not answered
  std::optional<MemoryChange> m_change;  // what it changed in the module's memory
  bool m_awaits_remote = false;        // U 1 or U 2 with no report set
  std::uint16_t m_query = 0;           // the query kind when m_awaits_remote
  std::string m_meaning;               // what the request was, for logs
  std::string m_answer_meaning;        // what the answer says, for logs
};

class ModuleSimulator {
 public:
  explicit ModuleSimulator(std::uint8_t address = kDefaultModuleAddress, ClockFn clock = SystemClock());

  // Frames the bytes with the simulator's own framer and handles every good frame for
  // this address. For a single peer; several peers each need a framer of their own
  // and call Handle.
  std::vector<SimExchange> Feed(const std::uint8_t* bytes, std::size_t n);
  // The line went quiet: see RequestFramer::LineIdle.
  std::vector<SimExchange> LineIdle();

  // Handles one good frame addressed to this module.
  SimExchange Handle(const std::vector<std::uint8_t>& frame, std::uint64_t offset = 0);

  // The answer to a U 1 or U 2 query (both look alike) with the given report.
  std::vector<std::uint8_t> RemoteAnswer(const RemoteReport& report) const;

  void SetRemoteReport(std::optional<RemoteReport> report) { m_remote = report; }
  void SetAlteration(std::optional<RecordAlteration> alteration) { m_alteration = alteration; }

  std::uint8_t Address() const { return m_address; }
  const ModuleMemory& Memory() const { return m_memory; }
  void SetMemory(ModuleMemory memory) { m_memory = std::move(memory); }
  // The module clock now: seconds since 1970-01-01 in the module's local time.
  std::uint32_t ClockValue() const;
  const RequestFramer& Framer() const { return m_framer; }

 private:
  std::vector<SimExchange> HandleEvents(const std::vector<RequestFramer::Event>& events);
  void WriteRecord(std::uint16_t index, const std::uint8_t* data, std::size_t n, SimExchange& x);
  void WritePacket(std::uint16_t index, const std::uint8_t* data, std::size_t n, SimExchange& x);
  void SetClock(const std::uint8_t* data, std::size_t n, SimExchange& x);
  void ReadRecord(std::uint16_t index, SimExchange& x) const;
  void ReadPacket(std::uint16_t index, SimExchange& x) const;
  void Query(std::uint16_t kind, SimExchange& x) const;
  std::vector<std::uint8_t> Ack(std::uint8_t letter, std::uint16_t index, std::size_t n) const;

  std::uint8_t m_address;
  ClockFn m_clock;
  ModuleMemory m_memory;
  std::optional<RemoteReport> m_remote;
  std::optional<RecordAlteration> m_alteration;
  RequestFramer m_framer;
};

// "2015-01-01 08:00:00 Thu": a clock value broken down without any zone correction.
std::string FormatClockValue(std::uint32_t value);

}  // namespace iom
