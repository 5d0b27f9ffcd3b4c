// SPDX-License-Identifier: GPL-3.0-or-later
#include "editor/ConditionActionDialog.h"

#include "editor/ValueFields.h"
#include "model/Catalogue.h"
#include "platform/Translate.h"

namespace iom {

ConditionActionDialog::ConditionActionDialog(Edition edition, RemoteReportService* remotes, Prompter& prompter)
    : m_edition(edition), m_remotes(remotes), m_prompter(prompter) {
  // The serial-only edition shows the side as one check box, so ApplySide gives it a caption
  // there.
  m_state.side_is_check_box = edition == Edition::SerialOnly;
}

// Without this the report service could keep a pointer to a destroyed dialog as its report window.
ConditionActionDialog::~ConditionActionDialog() { ReleaseReportWindow(); }

void ConditionActionDialog::Start() {
  m_head_check = m_entry.m_head ? 1 : 0;
  m_or_check = m_entry.m_or_previous ? 1 : 0;
  // Any non-zero flag becomes 1, so a stored m_is_action of 5 opens as side 1.
  m_side = m_entry.m_is_action ? 1 : 0;
  Push();
  // The side control is read back first, which settles m_is_action to 0 or 1.
  Pull();
  ShowSide();
}

void ConditionActionDialog::OnSideClicked(int side) {
  if (!IsOpen()) return;
  // Kind and parameter codes are kept: they are now read with the other side's tables.
  m_state.side = side != 0 ? 1 : 0;
  Pull();
  ShowSide();
}

// Works from m_side, so callers Pull first. m_is_action is written before the rest because
// ApplySide, FillKindList and FillParameterFields all read it to choose between the action and
// condition tables.
void ConditionActionDialog::ShowSide() {
  m_entry.m_is_action = static_cast<std::uint8_t>(m_side);
  ApplySide();
  FillKindList();
  FillParameterFields();
  Pull();
  Changed();
}

void ConditionActionDialog::OnHeadClicked(bool checked) {
  if (!IsOpen()) return;
  // The click goes into m_state, Pull turns it into m_head_check, and the entry is written from
  // that; without the Pull the old value would be stored.
  m_state.head.checked = checked;
  Pull();
  m_entry.m_head = m_head_check == 1 ? 1 : 0;
  Changed();
}

void ConditionActionDialog::OnOrPreviousClicked(bool checked) {
  // The control is hidden for actions, so a click that still arrives leaves the entry's flag
  // alone.
  if (!IsOpen() || !m_state.or_previous.visible) return;
  m_state.or_previous.checked = checked;
  Pull();
  m_state.or_previous.caption = Tr(m_or_check == 1 ? kOrPreviousOrCaption : kOrPreviousAndCaption);
  m_entry.m_or_previous = m_or_check == 1 ? 1 : 0;
  Changed();
}

void ConditionActionDialog::OnKindSelected(int index) {
  if (!IsOpen() || !m_state.kind.HasEntry(index)) return;
  m_state.kind.Select(index);
  // List rows count from 0 and codes from 1, so row 17 stores kind 18; the parameter handlers
  // shift in the same way.
  const int kind = index + 1;
  auto& body = m_entry.m_body;
  body[kBodyKind] = static_cast<std::uint8_t>(kind);
  // The former kind's parameter codes belong to other tables, so both go back to code 1, the first
  // row.
  body[kBodyParam1] = 1;
  body[kBodyParam2] = 1;
  // Only body 3 of the value area starts afresh; the other value bytes stay.
  const bool switch_state = !m_entry.m_is_action && kind == kConditionSwitchStateKind;
  body[kBodyValue] = switch_state ? kInitialSwitchState : 0;
  // The remark is blank only for a moment: FillParameterFields puts back m_entry.m_remark, which a
  // change of kind keeps.
  for (ComboState* field : {&m_state.param1, &m_state.param2, &m_state.param3, &m_state.param4, &m_state.remark})
    field->text.clear();
  FillParameterFields();
  Changed();
  RequestRemoteReport();
}

void ConditionActionDialog::OnKindTextEdited(const std::string& text) {
  if (!IsOpen()) return;
  // The kind code in the entry stays as it was. The text still counts for ShowsLearnableKind, so
  // typing a kind's name can decide whether a report is asked for.
  m_state.kind.text = text;
  Changed();
}

void ConditionActionDialog::OnParam1Selected(int index) {
  if (!IsOpen() || !m_state.param1.HasEntry(index)) return;
  m_state.param1.Select(index);
  m_entry.m_body[kBodyParam1] = static_cast<std::uint8_t>(index + 1);
  Changed();
}

void ConditionActionDialog::OnParam2Selected(int index) {
  if (!IsOpen() || !m_state.param2.HasEntry(index)) return;
  m_state.param2.Select(index);
  m_entry.m_body[kBodyParam2] = static_cast<std::uint8_t>(index + 1);
  Changed();
}

void ConditionActionDialog::OnParam3Selected(int index) {
  if (!IsOpen() || !m_state.param3.HasEntry(index)) return;
  m_state.param3.Select(index);
  // Only condition kind 18 has a list here: its switch states.
  if (!m_entry.m_is_action && m_entry.m_body[kBodyKind] == kConditionSwitchStateKind)
    m_entry.m_body[kBodyValue] = static_cast<std::uint8_t>(index + 1);
  Changed();
}

void ConditionActionDialog::OnParam3Edited(const std::string& text) {
  if (!IsOpen()) return;
  m_state.param3.text = text;
  StoreParam3FromText();
  Changed();
}

void ConditionActionDialog::OnParam4Edited(const std::string& text) {
  if (!IsOpen()) return;
  m_state.param4.text = text;
  StoreParam4FromText();
  Changed();
}

void ConditionActionDialog::OnRemarkEdited(const std::string& text) {
  if (!IsOpen()) return;
  m_state.remark.text = text;
  m_entry.m_remark = text;
  Changed();
}

void ConditionActionDialog::OnParam3Focused() {
  if (IsOpen()) RequestRemoteReport();
}

void ConditionActionDialog::OnParam4Focused() {
  if (IsOpen()) RequestRemoteReport();
}

void ConditionActionDialog::OnModuleReport(std::uint32_t first, std::uint32_t second) {
  // A report for a kind that has since been changed is of no use here.
  if (!IsOpen() || !ShowsLearnableKind()) return;
  // Numbers from the module take the same route as typed text, so StoreParam3 and StoreParam4
  // apply the same rules to both.
  m_state.param3.text = std::to_string(first);
  m_state.param4.text = std::to_string(second);
  StoreParam3FromText();
  StoreParam4FromText();
  Changed();
}

void ConditionActionDialog::OnOk() {
  if (!IsOpen()) return;
  // The report window is given up before Changed runs, so the callback there finds the dialog
  // already detached from the service.
  ReleaseReportWindow();
  Pull();
  m_state.result = EditorResult::Ok;
  Changed();
}

void ConditionActionDialog::OnCancel() {
  if (!IsOpen()) return;
  ReleaseReportWindow();
  m_state.result = EditorResult::Cancel;
  Changed();
}

// Push copies members to controls and Pull copies controls to members. A control added to one
// belongs in the other too, or the two copies would drift apart.
void ConditionActionDialog::Push() {
  m_state.side = m_side;
  m_state.head.checked = m_head_check == 1;
  m_state.or_previous.checked = m_or_check == 1;
}

void ConditionActionDialog::Pull() {
  m_side = m_state.side;
  m_head_check = m_state.head.checked ? 1 : 0;
  m_or_check = m_state.or_previous.checked ? 1 : 0;
}

void ConditionActionDialog::ApplySide() {
  const bool action = m_entry.m_is_action != 0;
  if (m_state.side_is_check_box) m_state.side_check_caption = Tr(action ? kSideActionText : kSideConditionText);
  m_state.head.caption = Tr(action ? kHeadActionCaption : kHeadConditionCaption);
  // For a condition the caption starts from kOrPreviousCaption whatever the box holds; the and/or
  // wording comes with a click in OnOrPreviousClicked.
  if (!action) m_state.or_previous.caption = Tr(kOrPreviousCaption);
  m_state.or_previous.visible = !action;
}

void ConditionActionDialog::FillKindList() {
  const bool action = m_entry.m_is_action != 0;
  const Edition edition = m_edition;
  m_state.kind.Reset();
  m_state.kind.items = BuildOptionList([action, edition](int code) {
    return action ? ActionKindName(code, 0).name : ConditionKindName(edition, code, 0).name;
  });
  m_state.kind.Select(m_entry.m_body[kBodyKind] - 1);
}

void ConditionActionDialog::FillCodeList(ComboState& combo, const std::function<std::string(int)>& name_of,
                                         int code) {
  combo.Reset();
  combo.items = BuildOptionList(name_of);
  combo.Select(code - 1);
}

void ConditionActionDialog::FillParameterFields() {
  const int kind = m_entry.m_body[kBodyKind];
  const Edition edition = m_edition;
  if (m_entry.m_is_action) {
    if (kind != 0) {
      FillCodeList(m_state.param1, [kind](int code) { return ActionParam1Name(kind, code); },
                   m_entry.m_body[kBodyParam1]);
      FillCodeList(m_state.param2, [kind](int code) { return ActionParam2Name(kind, code); },
                   m_entry.m_body[kBodyParam2]);
      m_state.param3.Reset();
      m_state.param4.Reset();
      m_state.remark.Reset();
    }
    if (Param3Field(m_entry, edition) != ValueField::None) m_state.param3.text = ActionParam3Text(m_entry);
    if (HasParam4(m_entry, edition)) m_state.param4.text = ActionParam4Text(m_entry);
  } else if (kind != 0) {
    FillCodeList(m_state.param1, [edition, kind](int code) { return ConditionParam1Name(edition, kind, code); },
                 m_entry.m_body[kBodyParam1]);
    FillCodeList(m_state.param2, [edition, kind](int code) { return ConditionParam2Name(edition, kind, code); },
                 m_entry.m_body[kBodyParam2]);
    // Code 0 asks for row -1, because the stored value is shown through ConditionValueText on the
    // next line and not by a list row.
    FillCodeList(m_state.param3, [edition, kind](int code) { return ConditionStateName(edition, kind, code); }, 0);
    m_state.param3.text = ConditionValueText(edition, m_entry.m_body);
    // A value left in parameter 4 by the other side would look like part of this entry.
    m_state.param4.text = HasParam4(m_entry, edition) ? std::to_string(m_entry.Value2()) : "";
  }
  m_state.remark.text = m_entry.m_remark;
}

void ConditionActionDialog::StoreParam3FromText() {
  StoreParam3(m_entry, m_state.param3.text, m_edition, m_prompter);
}

void ConditionActionDialog::StoreParam4FromText() { StoreParam4(m_entry, m_state.param4.text, m_edition); }

bool ConditionActionDialog::ShowsWirelessKind() const {
  // Goes by the text on show and not by the stored kind code, and accepts the name from either
  // side's table, so one test serves conditions and actions; ShowsInfraredKind works alike.
  const std::string& text = m_state.kind.text;
  return text == ConditionKindName(m_edition, kConditionWirelessKind, 0).name ||
         text == ActionKindName(kActionWirelessKind, 0).name;
}

bool ConditionActionDialog::ShowsInfraredKind() const {
  const std::string& text = m_state.kind.text;
  return text == ConditionKindName(m_edition, kConditionInfraredKind, 0).name ||
         text == ActionKindName(kActionInfraredKind, 0).name;
}

bool ConditionActionDialog::ShowsLearnableKind() const {
  // Infrared counts only in an edition that can learn it; RequestRemoteReport applies the same
  // test, so requests and accepted reports cover the same kinds.
  return ShowsWirelessKind() || (ShowsInfraredKind() && HasInfraredLearning(m_edition));
}

void ConditionActionDialog::RequestRemoteReport() {
  if (m_remotes == nullptr) return;
  if (ShowsWirelessKind()) {
    m_remotes->RequestRemoteReport(RemoteKind::Wireless, this);
  } else if (ShowsInfraredKind() && HasInfraredLearning(m_edition)) {
    m_remotes->RequestRemoteReport(RemoteKind::Infrared, this);
  }
}

void ConditionActionDialog::ReleaseReportWindow() {
  // Another window may hold the reports by now, and its claim must not be cleared, so nothing
  // happens unless this dialog is the current one.
  if (m_remotes != nullptr && m_remotes->ReportWindow() == this) m_remotes->SetReportWindow(nullptr);
}

void ConditionActionDialog::Changed() {
  // The count rises before the callback, so a listener sees the new revision; m_changed may be
  // empty.
  ++m_state.revision;
  if (m_changed) m_changed();
}

}  // namespace iom
