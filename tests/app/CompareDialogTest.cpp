// SPDX-License-Identifier: GPL-3.0-or-later
// The compare dialog's rows, made when asked for: each side's listing rows without
// remarks, numbered and ruled as the listing of that side alone, the header's row first
// when it differs, and the row the dialog opens on.
#include "app/CompareDialog.h"

#include <gtest/gtest.h>

#include "link/TransferCheck.h"
#include "support/LinkFakes.h"

namespace iom {
namespace {

using Mark = CompareDialog::Mark;

// Two rules in the project, with remarks; on the module the second rule's condition
// is another, the first rule's action is missing and one more entry follows.
ModuleComparison Compared(bool header_differs) {
  ModuleComparison c;
  c.status = CheckStatus::Differs;
  std::vector<Instruction> project = {test::MakeEntry(0, {1, 1, 3, 2}), test::MakeEntry(1, {2, 1, 1}),
                                      test::MakeEntry(0, {1, 2, 3, 2}), test::MakeEntry(1, {2, 2, 1})};
  project[0].m_remark = "客厅";
  project[3].m_remark = "水泵";
  for (const Instruction& e : project) c.project.Append(e);
  for (const Instruction& e : {project[0], test::MakeEntry(0, {1, 3, 3, 2}), project[3], project[1]}) {
    c.module.records.push_back(test::ImageOf(e));
    Instruction bare = e;
    bare.m_remark.clear();
    c.module.program.Append(bare);
  }
  c.module.header = ImageHeader(c.module.records);
  c.program = CompareProgram(ProgramImages(c.project, Edition::Full), c.module);
  c.header_differs = header_differs;
  return c;
}

TEST(CompareDialogTest, RowsAreEachSidesListingRowsWithoutRemarks) {
  for (const bool header : {false, true}) {
    SCOPED_TRACE(header);
    const ModuleComparison c = Compared(header);
    const CompareDialog logic(c, Edition::Full, 3);
    const std::vector<ProgramRow> left = ProgramRows(c.project, Edition::Full);
    const std::vector<ProgramRow> right = ModuleRows(c.module, Edition::Full);
    const std::size_t first = header ? 1 : 0;
    ASSERT_EQ(logic.ProgramRowCount(), first + c.program.rows.size());
    ASSERT_GE(c.program.Differences(), 2u);
    std::optional<std::size_t> first_marked;
    for (std::size_t i = first; i < logic.ProgramRowCount(); ++i) {
      const DiffRow& diff = c.program.rows[i - first];
      const CompareDialog::Row row = logic.ProgramRow(i);
      EXPECT_EQ(row.mark, logic.ProgramMark(i)) << i;
      EXPECT_EQ(row.mark == Mark::Same, diff.kind == DiffKind::Same) << i;
      if (row.mark != Mark::Same && !first_marked) first_marked = i;
      EXPECT_EQ(row.left_number, diff.left ? std::to_string(*diff.left + 1) : "") << i;
      EXPECT_EQ(row.left, diff.left ? left[*diff.left].listing : "") << i;
      EXPECT_EQ(row.right_number, diff.right ? std::to_string(*diff.right + 1) : "") << i;
      EXPECT_EQ(row.right, diff.right ? right[*diff.right].listing : "") << i;
      EXPECT_EQ(row.left.find("客厅"), std::string::npos);
    }
    if (header) {
      const CompareDialog::Row row = logic.ProgramRow(0);
      EXPECT_EQ(row.mark, Mark::Changed);
      EXPECT_EQ(row.left.rfind("程序头（记录 0）：", 0), 0u) << row.left;
      EXPECT_EQ(row.right.rfind("程序头（记录 0）：", 0), 0u) << row.right;
      EXPECT_EQ(row.left_number + row.right_number, "");
      first_marked = 0;
    }
    EXPECT_EQ(logic.FirstMarkedRow(), first_marked);
    EXPECT_EQ(logic.LargestNumber(), 4u);
  }
}

TEST(CompareDialogTest, AlikeProgramsOpenOnNoRow) {
  ModuleComparison c;
  c.project.Append(test::MakeEntry(0, {1, 1, 3, 2}));
  c.module.program = c.project;
  c.module.records = {test::ImageOf(c.project.At(0))};
  c.program = CompareProgram(ProgramImages(c.project, Edition::Full), c.module);
  const CompareDialog logic(c, Edition::Full, 1);
  ASSERT_EQ(logic.ProgramRowCount(), 1u);
  EXPECT_EQ(logic.ProgramMark(0), Mark::Same);
  EXPECT_EQ(logic.FirstMarkedRow(), std::nullopt);
}

}  // namespace
}  // namespace iom
