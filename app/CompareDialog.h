#pragma once
// Logic of the compare dialog (通信 ▸ 与模块比较): the project's program and the
// module's side by side, aligned so that an inserted or removed entry is one row, each
// row marked by how the two sides differ; then the packets that differ; and a summary.
#include <cstdint>
#include <string>
#include <vector>

#include "editions/Edition.h"
#include "link/TransferCheck.h"

namespace iom {

class CompareDialog {
 public:
  static constexpr const char* kCaption = "与模块比较";
  static constexpr const char* kProjectTitle = "项目";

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
  static constexpr const char* kLegend = "≠ 不同    − 模块中没有    + 项目中没有    ≈ 只比较了模块返回的前 14 字节";

  const std::vector<Row>& ProgramRows() const { return m_program_rows; }
  // Only the packets that differ (their rows start with the packet number).
  const std::vector<Row>& PacketRows() const { return m_packet_rows; }
  const std::string& Summary() const { return m_summary; }
  const std::string& ModuleTitle() const { return m_module_title; }

 private:
  std::vector<Row> m_program_rows;
  std::vector<Row> m_packet_rows;
  std::string m_summary;
  std::string m_module_title;
};

}  // namespace iom
