// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Logic of the target-address dialog: one field holding an unsigned number 0 to 255,
// validated whenever its text changes and again on OK.
#include <cstdint>
#include <string>

#include "editions/Edition.h"
#include "platform/Prompter.h"
#include "platform/Translate.h"

namespace iom {

class AddressDialog {
 public:
  AddressDialog(Edition edition, Prompter& prompter, std::uint8_t current);

  static constexpr const char* kCaption = "Dialog";
  static constexpr const char* kLabel = N_(" 地址：");

  const std::string& Text() const { return m_text; }
  // The user changed the field's text: it is read and validated at once.
  void OnTextChanged(const std::string& text);
  // OK: true when the dialog may close (the value is valid); the address is then Value().
  bool OnOk();
  std::uint8_t Value() const { return m_value; }

 private:
  bool Validate();

  Edition m_edition;
  Prompter& m_prompter;
  std::string m_text;
  std::uint8_t m_value;
};

}  // namespace iom
