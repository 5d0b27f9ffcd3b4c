#pragma once
// Logic of the condition/action editor: edits one Instruction field by field as the
// user works; remote-control codes can be learned from the module.
#include "editions/Edition.h"
#include "link/ModuleHost.h"
#include "model/Instruction.h"
#include "platform/Prompter.h"

namespace iom {

class ConditionActionDialog : public ReportReceiver {
 public:
  // `remotes` may be null (no module at hand): remote reports are then never requested.
  ConditionActionDialog(Edition edition, RemoteReportService* remotes, Prompter& prompter);

  void OnModuleReport(std::uint32_t first, std::uint32_t second) override;

  Instruction m_entry;
  int m_or_check = 0;
  int m_head_check = 0;
  int m_side = 0;

 private:
  Edition m_edition;
  RemoteReportService* m_remotes;
  Prompter& m_prompter;
};

}  // namespace iom
