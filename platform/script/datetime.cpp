/*
 * Converts between the script's date number and calendar fields by plain arithmetic; only nowDate
 * reads the clock. dateSerial and toCivil use a pair of day-count helpers based on 1970, and
 * kEpochOffset shifts that count to the language's day 0. fromCivil joins a day from dateSerial
 * with a fraction from timeSerial. parseDate tries the text as a time, then as a date, moving an
 * index through small readers that return false on failure.
 */
#include "platform/script/datetime.h"

#include <cctype>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <vector>

namespace orv::script {
namespace {

// Days from 1970-01-01 for a proleptic Gregorian date (month 1..12).
long long daysFromCivil(long long y, unsigned m, unsigned d) {
    // Years start in March here, so the leap day comes last. 1970-01-01 becomes year 1969, era 4,
    // yoe 369, doy 306 and doe 135080, and 4 * 146097 + 135080 - 719468 is 0.
    y -= m <= 2;
    const long long era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = static_cast<unsigned>(y - era * 400);
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + static_cast<long long>(doe) - 719468;
}

// Inverse of daysFromCivil: day 0 gives doe 135080, yoe 369, doy 306 and mp 10, which is January,
// so the year moves on from 1969 to 1970.
void civilFromDays(long long z, int& y, int& m, int& d) {
    z += 719468;
    const long long era = (z >= 0 ? z : z - 146096) / 146097;
    const unsigned doe = static_cast<unsigned>(z - era * 146097);
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const long long yy = static_cast<long long>(yoe) + era * 400;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    y = static_cast<int>(yy + (m <= 2));
}

// 1899-12-30 in days from 1970-01-01.
constexpr long long kEpochOffset = -25569;

}  // namespace

double dateSerial(int year, int month, int day) {
    long long y = year;
    long long m = month - 1;
    // Floor division, since plain division truncates toward zero: month 0 gives m = -1, the year
    // drops by one and m becomes 11, December.
    y += m >= 0 ? m / 12 : (m - 11) / 12;
    m = ((m % 12) + 12) % 12;
    const long long first = daysFromCivil(y, static_cast<unsigned>(m + 1), 1);
    // The day is an offset from the first of the month, so March 2024 with day 0 gives 29
    // February.
    return static_cast<double>(first - kEpochOffset + (day - 1));
}

double timeSerial(int hour, int minute, int second) {
    return (static_cast<double>(hour) * 3600.0 + minute * 60.0 + second) / 86400.0;
}

CivilTime toCivil(double date) {
    CivilTime c;
    // NaN and infinities cannot be converted to an integer day, so they yield the default
    // 1899-12-30 00:00:00.
    if (!std::isfinite(date)) return c;
    // Negative dates count whole days back but keep the fraction as a time of day.
    double dayPart = std::trunc(date);
    // -1.25 is day -1 at 06:00, so the fraction drops its sign.
    double frac = std::fabs(date - dayPart);
    long long secs = std::llround(frac * 86400.0);
    if (secs >= 86400) {
        secs -= 86400;
        dayPart += date < 0 ? -1 : 1;
    }
    civilFromDays(static_cast<long long>(dayPart) + kEpochOffset, c.year, c.month, c.day);
    c.hour = static_cast<int>(secs / 3600);
    c.minute = static_cast<int>(secs / 60 % 60);
    c.second = static_cast<int>(secs % 60);
    return c;
}

double fromCivil(const CivilTime& c) {
    const double d = dateSerial(c.year, c.month, c.day);
    const double t = timeSerial(c.hour, c.minute, c.second);
    // Mirrors toCivil: 29 December 1899 06:00 is -1.25, not -0.75.
    return d < 0 ? d - t : d + t;
}

int weekday(double date) {
    long long days = static_cast<long long>(std::floor(date)) + kEpochOffset;  // days from 1970-01-01 (a Thursday)
    // Adding 7 keeps the remainder of a negative day count from going below zero, and 4 is
    // Thursday. 1900-01-01 is day -25567: -3 + 7 + 4 = 8, so w is 1, Monday.
    long long w = ((days % 7) + 7 + 4) % 7;                                      // 0 = Sunday
    return static_cast<int>(w) + 1;
}

std::string formatDate(double date) {
    const CivilTime c = toCivil(date);
    char buf[64];
    const bool hasTime = c.hour != 0 || c.minute != 0 || c.second != 0;
    const bool hasDate = std::trunc(date) != 0;
    // Midnight hides the time, so 2.0 prints 01.01.1900. 0.5 prints 12:00:00, and 0 prints
    // 30.12.1899.
    if (hasDate && hasTime)
        std::snprintf(buf, sizeof buf, "%02d.%02d.%04d %d:%02d:%02d", c.day, c.month, c.year, c.hour, c.minute, c.second);
    else if (hasDate || !hasTime)
        std::snprintf(buf, sizeof buf, "%02d.%02d.%04d", c.day, c.month, c.year);
    else
        std::snprintf(buf, sizeof buf, "%d:%02d:%02d", c.hour, c.minute, c.second);
    return buf;
}

namespace {

// Stops after maxDigits digits, which keeps v small, and leaves i on the first unread character.
// Without a digit it fails and out is untouched.
bool readInt(std::string_view s, std::size_t& i, int& out, int maxDigits = 4) {
    std::size_t start = i;
    long v = 0;
    while (i < s.size() && std::isdigit(static_cast<unsigned char>(s[i])) && i - start < static_cast<std::size_t>(maxDigits)) {
        v = v * 10 + (s[i] - '0');
        ++i;
    }
    if (i == start) return false;
    out = static_cast<int>(v);
    return true;
}

void skipSpaces(std::string_view s, std::size_t& i) {
    while (i < s.size() && (s[i] == ' ' || s[i] == '\t')) ++i;
}

bool parseTime(std::string_view s, std::size_t& i, double& out) {
    int h = 0, m = 0, sec = 0;
    if (!readInt(s, i, h, 2)) return false;
    if (i >= s.size() || s[i] != ':') return false;
    ++i;
    if (!readInt(s, i, m, 2)) return false;
    if (i < s.size() && s[i] == ':') {
        ++i;
        if (!readInt(s, i, sec, 2)) return false;
    }
    skipSpaces(s, i);
    if (i + 1 < s.size() && (s[i] == 'A' || s[i] == 'a' || s[i] == 'P' || s[i] == 'p') && (s[i + 1] == 'M' || s[i + 1] == 'm')) {
        const bool pm = s[i] == 'P' || s[i] == 'p';
        if (h < 1 || h > 12) return false;
        // 12 AM is hour 0 and 12 PM hour 12, so 12 becomes 0 before the PM shift.
        if (h == 12) h = 0;
        if (pm) h += 12;
        i += 2;
    }
    if (h > 23 || m > 59 || sec > 59) return false;
    out = timeSerial(h, m, sec);
    return true;
}

bool validDate(int y, int m, int d) {
    if (y < 100 || y > 9999 || m < 1 || m > 12 || d < 1) return false;
    static const int days[] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (d > days[m - 1]) return false;
    // The table allows 29 days in February, so only that day needs the leap test: 2000 passes,
    // 1900 fails.
    if (m == 2 && d == 29) return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
    return true;
}

}  // namespace

bool parseDate(std::string_view s, double& out) {
    std::size_t i = 0;
    skipSpaces(s, i);
    // A time alone?
    {
        // parseTime moves its index even when it fails, so this attempt works on a copy and the
        // date reading below restarts at i.
        std::size_t j = i;
        double t;
        if (parseTime(s, j, t)) {
            skipSpaces(s, j);
            if (j == s.size()) {
                out = t;
                return true;
            }
        }
    }
    int a = 0, b = 0, c = 0;
    if (!readInt(s, i, a)) return false;
    if (i >= s.size()) return false;
    const char sep = s[i];
    if (sep != '.' && sep != '-' && sep != '/') return false;
    ++i;
    if (!readInt(s, i, b)) return false;
    if (i >= s.size() || s[i] != sep) return false;
    ++i;
    const std::size_t yearStart = i;
    if (!readInt(s, i, c)) return false;
    int y, m, d;
    if (sep == '-') {
        y = a, m = b, d = c;
    } else if (sep == '/') {
        m = a, d = b, y = c;
    } else {
        d = a, m = b, y = c;
    }
    // The digits typed decide, not the value: "29" is 2029 and "30" is 1930, but "0029" stays 29
    // and validDate refuses it.
    if (sep != '-' && i - yearStart <= 2) y += y < 30 ? 2000 : 1900;
    if (!validDate(y, m, d)) return false;
    double date = dateSerial(y, m, d);
    skipSpaces(s, i);
    if (i < s.size()) {
        double t;
        if (!parseTime(s, i, t)) return false;
        skipSpaces(s, i);
        if (i != s.size()) return false;
        date += t;
    }
    out = date;
    return true;
}

double nowDate() {
    const auto now = std::chrono::system_clock::now();
    const std::time_t t = std::chrono::system_clock::to_time_t(now);
    std::tm tm{};
    localtime_r(&t, &tm);
    // std::tm counts years from 1900 and months from 0.
    CivilTime c{tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec};
    return fromCivil(c);
}

}  // namespace orv::script
