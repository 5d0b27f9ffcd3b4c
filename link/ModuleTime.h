// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The module's clock value: seconds since 1970-01-01 00:00:00 counted in the module's
// local time. It is broken down into calendar fields as it stands, with no zone or
// daylight correction, so what is shown is the module's local time.
#include <cstdint>
#include <string>

namespace iom {

// The computer's clock is sent as UTC plus eight hours.
constexpr std::int64_t kModuleZoneOffset = 28800;

struct CalendarTime {
  unsigned year;
  unsigned month;    // 1 to 12
  unsigned day;      // 1 to 31
  unsigned hour;
  unsigned minute;
  unsigned second;
  unsigned weekday;  // 0 Sunday to 6 Saturday
};

// Exact for every 32-bit value (1970 to 2106), independent of the C library's time_t.
CalendarTime BreakDownModuleTime(std::uint32_t seconds);

// "星期日" ... "星期六".
const char* WeekdayName(unsigned weekday);

// "模块的当前时间为：2015年1月1日8时0分0秒，星期四".
std::string ModuleTimeText(std::uint32_t seconds);

// "2015-01-01 08:00:00" (with 'T' for `between`: the ISO 8601 form of a time with no zone).
std::string ModuleClockText(std::uint32_t seconds, char between = ' ');

}  // namespace iom
