// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Whether the module holds what was written to it (verify after write) or what a
// project holds (compare), judged on the byte images: remarks never travel, so they
// never count. A module answers 14 bytes per program record, so an image longer than
// that is compared on the bytes the record carries and counts as checked in part,
// never as a difference.
#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "link/ModuleContents.h"
#include "platform/Translate.h"

namespace iom {

enum class CheckStatus {
  Same,       // the module holds the same
  Differs,    // the module holds something else
  Unchecked,  // the module's answers could not be used (see reason)
};

// The outcome of a verify after a write of the program or of the packet list.
struct VerifyResult {
  bool packets = false;  // the packet list was written (else the program)
  // Unchecked until a read-back has judged it: a verify that never ended is no pass.
  CheckStatus status = CheckStatus::Unchecked;
  std::string reason;                  // Unchecked: why, for the user
  ImageDiff program;                   // the entries written (left) against the module's (right)
  bool header_differs = false;         // the program's header record is not the one written
  std::vector<int> differing_packets;  // slots whose stored records differ
  PacketRecords written_packets;       // the packet records written (a packet-list verify)
  std::vector<int> packets_in_part;    // slots alike as far as the module's answers carry
};

// The outcome of comparing the module with a project.
struct ModuleComparison {
  CheckStatus status = CheckStatus::Unchecked;  // until a compare has judged it
  std::string reason;           // Unchecked: why
  InstructionList project;      // the project's program when the compare started
  PacketRecords project_packets;
  std::vector<std::string> project_packet_rows;  // packets 1 to 32 as the packet list shows them
  ModuleContents module;
  ImageDiff program;                   // project (left) against module (right)
  // The module's header is not the project's, and that is not just because an entry
  // differs: the entries are alike, or it names more than it has room for.
  bool header_differs = false;
  // How many entries the module's header names; when its image size has no room for
  // that many, only as many records as it has room for were read (see BoundNote).
  std::uint32_t header_records = 0;
  std::vector<int> differing_packets;  // slots 0 to 31 whose records differ
};

// The entries of `expected` against the records a read-back found.
ImageDiff CompareProgram(const std::vector<ByteImage>& expected, const ModuleContents& module);
// Slots whose record on the module is not the expected one (a read response carries
// at most 251 bytes: a longer record is compared on those; one longer than a write
// carries always differs).
std::vector<int> ComparePackets(const PacketRecords& expected, const ModuleContents& module);
// Slots not `differing` whose expected record is longer than a read response carries:
// their last bytes could not be compared.
std::vector<int> PacketsComparedInPart(const PacketRecords& expected, const std::vector<int>& differing);
// Why a read-back record cannot be used for a comparison (it carries fewer bytes than
// its image needs, up to the 14 a record holds), or "" when it can.
std::string ShortRecordReason(std::size_t record_number, const ByteImage& data);
// How many entries a program header's image size has room for (an entry's image is at
// least 3 bytes), never more than its count: a damaged count cannot make a read ask
// for records that are not there.
std::uint32_t RecordsRoomFor(const ByteImage& header);
// A program header as the user reads it: "300 条，4200 字节，CRC 1A 2B".
std::string ProgramHeaderText(const ByteImage& header);
// "程序头（记录 0）：写入 300 条，4200 字节，CRC 1A 2B；模块 65280 条，…": the header a
// verify or compare expected (`side` names it: "写入", "项目") against the module's.
std::string HeaderDifferenceLine(const char* side, const ByteImage& expected, const ByteImage& module);
// What a compare read less than the module's header names, for the user; "" when it
// read all.
std::string BoundNote(const ModuleComparison& comparison);

// One row of a program as the listing shows it, without the remark, with its rule.
struct ProgramRow {
  unsigned rule = 0;     // the rule the entry belongs to, from 1
  std::string listing;   // the whole listing row
  std::string text;      // the row without its rule-number column
  ByteImage bytes;       // the entry's bytes: its image, or the record as the module gave it
  bool readable = true;  // the entry's kind is one the catalogues know
};
std::vector<ProgramRow> ProgramRows(const InstructionList& program, Edition edition);
// The module's side: the rows of what a read-back found, with each record's bytes as
// they arrived.
std::vector<ProgramRow> ModuleRows(const ModuleContents& module, Edition edition);

// Texts for the user.
// "第 5 条（规则 2）：…  模块：…": one line per differing row, in order. Where the two
// texts read the same, or the module's entry has no kind that can be read, the bytes
// are shown beside them.
std::vector<std::string> ProgramDifferenceLines(const ImageDiff& diff, const std::vector<ProgramRow>& left,
                                                const std::vector<ProgramRow>& right);
// Every difference a verify found, one line each (the header, entries or packets).
// `packet_rows`: the packet list's rows of the packets written.
std::vector<std::string> VerifyDifferenceLines(const VerifyResult& result, const InstructionList& written,
                                               const std::vector<std::string>& packet_rows,
                                               const ModuleContents& module, Edition edition);
// Every difference a compare found, one line each (the header, entries, packets).
std::vector<std::string> ComparisonDifferenceLines(const ModuleComparison& comparison, Edition edition);
// A differing packet's two rows ("01 字节：…"), each with its record's bytes when the
// two rows read the same.
std::pair<std::string, std::string> PacketDifferenceRows(const std::string& expected_row, const ByteImage& expected,
                                                         const std::optional<ByteImage>& module, int slot);
// The entries of a comparison that were compared in part ("12、15"), "" when none.
std::string InPartNumbers(const ImageDiff& diff);
// The first line of the box at the end of a write: of the program, of the packets.
constexpr const char* kAllWrittenText = N_("全部数据已写入！");
constexpr const char* kAllPacketsWrittenText = N_("全部数据包已写入！");

// The box shown at the end of a verified write (kAllWrittenText and the verdict).
std::string VerifyMessage(const VerifyResult& result, const InstructionList& written,
                          const std::vector<std::string>& packet_rows, const ModuleContents& module, Edition edition);
// A unified diff of the project (lines "-") against the module (lines "+"), with three
// rows of context, followed by the packet rows that differ.
std::string UnifiedDiff(const ModuleComparison& comparison, const std::string& project_name,
                        const std::string& module_name, Edition edition);

// How many differing items a message names before it gives only their count.
constexpr std::size_t kMaxNamedDifferences = 20;

// What a verify or a compare checks and what it found: what the last write sent (the
// program and the packet records as they were when it started), what the project held
// when a compare started, what the read-back gathered from the module, and the last
// verdict of each. The session drives the read-back; the judging is done here.
class TransferCheck {
 public:
  TransferCheck();

  // A write starts: what it sends. The last verdict no longer stands until this write's
  // verify ends.
  void ProgramSent(std::shared_ptr<const OutgoingProgram> program) {
    m_written = std::move(program);
    m_verify = VerifyResult{};
  }
  void PacketsSent(PacketTable& packets);
  const OutgoingProgram& Sent() const { return *m_written; }
  const std::shared_ptr<const OutgoingProgram>& SentProgram() const { return m_written; }
  const PacketRecords& SentPackets() const { return m_written_packets; }
  const std::vector<std::string>& SentPacketRows() const { return m_written_packet_rows; }

  // A compare starts: what the project holds now.
  void StartCompare(const InstructionList& program, PacketTable& packets);

  // The read-back: its program part starts afresh (header, records and packets), its
  // packet part keeps the records read.
  void StartProgramRead() { m_contents = ModuleContents{}; }
  void StartPacketRead() { m_contents.packets = {}; }
  void StoreHeader(ByteImage header) { m_contents.header = std::move(header); }
  void StoreRecord(ByteImage record);
  void StorePacket(std::size_t slot, ByteImage record) { m_contents.packets[slot] = std::move(record); }
  const ModuleContents& Contents() const { return m_contents; }
  // The header read back is the one the last program write sent.
  bool HeaderAsSent() const { return m_contents.header == ImageHeader(m_written->images); }
  // How many entries the module's header names (a compare reads no more than it has
  // room for).
  void SetHeaderRecords(std::uint32_t records) { m_comparison.header_records = records; }

  // The verdicts once the read-back is complete: the verify of the program or the
  // packets written, and the compare of `records_read` records and every packet.
  CheckStatus JudgeVerify(bool packets);
  CheckStatus JudgeComparison(std::uint32_t records_read, Edition edition);
  // A verify that ended: `status` with its reason; a header other than the one written
  // is the difference itself (HeaderDiffers). The verdict stays until the next.
  const VerifyResult& EndVerify(CheckStatus status, const std::string& reason, bool packets);
  void HeaderDiffers();
  const ModuleComparison& EndCompare(CheckStatus status, const std::string& reason);
  // The box at the end of a verified write.
  std::string VerifyText(Edition edition) const;

  const VerifyResult& LastVerify() const { return m_verify; }
  const ModuleComparison& LastComparison() const { return m_comparison; }

 private:
  std::shared_ptr<const OutgoingProgram> m_written;
  PacketRecords m_written_packets;
  std::vector<std::string> m_written_packet_rows;
  ModuleContents m_contents;
  VerifyResult m_verify;
  ModuleComparison m_comparison;
};

}  // namespace iom
