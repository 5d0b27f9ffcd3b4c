// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/ExportDocument.h"

#include <cstdio>

#include "model/Listing.h"
#include "platform/Translate.h"
#include "tools/HexText.h"
#include "tools/PacketListRows.h"

namespace iom {
namespace {

// Turns a program and its packet table into one ExportDocument of ready-made strings, which the
// writers then only lay out. BuildExportDocument fills the head, walks the entries while numbering
// the rules, and splits each finished packet row back into its parts. Texts come translated from
// Tr, and the helpers that cut rows apart search for the same translated marks, so rows must be
// made and split in one language.
constexpr const char* kUnnamed = N_("未命名");
constexpr const char* kRemarkShown = N_("       备注:");
// How often the progress is told, in rows.
constexpr std::size_t kProgressRows = 256;

std::string Trimmed(const std::string& text) {
  const std::size_t first = text.find_first_not_of(' ');
  if (first == std::string::npos) return "";
  // For "  ab " the first kept character is at 2 and the last at 3, so the length is 3 - 2 + 1 =
  // 2.
  return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

std::string ImageHex(const Instruction& entry, Edition edition) {
  // The length is a std::uint8_t, at most 255, so an image of any length fits.
  std::uint8_t image[256];
  const std::uint8_t length = entry.ImageLength(edition);
  for (std::uint8_t j = 0; j < length; ++j) image[j] = entry.ImageByte(j, edition);
  return FormatHexBytes(image, length);
}

// An entry's text shows its remark at its end; the document has a column for it.
std::string WithoutRemark(std::string text, const std::string& remark) {
  if (remark.empty()) return text;
  const std::string shown = Tr(kRemarkShown) + remark;
  // Cut only when the text really ends with the shown remark; the same words earlier in the text
  // stay.
  if (text.size() >= shown.size() && text.compare(text.size() - shown.size(), shown.size(), shown) == 0)
    text.resize(text.size() - shown.size());
  return text;
}

std::string FileName(const std::string& path) {
  const std::size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

std::string ExportTimeText(std::time_t when) {
  std::tm local{};
  localtime_r(&when, &local);
  char buf[32];
  std::strftime(buf, sizeof buf, "%Y-%m-%d %H:%M:%S", &local);
  return buf;
}

std::string ExportTitle(const std::string& project_path) {
  if (project_path.empty()) return Tr(kUnnamed);
  std::string name = FileName(project_path);
  const std::size_t dot = name.rfind('.');
  // Only the last extension goes, so "a.b.c" gives "a.b"; a name whose only dot comes first, such
  // as ".plan", stays whole.
  if (dot != std::string::npos && dot > 0) name.resize(dot);
  return name;
}

ExportPacketRow SplitPacketRow(int number, const std::string& row) {
  ExportPacketRow out;
  out.number = number;
  out.row = row;
  const std::size_t space = row.find(' ');
  const std::string rest = space == std::string::npos ? "" : row.substr(space + 1);
  // The row's kind ends at its colon, in the language the row was made in.
  const std::string colon_text = Tr("：");
  // The first colon ends the kind, so further colons stay in the contents. The colon may take
  // several bytes, hence the skip by its size. A row without one keeps kind and contents empty,
  // but `row` still holds it whole.
  const std::size_t colon = rest.find(colon_text);
  if (colon != std::string::npos) {
    out.kind = rest.substr(0, colon);
    out.contents = rest.substr(colon + colon_text.size());
  }
  return out;
}

ExportDocument BuildExportDocument(const ExportSource& source, ExportContent content,
                                   const ExportProgress& progress) {
  ExportDocument doc;
  // The program must not be null; the packet table is needed only when packets are included.
  const InstructionList& program = *source.program;
  doc.title = ExportTitle(source.project_path);
  doc.size_label = SizeLabel(ProgramSize(program, source.edition));
  doc.head = {
      {Tr("工程"), source.project_path.empty() ? Tr(kUnnamed) : FileName(source.project_path)},
      {Tr("路径"), source.project_path},
      {Tr("导出时间"), ExportTimeText(source.when)},
      {Tr("版本"), WindowVersionLine(source.edition == Edition::Full ? "iomconf" : "iomconf-serial", source.edition)},
      {Tr("目标地址"), std::to_string(source.address)},
      {Tr("程序大小"), std::to_string(ProgramSize(program, source.edition)) + Tr(" 字节")},
      {Tr("条目数"), std::to_string(program.Count())},
  };
  doc.has_listing = content != ExportContent::Packets;
  doc.has_packets = content != ExportContent::Listing;
  if (doc.has_listing) {
    doc.listing.reserve(program.Count());
    unsigned rule = 0;
    for (std::size_t i = 0; i < program.Count(); ++i) {
      // Asked at rows 0, 256, 512 and so on. A stop ends only this loop: the packet rows below are
      // still added, and the caller must ask `progress` itself to learn of the stop.
      if (i % kProgressRows == 0 && progress && !progress(i, program.Count())) break;
      const Instruction& cur = program.At(i);
      const Instruction* prev = i > 0 ? &program.At(i - 1) : nullptr;
      const bool starts = StartsRule(cur, prev);
      if (starts) ++rule;
      ExportListingRow row;
      // Three entries of which the first and third start a rule get 1, 0, 2. ListingRow below
      // takes this value, so it must be set first.
      row.rule = starts ? rule : 0;
      row.join = Trimmed(JoinWord(cur, prev));
      row.text = WithoutRemark(cur.Text(source.edition), cur.m_remark);
      row.remark = cur.m_remark;
      row.entry = i + 1;
      row.bytes = ImageHex(cur, source.edition);
      row.row = ListingRow(cur, prev, row.rule, source.edition);
      doc.listing.push_back(std::move(row));
    }
  }
  if (doc.has_packets) {
    for (int slot = 0; slot < kModulePackets; ++slot)
      doc.packets.push_back(SplitPacketRow(slot + 1, PacketListRow(*source.packets, slot)));
  }
  return doc;
}

}  // namespace iom
