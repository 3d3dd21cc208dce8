/*
 * Reads numbers and files for the components. The file readers empty their output first and again
 * on failure, so a caller never sees half a file after a false result; ReadFileStart differs in
 * reporting a reason and in accepting files larger than it reads.
 */
#include "components/io/common/text.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "platform/fileio/readfile.h"

namespace orv::io {

double ReadLeadingDecimal(std::string_view text) {
    std::string s(text);
    std::size_t i = 0;
    while (i < s.size() && (s[i] == ' ' || (s[i] >= '\t' && s[i] <= '\r'))) ++i;
    if (i < s.size() && (s[i] == '-' || s[i] == '+')) ++i;
    while (i < s.size() && s[i] >= '0' && s[i] <= '9') ++i;
    // Only a comma right after the leading digits is a decimal separator; later ones stay, so
    // "1,5,7" is read from "1.5,7".
    if (i < s.size() && s[i] == ',') s[i] = '.';
    return ReadLeadingNumber(s);
}

bool ReadUtf8TextFile(const std::string& path, std::string& text) {
    text.clear();
    if (path.empty()) return false;
    if (orv::fileio::ReadWholeFile(path, kMaxTextFileBytes, text) != orv::fileio::ReadStatus::Ok) {
        text.clear();
        return false;
    }
    if (text.starts_with("\xEF\xBB\xBF")) text.erase(0, 3);
    return true;
}

bool ReadFileStart(const std::string& path, std::size_t maxBytes, std::string& out, std::uint64_t* size,
                   std::string* error) {
    out.clear();
    if (error) error->clear();
    constexpr std::uint64_t kAnySize = ~std::uint64_t{0};
    fileio::ReadStatus status{};
    std::uint64_t whole = 0;
    const int fd = fileio::OpenForReading(path, kAnySize, status, &whole);
    if (fd < 0) {
        if (error) *error = fileio::StatusText(status, kAnySize);
        return false;
    }
    if (size) *size = whole;
    // Limits the buffer to the smaller of the two sizes, so a huge file costs no more than
    // maxBytes.
    out.resize(static_cast<std::size_t>(std::min<std::uint64_t>(whole, maxBytes)));
    std::size_t got = 0;
    bool failed = false;
    while (got < out.size()) {
        const ssize_t n = ::read(fd, out.data() + got, out.size() - got);
        if (n < 0 && errno == EINTR) continue;
        failed = n < 0;
        if (n <= 0) break;
        got += static_cast<std::size_t>(n);
    }
    ::close(fd);
    // A file that became shorter after it was opened ends the loop early; this drops the unread
    // zero bytes.
    out.resize(got);
    if (failed) {
        if (error) *error = fileio::StatusText(fileio::ReadStatus::Unreadable, kAnySize);
        out.clear();
        return false;
    }
    return true;
}

}  // namespace orv::io
