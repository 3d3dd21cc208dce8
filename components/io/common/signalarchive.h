#pragma once
// The signal archive: a data file (".ana") of raw little-endian 32-bit float
// samples without a header, and beside it a header file of the same name
// with the extension ".anp": 8-bit text, the comment before the keyword
// "COMMENT", then one key a line followed by its value (GAIN, ABSVOLT, FRQ,
// TMI, FRL, FRH, FORMAT, START, DATE, MAXLEVEL, SENSE, CONVERT, AMPL, REFER,
// DC). FRQ is the sampling frequency in hertz; FORMAT "f2" marks 32-bit float
// samples, the only layout there is.

#include <cstddef>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orv::io {

struct SignalArchiveHeader {
    std::string comment;
    std::map<std::string, std::string, std::less<>> values;  // by key, e.g. "FRQ" -> "1000"
    // The key's value, empty when the header has none.
    std::string value(std::string_view key) const;
};

// The header from its text. A key counts at the start of a line (blanks
// before it allowed) followed by a blank or the line's end; its value is the
// rest of that line without the blanks around it.
SignalArchiveHeader ParseSignalArchiveHeader(std::string_view text);

// The header file's name: the data file's with ".ana" at its end made ".anp"
// (the extension's case kept); other names get ".anp" appended.
std::string SignalArchiveHeaderPath(const std::string& dataPath);

struct SignalArchive {
    SignalArchiveHeader header;
    double frequency = 0;  // FRQ, above 0
    std::vector<float> samples;
};

// Reads the header and at most maxSamples samples. Nothing (error says why,
// in the user's words) when the data file cannot be read or holds less than
// one sample, when the header is no "f2" archive's, or when its FRQ is no
// frequency above 0.
std::optional<SignalArchive> ReadSignalArchive(const std::string& dataPath, std::size_t maxSamples,
                                               std::string* error = nullptr);

}  // namespace orv::io
