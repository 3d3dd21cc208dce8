#pragma once
// What the archive client makes of its request's texts and of a result's
// start: the averaging named in words, the start date and time typed as
// "ДД.ММ.ГГГГ" and "ЧЧ:ММ:СС", the local date and time of a start, and the
// time stamps of a result's values as dates (days since 1899-12-30, local).

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orv::archive {

// "нет" 0, "среднее" 1, "ско" 2, "максимум" 4, "минимум" 8, whatever the
// case and the white space around; an empty text 0; anything else -1.
int ParseAveraging(std::string_view text);

// Seconds since 1970 of the local date and time the texts give, the fields
// they do not give taken from now (seconds since 1970). Both texts short (a
// date of at most 9 characters, a time of at most 7): now itself. Nothing
// when a field is out of range (year from 1900, month 1-12, day 1-31, hour
// 0-23, minute and second 0-59) or the date does not exist in local time.
std::optional<std::int64_t> ParseStartTime(std::string_view date, std::string_view time, std::int64_t now);

// The local time of seconds through strftime's format (at most 127 bytes).
std::string FormatLocalTime(const char* format, std::int64_t seconds);

// count stamps from start, step seconds apart, as dates of local time.
std::vector<double> TimeStamps(std::int64_t start, double step, std::size_t count);

}  // namespace orv::archive
