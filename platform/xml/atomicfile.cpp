/*
 * Writes new content through a buffered sink into a hidden, randomly named file beside the target,
 * then renames it over the target. ReplaceFileContent is a thin wrapper that hands ReplaceFile a
 * producer for one block of bytes. The sink's first failure sticks, so producers need not check
 * each write: ReplaceFile learns of it from the last flush. Flush, fsync, close and rename must
 * run in that order, since the rename publishes whatever the file then holds.
 */
#include "platform/xml/atomicfile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <random>

namespace persistence {

namespace {

// Takes twelve hex digits from the low 48 bits of one random number, lowest digit first. Each
// thread has its own engine, so no lock is needed.
std::string hexSuffix() {
    static thread_local std::mt19937_64 engine{std::random_device{}()};
    static const char digits[] = "0123456789abcdef";
    std::uint64_t v = engine();
    std::string s(12, '0');
    for (char& c : s) {
        c = digits[v & 15];
        v >>= 4;
    }
    return s;
}

bool fail(std::string* error, const std::string& what, int err) {
    if (error) *error = what + ": " + std::strerror(err);
    return false;
}

}  // namespace

bool FileSink::writeOut(const char* p, std::size_t left) {
    while (left > 0) {
        const ssize_t n = ::write(fd_, p, left);
        if (n < 0) {
            // A signal arrived before any byte was written, so the same range is tried again.
            if (errno == EINTR) continue;
            error_ = errno;
            return false;
        }
        // Zero bytes written would otherwise loop forever; it counts as an I/O error.
        if (n == 0) {
            error_ = EIO;
            return false;
        }
        p += n;
        left -= std::size_t(n);
        written_ += std::uint64_t(n);
    }
    // Checked once per call, after the loop: a single 3 MiB write leads to one request covering
    // all of it.
    if (written_ - writeBack_ >= kWriteBackEvery) startWriteBack();
    return true;
}

void FileSink::startWriteBack() {
    // Only a start: the fsync before the rename still waits for all of it.
    // A file system that cannot do this just leaves it all to that fsync.
    ::sync_file_range(fd_, off64_t(writeBack_), off64_t(written_ - writeBack_), SYNC_FILE_RANGE_WRITE);
    writeBack_ = written_;
}

void FileSink::write(const void* data, std::size_t size) {
    if (failed_) return;
    const char* p = static_cast<const char*>(data);
    // With 60000 bytes buffered, 10000 more would pass 65536, so the 60000 go out first and the
    // 10000 are then buffered. A block of 65536 or more skips the buffer, which the flush has just
    // emptied, so the order of bytes holds.
    if (buffer_.size() + size > kBufferSize) {
        if (!flush()) return;
        if (size >= kBufferSize) {
            failed_ = !writeOut(p, size);
            return;
        }
    }
    buffer_.insert(buffer_.end(), p, p + size);
}

bool FileSink::flush() {
    if (!failed_ && !buffer_.empty()) failed_ = !writeOut(buffer_.data(), buffer_.size());
    // Emptied even after a failure; those bytes are not tried again.
    buffer_.clear();
    return !failed_;
}

bool ReplaceFileContent(const std::filesystem::path& path, std::string_view content, std::string* error) {
    return ReplaceFile(
        path,
        [content](FileSink& sink) {
            sink.write(content.data(), content.size());
            // A failed write is not reported here, because the sink remembers it.
            return true;
        },
        error);
}

bool ReplaceFile(const std::filesystem::path& path, const std::function<bool(FileSink&)>& produce, std::string* error) {
    if (path.empty() || !path.has_filename()) return fail(error, "no file name", EINVAL);
    const std::filesystem::path folder = path.has_parent_path() ? path.parent_path() : std::filesystem::path(".");

    // A file that exists keeps its permissions; a new one gets the usual ones.
    struct stat old {};
    const bool existed = ::stat(path.c_str(), &old) == 0;
    if (existed && !S_ISREG(old.st_mode)) return fail(error, path.string() + " is not a regular file", EISDIR);

    std::filesystem::path temp;
    int fd = -1;
    for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
        std::string name(1, '.');
        name += path.filename().string();
        name += '.';
        name += hexSuffix();
        name += ".part";
        temp = folder / name;
        fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        // Only a name clash is worth another random name; any other error ends the attempt at
        // once.
        if (fd < 0 && errno != EEXIST) return fail(error, "cannot create " + temp.string(), errno);
    }
    if (fd < 0) return fail(error, "cannot create a temporary file in " + folder.string(), EEXIST);

    auto abandon = [&](const std::string& what) {
        // Saved first, because close and unlink may overwrite errno.
        const int err = errno;
        if (fd >= 0) ::close(fd);
        ::unlink(temp.c_str());
        return fail(error, what, err);
    };
    // Mode 0100644 masked with 07777 gives 0644, dropping the file type bits. Unlike the mode
    // given to open, this one is not cut down by the umask.
    if (existed && ::fchmod(fd, old.st_mode & 07777) != 0) return abandon("cannot set the permissions of " + temp.string());
    FileSink sink(fd);
    if (!produce(sink)) {
        // abandon takes its reason from errno, which the producer does not set.
        errno = ECANCELED;
        return abandon("gave up writing " + temp.string());
    }
    if (!sink.flush()) {
        errno = sink.error();
        return abandon("cannot write " + temp.string());
    }
    if (::fsync(fd) != 0) return abandon("cannot flush " + temp.string());
    const int closing = fd;
    // Cleared before closing so that abandon cannot close the same descriptor number twice.
    fd = -1;
    if (::close(closing) != 0) return abandon("cannot close " + temp.string());
    if (::rename(temp.c_str(), path.c_str()) != 0) return abandon("cannot rename " + temp.string() + " to " + path.string());

    // The new name itself is made durable with the folder.
    if (int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
    return true;
}

}  // namespace persistence
