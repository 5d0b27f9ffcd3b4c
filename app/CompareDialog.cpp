#include "app/CompareDialog.h"

#include <cstdio>

#include "link/Frame.h"
#include "platform/Format.h"

namespace iom {
namespace {

const std::string kHeaderLead = "程序头（记录 0）：";

CompareDialog::Mark MarkOf(const DiffRow& row) {
  switch (row.kind) {
    case DiffKind::Same: return row.in_part ? CompareDialog::Mark::SameInPart : CompareDialog::Mark::Same;
    case DiffKind::Changed: return CompareDialog::Mark::Changed;
    case DiffKind::Removed: return CompareDialog::Mark::OnlyProject;
    case DiffKind::Added: return CompareDialog::Mark::OnlyModule;
  }
  return CompareDialog::Mark::Same;
}

}  // namespace

const char* CompareDialog::MarkSign(Mark mark) {
  switch (mark) {
    case Mark::Same: return "";
    case Mark::SameInPart: return "≈";
    case Mark::Changed: return "≠";
    case Mark::OnlyProject: return "−";
    case Mark::OnlyModule: return "+";
  }
  return "";
}

CompareDialog::CompareDialog(const ModuleComparison& comparison, Edition edition, std::uint8_t address)
    : m_module_title(Format("模块（地址 %u）", unsigned{address})) {
  const std::vector<ProgramRow> left = iom::ProgramRows(comparison.project, edition);
  const std::vector<ProgramRow> right = iom::ProgramRows(comparison.module.program, edition);
  m_program_rows.reserve(comparison.program.rows.size() + 1);
  if (comparison.header_differs) {
    // The header heads the rows, in the words a verify uses for it.
    Row row;
    row.mark = Mark::Changed;
    row.left = kHeaderLead + ProgramHeaderText(ImageHeader(ProgramImages(comparison.project, edition)));
    row.right = kHeaderLead + ProgramHeaderText(comparison.module.header);
    m_program_rows.push_back(std::move(row));
  }
  for (const DiffRow& diff : comparison.program.rows) {
    Row row;
    row.mark = MarkOf(diff);
    if (diff.left) {
      row.left_number = std::to_string(*diff.left + 1);
      row.left = left[*diff.left].listing;
    }
    if (diff.right) {
      row.right_number = std::to_string(*diff.right + 1);
      row.right = right[*diff.right].listing;
    }
    m_program_rows.push_back(std::move(row));
  }
  for (int slot : comparison.differing_packets) {
    const auto p = static_cast<std::size_t>(slot);
    Row row;
    row.mark = Mark::Changed;  // the rows name their packet number themselves
    const auto& record = comparison.module.packets[p];
    const auto [mine, theirs] = PacketDifferenceRows(
        p < comparison.project_packet_rows.size() ? comparison.project_packet_rows[p] : "",
        comparison.project_packets[p], record, slot);
    row.left = mine;
    row.right = record ? theirs : "";
    m_packet_rows.push_back(std::move(row));
  }

  const std::size_t entries = comparison.program.Differences();
  const std::size_t packets = comparison.differing_packets.size();
  if (entries + packets == 0 && !comparison.header_differs) {
    m_summary = Format("项目与模块一致：%zu 条程序，%d 个数据包。", comparison.project.Count(), kModulePackets);
  } else {
    m_summary = Format("项目与模块不同：%s程序 %zu 处，数据包 %zu 个。", comparison.header_differs ? "程序头不同，" : "",
                       entries, packets);
  }
  m_summary += BoundNote(comparison);
  if (const std::size_t in_part = comparison.program.InPart(); in_part > 0) {
    m_summary += Format("其中 %zu 条较长的条目只比较了模块返回的前 %u 字节（第 ", in_part, unsigned{kReadRecordLength}) +
                 InPartNumbers(comparison.program) + " 条）。";
  }
}

}  // namespace iom
