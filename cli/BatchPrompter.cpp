// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/BatchPrompter.h"

namespace iom::cli {

// Answers at once, Yes to a yes/no box and Ok otherwise, keeping the latest warning or stop text
// until Clear.
MsgAnswer BatchPrompter::Show(const MessageSpec& box) {
  if (box.icon == MsgIcon::Warning || box.icon == MsgIcon::Stop) m_failure = box.text;
  return box.buttons == MsgButtons::YesNo ? MsgAnswer::Yes : MsgAnswer::Ok;
}

void BatchPrompter::Clear() {
  m_failure.clear();
}

}  // namespace iom::cli
