// SPDX-License-Identifier: GPL-3.0-or-later
#include "sim/ModuleSimulator.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <ctime>

#include "link/Frame.h"
#include "model/Bytes.h"
#include "platform/Format.h"

namespace iom {

namespace {

// Turns bytes from the line into requests and answers each from the simulated memory. Feed and
// LineIdle both pass the framer's events to HandleEvents, which hands every request to Handle;
// that picks a handler by the letter in the second byte. Handlers share m_memory, so a write is
// visible to later reads, even within one batch. Each fills a SimExchange with a readable meaning,
// the answer bytes and, for a write, the item changed; where no answer is due the answer stays
// empty. Nothing here sends bytes or saves the memory: that is left to whoever receives the
// exchanges.
constexpr std::size_t kIndexHigh = 2;
constexpr std::size_t kIndexLow = 3;
constexpr std::size_t kRemoteReportBytes = 8;
constexpr std::uint8_t kEmptyPacketRecord[] = {2, 0};

unsigned Be16(const std::uint8_t* b) { return unsigned{b[0]} << 8 | b[1]; }

// Reads at fixed header offsets without a length check, so the caller must have at least
// kImageHeaderSize bytes.
std::string HeaderMeaning(const std::uint8_t* h) {
  return Format(" (header: format %u, %u instructions, %u bytes, crc %02X %02X)", Be16(h + kImageHeaderFormat),
                Be16(h + kImageHeaderCount), ReadU32BE(h + kImageHeaderImageSize), h[kImageHeaderCrc], h[kImageHeaderCrc + 1]);
}

}  // namespace

// Reads the value as UTC seconds, whatever the host's time zone: 0 gives "1970-01-01 00:00:00
// Thu".
std::string FormatClockValue(std::uint32_t value) {
  static const char* const kWeekdays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
  const std::time_t t = static_cast<std::time_t>(value);
  std::tm tm{};
  gmtime_r(&t, &tm);
  return Format("%04d-%02d-%02d %02d:%02d:%02d %s", tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour,
                tm.tm_min, tm.tm_sec, kWeekdays[tm.tm_wday % 7]);
}

ModuleSimulator::ModuleSimulator(std::uint8_t address, ClockFn clock)
    : m_address(address), m_clock(std::move(clock)), m_framer(address) {}

std::vector<SimExchange> ModuleSimulator::Feed(const std::uint8_t* bytes, std::size_t n) {
  std::vector<RequestFramer::Event> events;
  m_framer.Push(bytes, n, events);
  return HandleEvents(events);
}

std::vector<SimExchange> ModuleSimulator::LineIdle() {
  std::vector<RequestFramer::Event> events;
  m_framer.LineIdle(events);
  return HandleEvents(events);
}

// Events of other kinds yield no exchange, so the result may be shorter than the event list, or
// empty. Requests run in event order.
std::vector<SimExchange> ModuleSimulator::HandleEvents(const std::vector<RequestFramer::Event>& events) {
  std::vector<SimExchange> exchanges;
  for (const auto& e : events)
    if (e.m_kind == RequestFramer::EventKind::Request) exchanges.push_back(Handle(e.m_bytes, e.m_offset));
  return exchanges;
}

std::uint32_t ModuleSimulator::ClockValue() const {
  // Unsigned arithmetic: the value wraps at 32 bits like the module's counter.
  return static_cast<std::uint32_t>(static_cast<std::uint64_t>(m_clock()) +
                                    static_cast<std::uint64_t>(m_memory.m_clock_offset));
}

SimExchange ModuleSimulator::Handle(const std::vector<std::uint8_t>& frame, std::uint64_t offset) {
  SimExchange x;
  x.m_request = frame;
  x.m_offset = offset;
  // A short or foreign frame comes back with just its bytes and offset, so no memory changes and
  // nothing is answered. The size test must come first, as the fixed positions are read after it.
  if (frame.size() < kRequestFrameSize || frame[0] != m_address) return x;
  const std::uint8_t letter = frame[1];
  const std::uint16_t index = static_cast<std::uint16_t>(Be16(&frame[kIndexHigh]));
  if (IsDataLetter(letter)) {
    const std::size_t n = frame[kDataCount];
    // The count byte must agree with the frame's real size before a handler may read n bytes from
    // the data start.
    if (frame.size() != n + kDataFrameOverhead) return x;
    const std::uint8_t* data = frame.data() + kDataStart;
    if (letter == kLetterWriteRecord) WriteRecord(index, data, n, x);
    if (letter == kLetterWritePacket) WritePacket(index, data, n, x);
    if (letter == kLetterSetClock) SetClock(data, n, x);
  } else if (letter == kLetterReadRecord) {
    ReadRecord(index, x);
  } else if (letter == kLetterReadPacket) {
    ReadPacket(index, x);
  } else if (letter == kLetterQuery) {
    Query(index, x);
  }
  return x;
}

// The acknowledgement repeats the index and byte count, high byte first: index 258 with 14 bytes
// gives 01 02 00 0E.
std::vector<std::uint8_t> ModuleSimulator::Ack(std::uint8_t letter, std::uint16_t index, std::size_t n) const {
  const std::uint8_t extra[4] = {static_cast<std::uint8_t>(index >> 8), static_cast<std::uint8_t>(index),
                                 static_cast<std::uint8_t>(n >> 8), static_cast<std::uint8_t>(n)};
  return BuildAck(m_address, letter, extra);
}

void ModuleSimulator::WriteRecord(std::uint16_t index, const std::uint8_t* data, std::size_t n, SimExchange& x) {
  x.m_meaning = Format("V write record %u, %zu bytes", index, n);
  if (index == 0 && n >= kImageHeaderSize) x.m_meaning += HeaderMeaning(data);
  // Creates the record on its first write; a later write replaces it whole, so a shorter one
  // leaves no old tail.
  std::vector<std::uint8_t>& stored = m_memory.m_records[index];
  stored.assign(data, data + n);
  if (m_alteration && m_alteration->m_record == index && n > 0) {
    // Without a chosen offset the altered byte is the last one ReadRecord can return: 13 for a
    // 20-byte record, 4 for a 5-byte one. The acknowledgement still reports plain success, so only
    // reading back reveals the change. The setting stays in force for later writes of this record.
    const std::size_t at = m_alteration->m_offset.value_or(std::min(n, std::size_t{kReadRecordLength}) - 1);
    if (at < n) {
      ++stored[at];
      x.m_meaning += Format(" (stored with byte %zu altered to %02X)", at, unsigned{stored[at]});
    }
  }
  x.m_change = MemoryChange{MemoryItem::Record, index};
  x.m_answer = Ack(kLetterWriteRecord, index, n);
  x.m_answer_meaning = "acknowledged";
}

void ModuleSimulator::WritePacket(std::uint16_t index, const std::uint8_t* data, std::size_t n, SimExchange& x) {
  x.m_meaning = Format("W write packet %u, %zu bytes", index, n);
  if (index >= kModulePacketCount) {
    x.m_answer_meaning = "packet number out of range: not stored, not answered";
    return;
  }
  // A write of no bytes still stores an empty record, which ReadPacket tells apart from one never
  // written.
  m_memory.m_packets[index] = std::vector<std::uint8_t>(data, data + n);
  x.m_change = MemoryChange{MemoryItem::Packet, index};
  x.m_answer = Ack(kLetterWritePacket, index, n);
  x.m_answer_meaning = "acknowledged";
}

void ModuleSimulator::SetClock(const std::uint8_t* data, std::size_t n, SimExchange& x) {
  if (n != kClockBytes) {
    x.m_meaning = Format("X set clock with %zu data bytes", n);
    x.m_answer_meaning = "not 4 bytes: ignored, not answered";
    return;
  }
  const std::uint32_t value = ReadU32BE(data);
  x.m_meaning = Format("X set clock to %u (%s)", value, FormatClockValue(value).c_str());
  // Keeps the difference, not the value, so the clock runs on by itself: set to 5000 when the host
  // reads 1000, the offset is 4000, and at host time 1060 ClockValue gives 5060. Setting it behind
  // the host gives a negative offset.
  m_memory.m_clock_offset = std::int64_t{value} - m_clock();
  x.m_change = MemoryChange{MemoryItem::Clock, 0};
  x.m_answer = Ack(kLetterSetClock, 0, n);
  x.m_answer_meaning = "acknowledged";
}

void ModuleSimulator::ReadRecord(std::uint16_t index, SimExchange& x) const {
  x.m_meaning = Format("S read record %u", index);
  // Starting from zeros supplies the padding: a 5-byte record is answered with its bytes and 9
  // zeros.
  std::uint8_t data[kReadRecordLength] = {};
  const auto it = m_memory.m_records.find(index);
  if (it == m_memory.m_records.end()) {
    x.m_answer_meaning = "never written: 14 zero bytes";
  } else {
    const std::size_t n = std::min(it->second.size(), std::size_t{kReadRecordLength});
    std::copy(it->second.begin(), it->second.begin() + static_cast<std::ptrdiff_t>(n), data);
    x.m_answer_meaning = it->second.size() > n ? Format("the first 14 of its %zu bytes", it->second.size())
                                                : Format("its %zu bytes, padded with zeros", it->second.size());
  }
  x.m_answer = BuildReadResponse(m_address, kLetterReadRecord, data, sizeof data);
}

void ModuleSimulator::ReadPacket(std::uint16_t index, SimExchange& x) const {
  x.m_meaning = Format("T read packet %u", index);
  if (index >= kModulePacketCount) {
    x.m_answer_meaning = "packet number out of range: not answered";
    return;
  }
  const auto& stored = m_memory.m_packets[index];
  if (!stored) {
    x.m_answer = BuildReadResponse(m_address, kLetterReadPacket, kEmptyPacketRecord, sizeof kEmptyPacketRecord);
    x.m_answer_meaning = "never written: empty packet";
    return;
  }
  // A read response carries at most 251 bytes; longer records are cut to that.
  x.m_answer = BuildReadResponse(m_address, kLetterReadPacket, stored->data(), stored->size());
  x.m_answer_meaning = Format("%zu bytes", std::min(stored->size(), kMaxResponseData));
}

void ModuleSimulator::Query(std::uint16_t kind, SimExchange& x) const {
  if (kind == kQueryClock) {
    x.m_meaning = "U read clock";
    std::uint8_t data[kClockBytes];
    // Taken once, so the answer bytes and the logged text show the same second.
    const std::uint32_t value = ClockValue();
    WriteU32BE(data, value);
    x.m_answer = BuildReadResponse(m_address, kLetterQuery, data, sizeof data);
    x.m_answer_meaning = Format("clock %u (%s)", value, FormatClockValue(value).c_str());
    return;
  }
  if (kind != kQueryWireless && kind != kQueryInfrared) {
    x.m_meaning = Format("U query %u", kind);
    x.m_answer_meaning = "unknown query: not answered";
    return;
  }
  x.m_meaning = kind == kQueryWireless ? "U wireless remote report" : "U infrared remote report";
  // Both remote queries draw on the same report, and answering does not use it up. With none
  // present, the exchange is marked as waiting and keeps the query kind, so that an answer can
  // follow later.
  if (!m_remote) {
    x.m_awaits_remote = true;
    x.m_query = kind;
    x.m_answer_meaning = "waiting for a remote report";
    return;
  }
  x.m_answer = RemoteAnswer(*m_remote);
  x.m_answer_meaning = Format("parameter %u, code %u", m_remote->m_param, m_remote->m_code);
}

// Takes the report as an argument rather than from m_remote, so it needs no stored report. The
// parameter fills the first four bytes and the code the last four, high byte first: parameter 1,
// code 2 gives 00 00 00 01 00 00 00 02.
std::vector<std::uint8_t> ModuleSimulator::RemoteAnswer(const RemoteReport& report) const {
  std::uint8_t data[kRemoteReportBytes];
  WriteU32BE(data, report.m_param);
  WriteU32BE(data + 4, report.m_code);
  return BuildReadResponse(m_address, kLetterQuery, data, sizeof data);
}

}  // namespace iom
