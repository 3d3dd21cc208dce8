/*
 * Converts Unix seconds to a local day count and prints such a date to the nearest sample period.
 * The printing works in whole units of the last decimal, whose number comes from the period, so
 * rounding carries correctly into seconds, minutes and the day.
 */
#include "components/detectors/common/event_time.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <ctime>

namespace corvane::dsp {

int PeriodDecimals(double period) {
  char text[64];
  std::snprintf(text, sizeof text, "%f", period);
  const char* point = std::strchr(text, '.');
  if (!point) return 0;
  // The dot is at point[0], so point[decimals] is the last digit: "0.010000" goes from 6 down to
  // 2.
  int decimals = static_cast<int>(std::strlen(point + 1));
  while (decimals > 0 && point[decimals] == '0') --decimals;
  return decimals;
}

double LocalDateOfUnixSeconds(double seconds) {
  if (!std::isfinite(seconds)) return 0.0;
  // Rounding down keeps the fraction from 0 up to 1 for times before 1970 too.
  const double whole = std::floor(seconds);
  const std::time_t t = static_cast<std::time_t>(whole);
  std::tm local{};
  long offset = 0;
  // The offset includes daylight saving time; if the conversion fails it stays 0 and the date is
  // in UTC.
  if (localtime_r(&t, &local)) offset = local.tm_gmtoff;
  return kDaysFrom1899To1970 + (whole + static_cast<double>(offset)) / 86400.0 + (seconds - whole) / 86400.0;
}

std::string FormatEventTime(double date, double period) {
  if (!std::isfinite(date)) return {};
  const bool fraction = period > 0.0 && period < 1.0;
  int decimals = fraction ? PeriodDecimals(period) : 0;
  // A period that prints as 0.000000 has no decimals and falls back to whole seconds.
  const double step = fraction && decimals > 0 ? period : 1.0;
  if (step == 1.0) decimals = 0;
  // The time in units of the last printed decimal, taken to the nearest step.
  std::int64_t unitsPerSecond = 1;
  for (int i = 0; i < decimals; ++i) unitsPerSecond *= 10;
  const double seconds = date * 86400.0;
  const double steps = std::nearbyint(seconds / step);
  // With a period of 0.0025, 1.0031 s is 401 steps, or 10025 units of 0.0001 s.
  const double units = std::nearbyint(steps * step * static_cast<double>(unitsPerSecond));
  // Dates the calendar below cannot carry give no text.
  if (!(std::fabs(units) < 9.0e15)) return {};
  const std::int64_t total = static_cast<std::int64_t>(units);
  const std::int64_t unitsPerDay = 86400 * unitsPerSecond;
  std::int64_t day = total / unitsPerDay;
  std::int64_t inDay = total % unitsPerDay;
  // Division truncates towards zero, so a date of -0.25 is first day 0 and -21600 s, then day -1
  // at 18:00.
  if (inDay < 0) {
    inDay += unitsPerDay;
    --day;
  }
  using namespace std::chrono;
  const year_month_day ymd{sys_days{days{day - static_cast<std::int64_t>(kDaysFrom1899To1970)}}};
  const std::int64_t wholeSeconds = inDay / unitsPerSecond;
  const std::int64_t part = inDay % unitsPerSecond;
  char text[96];
  int n = std::snprintf(text, sizeof text, "%02u.%02u.%d %02d:%02d:%02d", static_cast<unsigned>(ymd.day()),
                        static_cast<unsigned>(ymd.month()), static_cast<int>(ymd.year()),
                        static_cast<int>(wholeSeconds / 3600), static_cast<int>(wholeSeconds / 60 % 60),
                        static_cast<int>(wholeSeconds % 60));
  if (decimals > 0 && n > 0 && n < static_cast<int>(sizeof text)) {
    // Zero padding keeps the place value: part 5 with two decimals prints ".05".
    std::snprintf(text + n, sizeof text - static_cast<std::size_t>(n), ".%0*lld", std::min(decimals, 6),
                  static_cast<long long>(part));
  }
  return text;
}

}  // namespace corvane::dsp
