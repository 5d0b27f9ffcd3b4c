// SPDX-License-Identifier: GPL-3.0-or-later
#include "sim/StateFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <vector>

#include "link/Crc16.h"
#include "platform/OutputTarget.h"
#include "tools/HexText.h"

namespace iom {

namespace {

constexpr std::string_view kFirstLine = "iomsim-state 1";
constexpr std::string_view kSeveralFirstLine = "iomsim-state 2";
constexpr char kAddressMark = '@';
constexpr std::string_view kClockKey = "clock";
constexpr std::string_view kRecordKey = "record";
constexpr std::string_view kPacketKey = "packet";
constexpr std::string_view kNoBytes = "-";
constexpr std::string_view kCrcMark = " *";
constexpr std::size_t kMaxLine = 1024;
constexpr std::size_t kMaxRecordBytes = 255;
constexpr std::uint32_t kMaxRecordIndex = 0xFFFF;
// The clock is a 32-bit value; any offset from the host's clock worth keeping is far
// smaller than this.
constexpr std::int64_t kMaxClockOffset = std::int64_t{1} << 34;
// A full module (65536 records of 255 bytes) takes about 35 MB.
constexpr std::size_t kMaxFileSize = std::size_t{48} << 20;
constexpr const char kHexDigits[] = "0123456789ABCDEF";

std::string Hex(const std::vector<std::uint8_t>& bytes) {
  if (bytes.empty()) return std::string(kNoBytes);
  std::string text;
  text.reserve(bytes.size() * 2);
  for (std::uint8_t b : bytes) {
    text += kHexDigits[b >> 4];
    text += kHexDigits[b & 0xF];
  }
  return text;
}

std::optional<std::vector<std::uint8_t>> ParseHex(std::string_view text) {
  if (text == kNoBytes) return std::vector<std::uint8_t>{};
  if (text.empty() || text.size() % 2 != 0 || text.size() / 2 > kMaxRecordBytes) return std::nullopt;
  std::vector<std::uint8_t> bytes;
  for (std::size_t i = 0; i < text.size(); i += 2) {
    const int high = HexDigitValue(text[i]);
    const int low = HexDigitValue(text[i + 1]);
    if (high < 0 || low < 0) return std::nullopt;
    bytes.push_back(static_cast<std::uint8_t>(high << 4 | low));
  }
  return bytes;
}

template <typename T>
std::optional<T> ParseNumber(std::string_view text) {
  T value{};
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc() || end != text.data() + text.size() || text.empty()) return std::nullopt;
  return value;
}

std::uint16_t LineCrc(std::string_view body) {
  return Crc16Modbus(reinterpret_cast<const std::uint8_t*>(body.data()), body.size());
}

void AppendLine(std::string& out, const std::string& body) {
  char crc[8];
  std::snprintf(crc, sizeof crc, "%04X", LineCrc(body));
  out += body;
  out += kCrcMark;
  out += crc;
  out += '\n';
}

// The body of a line whose CRC is good, else nullopt.
std::optional<std::string_view> CheckedBody(std::string_view line) {
  const std::size_t mark = line.rfind(kCrcMark);
  if (mark == std::string_view::npos) return std::nullopt;
  const std::string_view crc_text = line.substr(mark + kCrcMark.size());
  unsigned crc = 0;
  const auto [end, ec] = std::from_chars(crc_text.data(), crc_text.data() + crc_text.size(), crc, 16);
  if (crc_text.size() != 4 || ec != std::errc() || end != crc_text.data() + crc_text.size()) return std::nullopt;
  const std::string_view body = line.substr(0, mark);
  if (LineCrc(body) != crc) return std::nullopt;
  return body;
}

std::vector<std::string_view> Tokens(std::string_view body) {
  std::vector<std::string_view> tokens;
  while (!body.empty()) {
    const std::size_t space = body.find(' ');
    tokens.push_back(body.substr(0, space));
    if (space == std::string_view::npos) break;
    body.remove_prefix(space + 1);
  }
  return tokens;
}

// Applies one checked line to the memory. False when its content is not valid.
bool ApplyItem(const std::vector<std::string_view>& t, ModuleMemory& memory) {
  if (t.size() == 2 && t[0] == kClockKey) {
    const auto offset = ParseNumber<std::int64_t>(t[1]);
    if (!offset || *offset > kMaxClockOffset || *offset < -kMaxClockOffset) return false;
    memory.m_clock_offset = *offset;
    return true;
  }
  if (t.size() != 3 || (t[0] != kRecordKey && t[0] != kPacketKey)) return false;
  const auto index = ParseNumber<std::uint32_t>(t[1]);
  const auto bytes = ParseHex(t[2]);
  if (!index || !bytes) return false;
  if (t[0] == kRecordKey) {
    if (*index > kMaxRecordIndex) return false;
    memory.m_records[static_cast<std::uint16_t>(*index)] = *bytes;
  } else {
    if (*index >= kModulePacketCount) return false;
    memory.m_packets[*index] = *bytes;
  }
  return true;
}

// Applies one checked line, "@N item..." to module N, a plain one to `plain`.
bool ApplyLine(std::vector<std::string_view> t, StateParse& parse) {
  if (t.empty() || t[0].empty() || t[0][0] != kAddressMark) return ApplyItem(t, parse.m_memory);
  const auto address = ParseNumber<unsigned>(t[0].substr(1));
  if (!address || *address > 255) return false;
  t.erase(t.begin());
  const auto key = static_cast<std::uint8_t>(*address);
  const bool known = parse.m_modules.count(key) > 0;
  // An item is applied whole or not at all, so a bad line changes nothing.
  if (ApplyItem(t, parse.m_modules[key])) return true;
  if (!known) parse.m_modules.erase(key);
  return false;
}

}  // namespace

namespace {

// The line's text before its CRC: the item's key, number and bytes.
std::string ItemBody(const ModuleMemory& memory, const MemoryChange& change) {
  std::string body;
  switch (change.m_item) {
    case MemoryItem::Clock:
      body = std::string(kClockKey) + ' ' + std::to_string(memory.m_clock_offset);
      break;
    case MemoryItem::Record: {
      const auto it = memory.m_records.find(change.m_index);
      body = std::string(kRecordKey) + ' ' + std::to_string(change.m_index) + ' ' +
             Hex(it == memory.m_records.end() ? std::vector<std::uint8_t>{} : it->second);
      break;
    }
    case MemoryItem::Packet: {
      const std::size_t p = change.m_index % kModulePacketCount;
      body = std::string(kPacketKey) + ' ' + std::to_string(p) + ' ' +
             Hex(memory.m_packets[p].value_or(std::vector<std::uint8_t>{}));
      break;
    }
  }
  return body;
}

// Every item line of a module, each body led by `tag`.
void AppendItems(std::string& out, const ModuleMemory& memory, const std::string& tag) {
  AppendLine(out, tag + ItemBody(memory, MemoryChange{MemoryItem::Clock, 0}));
  for (const auto& record : memory.m_records)
    AppendLine(out, tag + ItemBody(memory, MemoryChange{MemoryItem::Record, record.first}));
  for (std::size_t p = 0; p < kModulePacketCount; ++p) {
    if (memory.m_packets[p])
      AppendLine(out, tag + ItemBody(memory, MemoryChange{MemoryItem::Packet, static_cast<std::uint16_t>(p)}));
  }
}

std::string AddressTag(std::uint8_t address) { return kAddressMark + std::to_string(address) + ' '; }

}  // namespace

std::string SerializeState(const ModuleMemory& memory) {
  std::string out(kFirstLine);
  out += '\n';
  AppendItems(out, memory, "");
  return out;
}

std::string StateLine(const ModuleMemory& memory, const MemoryChange& change) {
  std::string line;
  AppendLine(line, ItemBody(memory, change));
  return line;
}

StateParse ParseState(std::string_view text) {
  StateParse result;
  if (text.empty()) {  // an empty file is an empty module, e.g. one made with touch
    result.m_recognised = true;
    return result;
  }
  bool first = true;
  while (!text.empty()) {
    const std::size_t eol = text.find('\n');
    std::string_view line = text.substr(0, eol);
    text.remove_prefix(eol == std::string_view::npos ? text.size() : eol + 1);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (first) {
      first = false;
      result.m_recognised = line == kFirstLine || line == kSeveralFirstLine;
      if (result.m_recognised) continue;
    }
    if (line.empty()) continue;
    const auto body = line.size() <= kMaxLine ? CheckedBody(line) : std::nullopt;
    if (!body || !ApplyLine(Tokens(*body), result)) ++result.m_damaged;
  }
  return result;
}

std::string SerializeStates(const ModuleMemories& modules) {
  if (modules.size() == 1) return SerializeState(modules.begin()->second);
  std::string out(kSeveralFirstLine);
  out += '\n';
  for (const auto& [address, memory] : modules) AppendItems(out, memory, AddressTag(address));
  return out;
}

std::string StateLine(const ModuleMemory& memory, std::uint8_t address, const MemoryChange& change) {
  std::string line;
  AppendLine(line, AddressTag(address) + ItemBody(memory, change));
  return line;
}

std::size_t StateItemCount(const ModuleMemory& memory) {
  std::size_t items = 1 + memory.m_records.size();
  for (const auto& packet : memory.m_packets) items += packet.has_value();
  return items;
}

std::size_t StateItemCount(const ModuleMemories& modules) {
  std::size_t items = 0;
  for (const auto& module : modules) items += StateItemCount(module.second);
  return items;
}

ModuleMemories StateModules(const StateParse& parse, const std::vector<std::uint8_t>& addresses) {
  ModuleMemories modules = parse.m_modules;
  for (std::uint8_t address : addresses) modules.try_emplace(address);
  if (!addresses.empty() && parse.m_memory != ModuleMemory{}) {
    // Lines that name no module come from a file of one module; lines that name the
    // module (a later form of the file) go over them.
    const auto tagged = parse.m_modules.find(addresses.front());
    ModuleMemory merged = parse.m_memory;
    if (tagged != parse.m_modules.end()) {
      for (const auto& record : tagged->second.m_records) merged.m_records[record.first] = record.second;
      for (std::size_t p = 0; p < kModulePacketCount; ++p)
        if (tagged->second.m_packets[p]) merged.m_packets[p] = tagged->second.m_packets[p];
      merged.m_clock_offset = tagged->second.m_clock_offset;
    }
    modules[addresses.front()] = std::move(merged);
  }
  return modules;
}

std::optional<StateLoad> LoadStateFile(const std::string& path, std::string* error) {
  StateLoad load;
  // A device or FIFO keeps no state: nothing is read from it (a FIFO would wait for a
  // writer), and the journal writes into it.
  if (WritesInto(path)) return load;
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) {
    if (errno == ENOENT) return load;
    if (error) *error = std::strerror(errno);
    return std::nullopt;
  }
  std::string text;
  char block[65536];
  bool too_big = false;
  for (;;) {
    const ssize_t got = ::read(fd, block, sizeof block);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) {
      if (error) *error = std::strerror(errno);
      ::close(fd);
      return std::nullopt;
    }
    if (got == 0) break;
    if (text.size() + static_cast<std::size_t>(got) > kMaxFileSize) {
      too_big = true;
      break;
    }
    text.append(block, static_cast<std::size_t>(got));
  }
  ::close(fd);
  load.m_exists = true;
  load.m_parse = ParseState(text);
  if (too_big) ++load.m_parse.m_damaged;
  return load;
}

bool SaveStateFile(const std::string& path, const ModuleMemory& memory, std::string* error) {
  return WriteOutput(path, SerializeState(memory), error);
}

StateJournal::~StateJournal() {
  // The lock file goes while it is still held: no one else can have taken it.
  if (m_lock) ::unlink(m_lock->path().c_str());
}

bool StateJournal::Open(const std::string& path, const ModuleMemory& memory, std::string* error) {
  m_path = path;
  return Lock(error) && Rewrite(SerializeState(memory), StateItemCount(memory), error);
}

bool StateJournal::Open(const std::string& path, const ModuleMemories& modules, std::string* error) {
  m_path = path;
  return Lock(error) && Rewrite(SerializeStates(modules), StateItemCount(modules), error);
}

bool StateJournal::Lock(std::string* error) {
  const std::optional<OutputTarget> target = ResolveOutput(m_path, OutputLinks::Follow, error);
  if (!target) return false;
  if (target->kind != OutputTarget::Kind::File) return true;  // a device or FIFO keeps nothing to lose
  const std::string lock = target->path + ".lock";
  if (m_lock && m_lock->path() == lock) return true;
  if (m_lock) ::unlink(m_lock->path().c_str());
  int err = 0;
  m_lock = FileLock::TryLock(lock, &err);
  if (m_lock) return true;
  if (error)
    *error = err == EWOULDBLOCK ? target->path + ": kept by another running simulator (" + lock + ")"
                                : lock + ": " + std::strerror(err);
  return false;
}

bool StateJournal::Rewrite(const std::string& text, std::size_t items, std::string* error) {
  const std::optional<OutputTarget> target = ResolveOutput(m_path, OutputLinks::Follow, error);
  if (!target) return false;
  if (target->kind == OutputTarget::Kind::File) {
    // A file is replaced whole, then added to.
    (void)m_stream.Close();
    if (!WriteOutput(*target, text, error) || !m_stream.Open(*target, error)) return false;
  } else {
    // A device or FIFO takes the whole text again.
    if (!m_stream.IsOpen() && !m_stream.Open(*target, error)) return false;
    if (!m_stream.Write(text, error)) return false;
  }
  m_lines = items;
  return true;
}

bool StateJournal::Append(const ModuleMemory& memory, const MemoryChange& change, std::string* error) {
  return Append(StateLine(memory, change), StateItemCount(memory), [&memory] { return SerializeState(memory); }, error);
}

bool StateJournal::Append(const std::string& line, std::size_t items, const std::function<std::string()>& whole,
                          std::string* error) {
  if (!m_stream.IsOpen() || m_lines >= items + kRewriteSlack) return Rewrite(whole(), items, error);
  // One write: a line is in the file whole, or (after a crash) cut short and refused
  // by its CRC when the file is next loaded.
  if (!m_stream.Write(line, error)) {
    // A partial line is refused when loaded; rewriting puts the file right.
    return Rewrite(whole(), items, error);
  }
  ++m_lines;
  return true;
}

}  // namespace iom
