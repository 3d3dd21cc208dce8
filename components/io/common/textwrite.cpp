#include "components/io/common/textwrite.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <random>

#include "components/io/common/text.h"
#include "platform/text/cp1251.h"
#include "platform/fileio/readfile.h"

namespace orv::io {

namespace {

void SetError(std::string* error, const std::string& why) {
    if (error) *error = why;
}

std::string ErrnoText(int code) {
    switch (code) {
        case ENOSPC:
        case EDQUOT: return "нет места на диске";
        case EACCES:
        case EPERM:
        case EROFS: return "нет прав на запись";
        case ENOENT:
        case ENOTDIR: return "папка не найдена";
        case EISDIR: return "это папка";
        default: return std::strerror(code);
    }
}

bool WriteAll(int fd, std::string_view bytes, int& code) {
    while (!bytes.empty()) {
        const ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            code = n < 0 ? errno : ENOSPC;
            return false;
        }
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

// The data reach the disk before the file counts as written: a full disk
// shows at the latest here.
bool Flush(int fd, int& code) {
    if (::fsync(fd) != 0 && errno != EINVAL && errno != EROFS) {
        code = errno;
        return false;
    }
    return true;
}

std::string TemporaryBeside(const std::string& path) {
    static thread_local std::mt19937_64 random{std::random_device{}()};
    char tail[24];
    std::snprintf(tail, sizeof tail, ".%016llx~", static_cast<unsigned long long>(random()));
    return path + tail;
}

bool AppendText(const std::string& path, std::string_view text, std::string* error) {
    // Non-blocking, so that a FIFO at the path never waits for a reader.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC | O_NONBLOCK | O_NOCTTY, 0666);
    if (fd < 0) {
        SetError(error, ErrnoText(errno));
        return false;
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        SetError(error, "не является обычным файлом");
        return false;
    }
    const off_t before = st.st_size;
    int code = 0;
    // No flush to the disk here: a log appends a line at a time, and a full
    // disk shows at the write already.
    bool ok = WriteAll(fd, Utf8FileBytes(text, before == 0), code);
    if (!ok && ::ftruncate(fd, before) != 0) {
        // Nothing more can be done: the reason stays the write's.
    }
    if (::close(fd) != 0 && ok) {
        code = errno;
        ok = false;
    }
    if (!ok) SetError(error, ErrnoText(code));
    return ok;
}

bool ReplaceText(const std::string& named, std::string_view text, std::string* error) {
    // A symbolic link keeps pointing at the file it names: the file is replaced, not the link.
    std::string path = named;
    if (char* real = ::realpath(named.c_str(), nullptr)) {
        path = real;
        std::free(real);
    }
    struct stat st {};
    mode_t mode = 0666;
    const bool existed = ::stat(path.c_str(), &st) == 0;
    if (existed) {
        if (!S_ISREG(st.st_mode)) {
            SetError(error, S_ISDIR(st.st_mode) ? "это папка" : "не является обычным файлом");
            return false;
        }
        mode = st.st_mode & 07777;
        // The folder may let us write the file but not make a new one beside it.
        if (::access(path.c_str(), W_OK) != 0) {
            SetError(error, ErrnoText(errno));
            return false;
        }
    }
    const std::string temporary = TemporaryBeside(path);
    const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, 0666);
    if (fd < 0) {
        SetError(error, ErrnoText(errno));
        return false;
    }
    int code = 0;
    bool ok = WriteAll(fd, Utf8FileBytes(text, true), code) && Flush(fd, code);
    // A file replaced keeps its permissions; a new one gets the process's usual ones.
    if (ok && existed && ::fchmod(fd, mode) != 0) {
        // The content counts; the temporary's mode stays.
    }
    if (::close(fd) != 0 && ok) {
        code = errno;
        ok = false;
    }
    if (ok && ::rename(temporary.c_str(), path.c_str()) != 0) {
        code = errno;
        ok = false;
    }
    if (!ok) {
        ::unlink(temporary.c_str());
        SetError(error, ErrnoText(code));
    }
    return ok;
}

}  // namespace

std::string Utf8FileBytes(std::string_view text, bool startsEmpty) {
    std::string bytes;
    bytes.reserve(text.size() + text.size() / 16 + 3);
    if (startsEmpty) bytes += "\xEF\xBB\xBF";
    for (char c : text) {
        if (c == '\n') bytes += '\r';
        bytes += c;
    }
    return bytes;
}

bool WriteUtf8TextFile(const std::string& path, std::string_view text, WriteMode mode, std::string* error) {
    SetError(error, {});
    if (path.empty()) {
        SetError(error, "имя файла не задано");
        return false;
    }
    return mode == WriteMode::Append ? AppendText(path, text, error) : ReplaceText(path, text, error);
}

std::string WithLineFeeds(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') continue;
        out += text[i];
    }
    return out;
}

bool ReadAnsiTextFile(const std::string& path, std::string& text, std::string* error) {
    text.clear();
    SetError(error, {});
    std::string bytes;
    const auto status = orv::fileio::ReadWholeFile(path, kMaxTextFileBytes, bytes);
    if (status != orv::fileio::ReadStatus::Ok) {
        SetError(error, orv::fileio::StatusText(status, kMaxTextFileBytes));
        return false;
    }
    text = orv::ansi::FromAnsi(WithLineFeeds(bytes));
    return true;
}

std::string ReplaceInvalidUtf8(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    const auto* s = reinterpret_cast<const unsigned char*>(text.data());
    std::size_t i = 0;
    while (i < text.size()) {
        const unsigned char b = s[i];
        std::size_t n = b < 0x80 ? 1 : (b >= 0xC2 && b <= 0xDF) ? 2 : (b >> 4) == 0xE ? 3 : (b >= 0xF0 && b <= 0xF4) ? 4 : 0;
        if (n > text.size() - i) n = 0;
        for (std::size_t k = 1; k < n; ++k)
            if ((s[i + k] & 0xC0) != 0x80) n = 0;
        // Overlong forms, surrogates and code points past U+10FFFF are no UTF-8 either.
        if (n == 3 && ((b == 0xE0 && s[i + 1] < 0xA0) || (b == 0xED && s[i + 1] >= 0xA0))) n = 0;
        if (n == 4 && ((b == 0xF0 && s[i + 1] < 0x90) || (b == 0xF4 && s[i + 1] >= 0x90))) n = 0;
        if (n == 0) {
            out += "\xEF\xBF\xBD";
            ++i;
            continue;
        }
        out.append(text.substr(i, n));
        i += n;
    }
    return out;
}

}  // namespace orv::io
