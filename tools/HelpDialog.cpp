// SPDX-License-Identifier: GPL-3.0-or-later
#include "tools/HelpDialog.h"

#include "editions/Edition.h"

namespace iom {

std::string AboutGreeting() { return std::string(MakerName()) + "欢迎您"; }

}  // namespace iom
