// SPDX-License-Identifier: GPL-3.0-or-later
#include "Texts.h"

namespace iom::gui {

// Looks a form's text up through Tr(); the same pointer back means no entry, and the null QString
// passes the search on.
QString FormTexts::translate(const char* /*context*/, const char* source, const char* /*disambiguation*/,
                             int /*n*/) const {
  if (source == nullptr || *source == '\0') return {};
  const char* text = Tr(source);
  return text == source ? QString() : QString::fromUtf8(text);
}

}  // namespace iom::gui
