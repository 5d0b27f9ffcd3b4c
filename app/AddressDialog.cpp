// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/AddressDialog.h"

#include "app/NumberField.h"

namespace iom {

// Keeps the text being edited apart from the last number that passed the check. Edits and OK run
// the same validation, so a rejected text warns the user and leaves the stored number as it was.
AddressDialog::AddressDialog(Edition edition, Prompter& prompter, std::uint8_t current)
    : m_edition(edition), m_prompter(prompter), m_text(std::to_string(current)), m_value(current) {}

bool AddressDialog::Validate() {
  NumberFieldResult r = CheckNumberField(m_text, 0, 255);
  if (!r.ok) {
    m_prompter.Message(r.message, AppTitle(m_edition), MsgButtons::Ok, MsgIcon::Warning);
    return false;
  }
  m_value = static_cast<std::uint8_t>(r.value);
  return true;
}

void AddressDialog::OnTextChanged(const std::string& text) {
  m_text = text;
  Validate();
}

bool AddressDialog::OnOk() { return Validate(); }

}  // namespace iom
