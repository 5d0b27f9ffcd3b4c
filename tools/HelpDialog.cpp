// SPDX-License-Identifier: GPL-3.0-or-later
#include "tools/HelpDialog.h"

#include "editions/Edition.h"
#include "platform/Translate.h"

namespace iom {

// Builds the greeting by putting the maker's name before the translated welcome.
std::string AboutGreeting() { return std::string(MakerName()) + Tr("欢迎您"); }

}  // namespace iom
