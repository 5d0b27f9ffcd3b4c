// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The system clock, behind an interface so that tests can fix the time.
#include <cstdint>
#include <functional>

namespace iom {

// Seconds since 1970-01-01 00:00:00 UTC.
using ClockFn = std::function<std::int64_t()>;
ClockFn SystemClock();

}  // namespace iom
