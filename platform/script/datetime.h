#pragma once
// Dates as the language keeps them: a double counting days from 30 December
// 1899, the fraction being the time of day.

#include <string>
#include <string_view>

namespace orv::script {

struct CivilTime {
    int year = 1899, month = 12, day = 30;
    int hour = 0, minute = 0, second = 0;
};

// Days for a calendar date; months and days outside their range roll over
// (month 13 is January of the next year, day 0 the last day of the month before).
double dateSerial(int year, int month, int day);
double timeSerial(int hour, int minute, int second);
CivilTime toCivil(double date);
double fromCivil(const CivilTime& c);
// 1 = Sunday ... 7 = Saturday.
int weekday(double date);
// Text of a date: "dd.mm.yyyy", "h:mm:ss" or both; a date of day 0 shows only its time.
std::string formatDate(double date);
// Reads "dd.mm.yyyy", "yyyy-mm-dd", "mm/dd/yyyy", each with an optional time,
// or a time alone ("h:mm[:ss]" with an optional AM/PM).
bool parseDate(std::string_view text, double& out);
// Local time now, as a date.
double nowDate();

}  // namespace orv::script
