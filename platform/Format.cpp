// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/Format.h"

#include <cstdarg>
#include <cstdio>

namespace iom {

std::string Format(const char* format, ...) {
  // Most texts fit the buffer on the stack; a longer one is made again at its size.
  char buffer[256];
  va_list args;
  va_start(args, format);
  va_list again;
  va_copy(again, args);
  const int length = std::vsnprintf(buffer, sizeof buffer, format, args);
  va_end(args);
  std::string text;
  if (length < 0) {
    text.clear();
  } else if (static_cast<std::size_t>(length) < sizeof buffer) {
    text.assign(buffer, static_cast<std::size_t>(length));
  } else {
    text.resize(static_cast<std::size_t>(length));
    std::vsnprintf(text.data(), text.size() + 1, format, again);
  }
  va_end(again);
  return text;
}

}  // namespace iom
