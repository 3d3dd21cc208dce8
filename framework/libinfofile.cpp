/*
 * Turns the tagged text of a description file into records of strings, and a string into a number.
 * The three functions share no state. CleanLibInfoText has to run before the parser, which would
 * not recognise a tag with a NUL inside it. Malformed input gives fewer records, empty fields or
 * 0, and no error is reported.
 */
#include "framework/libinfofile.h"

namespace orv {

std::vector<std::vector<std::string>> ParseLibInfoRecords(std::string_view rest, const LibInfoLimits& limits) {
    constexpr std::string_view kBegin = "<begin>", kEnd = "<end>";
    std::vector<std::vector<std::string>> records;
    for (int n = 0; n < limits.maxRecords; ++n) {
        const std::size_t begin = rest.find(kBegin);
        if (begin == std::string_view::npos) break;
        const std::size_t end = rest.find(kEnd, begin + kBegin.size());
        if (end == std::string_view::npos) break;
        std::string_view body = rest.substr(begin + kBegin.size(), end - begin - kBegin.size());
        rest.remove_prefix(end + kEnd.size());

        std::vector<std::string> fields;
        // Each turn adds one field or leaves the loop. "<begin><a><b><end>" has the body "<a><b>"
        // and gives "a" and "b"; with keptFields 3 the resize below adds an empty third.
        for (int f = 0; f < limits.maxFieldAttempts && !body.empty() && fields.size() < limits.keptFields; ++f) {
            const std::size_t open = body.find('<');
            if (open == std::string_view::npos) break;
            const std::size_t close = body.find('>', open + 1);
            if (close == std::string_view::npos) break;
            fields.emplace_back(body.substr(open + 1, close - open - 1));
            body.remove_prefix(close + 1);
        }
        fields.resize(limits.keptFields);
        records.push_back(std::move(fields));
    }
    return records;
}

std::string CleanLibInfoText(std::string_view raw) {
    if (raw.starts_with("\xEF\xBB\xBF")) raw.remove_prefix(3);
    std::string text;
    text.reserve(raw.size());
    for (char c : raw)
        if (c != '\0') text.push_back(c);
    return text;
}

int LibInfoNumber(std::string_view s) {
    std::size_t i = 0;
    while (i < s.size() && (s[i] == ' ' || s[i] == '\t' || s[i] == '\n' || s[i] == '\r' || s[i] == '\v' || s[i] == '\f'))
        ++i;
    bool negative = false;
    if (i < s.size() && (s[i] == '-' || s[i] == '+')) negative = s[i++] == '-';
    long long v = 0;
    for (; i < s.size() && s[i] >= '0' && s[i] <= '9'; ++i) {
        v = v * 10 + (s[i] - '0');
        // Holding v here keeps long digit runs from overflowing, yet leaves room for the lowest
        // int: "-99999999999" gives -2147483648, "99999999999" gives 2147483647.
        if (v > 2147483648LL) v = 2147483648LL;
    }
    if (negative) v = -v;
    if (v > 2147483647LL) v = 2147483647LL;
    return static_cast<int>(v);
}

}  // namespace orv
