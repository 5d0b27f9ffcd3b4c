// SPDX-License-Identifier: GPL-3.0-or-later
#include "link/ModuleTime.h"
#include "platform/Translate.h"

#include <cstdio>

namespace iom {

namespace {

// Days and time of day both come from this divisor, so each day is exactly 86400 seconds; leap
// seconds have no place in the count.
constexpr std::uint32_t kSecondsPerDay = 86400;
constexpr unsigned kEpochWeekday = 4;  // 1970-01-01 was a Thursday

const char* const kWeekdayNames[] = {N_("星期日"), N_("星期一"), N_("星期二"), N_("星期三"), N_("星期四"), N_("星期五"), N_("星期六")};

}  // namespace

CalendarTime BreakDownModuleTime(std::uint32_t seconds) {
  const std::uint32_t days = seconds / kSecondsPerDay;
  const std::uint32_t rest = seconds % kSecondsPerDay;
  CalendarTime t{};
  t.hour = rest / 3600;
  t.minute = rest / 60 % 60;
  t.second = rest % 60;
  // Day 0 must give 4. For 2015-01-01, days is 16436, and (16436 + 4) % 7 = 4, Thursday.
  t.weekday = (days + kEpochWeekday) % 7;

  // Civil date from a day count, with years starting on March 1st so that the leap
  // day is the last day of the year. 719468 days lie between 0000-03-01 and 1970-01-01.
  const std::uint64_t z = std::uint64_t{days} + 719468;
  // The Gregorian calendar repeats every 400 years, or 146097 days. A 32-bit clock only reaches
  // eras 4 and 5.
  const std::uint64_t era = z / 146097;
  const std::uint64_t day_of_era = z - era * 146097;
  // The corrections take out leap days before dividing by 365. On the era's last day, 146096, they
  // leave 145999 and so year 399; without the final term the result would be 400.
  const std::uint64_t year_of_era =
      (day_of_era - day_of_era / 1460 + day_of_era / 36524 - day_of_era / 146096) / 365;
  const std::uint64_t day_of_year = day_of_era - (365 * year_of_era + year_of_era / 4 - year_of_era / 100);
  // Five months from March span 153 days. Day 306 gives (1530 + 2) / 153 = 10, which becomes
  // January, day 1.
  const std::uint64_t month_from_march = (5 * day_of_year + 2) / 153;
  t.day = static_cast<unsigned>(day_of_year - (153 * month_from_march + 2) / 5 + 1);
  t.month = static_cast<unsigned>(month_from_march < 10 ? month_from_march + 3 : month_from_march - 9);
  // January and February close a year that began the previous March, hence the extra one.
  t.year = static_cast<unsigned>(year_of_era + era * 400 + (t.month <= 2 ? 1 : 0));
  return t;
}

// The remainder keeps any argument inside the table. Translation happens here, at each call, since
// the table holds the source strings.
const char* WeekdayName(unsigned weekday) { return Tr(kWeekdayNames[weekday % 7]); }

std::string ModuleTimeText(std::uint32_t seconds) {
  const CalendarTime t = BreakDownModuleTime(seconds);
  char text[160];
  // A translated format must keep these conversions in the same order, because the arguments are
  // matched by position.
  std::snprintf(text, sizeof text, Tr("模块的当前时间为：%u年%u月%u日%u时%u分%u秒，%s"), t.year, t.month, t.day, t.hour,
                t.minute, t.second, WeekdayName(t.weekday));
  return text;
}

std::string ModuleClockText(std::uint32_t seconds, char between) {
  const CalendarTime t = BreakDownModuleTime(seconds);
  char text[64];
  std::snprintf(text, sizeof text, "%04u-%02u-%02u%c%02u:%02u:%02u", t.year, t.month, t.day, between, t.hour, t.minute,
                t.second);
  return text;
}

}  // namespace iom
