// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Logic of the help box: one editable text that starts empty and gets the short
// description appended when the box opens. Edits are discarded on closing.
#include <string>

#include "platform/Translate.h"

namespace iom {

class HelpDialog {
 public:
  static constexpr const char* kCaption = N_("帮助");
  static constexpr const char* kDescription = N_("简单说明：使用本软件配置输入输出模块。");

  void Start() { m_text += Tr(kDescription); }
  std::string m_text;
};

// The About box: the program's icon and a greeting from the maker.
std::string AboutGreeting();

// What the About box shows beside the icon: the greeting, the program's version line,
// its licence and where its settings are kept.
struct AboutContent {
  std::string greeting;
  std::string version;
  std::string settings_file;
  std::string licence;
};

}  // namespace iom
