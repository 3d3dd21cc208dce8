/*
 * Turns the texts of a request into numbers and the start of a result into local dates. Averaging
 * words are compared as CP1251 bytes, where changing case swaps one byte for another, while the
 * UTF-8 date and time are measured in characters. A start time begins as the local fields of now,
 * takes over the numbers found in the texts and is range-checked before it becomes seconds again.
 * The local conversions use the time zone of the process.
 */
#include "components/network/archive_client/requesttime.h"

#include <cctype>
#include <ctime>

#include "platform/text/cp1251.h"
#include "platform/text/localtime.h"

namespace orv::archive {

namespace {

// Lower case of a CP1251 text: Latin, Cyrillic and Ё.
std::string LowerAnsi(std::string text) {
    for (char& c : text) {
        const auto b = static_cast<unsigned char>(c);
        // The capitals А to Я fill 0xC0 to 0xDF, 32 below their small letters. Ё lies outside that
        // block, at 0xA8 with ё at 0xB8, so it needs a case of its own.
        if (b >= 'A' && b <= 'Z') c = char(b + 32);
        else if (b >= 0xC0 && b <= 0xDF) c = char(b + 32);
        else if (b == 0xA8) c = char(0xB8);
    }
    return text;
}

std::size_t Characters(std::string_view utf8) {
    std::size_t n = 0;
    // UTF-8 continuation bytes have the form 10xxxxxx, so counting the other bytes counts
    // characters: "ДД" is four bytes and gives 2.
    for (const char c : utf8)
        if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) ++n;
    return n;
}

// Reads up to three numbers into fields: the first after white space, the
// others after anything that is not a digit; stops at the first place that
// holds no number.
void ReadFields(std::string_view text, int* const fields[3]) {
    // "05.03.2024" gives 5, 3 and 2024; "05.03" gives 5 and 3 and leaves the third field as the
    // caller set it.
    std::size_t at = 0;
    for (int k = 0; k < 3; ++k) {
        if (k == 0) {
            while (at < text.size() && std::isspace(static_cast<unsigned char>(text[at]))) ++at;
        } else {
            while (at < text.size() && !std::isdigit(static_cast<unsigned char>(text[at]))) ++at;
        }
        if (at >= text.size() || !std::isdigit(static_cast<unsigned char>(text[at]))) return;
        long long value = 0;
        while (at < text.size() && std::isdigit(static_cast<unsigned char>(text[at]))) {
            // Further digits are skipped once the value has nine, so it stays at or below
            // 999999999 and fits an int.
            if (value < 100000000) value = value * 10 + (text[at] - '0');
            ++at;
        }
        *fields[k] = int(value);
    }
}

// Days from 1970-01-01 of a civil date.
std::int64_t DaysFromCivil(std::int64_t y, unsigned m, unsigned d) {
    // Years are counted from March, which puts the leap day last; January and February belong to
    // the year before.
    y -= m <= 2;
    const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = unsigned(y - era * 400);
    // For 1970-01-01 the year is 1969, era 4, yoe 369, doy 306 and doe 135080; 4 * 146097 + 135080
    // - 719468 is 0.
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + std::int64_t(doe) - 719468;
}

}  // namespace

int ParseAveraging(std::string_view text) {
    std::size_t first = 0, last = text.size();
    while (first < last && std::isspace(static_cast<unsigned char>(text[first]))) ++first;
    while (last > first && std::isspace(static_cast<unsigned char>(text[last - 1]))) --last;
    if (text.empty()) return 0;
    const std::string word = LowerAnsi(orv::ansi::ToAnsi(text.substr(first, last - first)));
    static const std::pair<const char*, int> kWords[] = {
        {"нет", 0}, {"среднее", 1}, {"ско", 2}, {"максимум", 4}, {"минимум", 8}};
    for (const auto& [name, code] : kWords)
        if (word == orv::ansi::ToAnsi(name)) return code;
    return -1;
}

std::optional<std::int64_t> ParseStartTime(std::string_view date, std::string_view time, std::int64_t now) {
    if (Characters(date) <= 9 && Characters(time) <= 7) return now;
    const std::time_t t = std::time_t(now);
    std::tm local{};
    if (!localtime_r(&t, &local)) return std::nullopt;
    // Filled from now first, because ReadFields leaves a field alone when its text holds no number
    // for it.
    int day = local.tm_mday, month = local.tm_mon + 1, year = local.tm_year + 1900;
    int hour = local.tm_hour, minute = local.tm_min, second = local.tm_sec;
    int* const dateFields[3] = {&day, &month, &year};
    int* const timeFields[3] = {&hour, &minute, &second};
    ReadFields(date, dateFields);
    ReadFields(time, timeFields);
    if (year < 1900 || year > 9999 || month < 1 || month > 12 || day < 1 || day > 31 || hour < 0 || hour > 23 ||
        minute < 0 || minute > 59 || second < 0 || second > 59)
        return std::nullopt;
    return orv::text::LocalSeconds(year, month, day, hour, minute, second);
}

std::string FormatLocalTime(const char* format, std::int64_t seconds) {
    const std::time_t t = std::time_t(seconds);
    std::tm local{};
    if (!localtime_r(&t, &local)) return {};
    char text[128];
    // strftime returns 0 when the result does not fit, and the returned text is then empty.
    const std::size_t n = std::strftime(text, sizeof text, format, &local);
    return std::string(text, n);
}

std::vector<double> TimeStamps(std::int64_t start, double step, std::size_t count) {
    std::vector<double> stamps;
    const std::time_t t = std::time_t(start);
    std::tm local{};
    if (!localtime_r(&t, &local)) local = {};
    const std::int64_t days = DaysFromCivil(std::int64_t(local.tm_year) + 1900, unsigned(local.tm_mon + 1),
                                            unsigned(local.tm_mday)) +
                              25569;  // 1899-12-30 to 1970-01-01
    // The time of day is the fraction of the date: 06:00 on 1970-01-01 is 25569.25.
    const double t0 = double(days) + (local.tm_hour * 3600.0 + local.tm_min * 60.0 + local.tm_sec) / 86400.0;
    const double d = step / 60 / 60 / 24;
    stamps.reserve(count);
    // Starts one step early because the loop adds before it stores, so the first stamp is t0
    // within rounding.
    double sum = t0 - d;
    for (std::size_t i = 0; i < count; ++i) {
        sum += d;
        stamps.push_back(sum);
    }
    return stamps;
}

}  // namespace orv::archive
