// The date-time text of a detected event, shared by the detectors' onset and
// event-time outputs and their result files.
//
// A date is a count of days since 30 December 1899 in local time (the fraction
// is the time of day). The text is "%d.%m.%Y " with the hours, minutes and
// seconds, the date taken to the nearest sample period first; a period below
// one second adds the seconds' fraction with as many decimals as the period
// has: at 100 Hz an onset reads "05.03.2012 14:07:31.37".
#pragma once

#include <string>

namespace corvane::dsp {

// Days from 30 December 1899 to 1 January 1970.
inline constexpr double kDaysFrom1899To1970 = 25569.0;

// The local date of a time in seconds since 1970 (the data server's start).
double LocalDateOfUnixSeconds(double seconds);

// The text of the date at the sample period (seconds). A period that is not
// strictly between 0 and 1 prints whole seconds. A date that is not finite
// gives an empty text.
std::string FormatEventTime(double date, double period);

// How many decimals the period has ("%f" without its trailing zeros): 0.01
// has 2, 0.0025 has 4, 1/3 has 6.
int PeriodDecimals(double period);

}  // namespace corvane::dsp
