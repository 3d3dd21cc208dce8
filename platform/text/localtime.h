#pragma once
// A date and time of the local clock, as texts and files give it, in seconds
// since 1970: daylight saving as the date decides. Nothing when the system
// cannot say (a date before its calendar). The caller checks the fields'
// ranges first, each by the rules of its own texts.

#include <cstdint>
#include <ctime>
#include <optional>

namespace orv::text {

inline std::optional<std::int64_t> LocalSeconds(int year, int month, int day, int hour, int minute, int second) {
    std::tm tm{};
    tm.tm_year = year - 1900;
    tm.tm_mon = month - 1;
    tm.tm_mday = day;
    tm.tm_hour = hour;
    tm.tm_min = minute;
    tm.tm_sec = second;
    tm.tm_isdst = -1;
    // (-1 is also the second before 1970 began in UTC: no stand keeps that one.)
    const std::time_t seconds = std::mktime(&tm);
    if (seconds == static_cast<std::time_t>(-1)) return std::nullopt;
    return static_cast<std::int64_t>(seconds);
}

}  // namespace orv::text
