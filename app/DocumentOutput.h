// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What the window needs of the desktop to hand the export document over: its printers,
// the print dialog and the print preview, and a progress box with 取消 for long work.
// The GUI implements it with the toolkit's print support (gui/QtDocumentOutput); what
// is printed and which box tells the user how it went are decided by MainWindow
// (MainWindowExport.cpp) and tested with a scripted output.
#include <memory>
#include <string>

#include "app/ExportDocument.h"

namespace iom {

// Long work under way. The box with its bar and 取消 appears once the work has lasted
// half a second; destroying this closes it.
class WorkProgress {
 public:
  virtual ~WorkProgress() = default;
  // `permille` of the work is done (0 to 1000). False once the user chose 取消.
  virtual bool Step(int permille) = 0;
};

enum class PrintEnd { Printed, Cancelled, Failed };

class DocumentOutput {
 public:
  virtual ~DocumentOutput() = default;
  // A progress box for work labelled `label` ("正在导出…").
  virtual std::unique_ptr<WorkProgress> StartWork(const std::string& label) = 0;
  // Whether the desktop knows a printer to print on.
  virtual bool HasPrinter() = 0;
  // The print dialog (printer, paper, orientation, page range); on its OK the pages,
  // under a progress box labelled `label`. Failed: `error` says why.
  virtual PrintEnd Print(const ExportDocument& doc, const std::string& label, std::string* error) = 0;
  // The print preview, modal; its own print button prints what it shows.
  virtual void Preview(const ExportDocument& doc, const std::string& label) = 0;
};

}  // namespace iom
