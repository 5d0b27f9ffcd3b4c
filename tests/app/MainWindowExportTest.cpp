// SPDX-License-Identifier: GPL-3.0-or-later
// 导出, 打印… and 打印预览 in the main window: the dialog's proposals, the remembered
// choices, the file written, a failure told, 取消 during a long export, the printers,
// and the project left unmodified.
#include <gtest/gtest.h>

#include <filesystem>

#include "app/ExportDialog.h"
#include "app/ExportWriters.h"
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

// A failure is told over the dialog, which stays open with the name, to be put right.
TEST_F(MainWindowExport, AFileThatCannotBeWrittenIsToldAndTheDialogStaysOpen) {
  SetProgram("A", 0);
  std::filesystem::create_directory(dir.File("taken.txt"));
  bool closed_at_first = true;
  std::string left_with;
  dialogs.export_dialog = [&](ExportDialog& d) {
    d.OnFormatSelected(static_cast<int>(ExportFormat::Text));
    d.OnFileNameEdited(dir.File("taken.txt"));
    closed_at_first = d.OnOk();
    left_with = d.FileName();
    d.OnFileNameEdited(dir.File("free.txt"));
    return d.OnOk();
  };
  main.OnCommand(kCmdExport);
  EXPECT_FALSE(closed_at_first);
  EXPECT_EQ(left_with, dir.File("taken.txt"));
  ASSERT_EQ(prompter.shown.size(), 1u);  // a folder is not offered for replacing
  EXPECT_EQ(prompter.shown[0].text, "导出失败！");
  EXPECT_NE(prompter.shown[0].detail.find(dir.File("taken.txt")), std::string::npos) << prompter.shown[0].detail;
  EXPECT_TRUE(std::filesystem::is_directory(dir.File("taken.txt")));
  EXPECT_FALSE(ReadFileBytes(dir.File("free.txt")).empty());
}

// A name that is taken, typed or proposed, is replaced only on 是 (Enter: 否), as a save
// under another name asks; 否 leaves the dialog open with the name.
TEST_F(MainWindowExport, AFileThatExistsIsReplacedOnlyOnYes) {
  SetProgram("A", 0);
  const std::string taken = dir.File("taken.txt");
  test::WriteFileBytes(taken, "mine\n");
  std::vector<bool> closed;
  dialogs.export_dialog = [&](ExportDialog& d) {
    d.OnFormatSelected(static_cast<int>(ExportFormat::Text));
    d.OnFileNameEdited(taken);
    prompter.answers = {MsgAnswer::No, MsgAnswer::Yes};
    closed.push_back(d.OnOk());
    EXPECT_EQ(d.FileName(), taken);
    EXPECT_EQ(ReadFileBytes(taken), "mine\n");
    closed.push_back(d.OnOk());
    return closed.back();
  };
  main.OnCommand(kCmdExport);
  EXPECT_EQ(closed, (std::vector<bool>{false, true}));
  ASSERT_EQ(prompter.shown.size(), 2u);
  for (const MessageSpec& box : prompter.shown) {
    EXPECT_EQ(box.text, taken + " 已存在。\n是否替换？");
    EXPECT_EQ(box.buttons, MsgButtons::YesNo);
    EXPECT_EQ(box.default_answer, MsgAnswer::No);
  }
  EXPECT_NE(ReadFileBytes(taken).find("A"), std::string::npos);
}

// A cell that a spreadsheet would run as a formula is quoted with a single quote in
// front; everything else is written as it is.
TEST(ExportCsvCells, FormulasAreWrittenAsText) {
  const struct {
    const char* remark;
    const char* cell;
  } cases[] = {
      {"=HYPERLINK(\"http://x\",\"y\")", "\"'=HYPERLINK(\"\"http://x\"\",\"\"y\"\")\""},
      {"+1", "\"'+1\""},
      {"-5V", "\"'-5V\""},
      {"@SUM(A1)", "\"'@SUM(A1)\""},
      {"\tcmd", "\"'\tcmd\""},
      {"\rcmd", "\"'\rcmd\""},
      {"=a,b", "\"'=a,b\""},
      {"a=b", "a=b"},
      {"'=x", "'=x"},
      {"开=关", "开=关"},
      {"", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.remark);
    ExportDocument doc;
    doc.has_listing = true;
    doc.listing.push_back({1, "输入", "第1路输入", c.remark, 1, "01", ""});
    EXPECT_NE(ExportCsv(doc).find(std::string("\r\n1,输入,第1路输入,") + c.cell + ",1,01\r\n"), std::string::npos)
        << ExportCsv(doc);
  }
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
      return d.OnOk();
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
  // The only boxes: whether to replace the old file (是, unless told).
  for (const MessageSpec& box : prompter.shown) EXPECT_EQ(box.text, old_file + " 已存在。\n是否替换？");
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
