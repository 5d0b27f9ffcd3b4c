// SPDX-License-Identifier: GPL-3.0-or-later
// 导出, 打印… and 打印预览 in the main window: the dialog's proposals, the remembered
// choices, the file written, a failure told, 取消 during a long export, the printers,
// and the project left unmodified.
#include <gtest/gtest.h>

#include <filesystem>

#include "app/ExportDialog.h"
#include "support/MainWindowFixture.h"
#include "support/ScriptedOutput.h"

namespace iom {
namespace {

using test::MainWindowFixture;
using test::ReadFileBytes;

class MainWindowExport : public MainWindowFixture {
 protected:
  MainWindowExport() { main.SetDocumentOutput(&output); }
  test::ScriptedOutput output;
};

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

// 取消 at any moment of a long export, while the document is made, while it is written
// or at its very end: no file under the new name, the old file under that name as it
// was, no box.
TEST_F(MainWindowExport, CancelLeavesNoFileAndTheOldOneUntouched) {
  SetProgram(std::string(1000, 'A'), 0);
  const std::string old_file = dir.File("old.txt");
  for (const ExportFormat format : {ExportFormat::Text, ExportFormat::Csv, ExportFormat::Html, ExportFormat::Json}) {
    SCOPED_TRACE(ExportFormatName(format));
    const std::string fresh = dir.File(std::string("fresh") + ExportExtension(format));
    std::string target;
    dialogs.export_dialog = [&](ExportDialog& d) {
      d.OnFormatSelected(static_cast<int>(format));
      d.OnFileNameEdited(target);
      return true;
    };
    // The steps a whole export takes.
    target = dir.File(std::string("whole") + ExportExtension(format));
    output.steps = 0;
    output.cancel_at_step = 0;
    main.OnCommand(kCmdExport);
    const int steps = output.steps;
    ASSERT_GE(steps, 4);
    EXPECT_EQ(output.last_permille, 1000);
    EXPECT_TRUE(std::filesystem::exists(target));
    for (const int cancel_at : {1, steps / 2, steps}) {
      SCOPED_TRACE(cancel_at);
      for (const std::string& name : {fresh, old_file}) {
        if (name == old_file) test::WriteFileBytes(old_file, "old contents\n");
        target = name;
        output.steps = 0;
        output.cancel_at_step = cancel_at;
        main.OnCommand(kCmdExport);
        EXPECT_EQ(output.steps, cancel_at);  // asked no more once cancelled
      }
      EXPECT_FALSE(std::filesystem::exists(fresh));
      EXPECT_EQ(ReadFileBytes(old_file), "old contents\n");
    }
  }
  EXPECT_TRUE(prompter.shown.empty());
  for (const auto& entry : std::filesystem::directory_iterator(dir.path()))  // no temporary left
    EXPECT_NE(entry.path().filename().string()[0], '.') << entry.path();
}

// 打印… asks the desktop for a printer first and tells when there is none; the preview
// needs none. Both hand over the listing and the packets; a failure is told.
TEST_F(MainWindowExport, PrintAndPreview) {
  SetProgram("ABC", 0);
  prompter.save_paths = {dir.File("plant.qvl")};
  main.OnCommand(kCmdSaveAs);
  output.has_printer = false;
  main.OnCommand(kCmdPrint);
  ASSERT_EQ(prompter.shown.size(), 1u);
  EXPECT_EQ(prompter.shown[0].text, "没有安装打印机，无法打印。");
  EXPECT_TRUE(output.printed.empty());

  main.OnCommand(kCmdPrintPreview);
  ASSERT_EQ(output.previewed.size(), 1u);
  EXPECT_EQ(output.previewed[0].listing.size(), 3u);
  EXPECT_EQ(output.previewed[0].packets.size(), 32u);

  output.has_printer = true;
  prompter.ClearShown();
  main.OnCommand(kCmdPrint);
  ASSERT_EQ(output.printed.size(), 1u);
  EXPECT_EQ(output.printed[0].listing.size(), 3u);
  EXPECT_EQ(output.printed[0].listing[2].remark, "C");
  EXPECT_EQ(output.printed[0].packets.size(), 32u);
  EXPECT_TRUE(prompter.shown.empty());

  output.print_end = PrintEnd::Failed;
  output.print_error = "lp0: paper jam";
  main.OnCommand(kCmdPrint);
  ASSERT_EQ(prompter.shown.size(), 1u);
  EXPECT_EQ(prompter.shown[0].text, "打印失败！");
  EXPECT_EQ(prompter.shown[0].detail, "lp0: paper jam");
  output.print_end = PrintEnd::Cancelled;
  main.OnCommand(kCmdPrint);
  EXPECT_EQ(prompter.shown.size(), 1u);  // the print dialog closed with 取消: nothing to tell
  EXPECT_FALSE(main.Document().IsModified());
}

}  // namespace
}  // namespace iom
