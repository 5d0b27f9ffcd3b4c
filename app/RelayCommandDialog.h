// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Logic of the relay command generator: a board address, a function and four data
// bytes make an 8-byte relay board command, shown as hex text for a data packet.
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "editions/Edition.h"
#include "platform/Prompter.h"
#include "platform/Translate.h"

namespace iom {

class RelayCommandDialog {
 public:
  static constexpr const char* kCaption = N_("继电器指令生成");
  static constexpr const char* kNote = N_("注意：生成的数据为十六进制数据");

  RelayCommandDialog(Edition edition, Prompter& prompter);

  // What the controls show; the view keeps it in step with the widgets.
  struct Controls {
    std::vector<std::string> addresses;  // "0" ... "255"
    int address_selection = 1;           // -1: none (the user typed a text)
    std::string address_text = "1";
    std::vector<std::string> functions;  // the ten function names
    std::string function_text;           // the function box's text ("" when none chosen)
    std::array<std::string, 4> data{"0", "0", "0", "1"};  // data 1 to 4
    std::string output;
  };
  Controls controls;

  // "生成": reads the fields, builds the command and shows it in the output box.
  void OnGenerate();
  // OK: true when the dialog may close (every data field holds 0 to 255).
  bool OnOk();
  // What the caller receives after OK: the output box as it stands.
  const std::string& Output() const { return controls.output; }

 private:
  // Reads the fields in the order output, function, data 3, data 4, data 1, data 2;
  // stops at the first bad data field with the toolkit's message. False when it stopped.
  bool ReadFields();
  void WriteFields();

  Edition m_edition;
  Prompter& m_prompter;
  std::uint8_t m_address = 1;
  std::array<std::uint8_t, 4> m_data{0, 0, 0, 1};
};

}  // namespace iom
