// SPDX-License-Identifier: GPL-3.0-or-later
// 导出 in the main window: the dialog's proposals, the remembered choices, the file
// written, a failure told, and the project left unmodified.
#include <gtest/gtest.h>

#include <filesystem>

#include "app/ExportDialog.h"
#include "support/MainWindowFixture.h"

namespace iom {
namespace {

using test::MainWindowFixture;
using test::ReadFileBytes;

class MainWindowExport : public MainWindowFixture {};

TEST_F(MainWindowExport, ChoicesAreRememberedAndTheProjectStaysUnmodified) {
  SetProgram("AB", 0);
  const std::string project = dir.File("plant.qvl");
  prompter.save_paths = {project};
  main.OnCommand(kCmdSaveAs);
  ASSERT_FALSE(main.Document().IsModified());
  std::string proposed;
  dialogs.export_dialog = [&](ExportDialog& d) {
    proposed = d.FileName();
    d.OnFormatSelected(static_cast<int>(ExportFormat::Csv));
    d.OnContentSelected(static_cast<int>(ExportContent::Listing));
    return d.OnOk();
  };
  main.OnCommand(kCmdExport);
  EXPECT_EQ(proposed, dir.File("plant.pdf"));  // the default format, from the project's name
  const std::string csv = ReadFileBytes(dir.File("plant.csv"));
  EXPECT_EQ(csv.rfind("\xEF\xBB\xBF", 0), 0u);
  EXPECT_NE(csv.find("规则,连接,内容,备注,条目,字节"), std::string::npos);
  EXPECT_EQ(csv.find("序号,类型,内容"), std::string::npos);  // packets not chosen
  EXPECT_FALSE(main.Document().IsModified());
  EXPECT_TRUE(prompter.shown.empty());

  // The next export starts from the choices made, here and after a restart.
  const ExportChoices read = ReadExportChoices(main.Settings().Path());
  EXPECT_EQ(read.format, ExportFormat::Csv);
  EXPECT_EQ(read.content, ExportContent::Listing);
  dialogs.export_dialog = [&](ExportDialog& d) {
    proposed = d.FileName();
    EXPECT_EQ(d.Choices().format, ExportFormat::Csv);
    d.OnFileNameEdited(dir.File("out/report.csv"));
    d.OnFormatSelected(static_cast<int>(ExportFormat::Html));
    EXPECT_EQ(d.FileName(), dir.File("out/report.html"));  // a typed name keeps its stem
    return false;                                         // 取消
  };
  main.OnCommand(kCmdExport);
  EXPECT_EQ(proposed, dir.File("plant.csv"));
  EXPECT_FALSE(std::filesystem::exists(dir.File("out")));
}

TEST_F(MainWindowExport, AFileThatCannotBeWrittenIsToldAndLeavesNothing) {
  SetProgram("A", 0);
  std::filesystem::create_directory(dir.File("taken.txt"));
  dialogs.export_dialog = [&](ExportDialog& d) {
    d.OnFormatSelected(static_cast<int>(ExportFormat::Text));
    d.OnFileNameEdited(dir.File("taken.txt"));
    return true;
  };
  main.OnCommand(kCmdExport);
  ASSERT_EQ(prompter.shown.size(), 1u);
  EXPECT_EQ(prompter.shown[0].text, "导出失败！");
  EXPECT_NE(prompter.shown[0].detail.find(dir.File("taken.txt")), std::string::npos) << prompter.shown[0].detail;
  EXPECT_TRUE(std::filesystem::is_directory(dir.File("taken.txt")));
}

}  // namespace
}  // namespace iom
