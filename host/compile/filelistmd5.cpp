#include "host/compile/filelistmd5.h"

#include <QCryptographicHash>

#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdint>
#include <filesystem>

#include "platform/fileio/readfile.h"

namespace orv::compile {

bool FileExists(const std::string& path) {
    if (path.empty()) return false;
    std::error_code ec;
    return std::filesystem::exists(std::filesystem::path(path), ec);
}

std::string FileListMd5::GetHexDigest() {
    if (done_) return digest_;
    QCryptographicHash md5(QCryptographicHash::Md5);
    std::array<char, 1 << 16> buffer;
    for (const std::string& file : files_) {
        // A file that cannot be opened is skipped, and so is anything that is
        // not a regular file (a FIFO would never end).
        fileio::ReadStatus status;
        const int fd = fileio::OpenForReading(file, UINT64_MAX, status);
        if (fd < 0) continue;
        for (;;) {
            const ssize_t n = ::read(fd, buffer.data(), buffer.size());
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) break;
            md5.addData(QByteArrayView(buffer.data(), qsizetype(n)));
        }
        ::close(fd);
    }
    static const char digits[] = "0123456789abcdef";
    const QByteArray raw = md5.result();
    digest_.clear();
    for (char c : raw) {
        digest_.push_back(digits[(std::uint8_t(c) >> 4) & 15]);
        digest_.push_back(digits[std::uint8_t(c) & 15]);
    }
    done_ = true;
    return digest_;
}

}  // namespace orv::compile
