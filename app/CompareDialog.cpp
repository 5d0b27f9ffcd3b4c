// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/CompareDialog.h"

#include <algorithm>
#include <cstdio>

#include "link/Frame.h"
#include "model/Listing.h"
#include "platform/Format.h"
#include "platform/Translate.h"

namespace iom {
namespace {

// Turns a finished module comparison into rows and a summary that a view can show. The constructor
// numbers the rules of both programs and builds the header texts, the packet rows and the summary
// at once; program rows are formatted on request from the comparison it refers to. When the
// headers differ, an extra row stands before the aligned entries, so the row functions subtract
// that offset before indexing them. Both sides pass through the same formatting, so a visible
// difference comes from the data.
constexpr const char* kHeaderLead = N_("程序头（记录 0）：");

CompareDialog::Mark MarkOf(const DiffRow& row) {
  switch (row.kind) {
    // Only an equal pair is split by in_part; a changed pair stays Changed even when it was
    // compared in part.
    case DiffKind::Same: return row.in_part ? CompareDialog::Mark::SameInPart : CompareDialog::Mark::Same;
    case DiffKind::Changed: return CompareDialog::Mark::Changed;
    case DiffKind::Removed: return CompareDialog::Mark::OnlyProject;
    case DiffKind::Added: return CompareDialog::Mark::OnlyModule;
  }
  // Reached only if kind holds a value outside the four cases.
  return CompareDialog::Mark::Same;
}

// One side's rule numbers: for each entry, the rule it starts, or 0.
std::vector<std::uint32_t> RuleStarts(const InstructionList& program) {
  std::vector<std::uint32_t> rules(program.Count());
  std::uint32_t rule = 0;
  for (std::size_t i = 0; i < rules.size(); ++i) {
    // Counting before storing makes the first rule 1 and leaves 0 free to mean "starts no rule".
    // If entries 0, 2 and 3 of four start rules, the result is 1, 0, 2, 3.
    if (StartsRule(program.At(i), i > 0 ? &program.At(i - 1) : nullptr)) rules[i] = ++rule;
  }
  return rules;
}

std::string ListingRowOf(const InstructionList& program, const std::vector<std::uint32_t>& rules, std::size_t i,
                         Edition edition) {
  // Remarks never travel to a module, so neither side shows them.
  Instruction bare = program.At(i);
  bare.m_remark.clear();
  return ListingRow(bare, i > 0 ? &program.At(i - 1) : nullptr, rules[i], edition);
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
    : m_comparison(comparison),
      m_edition(edition),
      m_left_rules(RuleStarts(comparison.project)),
      m_right_rules(RuleStarts(comparison.module.program)),
      m_module_title(Format(Tr("模块（地址 %u）"), unsigned{address})) {
  if (comparison.header_differs) {
    // The header heads the rows, in the words a verify uses for it.
    m_header_row = 1;
    m_header_left = std::string(Tr(kHeaderLead)) + ProgramHeaderText(ImageHeader(ProgramImages(comparison.project, edition)));
    m_header_right = std::string(Tr(kHeaderLead)) + ProgramHeaderText(comparison.module.header);
  }
  for (int slot : comparison.differing_packets) {
    const auto p = static_cast<std::size_t>(slot);
    Row row;
    row.mark = Mark::Changed;  // the rows name their packet number themselves
    const auto& record = comparison.module.packets[p];
    // The project's row text may be missing for a high slot, and then "" is used; project_packets
    // has no such check and must have an element for every differing slot.
    const auto [mine, theirs] = PacketDifferenceRows(
        p < comparison.project_packet_rows.size() ? comparison.project_packet_rows[p] : "",
        comparison.project_packets[p], record, slot);
    row.left = mine;
    // Without a record from the module the right side stays empty, whatever text the call above
    // made for it.
    row.right = record ? theirs : "";
    m_packet_rows.push_back(std::move(row));
  }

  const std::size_t entries = comparison.program.Differences();
  const std::size_t packets = comparison.differing_packets.size();
  // The header is tested apart from the two counts, so a differing header alone is enough for the
  // "different" summary, which then reports 0 entries and 0 packets.
  if (entries + packets == 0 && !comparison.header_differs) {
    m_summary = Format(Tr("项目与模块一致：%zu 条程序，%d 个数据包。"), comparison.project.Count(), kModulePackets);
  } else {
    m_summary = Format(Tr("项目与模块不同：%s程序 %zu 处，数据包 %zu 个。"), comparison.header_differs ? Tr("程序头不同，") : "",
                       entries, packets);
  }
  m_summary += BoundNote(comparison);
  // Added after either summary, so that even a full match tells the user which entries were
  // compared only in part.
  if (const std::size_t in_part = comparison.program.InPart(); in_part > 0) {
    m_summary += Format(Tr("其中 %zu 条较长的条目只比较了模块返回的前 %u 字节（第 "), in_part, unsigned{kReadRecordLength}) +
                 InPartNumbers(comparison.program) + Tr(" 条）。");
  }
}

CompareDialog::Mark CompareDialog::ProgramMark(std::size_t i) const {
  // With a header row, row 0 is the header and row 1 is aligned entry 0; without one, row 0 is
  // entry 0.
  return i < m_header_row ? Mark::Changed : MarkOf(m_comparison.program.rows[i - m_header_row]);
}

CompareDialog::Row CompareDialog::ProgramRow(std::size_t i) const {
  Row row;
  row.mark = ProgramMark(i);
  if (i < m_header_row) {
    row.left = m_header_left;
    row.right = m_header_right;
    return row;
  }
  const DiffRow& diff = m_comparison.program.rows[i - m_header_row];
  // An entry absent on one side leaves that side's number and text empty. Indexes count from 0 and
  // shown numbers from 1, so index 4 reads "5".
  if (diff.left) {
    row.left_number = std::to_string(*diff.left + 1);
    row.left = ListingRowOf(m_comparison.project, m_left_rules, *diff.left, m_edition);
  }
  if (diff.right) {
    row.right_number = std::to_string(*diff.right + 1);
    row.right = ListingRowOf(m_comparison.module.program, m_right_rules, *diff.right, m_edition);
  }
  return row;
}

std::optional<std::size_t> CompareDialog::FirstMarkedRow() const {
  if (m_header_row > 0) return 0;
  const auto& rows = m_comparison.program.rows;
  for (std::size_t i = 0; i < rows.size(); ++i) {
    // No offset is needed here, because the early return has ruled out a header row. A pair
    // compared only in part counts as marked too.
    if (MarkOf(rows[i]) != Mark::Same) return i;
  }
  return std::nullopt;
}

std::size_t CompareDialog::LargestNumber() const {
  // Each side numbers its own entries, so 120 in the project and 118 in the module give 120.
  return std::max(m_comparison.project.Count(), m_comparison.module.program.Count());
}

}  // namespace iom
