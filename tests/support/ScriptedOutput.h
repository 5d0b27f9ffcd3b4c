// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A DocumentOutput for tests: printers present or not, the print dialog's answer, the
// documents printed and previewed, and progress boxes that count their steps and
// play 取消 at a chosen step.
#include <memory>
#include <string>
#include <vector>

#include "app/DocumentOutput.h"

namespace iom::test {

class ScriptedOutput : public DocumentOutput {
 public:
  bool has_printer = true;
  PrintEnd print_end = PrintEnd::Printed;
  std::string print_error;
  std::vector<ExportDocument> printed, previewed;
  std::vector<std::string> work_labels;
  // The step (counted over all boxes, from 1) at which the user chooses 取消; 0: never.
  int cancel_at_step = 0;
  int steps = 0;
  int last_permille = -1;

  std::unique_ptr<WorkProgress> StartWork(const std::string& label) override {
    work_labels.push_back(label);
    return std::make_unique<Box>(*this);
  }
  bool HasPrinter() override { return has_printer; }
  PrintEnd Print(const ExportDocument& doc, const std::string&, std::string* error) override {
    printed.push_back(doc);
    if (print_end == PrintEnd::Failed) *error = print_error;
    return print_end;
  }
  void Preview(const ExportDocument& doc, const std::string&) override { previewed.push_back(doc); }

 private:
  class Box : public WorkProgress {
   public:
    explicit Box(ScriptedOutput& out) : m_out(out) {}
    bool Step(int permille) override {
      m_out.last_permille = permille;
      ++m_out.steps;
      if (m_out.cancel_at_step > 0 && m_out.steps >= m_out.cancel_at_step) m_cancelled = true;
      return !m_cancelled;
    }

   private:
    ScriptedOutput& m_out;
    bool m_cancelled = false;
  };
};

}  // namespace iom::test
