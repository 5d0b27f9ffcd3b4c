// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/Clock.h"

#include <ctime>

namespace iom {

ClockFn SystemClock() {
  return [] { return static_cast<std::int64_t>(std::time(nullptr)); };
}

}  // namespace iom
