#pragma once
// The tagged text of the suite's description files ("_LibInfo.inf",
// "_IDlist.inf", "_IgnoreInfo.inf"): records "<begin><field><field>…<end>",
// text between records ignored. One parser serves the host and the
// components; each caller gives its bounds, since the files come from outside.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace orv {

struct LibInfoLimits {
    int maxRecords = 1000;        // records looked at
    int maxFieldAttempts = 1000;  // fields looked for in one record
    std::size_t keptFields = 3;   // fields kept of a record; the rest are passed over
};

// A file of this size or more is not read.
inline constexpr std::size_t kMaxLibInfoFileBytes = 16u << 20;

// The records of the text, in order, each with exactly keptFields fields
// (missing ones empty). A record runs from "<begin>" to the next "<end>";
// a record without "<end>" ends the reading, the records before it stay.
std::vector<std::vector<std::string>> ParseLibInfoRecords(std::string_view text, const LibInfoLimits& limits = {});

// The text of a file as read from disk: a UTF-8 byte-order mark dropped,
// NUL characters skipped.
std::string CleanLibInfoText(std::string_view raw);

// A number field as the C library reads one: leading blanks, an optional
// sign, digits; anything else gives 0 ("01" is 1, "1a" is 1, "a1" is 0).
int LibInfoNumber(std::string_view field);

}  // namespace orv
