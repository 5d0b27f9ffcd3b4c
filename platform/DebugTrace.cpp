// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/DebugTrace.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace iom {

// Prints printf-style traces to standard error when an environment variable, read once at the
// first call, switches them on.
bool DebugTraceEnabled() {
  static const bool enabled = [] {
    const char* v = std::getenv("IOMCONF_DEBUG");
    // An empty value counts as off, like "0"; "00" switches tracing on.
    return v != nullptr && *v != '\0' && std::strcmp(v, "0") != 0;
  }();
  return enabled;
}

void DebugTrace(const char* format, ...) {
  if (!DebugTraceEnabled()) return;
  va_list args;
  va_start(args, format);
  std::vfprintf(stderr, format, args);
  va_end(args);
}

}  // namespace iom
