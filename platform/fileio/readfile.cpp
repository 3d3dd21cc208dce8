#include "platform/fileio/readfile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace orv::fileio {

int OpenForReading(const std::filesystem::path& path, std::uint64_t maxBytes, ReadStatus& status,
                   std::uint64_t* size) {
    // Without O_NONBLOCK opening a FIFO waits for a writer.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        status = errno == ENOENT || errno == ENOTDIR ? ReadStatus::Missing : ReadStatus::Unreadable;
        return -1;
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        ::close(fd);
        status = ReadStatus::Unreadable;
        return -1;
    }
    if (!S_ISREG(st.st_mode)) {
        ::close(fd);
        status = ReadStatus::NotAFile;
        return -1;
    }
    if (st.st_size < 0 || std::uint64_t(st.st_size) > maxBytes) {
        ::close(fd);
        status = ReadStatus::TooLarge;
        return -1;
    }
    if (const int flags = ::fcntl(fd, F_GETFL); flags >= 0) ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    if (size) *size = std::uint64_t(st.st_size);
    status = ReadStatus::Ok;
    return fd;
}

ReadStatus ReadWholeFile(const std::filesystem::path& path, std::uint64_t maxBytes, std::string& out) {
    out.clear();
    ReadStatus status;
    std::uint64_t size = 0;
    const int fd = OpenForReading(path, maxBytes, status, &size);
    if (fd < 0) return status;
    // The size the file had when it was opened; it may still change while it is read.
    std::string data;
    data.resize(std::size_t(size) + 1);
    std::size_t have = 0;
    for (;;) {
        if (have == data.size()) {
            if (data.size() > maxBytes) break;
            data.resize(std::size_t(std::min<std::uint64_t>(maxBytes + 1, std::uint64_t(data.size()) * 2 + 4096)));
        }
        const ssize_t n = ::read(fd, data.data() + have, data.size() - have);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            ::close(fd);
            return ReadStatus::Unreadable;
        }
        if (n == 0) break;
        have += std::size_t(n);
    }
    ::close(fd);
    if (have > maxBytes) return ReadStatus::TooLarge;
    data.resize(have);
    out = std::move(data);
    return ReadStatus::Ok;
}

std::string StatusText(ReadStatus status, std::uint64_t maxBytes) {
    switch (status) {
    case ReadStatus::Ok: return {};
    case ReadStatus::Missing: return "файл не найден";
    case ReadStatus::NotAFile: return "не является обычным файлом";
    case ReadStatus::TooLarge:
        if (maxBytes >= (1u << 20) && maxBytes % (1u << 20) == 0)
            return "файл больше " + std::to_string(maxBytes >> 20) + " МБ";
        return "файл больше " + std::to_string(maxBytes) + " байт";
    case ReadStatus::Unreadable: return "файл недоступен для чтения";
    }
    return {};
}

}  // namespace orv::fileio
