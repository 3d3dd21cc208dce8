#include "components/detectors/common/event_time.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace {

using corvane::dsp::FormatEventTime;

// Days since 30 December 1899 of a civil date and time.
double Date(int year, int month, int day, int hour, int minute, double second) {
  // Days from 1970-01-01 (Howard Hinnant's days_from_civil).
  year -= month <= 2;
  const int era = (year >= 0 ? year : year - 399) / 400;
  const int yoe = year - era * 400;
  const int doy = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
  const int doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  const double days = era * 146097.0 + doe - 719468.0;
  return days + corvane::dsp::kDaysFrom1899To1970 + (hour * 3600.0 + minute * 60.0 + second) / 86400.0;
}

TEST(EventTime, TakesTheDateToTheSamplePeriodWithItsDecimals) {
  const double onset = Date(2012, 3, 5, 14, 7, 31.3749);
  struct Case {
    double date, period;
    const char* text;
  };
  for (const Case& c : {Case{onset, 0.01, "05.03.2012 14:07:31.37"}, Case{onset, 0.002, "05.03.2012 14:07:31.374"},
                        Case{onset, 0.0025, "05.03.2012 14:07:31.3750"}, Case{onset, 1.0, "05.03.2012 14:07:31"},
                        Case{onset, 0.0, "05.03.2012 14:07:31"}, Case{onset, 2.5, "05.03.2012 14:07:31"},
                        Case{Date(2012, 3, 5, 14, 7, 31.6), 1.0, "05.03.2012 14:07:32"},
                        Case{Date(2011, 12, 31, 23, 59, 59.996), 0.01, "01.01.2012 00:00:00.00"},
                        Case{Date(2026, 12, 16, 10, 15, 7.5281), 0.004, "16.12.2026 10:15:07.528"},
                        Case{Date(2026, 12, 16, 10, 15, 7.53), 0.0025, "16.12.2026 10:15:07.5300"},
                        Case{Date(2000, 2, 29, 0, 0, 5.06), 0.1, "29.02.2000 00:00:05.1"}}) {
    EXPECT_EQ(FormatEventTime(c.date, c.period), c.text) << c.period;
  }
  EXPECT_EQ(FormatEventTime(NAN, 0.01), "");
  EXPECT_EQ(FormatEventTime(INFINITY, 0.01), "");
}

TEST(EventTime, DecimalsOfAPeriod) {
  using corvane::dsp::PeriodDecimals;
  EXPECT_EQ(PeriodDecimals(0.01), 2);
  EXPECT_EQ(PeriodDecimals(0.002), 3);
  EXPECT_EQ(PeriodDecimals(0.0025), 4);
  EXPECT_EQ(PeriodDecimals(1.0 / 3.0), 6);
  EXPECT_EQ(PeriodDecimals(1.0), 0);
}

}  // namespace
