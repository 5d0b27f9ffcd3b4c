#pragma once
// Whether the module holds what was written to it (verify after write) or what a
// project holds (compare), judged on the byte images: remarks never travel, so they
// never count. A module answers 14 bytes per program record, so an image longer than
// that is compared on the bytes the record carries and counts as checked in part,
// never as a difference.
#include <cstddef>
#include <string>
#include <vector>

#include "link/ModuleContents.h"

namespace iom {

enum class CheckStatus {
  Same,       // the module holds the same
  Differs,    // the module holds something else
  Unchecked,  // the module's answers could not be used (see reason)
};

// The outcome of a verify after a write of the program or of the packet list.
struct VerifyResult {
  bool packets = false;  // the packet list was written (else the program)
  CheckStatus status = CheckStatus::Same;
  std::string reason;                  // Unchecked: why, for the user
  ImageDiff program;                   // the entries written (left) against the module's (right)
  bool header_differs = false;         // the program's header record is not the one written
  std::vector<int> differing_packets;  // slots whose stored records differ
  std::vector<int> packets_in_part;    // slots alike as far as the module's answers carry
};

// The outcome of comparing the module with a project.
struct ModuleComparison {
  CheckStatus status = CheckStatus::Same;
  std::string reason;           // Unchecked: why
  InstructionList project;      // the project's program when the compare started
  PacketRecords project_packets;
  std::vector<std::string> project_packet_rows;  // packets 1 to 32 as the packet list shows them
  ModuleContents module;
  ImageDiff program;                   // project (left) against module (right)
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

// One row of a program as the listing shows it, without the remark, with its rule.
struct ProgramRow {
  unsigned rule = 0;     // the rule the entry belongs to, from 1
  std::string listing;   // the whole listing row
  std::string text;      // the row without its rule-number column
};
std::vector<ProgramRow> ProgramRows(const InstructionList& program, Edition edition);

// Texts for the user.
// "第 5 条（规则 2）：…  模块：…": one line per differing row, in order.
std::vector<std::string> ProgramDifferenceLines(const ImageDiff& diff, const std::vector<ProgramRow>& left,
                                                const std::vector<ProgramRow>& right);
// Every difference a verify found, one line each (the header, entries or packets).
// `packet_rows`: the packet list's rows of the packets written.
std::vector<std::string> VerifyDifferenceLines(const VerifyResult& result, const InstructionList& written,
                                               const std::vector<std::string>& packet_rows,
                                               const ModuleContents& module, Edition edition);
// The entries of a comparison that were compared in part ("12、15"), "" when none.
std::string InPartNumbers(const ImageDiff& diff);
// The box shown at the end of a verified write ("全部数据已写入！" and the verdict).
std::string VerifyMessage(const VerifyResult& result, const InstructionList& written,
                          const std::vector<std::string>& packet_rows, const ModuleContents& module, Edition edition);
// A unified diff of the project (lines "-") against the module (lines "+"), with three
// rows of context, followed by the packet rows that differ.
std::string UnifiedDiff(const ModuleComparison& comparison, const std::string& project_name,
                        const std::string& module_name, Edition edition);

// How many differing items a message names before it gives only their count.
constexpr std::size_t kMaxNamedDifferences = 20;

}  // namespace iom
