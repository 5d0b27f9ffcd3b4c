// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/RelayCommandDialog.h"

#include "app/NumberField.h"
#include "tools/RelayCommand.h"
#include "platform/Translate.h"

namespace iom {

RelayCommandDialog::RelayCommandDialog(Edition edition, Prompter& prompter)
    : m_edition(edition), m_prompter(prompter) {
  for (int i = 0; i <= 255; ++i) controls.addresses.push_back(std::to_string(i));
  for (const RelayFunction& f : kRelayFunctions) controls.functions.emplace_back(Tr(f.name));
}

bool RelayCommandDialog::ReadFields() {
  // The data fields hold one byte each; a bad entry stops the reading there, and that
  // field and the ones read after it keep their earlier values.
  for (int index : {2, 3, 0, 1}) {
    NumberFieldResult r = CheckNumberField(controls.data[static_cast<std::size_t>(index)], 0, 255);
    if (!r.ok) {
      m_prompter.Message(OutOfRangeMessage(0, 255), AppTitle(m_edition), MsgButtons::Ok, MsgIcon::Warning);
      return false;
    }
    m_data[static_cast<std::size_t>(index)] = static_cast<std::uint8_t>(r.value);
  }
  return true;
}

void RelayCommandDialog::WriteFields() {
  for (std::size_t i = 0; i < m_data.size(); ++i) controls.data[i] = std::to_string(m_data[i]);
}

void RelayCommandDialog::OnGenerate() {
  ReadFields();  // generation goes on with the values that were read
  // The board address is the selected entry; a typed text that names an entry counts as
  // that entry, and with none the byte is 0xFF, as the list reports no selection.
  int selection = controls.address_selection;
  if (selection < 0) {
    NumberFieldResult typed = CheckNumberField(controls.address_text, 0, 255);
    if (typed.ok && std::to_string(typed.value) == controls.address_text) selection = static_cast<int>(typed.value);
  }
  m_address = static_cast<std::uint8_t>(selection & 0xFF);
  std::optional<RelayCommand> command =
      BuildRelayCommand(m_address, controls.function_text, m_data[0], m_data[1], m_data[2], m_data[3]);
  if (!command) {
    m_prompter.Message(Tr(kRelayNoFunctionText), Tr(kNoticeCaption), MsgButtons::Ok, MsgIcon::Warning);
    return;
  }
  controls.output = FormatRelayCommand(*command);
  WriteFields();
}

bool RelayCommandDialog::OnOk() { return ReadFields(); }

}  // namespace iom
