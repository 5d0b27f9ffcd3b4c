// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// DocumentOutput on Qt: the printers the toolkit's print support finds (CUPS), its
// print dialog and print preview, the export document painted on the printer's pages
// (DocumentPainter), and a QProgressDialog with 取消 for long work.
#include <QPointer>
#include <QWidget>

#include "app/DocumentOutput.h"

class QPrinter;

namespace iom::gui {

class QtDocumentOutput : public DocumentOutput {
 public:
  explicit QtDocumentOutput(QWidget* owner = nullptr) : m_owner(owner) {}
  void SetOwner(QWidget* owner) { m_owner = owner; }

  std::unique_ptr<WorkProgress> StartWork(const std::string& label) override;
  bool HasPrinter() override;
  PrintEnd Print(const ExportDocument& doc, const std::string& label, std::string* error) override;
  void Preview(const ExportDocument& doc, const std::string& label) override;

  // The pages on `printer` as its page range asks, under a progress box: what Print
  // does once its dialog was accepted (tests print this way to a PDF file).
  PrintEnd PrintOn(QPrinter& printer, const ExportDocument& doc, const std::string& label, std::string* error);

  // The progress box's delay: it shows once the work has lasted this long.
  static constexpr int kProgressDelayMs = 500;

 private:
  QWidget* Parent() const;

  QPointer<QWidget> m_owner;
};

}  // namespace iom::gui
