#include "host/compile/filewrite.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <random>

namespace orv::compile {

namespace {

std::string randomSuffix() {
    static std::random_device device;
    static const char digits[] = "0123456789abcdef";
    std::string s;
    std::uint64_t value = (std::uint64_t(device()) << 32) ^ device();
    for (int i = 0; i < 12; ++i, value >>= 4) s.push_back(digits[value & 15]);
    return s;
}

bool fail(std::string* error, const std::string& what, int err) {
    if (error) *error = err ? what + ": " + std::strerror(err) : what;
    return false;
}

}  // namespace

bool WriteAll(int fd, const char* data, std::size_t size) {
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        data += n;
        size -= std::size_t(n);
    }
    return true;
}

bool WriteFileExclusive(const std::filesystem::path& target, mode_t mode,
                        const std::function<bool(int fd, std::string& error)>& produce, std::string* error) {
    if (target.empty() || !target.has_filename()) return fail(error, "no file name", EINVAL);
    const std::filesystem::path folder = target.has_parent_path() ? target.parent_path() : std::filesystem::path(".");
    struct stat old {};
    if (::lstat(target.c_str(), &old) == 0 && S_ISDIR(old.st_mode))
        return fail(error, target.string() + " is a folder", EISDIR);

    std::filesystem::path temp;
    int fd = -1;
    for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
        temp = folder / ("." + target.filename().string() + "." + randomSuffix() + ".part");
        fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd < 0 && errno != EEXIST) return fail(error, "cannot create " + temp.string(), errno);
    }
    if (fd < 0) return fail(error, "cannot create a new file in " + folder.string(), EEXIST);

    auto abandon = [&](const std::string& what, int err) {
        if (fd >= 0) ::close(fd);
        ::unlink(temp.c_str());
        return fail(error, what, err);
    };
    std::string why;
    if (!produce(fd, why)) return abandon(why.empty() ? "cannot write " + temp.string() : why, 0);
    if (::fchmod(fd, mode) != 0) return abandon("cannot set the permissions of " + temp.string(), errno);
    if (::fsync(fd) != 0) return abandon("cannot flush " + temp.string(), errno);
    const int closing = fd;
    fd = -1;
    if (::close(closing) != 0) return abandon("cannot close " + temp.string(), errno);
    if (::rename(temp.c_str(), target.c_str()) != 0)
        return abandon("cannot rename " + temp.string() + " to " + target.string(), errno);
    if (int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
    return true;
}

}  // namespace orv::compile
