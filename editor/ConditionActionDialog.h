// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Logic of the condition/action editor: edits one Instruction field by field as the
// user works; remote-control codes can be learned from the module.
//
// A view renders State() and forwards the user's own actions as the On... events
// (never the changes it makes itself while rendering). Start() runs once, before the
// dialog is shown. The caller may set m_entry before Start() (to modify an entry) and
// reads it back once State().result is Ok.
#include <cstdint>
#include <functional>
#include <string>

#include "editions/Edition.h"
#include "editor/EditorState.h"
#include "link/ModuleHost.h"
#include "model/Instruction.h"
#include "platform/Prompter.h"

namespace iom {

class ConditionActionDialog : public ReportReceiver {
 public:
  // `remotes` may be null (no module at hand): remote reports are then never requested.
  ConditionActionDialog(Edition edition, RemoteReportService* remotes, Prompter& prompter);
  // Leaves no dangling report window behind.
  ~ConditionActionDialog() override;
  ConditionActionDialog(const ConditionActionDialog&) = delete;
  ConditionActionDialog& operator=(const ConditionActionDialog&) = delete;

  const EditorState& State() const { return m_state; }
  // Called after every change of State(), also for a report from the module.
  void SetChangedCallback(std::function<void()> callback) { m_changed = std::move(callback); }

  void Start();

  // The side: radio 1026 (0) or 1027 (1), or the check box 1024 unticked (0) or ticked (1).
  void OnSideClicked(int side);
  void OnHeadClicked(bool checked);        // 1008, its new state
  void OnOrPreviousClicked(bool checked);  // 1009, its new state
  void OnKindSelected(int index);
  void OnKindTextEdited(const std::string& text);
  void OnParam1Selected(int index);
  void OnParam2Selected(int index);
  void OnParam3Selected(int index);
  void OnParam3Edited(const std::string& text);
  void OnParam4Edited(const std::string& text);
  void OnRemarkEdited(const std::string& text);
  void OnParam3Focused();
  void OnParam4Focused();
  // MSG_MODULE_REPORT: a remote-control report (parameter, code).
  void OnModuleReport(std::uint32_t first, std::uint32_t second) override;
  void OnOk();
  void OnCancel();  // the Cancel button, Escape or the close box

  Instruction m_entry;
  int m_or_check = 0;
  int m_head_check = 0;
  int m_side = 0;

 private:
  bool IsOpen() const { return m_state.result == EditorResult::Open; }
  void Push();
  void Pull();
  void ApplySide();
  // The side in m_side becomes the entry's; captions, the kind list and the fields follow it.
  void ShowSide();
  void FillKindList();
  void FillParameterFields();
  void FillCodeList(ComboState& combo, const std::function<std::string(int)>& name_of, int code);
  void StoreParam3FromText();
  void StoreParam4FromText();
  bool ShowsWirelessKind() const;
  bool ShowsInfraredKind() const;
  bool ShowsLearnableKind() const;
  void RequestRemoteReport();
  void ReleaseReportWindow();
  void Changed();

  Edition m_edition;
  RemoteReportService* m_remotes;
  Prompter& m_prompter;
  EditorState m_state;
  std::function<void()> m_changed;
};

}  // namespace iom
