// SPDX-License-Identifier: GPL-3.0-or-later
// The print path on a PDF printer (QPrinter writing a PDF file), read back with
// pdfinfo and pdftotext: every page, then a page range; and the print preview's pages.
#include <gtest/gtest.h>

#include <QPrintPreviewDialog>
#include <QPrintPreviewWidget>
#include <QPrinter>
#include <cstdio>
#include <memory>

#include "GuiTestSupport.h"
#include "QtDocumentOutput.h"
#include "app/ExportDocument.h"
#include "support/NamedEntry.h"
#include "support/TempDir.h"

namespace iom::test {
namespace {

// Prints a document of 400 entries to PDF files and inspects them with outside command-line tools,
// since the page count and the text are what a reader of the paper would see. Shell() runs a
// command and collects its standard output; Pages() and Text() build on it to get a number and a
// flat string. The fixture prepares one export document that both tests share, one printing it
// whole and then in part, the other opening the preview.
std::string Shell(const std::string& command) {
  std::string out;
  if (FILE* pipe = ::popen(command.c_str(), "r")) {
    char buf[4096];
    for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, pipe)) > 0;) out.append(buf, n);
    ::pclose(pipe);
  }
  return out;
}

int Pages(const std::string& pdf) {
  const std::string info = Shell("pdfinfo '" + pdf + "'");
  const std::size_t at = info.find("Pages:");
  // Skips the six characters of "Pages:", and stoi passes over the blanks that follow. Without
  // that label, as when the file is missing, the result is -1.
  return at == std::string::npos ? -1 : std::stoi(info.substr(at + 6));
}

// pdftotext's text without blanks and line breaks, so that table cells read as one text.
std::string Text(const std::string& pdf) {
  std::string flat;
  for (char c : Shell("pdftotext '" + pdf + "' -")) {
    if (c != ' ' && c != '\n' && c != '\f') flat += c;
  }
  return flat;
}

class Print : public ::testing::Test {
 protected:
  void SetUp() override {
    // Numbered remarks make the first and the last entry recognisable in the printed text, and 400
    // rows are enough to fill at least three pages.
    for (int i = 0; i < 400; ++i) {
      Instruction e = Named('A');
      e.m_remark = "中文备注" + std::to_string(i + 1);
      program.Append(e);
    }
    doc = BuildExportDocument({&program, &packets, Edition::Full, "/tmp/plant.qvl", 1, 0}, ExportContent::Both);
  }

  TempDir dir;
  InstructionList program;
  PacketTable packets;
  ExportDocument doc;
  gui::QtDocumentOutput output;
};

TEST_F(Print, EveryPageThenAPageRangeOnAPdfPrinter) {
  if (Shell("command -v pdftotext >/dev/null && command -v pdfinfo >/dev/null && echo yes") != "yes\n")
    GTEST_SKIP() << "poppler-utils are not installed";
  QPrinter printer(QPrinter::HighResolution);
  printer.setOutputFormat(QPrinter::PdfFormat);
  const std::string all = dir.File("all.pdf");
  printer.setOutputFileName(QString::fromStdString(all));
  std::string error;
  ASSERT_EQ(output.PrintOn(printer, doc, "正在打印…", &error), PrintEnd::Printed) << error;
  const int pages = Pages(all);
  ASSERT_GE(pages, 3);
  const std::string text = Text(all);
  EXPECT_NE(text.find("中文备注1"), std::string::npos);
  EXPECT_NE(text.find("中文备注400"), std::string::npos);
  EXPECT_NE(text.find("第1页/共" + std::to_string(pages) + "页"), std::string::npos);
  EXPECT_NE(text.find("第" + std::to_string(pages) + "页/共" + std::to_string(pages) + "页"), std::string::npos);

  // Pages 2 and 3 alone: their numbers still count the whole document.
  const std::string range = dir.File("range.pdf");
  // The same printer is used again with a new file name, so the first PDF stays as it was. The
  // range setting and the page numbers are both needed to limit the output.
  printer.setOutputFileName(QString::fromStdString(range));
  printer.setPrintRange(QPrinter::PageRange);
  printer.setFromTo(2, 3);
  ASSERT_EQ(output.PrintOn(printer, doc, "正在打印…", &error), PrintEnd::Printed) << error;
  EXPECT_EQ(Pages(range), 2);
  const std::string part = Text(range);
  EXPECT_EQ(part.find("第1页"), std::string::npos);
  EXPECT_NE(part.find("第2页/共" + std::to_string(pages) + "页"), std::string::npos);
  EXPECT_NE(part.find("第3页/共" + std::to_string(pages) + "页"), std::string::npos);
}

TEST_F(Print, PreviewShowsThePages) {
  int shown = 0;
  // Has to be set up before Preview(), which holds this thread until the dialog closes. The pages
  // are laid out after the dialog opens, hence the wait; if no dialog came, shown would stay 0 and
  // fail the check.
  WhenDialogOpens<QPrintPreviewDialog>([&](QPrintPreviewDialog& dialog) {
    auto* pages = dialog.findChild<QPrintPreviewWidget*>();
    ASSERT_NE(pages, nullptr);
    WaitUntil([&] { return pages->pageCount() > 0; });
    shown = pages->pageCount();
    dialog.reject();
  });
  output.Preview(doc, "正在准备打印…");
  EXPECT_GE(shown, 3);
}

}  // namespace
}  // namespace iom::test
