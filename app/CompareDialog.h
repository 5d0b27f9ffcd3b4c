// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Logic of the compare dialog (通信 ▸ 与模块比较): the project's program and the
// module's side by side, aligned so that an inserted or removed entry is one row, each
// row marked by how the two sides differ; then the packets that differ; and a summary.
// A program row's texts are made only when the row is asked for (a dialog draws the
// few rows in view), so a long program costs a few bytes a row.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "editions/Edition.h"
#include "link/TransferCheck.h"
#include "platform/Translate.h"

namespace iom {

class CompareDialog {
 public:
  static constexpr const char* kCaption = N_("与模块比较");
  static constexpr const char* kProjectTitle = N_("项目");

  // Follows `comparison`, which must outlive it.
  CompareDialog(const ModuleComparison& comparison, Edition edition, std::uint8_t address);

  enum class Mark {
    Same,
    SameInPart,   // the same on the 14 bytes a record carries; the rest could not be read
    Changed,
    OnlyProject,  // the module lacks it
    OnlyModule,   // the project lacks it
  };
  struct Row {
    std::string left_number;  // the entry (or packet) number on each side, "" where it has none
    std::string left;
    std::string right_number;
    std::string right;
    Mark mark = Mark::Same;
  };

  // The sign a row's mark shows as, and what the signs mean.
  static const char* MarkSign(Mark mark);
  static constexpr const char* kLegend = N_("≠ 不同    − 模块中没有    + 项目中没有    ≈ 只比较了模块返回的前 14 字节");

  // The program's rows: the header's first when it differs, then one per aligned entry,
  // each entry's listing row without its remark.
  std::size_t ProgramRowCount() const { return m_header_row + m_comparison.program.rows.size(); }
  Row ProgramRow(std::size_t i) const;
  Mark ProgramMark(std::size_t i) const;
  // The row brought into view when the dialog opens: the first that is not the same.
  std::optional<std::size_t> FirstMarkedRow() const;
  // The largest entry number a row shows (0 when there is none).
  std::size_t LargestNumber() const;

  // Only the packets that differ (their rows start with the packet number).
  const std::vector<Row>& PacketRows() const { return m_packet_rows; }
  const std::string& Summary() const { return m_summary; }
  const std::string& ModuleTitle() const { return m_module_title; }

 private:
  const ModuleComparison& m_comparison;
  Edition m_edition;
  std::size_t m_header_row = 0;  // 1 when the header heads the rows
  std::string m_header_left;     // the header's row, when it heads them
  std::string m_header_right;
  std::vector<std::uint32_t> m_left_rules;  // for each entry, the rule it starts, or 0
  std::vector<std::uint32_t> m_right_rules;
  std::vector<Row> m_packet_rows;
  std::string m_summary;
  std::string m_module_title;
};

}  // namespace iom
