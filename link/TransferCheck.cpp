// SPDX-License-Identifier: GPL-3.0-or-later
#include "link/TransferCheck.h"

#include <algorithm>
#include <cstdio>

#include "link/Frame.h"
#include "model/Bytes.h"
#include "model/Listing.h"
#include "platform/Format.h"
#include "platform/Translate.h"
#include "tools/HexText.h"
#include "tools/PacketListRows.h"

namespace iom {
namespace {

// Judges whether a module's contents match what was sent or what a project holds, and puts the
// result into words. One side is recorded first (ProgramSent, PacketsSent or StartCompare), the
// read-back then gathers in m_contents through the Start and Store methods, and a Judge method
// compares the two. The Judge methods only return the status; EndVerify or EndCompare has to be
// called to store it. The free functions work on byte images and aligned diff rows, and the
// messages and the unified diff are both built from those rows.
constexpr std::size_t kContextRows = 3;
// The shortest image an entry has: its length, its flags and its kind.
constexpr std::uint32_t kShortestImage = 3;

// Each line follows a newline, so the result can be added straight after a heading. With 25 lines
// and a max of 20, the first 20 are written out and a last line gives the total, 25.
std::string Join(const std::vector<std::string>& lines, std::size_t max) {
  std::string text;
  for (std::size_t i = 0; i < lines.size() && i < max; ++i) text += "\n" + lines[i];
  if (lines.size() > max) text += Format(Tr("\n……共 %zu 处不同"), lines.size());
  return text;
}

// Slots count from 0 and the user's numbers from 1: slot 4 without a record reads "05 （无应答）".
std::string PacketRow(const std::optional<ByteImage>& record, int slot) {
  return record ? PacketListRow(PacketFromRecord(*record), slot) : Format(Tr("%02d （无应答）"), slot + 1);
}

// The rows of one hunk of a unified diff, [first, last) of the aligned rows.
std::string Hunk(const ImageDiff& diff, std::size_t first, std::size_t last, const std::vector<ProgramRow>& left,
                 const std::vector<ProgramRow>& right) {
  // A row may have an entry on one side only, so each side keeps its own start and count. The
  // start is taken from the first row that has an entry there, not from `first`.
  std::size_t left_start = 0, left_count = 0, right_start = 0, right_count = 0;
  bool left_seen = false, right_seen = false;
  std::string body;
  for (std::size_t r = first; r < last; ++r) {
    const DiffRow& row = diff.rows[r];
    if (row.left) {
      if (!left_seen) left_start = *row.left + 1;
      left_seen = true;
      ++left_count;
    }
    if (row.right) {
      if (!right_seen) right_start = *row.right + 1;
      right_seen = true;
      ++right_count;
    }
    if (row.kind == DiffKind::Same) body += " " + left[*row.left].listing + "\n";
    // A Changed row passes this test and the next, so its "-" line comes directly before its "+"
    // line.
    if (row.left && row.kind != DiffKind::Same) body += "-" + left[*row.left].listing + "\n";
    if (row.right && row.kind != DiffKind::Same) body += "+" + right[*row.right].listing + "\n";
  }
  // An empty side names the line before the hunk, as diff does.
  auto before = [&](bool left_side) {
    // Walks back to the nearest earlier row with an entry on the side asked for. With none, the
    // answer is 0: two entries against an empty left side give "@@ -0,0 +1,2 @@".
    for (std::size_t r = first; r > 0; --r) {
      const auto& index = left_side ? diff.rows[r - 1].left : diff.rows[r - 1].right;
      if (index) return *index + 1;
    }
    return std::size_t{0};
  };
  if (!left_seen) left_start = before(true);
  if (!right_seen) right_start = before(false);
  return Format("@@ -%zu,%zu +%zu,%zu @@\n", left_start, left_count, right_start, right_count) + body;
}

std::string BytesText(const ByteImage& bytes) { return Tr("（字节 ") + FormatHexBytes(bytes.data(), bytes.size()) + Tr("）"); }

// The bytes of an entry that can be compared with a module's record: its first 14.
ByteImage CarriedBytes(const ByteImage& image) {
  // An image shorter than a record is kept whole, and the end of the copy stays inside the image.
  const std::size_t n = std::min<std::size_t>(image.size(), kReadRecordLength);
  return ByteImage(image.begin(), image.begin() + static_cast<std::ptrdiff_t>(n));
}

}  // namespace

// What is expected goes in as the left side and the module's records as the right; the code that
// reads row.left and row.right relies on this order.
ImageDiff CompareProgram(const std::vector<ByteImage>& expected, const ModuleContents& module) {
  return DiffImages(expected, module.records, kReadRecordLength);
}

std::vector<int> ComparePackets(const PacketRecords& expected, const ModuleContents& module) {
  std::vector<int> differing;
  for (std::size_t p = 0; p < expected.size(); ++p) {
    const auto& got = module.packets[p];
    const ByteImage& want = expected[p];
    // A record longer than a write carries is on no module.
    const std::size_t carried = std::min(want.size(), kMaxResponseData);
    // The tests run in this order for a reason: `got` must hold a record before its size is read,
    // and the sizes must agree before std::equal reads `carried` bytes from it. A slot without an
    // answer therefore counts as differing, and so does an answer longer than expected.
    if (!got || want.size() > kMaxDataBytes || got->size() != carried ||
        !std::equal(want.begin(), want.begin() + carried, got->begin()))
      differing.push_back(static_cast<int>(p));
  }
  return differing;
}

std::vector<int> PacketsComparedInPart(const PacketRecords& expected, const std::vector<int>& differing) {
  std::vector<int> in_part;
  for (std::size_t p = 0; p < expected.size(); ++p) {
    // A record that fits into one response was compared whole, so it cannot be alike in part only.
    if (expected[p].size() <= kMaxResponseData) continue;
    if (std::find(differing.begin(), differing.end(), static_cast<int>(p)) == differing.end())
      in_part.push_back(static_cast<int>(p));
  }
  return in_part;
}

std::string ShortRecordReason(std::size_t record_number, const ByteImage& data) {
  // Record 0 is the header, with a fixed size. Any other record names its own length in its first
  // byte, capped at the 14 bytes a record holds: a first byte of 9 needs 9 bytes, one of 20 needs
  // 14. Empty data has no length to read and is reported as needing 1.
  const std::size_t needed = record_number == 0 ? kImageHeaderSize
                                                : std::min<std::size_t>(data.empty() ? 1 : data[0], kReadRecordLength);
  if (data.size() >= needed && !data.empty()) return "";
  return Format(Tr("模块返回的第 %zu 条记录不完整（%zu 字节，应有 %zu 字节）"), record_number, data.size(), needed);
}

std::string ProgramHeaderText(const ByteImage& h) {
  // A header too short to hold its fields is shown as plain bytes, so the indexing below stays
  // within it.
  if (h.size() < kImageHeaderSize) return BytesText(h);
  // The count is stored high byte first: 01 2C is 1 << 8 | 0x2C, which is 300.
  return Format(Tr("%u 条，%u 字节，CRC %02X %02X"), unsigned{h[kImageHeaderCount]} << 8 | h[kImageHeaderCount + 1],
                ReadU32BE(h.data() + kImageHeaderImageSize), unsigned{h[kImageHeaderCrc]},
                unsigned{h[kImageHeaderCrc + 1]});
}

std::uint32_t RecordsRoomFor(const ByteImage& header) {
  if (header.size() < kImageHeaderSize) return 0;
  const std::uint32_t count = unsigned{header[kImageHeaderCount]} << 8 | header[kImageHeaderCount + 1];
  // The division rounds down. An image size of 100 has room for 33 entries of 3 bytes, so a count
  // of 65280 becomes 33, while a count of 20 stays 20.
  return std::min(count, ReadU32BE(header.data() + kImageHeaderImageSize) / kShortestImage);
}

std::string HeaderDifferenceLine(const char* side, const ByteImage& expected, const ByteImage& module) {
  const std::string mine = ProgramHeaderText(expected), theirs = ProgramHeaderText(module);
  std::string line = std::string(Tr("程序头（记录 0）：")) + side + " " + mine + Tr("；模块 ") + theirs;
  // Fields alike on both sides: the difference is in the bytes the fields leave out.
  if (mine == theirs) line += std::string(Tr("；")) + side + BytesText(expected) + Tr("，模块") + BytesText(module);
  return line;
}

std::string BoundNote(const ModuleComparison& c) {
  // An Unchecked comparison may hold no module records at all, since JudgeComparison is what
  // copies them in, so a note about how many were read would mislead.
  if (c.status == CheckStatus::Unchecked || c.header_records <= c.module.records.size()) return "";
  return Format(Tr("模块的程序头称有 %u 条，但它的程序大小只容得下 %zu 条：只读取并比较了前 %zu 条。"), c.header_records,
                c.module.records.size(), c.module.records.size());
}

std::vector<ProgramRow> ProgramRows(const InstructionList& program, Edition edition) {
  // Remarks are cleared in a copy: the caller's program keeps its own, and a remark cannot make
  // two rows read differently.
  InstructionList bare = program;
  for (std::size_t i = 0; i < bare.Count(); ++i) {
    if (bare.At(i).m_remark.empty()) continue;
    Instruction entry = bare.At(i);
    entry.m_remark.clear();
    bare.SetAt(i, entry);
  }
  // Row i of the listing is taken for entry i below, so the listing must give one row per entry,
  // in order.
  Listing listing = RenderListing(bare, 0, edition);
  std::vector<ProgramRow> rows;
  rows.reserve(bare.Count());
  unsigned rule = 0;
  for (std::size_t i = 0; i < bare.Count(); ++i) {
    // A rule starts at the first entry and wherever a non-action follows an action. The sequence
    // condition, condition, action, condition, action is numbered 1, 1, 1, 2, 2.
    const bool starts_rule = i == 0 || (!bare.At(i).m_is_action && bare.At(i - 1).m_is_action);
    if (starts_rule) ++rule;
    ProgramRow row;
    row.rule = rule;
    row.listing = std::move(listing.rows[i]);
    // The rule-number column: "N   " on the first row of a rule, else five blanks.
    std::size_t text_start = 0;
    // Digits are skipped first and blanks after them, so the number may have any width. Without
    // its number, an entry reads the same on both sides even when an earlier difference has
    // shifted the rules.
    while (text_start < row.listing.size() && row.listing[text_start] >= '0' && row.listing[text_start] <= '9')
      ++text_start;
    while (text_start < row.listing.size() && row.listing[text_start] == ' ') ++text_start;
    row.text = row.listing.substr(text_start);
    const Instruction& entry = bare.At(i);
    const std::uint8_t length = entry.ImageLength(edition);
    // A length of 0 means the entry has no readable image. Its bytes stay empty here; for the
    // module's side ModuleRows fills them in from the record.
    row.readable = length != 0;
    for (std::uint8_t j = 0; j < length; ++j) row.bytes.push_back(entry.ImageByte(j, edition));
    rows.push_back(std::move(row));
  }
  return rows;
}

std::vector<ProgramRow> ModuleRows(const ModuleContents& module, Edition edition) {
  std::vector<ProgramRow> rows = ProgramRows(module.program, edition);
  // StoreRecord appends to the program and to the records together, so row i and record i are the
  // same entry.
  for (std::size_t i = 0; i < rows.size() && i < module.records.size(); ++i) {
    // The record as it came, as far as its length byte reaches (all of it when that
    // byte cannot be right).
    const ByteImage& record = module.records[i];
    const std::size_t named = record.empty() ? 0 : record[0];
    // For a record of 14 bytes, a length byte of 9 keeps the first 9, while 0 or 20 keeps all 14.
    const std::size_t n = named == 0 || named > record.size() ? record.size() : named;
    rows[i].bytes.assign(record.begin(), record.begin() + static_cast<std::ptrdiff_t>(n));
  }
  return rows;
}

std::vector<std::string> ProgramDifferenceLines(const ImageDiff& diff, const std::vector<ProgramRow>& left,
                                                const std::vector<ProgramRow>& right) {
  std::vector<std::string> lines;
  for (const DiffRow& row : diff.rows) {
    switch (row.kind) {
      case DiffKind::Same:
        break;
      case DiffKind::Changed: {
        // A Changed row has an index on both sides, so both may be dereferenced. Removed has only
        // the left one and Added only the right, which is why each case below reads one side.
        const ProgramRow& l = left[*row.left];
        const ProgramRow& r = right[*row.right];
        std::string line = Format(Tr("第 %zu 条（规则 %u）："), *row.left + 1, l.rule) + l.text;
        // Texts that read the same, or a module entry of no known kind, say nothing
        // about the difference: its bytes do.
        const bool same_text = l.text == r.text;
        // The left image is cut to what a record can carry, so that bytes the module could not
        // have returned do not look like the difference.
        if (same_text) line += BytesText(CarriedBytes(l.bytes));
        line += Tr("；模块：") + r.text;
        if (same_text || !r.readable) line += BytesText(r.bytes);
        lines.push_back(std::move(line));
        break;
      }
      case DiffKind::Removed:
        lines.push_back(Format(Tr("第 %zu 条（规则 %u）："), *row.left + 1, left[*row.left].rule) + left[*row.left].text +
                        Tr("；模块中没有这一条"));
        break;
      case DiffKind::Added:
        lines.push_back(Format(Tr("模块多出第 %zu 条（规则 %u）："), *row.right + 1, right[*row.right].rule) +
                        right[*row.right].text);
        break;
    }
  }
  return lines;
}

std::pair<std::string, std::string> PacketDifferenceRows(const std::string& expected_row, const ByteImage& expected,
                                                         const std::optional<ByteImage>& module, int slot) {
  std::pair<std::string, std::string> rows{expected_row, PacketRow(module, slot)};
  // The bytes go on both rows or on neither. A slot without an answer has no bytes to show, and
  // its row already says so.
  if (module && rows.first == rows.second) {
    rows.first += BytesText(expected);
    rows.second += BytesText(*module);
  }
  return rows;
}

std::vector<std::string> ComparisonDifferenceLines(const ModuleComparison& comparison, Edition edition) {
  std::vector<std::string> lines;
  // The expected header is not stored in the comparison, so it is built again from the project's
  // entries. This needs the same edition that JudgeComparison was given, or the line would show
  // another header than the one judged.
  if (comparison.header_differs) {
    lines.push_back(HeaderDifferenceLine(Tr("项目"), ImageHeader(ProgramImages(comparison.project, edition)),
                                         comparison.module.header));
  }
  const std::vector<std::string> entries = ProgramDifferenceLines(
      comparison.program, ProgramRows(comparison.project, edition), ModuleRows(comparison.module, edition));
  lines.insert(lines.end(), entries.begin(), entries.end());
  for (int slot : comparison.differing_packets) {
    // A slot with no saved row gets an empty text. The two record tables are indexed without such
    // a check, so the slots must be those ComparePackets found for these same tables.
    const auto p = static_cast<std::size_t>(slot);
    const auto [mine, theirs] = PacketDifferenceRows(
        p < comparison.project_packet_rows.size() ? comparison.project_packet_rows[p] : "",
        comparison.project_packets[p], comparison.module.packets[p], slot);
    lines.push_back(Tr("项目 ") + mine + Tr("；模块 ") + theirs);
  }
  return lines;
}

std::string InPartNumbers(const ImageDiff& diff) {
  std::string numbers;
  std::size_t named = 0;
  for (const DiffRow& row : diff.rows) {
    // Rows that differ have a line of their own elsewhere; only entries that passed on their first
    // bytes are named here.
    if (row.kind != DiffKind::Same || !row.in_part) continue;
    // Tested before a number is added, so " 等" appears only when something is left out: 20 entries
    // are all named, while 21 give 20 numbers and the suffix.
    if (named == kMaxNamedDifferences) {
      numbers += Tr(" 等");
      break;
    }
    numbers += (named++ > 0 ? Tr("、") : "") + std::to_string(*row.left + 1);
  }
  return numbers;
}

std::vector<std::string> VerifyDifferenceLines(const VerifyResult& result, const InstructionList& written,
                                               const std::vector<std::string>& packet_rows,
                                               const ModuleContents& module, Edition edition) {
  std::vector<std::string> lines;
  // A verify covers either the packets or the program. JudgeVerify leaves the other side's fields
  // at their defaults, so the packet branch returns before they are read.
  if (result.packets) {
    for (int slot : result.differing_packets) {
      const auto p = static_cast<std::size_t>(slot);
      const auto [mine, theirs] = PacketDifferenceRows(p < packet_rows.size() ? packet_rows[p] : "",
                                                       result.written_packets[p], module.packets[p], slot);
      lines.push_back(Tr("写入 ") + mine + Tr("；模块 ") + theirs);
    }
    return lines;
  }
  if (result.header_differs)
    lines.push_back(HeaderDifferenceLine(Tr("写入"), ImageHeader(ProgramImages(written, edition)), module.header));
  const std::vector<std::string> entries =
      ProgramDifferenceLines(result.program, ProgramRows(written, edition), ModuleRows(module, edition));
  lines.insert(lines.end(), entries.begin(), entries.end());
  return lines;
}

std::string VerifyMessage(const VerifyResult& result, const InstructionList& written,
                          const std::vector<std::string>& packet_rows, const ModuleContents& module, Edition edition) {
  std::string text = Tr(result.packets ? kAllPacketsWrittenText : kAllWrittenText);
  // Unchecked has to be handled before the verdicts: EndVerify has cleared the findings by then,
  // and the reason is all there is to tell.
  if (result.status == CheckStatus::Unchecked) return text + Tr("\n未能校验：") + result.reason;
  // What was compared is what was written, whatever the window holds by now.
  if (result.status == CheckStatus::Same) {
    if (result.packets) {
      text += Format(Tr("\n校验通过：模块中的 %d 个数据包与写入时的一致。"), kModulePackets);
      if (!result.packets_in_part.empty()) {
        std::string numbers;
        for (int slot : result.packets_in_part) numbers += (numbers.empty() ? "" : Tr("、")) + std::to_string(slot + 1);
        text += Format(Tr("\n其中较长的数据包只校验了模块返回的前 %zu 字节（部分校验）：数据包 "),
                       kMaxResponseData - (kMaxDataBytes - kMaxPacketBytes)) +
                numbers;
      }
      return text;
    }
    text += Format(Tr("\n校验通过：模块中的 %zu 条程序与写入时的程序一致。"), written.Count());
    if (result.program.InPart() > 0) {
      text += Format(Tr("\n其中 %zu 条较长的条目只校验了模块返回的前 %u 字节（部分校验）：第 "), result.program.InPart(),
                     unsigned{kReadRecordLength}) +
              InPartNumbers(result.program) + Tr(" 条");
    }
    return text;
  }
  // Header, entries and packets each give one line per difference, so the number of lines is also
  // the count shown to the user, even when Join writes out fewer.
  const std::vector<std::string> lines = VerifyDifferenceLines(result, written, packet_rows, module, edition);
  if (result.packets) {
    text += Format(Tr("\n校验未通过：模块中有 %zu 个数据包与写入的不同："), lines.size());
  } else {
    text += Format(Tr("\n校验未通过：模块中的程序与写入的不同（%zu 处）："), lines.size());
  }
  return text + Join(lines, kMaxNamedDifferences);
}

std::string UnifiedDiff(const ModuleComparison& comparison, const std::string& project_name,
                        const std::string& module_name, Edition edition) {
  const ImageDiff& diff = comparison.program;
  // An empty text means that there is no difference of any kind, so not even the two name lines
  // are written.
  if (diff.Equal() && !comparison.header_differs && comparison.differing_packets.empty()) return "";
  std::string text = "--- " + project_name + "\n+++ " + module_name + "\n";
  const std::vector<ProgramRow> left = ProgramRows(comparison.project, edition);
  const std::vector<ProgramRow> right = ModuleRows(comparison.module, edition);
  if (comparison.header_differs) {
    const ByteImage expected = ImageHeader(ProgramImages(comparison.project, edition));
    text += Tr("@@ 程序头（记录 0） @@\n-") + ProgramHeaderText(expected) + "\n+" +
            ProgramHeaderText(comparison.module.header) + "\n";
  }
  const std::size_t n = diff.rows.size();
  std::size_t r = 0;
  while (r < n) {
    while (r < n && diff.rows[r].kind == DiffKind::Same) ++r;
    if (r == n) break;
    // The context before a difference stops at the first row: a difference at row 2 starts its
    // hunk at row 0, and one at row 10 at row 7.
    const std::size_t first = r > kContextRows ? r - kContextRows : 0;
    // The hunk goes on while the next difference is close enough to share context.
    std::size_t last = r + 1;
    // `last` grows with each difference found, and the reach of the scan grows with it. From a
    // difference at row 10 it looks at rows 11 to 16: one at row 16 joins this hunk, one at row 17
    // starts the next.
    for (std::size_t s = last; s < n && s < last + 2 * kContextRows; ++s) {
      if (diff.rows[s].kind != DiffKind::Same) last = s + 1;
    }
    // Context after the last difference, cut at the end of the rows. Differences at rows 10 and 17
    // give the hunks [7, 14) and [14, 21): they touch, but no row is printed twice.
    last = std::min(n, last + kContextRows);
    text += Hunk(diff, first, last, left, right);
    r = last;
  }
  if (!comparison.differing_packets.empty()) {
    text += Tr("@@ 数据包 @@\n");
    for (int slot : comparison.differing_packets) {
      const auto p = static_cast<std::size_t>(slot);
      const auto [mine, theirs] = PacketDifferenceRows(
          p < comparison.project_packet_rows.size() ? comparison.project_packet_rows[p] : "",
          comparison.project_packets[p], comparison.module.packets[p], slot);
      text += "-" + mine + "\n+" + theirs + "\n";
    }
  }
  return text;
}

// Starts with an empty program, not a null pointer, because Sent, HeaderAsSent and JudgeVerify
// dereference m_written without a check. ProgramSent must not be given null for the same reason.
TransferCheck::TransferCheck() : m_written(std::make_shared<const OutgoingProgram>()) {}

void TransferCheck::PacketsSent(PacketTable& packets) {
  m_written_packets = PacketRecordsOf(packets);
  m_written_packet_rows = PacketListRows(packets);
  // The status goes back to Unchecked, so the verdict on an earlier write cannot be taken for one
  // on this write.
  m_verify = VerifyResult{};
}

void TransferCheck::StartCompare(const InstructionList& program, PacketTable& packets) {
  // This also sets header_records back to 0, so SetHeaderRecords has to be called after
  // StartCompare, not before.
  m_comparison = ModuleComparison{};
  m_comparison.project = program;
  m_comparison.project_packets = PacketRecordsOf(packets);
  m_comparison.project_packet_rows = PacketListRows(packets);
}

void TransferCheck::StoreRecord(ByteImage record) {
  Instruction entry;
  // The record must have at least one byte, since its first is read as the length;
  // ShortRecordReason gives a reason against an empty one. A length of 9 in a record of 14 sets
  // bytes 0 to 8, and a length of 20 stops at the 14 that came.
  for (std::size_t i = 0; i < record[0] && i < record.size(); ++i)
    entry.SetImageByte(static_cast<std::uint8_t>(i), record[i]);
  entry.ClampRunLength();
  m_contents.program.Append(entry);
  // Moved only now, because the loop above still reads it. One record per program entry keeps the
  // indexes of the two lists in step.
  m_contents.records.push_back(std::move(record));
}

CheckStatus TransferCheck::JudgeVerify(bool packets) {
  m_verify = VerifyResult{};
  m_verify.packets = packets;
  if (packets) {
    m_verify.written_packets = m_written_packets;
    m_verify.differing_packets = ComparePackets(m_written_packets, m_contents);
    m_verify.packets_in_part = PacketsComparedInPart(m_written_packets, m_verify.differing_packets);
    return m_verify.differing_packets.empty() ? CheckStatus::Same : CheckStatus::Differs;
  }
  // The images kept from the write are compared, not ones built anew, so the verdict needs no
  // edition and rests on what was sent.
  m_verify.program = CompareProgram(m_written->images, m_contents);
  m_verify.header_differs = m_contents.header != ImageHeader(m_written->images);
  return m_verify.program.Equal() && !m_verify.header_differs ? CheckStatus::Same : CheckStatus::Differs;
}

CheckStatus TransferCheck::JudgeComparison(std::uint32_t records_read, Edition edition) {
  // A copy, so that the comparison's rows and indexes still fit together after a later read-back
  // has refilled m_contents.
  m_comparison.module = m_contents;
  const std::vector<ByteImage> images = ProgramImages(m_comparison.project, edition);
  m_comparison.program = CompareProgram(images, m_contents);
  // A header follows from the entries: it is a difference of its own only when the
  // entries are alike, or when it names more of them than it has room for.
  m_comparison.header_differs = m_contents.header != ImageHeader(images) &&
                                (m_comparison.program.Equal() || m_comparison.header_records > records_read);
  // Packets are compared even when the program already differs, so one compare reports both.
  m_comparison.differing_packets = ComparePackets(m_comparison.project_packets, m_contents);
  const bool same = m_comparison.program.Equal() && !m_comparison.header_differs &&
                    m_comparison.differing_packets.empty();
  return same ? CheckStatus::Same : CheckStatus::Differs;
}

// Serves a verify that stops at the header. The entry diff stays empty, so the header line is the
// only difference reported. EndVerify must follow with Differs, as Unchecked would clear the flag
// again.
void TransferCheck::HeaderDiffers() {
  m_verify = VerifyResult{};
  m_verify.header_differs = true;
}

const VerifyResult& TransferCheck::EndVerify(CheckStatus status, const std::string& reason, bool packets) {
  // Findings of a read-back that could not be used are dropped. For the other two statuses they
  // are kept, so JudgeVerify or HeaderDiffers must have run before; `packets` is then ignored, as
  // the result already knows its kind.
  if (status == CheckStatus::Unchecked) {
    m_verify = VerifyResult{};
    m_verify.packets = packets;
  }
  m_verify.status = status;
  m_verify.reason = reason;
  return m_verify;
}

// Nothing is cleared here, not even for Unchecked: the project's side as StartCompare stored it
// stays available with the reason.
const ModuleComparison& TransferCheck::EndCompare(CheckStatus status, const std::string& reason) {
  m_comparison.status = status;
  m_comparison.reason = reason;
  return m_comparison;
}

// The module's side comes from m_contents as it is now, while m_verify holds indexes into it. The
// text must therefore be taken before StartProgramRead or StartPacketRead empties those contents
// for the next read-back.
std::string TransferCheck::VerifyText(Edition edition) const {
  return VerifyMessage(m_verify, m_written->program, m_written_packet_rows, m_contents, edition);
}

}  // namespace iom
