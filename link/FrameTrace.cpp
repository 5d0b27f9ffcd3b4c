// SPDX-License-Identifier: GPL-3.0-or-later
#include "link/FrameTrace.h"

#include <algorithm>
#include <cstdio>
#include <ctime>

#include "link/Frame.h"
#include "platform/Format.h"
#include "platform/Translate.h"

namespace iom {
namespace {

// Keeps the line's frames in a ring and turns its entries into text. The Record calls claim a slot
// through Next, which numbers the entry and resets its fields before the caller adds what is
// particular to its kind. ReadSince finds the entries again by sequence number. The text functions
// need only an entry, not the ring: TraceLines joins a hex line and a meaning line, and the
// meaning of a whole frame comes from DescribeCommand or DescribeAnswer, depending on its
// direction and the side.
constexpr const char* kSentWord = N_("发送");
constexpr const char* kReceivedWord = N_("接收");
// The second line starts under the direction word: "HH:MM:SS.mmm " is 13 characters.
constexpr const char* kMeaningIndent = "             ";
constexpr std::size_t kIndexOffset = 2;
constexpr std::size_t kLengthOffset = 4;
// An answer has its count at offset 2, where a command has its index.
constexpr std::size_t kCountOffset = 2;

// High byte first: 01 02 gives 258. The caller makes sure that both bytes exist.
unsigned Be16(const std::uint8_t* b) { return unsigned{b[0]} << 8 | b[1]; }

const char* CrcWord(bool ok) { return ok ? Tr("CRC 正确") : Tr("CRC 错误"); }

struct LetterInfo {
  const char* meaning;     // what the command does
  const char* index_name;  // what its index counts ("" for the query kind)
};

LetterInfo Letter(std::uint8_t letter) {
  switch (letter) {
    case kLetterReadRecord: return {Tr("读程序记录"), Tr("记录")};
    case kLetterReadPacket: return {Tr("读数据包"), Tr("数据包")};
    case kLetterQuery: return {Tr("查询"), ""};
    case kLetterWriteRecord: return {Tr("写程序记录"), Tr("记录")};
    case kLetterWritePacket: return {Tr("写数据包"), Tr("数据包")};
    case kLetterSetClock: return {Tr("设置模块时间"), Tr("序号")};
    // A null meaning is what both Describe functions test for before they format these strings.
    default: return {nullptr, nullptr};
  }
}

const char* QueryName(unsigned kind) {
  switch (kind) {
    case kQueryClock: return Tr("模块时间");
    case kQueryWireless: return Tr("无线遥控");
    case kQueryInfrared: return Tr("红外遥控");
    // The caller then shows the kind as a number.
    default: return nullptr;
  }
}

std::string UnknownLetter(std::uint8_t letter) { return Format(Tr("未知字母 0x%02X"), unsigned{letter}); }

std::string Hex(const std::vector<std::uint8_t>& bytes) {
  static const char kDigits[] = "0123456789ABCDEF";
  std::string text;
  // Two digits and a space per byte; the first byte has no space before it, so one character is
  // spare.
  text.reserve(bytes.size() * 3);
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    if (i > 0) text += ' ';
    text += kDigits[bytes[i] >> 4];
    text += kDigits[bytes[i] & 0x0F];
  }
  return text;
}

std::string TimeText(std::chrono::system_clock::time_point t) {
  const auto since = t.time_since_epoch();
  const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(since);
  const auto ms = static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(since - seconds).count());
  // The local time of day is worked out once a second: the zone lookup is the slow part.
  thread_local std::int64_t cached_second = -1;
  // Each thread has its own cached text, so no lock is needed.
  thread_local char cached[16];
  if (seconds.count() != cached_second) {
    const std::time_t whole = static_cast<std::time_t>(seconds.count());
    std::tm local{};
    localtime_r(&whole, &local);
    // The remainders hold each field to two digits, so the nine characters and the terminator fit
    // the buffer.
    std::snprintf(cached, sizeof cached, "%02d:%02d:%02d.", local.tm_hour % 100, local.tm_min % 100,
                  local.tm_sec % 100);
    cached_second = seconds.count();
  }
  std::string text = cached;
  // The milliseconds are padded to three digits: 45 gives '0', '4', '5'.
  text += static_cast<char>('0' + ms / 100);
  text += static_cast<char>('0' + ms / 10 % 10);
  text += static_cast<char>('0' + ms % 10);
  return text;
}

}  // namespace

const char* const kLateAnswerNote = N_("迟到的应答（已忽略）");

// At least one slot, because slots are found by a remainder of the ring's size, which must not be
// 0.
FrameTrace::FrameTrace(std::size_t capacity) : m_ring(std::max<std::size_t>(capacity, 1)) {}

TraceEntry& FrameTrace::Next(TraceKind kind, const std::uint8_t* bytes, std::size_t n) {
  // With 4 slots, entry 5 lands in slot 1 and overwrites entry 1.
  TraceEntry& entry = m_ring[m_next % m_ring.size()];
  entry.seq = m_next++;
  entry.time = std::chrono::system_clock::now();
  entry.kind = kind;
  // The slot may still hold an older entry, so the fields that only some kinds set go back to
  // their defaults.
  entry.crc_ok = true;
  entry.late = false;
  entry.expected = 0;
  entry.bytes.assign(bytes, bytes + n);  // reuses the slot's storage
  return entry;
}

void FrameTrace::RecordSent(const std::uint8_t* bytes, std::size_t n) { Next(TraceKind::Sent, bytes, n); }

void FrameTrace::RecordReceived(const std::uint8_t* bytes, std::size_t n, bool crc_ok, bool late) {
  TraceEntry& entry = Next(TraceKind::Received, bytes, n);
  entry.crc_ok = crc_ok;
  entry.late = late;
}

void FrameTrace::RecordNoise(const std::uint8_t* bytes, std::size_t n) {
  // An empty run takes no slot and no sequence number.
  if (n > 0) Next(TraceKind::Noise, bytes, n);
}

void FrameTrace::RecordIncomplete(const std::uint8_t* bytes, std::size_t n, std::size_t expected) {
  if (n > 0) Next(TraceKind::Incomplete, bytes, n).expected = static_cast<std::uint16_t>(expected);
}

std::uint64_t FrameTrace::ReadSince(std::uint64_t from, const std::function<void(const TraceEntry&)>& fn) const {
  const std::uint64_t oldest = Oldest();
  // With 4 slots and 10 entries recorded, the oldest held is 6: reading from 3 returns 3 lost and
  // visits 6 to 9.
  const std::uint64_t lost = from < oldest ? oldest - from : 0;
  for (std::uint64_t seq = std::max(from, oldest); seq < m_next; ++seq) fn(m_ring[seq % m_ring.size()]);
  return lost;
}

std::string DescribeCommand(const std::uint8_t* frame, std::size_t n, bool crc_ok) {
  // Eight bytes cover the offsets read below, up to the length at 4 and 5; a data frame is never
  // shorter than nine.
  if (n < kRequestFrameSize) return Format(Tr("%zu 字节，不是完整的命令帧"), n);
  const unsigned address = frame[0];
  const std::uint8_t letter = frame[1];
  const unsigned index = Be16(frame + kIndexOffset);
  const unsigned length = Be16(frame + kLengthOffset);
  const LetterInfo info = Letter(letter);
  if (info.meaning == nullptr) {
    return Format(Tr("地址 %u，"), address) + UnknownLetter(letter) + Format(Tr("，%zu 字节，"), n) + CrcWord(crc_ok);
  }
  std::string what;
  if (letter == kLetterQuery) {
    // In a query the index field holds the query kind.
    const char* query = QueryName(index);
    what = query != nullptr ? Format(Tr("U 查询%s"), query) : Format(Tr("U 查询 %u"), index);
  } else {
    what = Format(Tr("%c %s，%s %u"), letter, info.meaning, info.index_name, index);
    // Record 0 of a program is its image header, not an instruction record.
    if (letter == kLetterWriteRecord && index == 0) what += Tr("（程序头）");
  }
  return Format(Tr("地址 %u，"), address) + what + Format(Tr("，长度 %u，"), length) + CrcWord(crc_ok);
}

std::string DescribeAnswer(const std::uint8_t* frame, std::size_t n, bool crc_ok) {
  // The shortest answer is a read response without data, so the letter and the count byte can be
  // read from here on.
  if (n < kReadResponseOverhead) return Format(Tr("%zu 字节，不是完整的应答"), n);
  const unsigned address = frame[0];
  const std::uint8_t letter = frame[1];
  const LetterInfo info = Letter(letter);
  if (info.meaning == nullptr) {
    return Format(Tr("地址 %u，"), address) + UnknownLetter(letter) + Format(Tr("，%zu 字节，"), n) + CrcWord(crc_ok);
  }
  // Only answers to S, T and U have a count byte; in an acknowledgement that offset holds the
  // first of its four extra bytes.
  if (IsRequestLetter(letter)) {
    return Format(Tr("地址 %u，%c %s的应答，%u 字节数据，"), address, letter, info.meaning, unsigned{frame[kCountOffset]}) +
           CrcWord(crc_ok);
  }
  return Format(Tr("地址 %u，%c %s的确认，"), address, letter, info.meaning) + CrcWord(crc_ok);
}

std::string TraceHexLine(const TraceEntry& entry) {
  return TimeText(entry.time) + ' ' + Tr(entry.kind == TraceKind::Sent ? kSentWord : kReceivedWord) + ' ' +
         Hex(entry.bytes);
}

std::string TraceMeaningLine(const TraceEntry& entry, TraceSide side, const std::string& note) {
  std::string meaning = kMeaningIndent;
  switch (entry.kind) {
    case TraceKind::Sent:
    case TraceKind::Received: {
      // True for a frame the configurator sent or the module received.
      const bool command = (entry.kind == TraceKind::Sent) == (side == TraceSide::Configurator);
      meaning += command ? DescribeCommand(entry.bytes.data(), entry.bytes.size(), entry.crc_ok)
                         : DescribeAnswer(entry.bytes.data(), entry.bytes.size(), entry.crc_ok);
      // One side has to be a std::string, as two character pointers cannot be added.
      if (entry.late) meaning += std::string(Tr("；")) + Tr(kLateAnswerNote);
      break;
    }
    case TraceKind::Noise:
      meaning += Format(Tr("噪声：%zu 字节被跳过"), entry.bytes.size());
      break;
    case TraceKind::Incomplete:
      meaning += Format(Tr("不完整的帧：收到 %zu 字节，应为 %u 字节"), entry.bytes.size(), unsigned{entry.expected});
      break;
  }
  if (!note.empty()) meaning += Tr("；") + note;
  return meaning;
}

std::string TraceLines(const TraceEntry& entry, TraceSide side, const std::string& note) {
  return TraceHexLine(entry) + '\n' + TraceMeaningLine(entry, side, note);
}

std::string TraceLostLine(std::uint64_t count) {
  // The cast matches %llu on platforms where std::uint64_t is unsigned long.
  return Format(Tr("（有 %llu 帧未能显示：记录它们的环形缓冲区已被覆盖）"), static_cast<unsigned long long>(count));
}

std::string TraceLostReasonLine() { return std::string(kMeaningIndent) + Tr("（读得太慢，后面的帧已把它们挤出）"); }

}  // namespace iom
