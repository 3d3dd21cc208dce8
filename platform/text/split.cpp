#include "platform/text/split.h"

#include <charconv>

namespace orv::text {

std::size_t SplitString(std::string_view text, std::string_view separator, std::vector<std::string>& pieces) {
    pieces.clear();
    if (separator.empty()) {
        pieces.emplace_back(text);
        return 1;
    }
    for (;;) {
        const std::size_t at = text.find(separator);
        pieces.emplace_back(text.substr(0, at));
        if (at == std::string_view::npos) break;
        text.remove_prefix(at + separator.size());
    }
    return pieces.size();
}

double ReadLeadingNumber(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t' || text.front() == '\r' ||
                             text.front() == '\n' || text.front() == '\v' || text.front() == '\f'))
        text.remove_prefix(1);
    bool negative = false;
    if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    double value = 0;
    const auto r = std::from_chars(text.data(), text.data() + text.size(), value);
    // A number beyond the range of a double reads as 0, like no number.
    if (r.ptr == text.data() || r.ec != std::errc()) return 0;
    return negative ? -value : value;
}

}  // namespace orv::text
