#include "platform/office/file_lock.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

namespace orv::office {

namespace {

bool lockWhole(int fd, short type) {
    struct flock lock {};
    lock.l_type = type;
    lock.l_whence = SEEK_SET;
    lock.l_start = 0;
    lock.l_len = 0;  // to the end, however far the file grows
    return ::fcntl(fd, F_OFD_SETLK, &lock) == 0;
}

}  // namespace

bool IsFileUnlocked(const std::filesystem::path& path) {
    // Opened without creating it, and without waiting on a FIFO.
    int fd = ::open(path.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0 && (errno == EACCES || errno == EROFS || errno == EISDIR))
        fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) return true;
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return true;
    }
    // A write lock conflicts with any lock another open file holds; a read-only
    // descriptor can test only with a read lock, which conflicts with writers.
    const int mode = ::fcntl(fd, F_GETFL) & O_ACCMODE;
    bool unlocked = lockWhole(fd, mode == O_RDONLY ? F_RDLCK : F_WRLCK);
    if (!unlocked && errno != EAGAIN && errno != EACCES) unlocked = true;
    ::close(fd);  // closing drops the test lock
    return unlocked;
}

FileHold::FileHold(const std::filesystem::path& path) {
    fd_ = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd_ < 0) return;
    struct stat st {};
    if (::fstat(fd_, &st) != 0 || !S_ISREG(st.st_mode) || !lockWhole(fd_, F_RDLCK)) release();
}

FileHold::~FileHold() { release(); }

FileHold::FileHold(FileHold&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}

FileHold& FileHold::operator=(FileHold&& other) noexcept {
    if (this != &other) {
        release();
        fd_ = std::exchange(other.fd_, -1);
    }
    return *this;
}

void FileHold::release() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
}

}  // namespace orv::office
