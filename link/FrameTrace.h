// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A record of the frames on the line: each frame sent and each frame assembled from
// what was received, with the time, the direction, the bytes and whether the CRC was
// good, plus the bytes the assembler skipped (noise) and frames left incomplete. It is
// filled where the frames already are (the link's send path and the response
// assembler), on the UI thread only, and read by whoever follows it (the traffic
// monitor, a trace file) at their own pace by sequence number.
//
// The record is a ring: it keeps the last `capacity` entries, so its memory is
// bounded however long it runs; a reader that falls behind is told how many entries
// it missed.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace iom {

enum class TraceKind : std::uint8_t {
  Sent,        // a whole frame handed to the link
  Received,    // a frame the assembler completed (see crc_ok)
  Noise,       // received bytes the assembler skipped
  Incomplete,  // received bytes of a frame that never completed
};

struct TraceEntry {
  std::uint64_t seq = 0;
  std::chrono::system_clock::time_point time;
  TraceKind kind = TraceKind::Sent;
  bool crc_ok = true;
  bool late = false;           // Received: an answer no request was waiting for, ignored
  std::uint16_t expected = 0;  // Incomplete: how long the frame should have been
  std::vector<std::uint8_t> bytes;
};

// Which shape the frames of a side take: the configurator sends commands and receives
// answers; the module the other way round.
enum class TraceSide { Configurator, Module };

class FrameTrace {
 public:
  static constexpr std::size_t kDefaultCapacity = 65536;

  explicit FrameTrace(std::size_t capacity = kDefaultCapacity);

  void RecordSent(const std::uint8_t* bytes, std::size_t n);
  // `late`: a good answer that no request was waiting for (given up on, or answered
  // twice), which was ignored.
  void RecordReceived(const std::uint8_t* bytes, std::size_t n, bool crc_ok, bool late = false);
  void RecordNoise(const std::uint8_t* bytes, std::size_t n);
  void RecordIncomplete(const std::uint8_t* bytes, std::size_t n, std::size_t expected);

  // The sequence number the next entry will get (entries are numbered from 0).
  std::uint64_t End() const { return m_next; }
  // The sequence number of the oldest entry still held.
  std::uint64_t Oldest() const { return m_next > m_ring.size() ? m_next - m_ring.size() : 0; }
  // Calls `fn` for every entry still held from sequence number `from` on, in order,
  // and returns how many entries from `from` on were already overwritten.
  std::uint64_t ReadSince(std::uint64_t from, const std::function<void(const TraceEntry&)>& fn) const;

 private:
  TraceEntry& Next(TraceKind kind, const std::uint8_t* bytes, std::size_t n);

  std::vector<TraceEntry> m_ring;
  std::uint64_t m_next = 0;
};

// The two lines an entry shows as: the time (local, to the millisecond), the direction
// and the bytes in hex; then, indented, what the bytes mean.
//   07:31:12.345 发送 01 53 00 01 00 0E 55 C2
//                地址 1，S 读程序记录，记录 1，长度 14，CRC 正确
// `note` (if any) is added to the second line.
std::string TraceLines(const TraceEntry& entry, TraceSide side, const std::string& note = "");
// The two lines one at a time.
std::string TraceHexLine(const TraceEntry& entry);
std::string TraceMeaningLine(const TraceEntry& entry, TraceSide side, const std::string& note = "");

// What a frame means, as the second line shows it: a command frame (S T U: request;
// V W X: data frame) or an answer (read response, acknowledgement).
std::string DescribeCommand(const std::uint8_t* frame, std::size_t n, bool crc_ok);
std::string DescribeAnswer(const std::uint8_t* frame, std::size_t n, bool crc_ok);

// What the meaning line adds to an answer that was ignored because no request was
// waiting for it.
extern const char* const kLateAnswerNote;

// A line saying that `count` entries were lost because the reader fell behind.
std::string TraceLostLine(std::uint64_t count);
// The line after it, in place of a meaning.
std::string TraceLostReasonLine();

}  // namespace iom
