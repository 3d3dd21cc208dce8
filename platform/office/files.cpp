/*
 * Reads office files up to a size limit, replaces them by way of a temporary file, and provides
 * scratch folders that are removed with their owner. Reading and replacing report a failure as
 * text that starts with the file's path.
 */
#include "platform/office/files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "platform/fileio/readfile.h"

namespace orv::office {

bool readOfficeFile(const std::filesystem::path& path, std::string& out, std::string& error) {
    const fileio::ReadStatus status = fileio::ReadWholeFile(path, kMaxOfficeFileBytes, out);
    if (status == fileio::ReadStatus::Ok) return true;
    error = path.string() + ": " + fileio::StatusText(status, kMaxOfficeFileBytes);
    return false;
}

bool replaceFile(const std::filesystem::path& path, const std::string& bytes, std::string& error) {
    // The temporary file has to be in the target's own folder, because a rename cannot cross file
    // systems.
    const std::filesystem::path folder = path.has_parent_path() ? path.parent_path() : std::filesystem::path(".");
    std::string pattern = (folder / ("." + path.filename().string() + ".XXXXXX")).string();
    const int fd = mkstemp(pattern.data());
    if (fd < 0) {
        error = path.string() + ": " + std::strerror(errno);
        return false;
    }
    std::size_t done = 0;
    bool ok = true;
    while (done < bytes.size()) {
        // A write may take only part of the bytes, so the loop goes on from where it stopped; an
        // interrupted one is tried again.
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            ok = false;
            break;
        }
        done += static_cast<std::size_t>(n);
    }
    const int savedErrno = errno;
    // The file keeps its permissions; a new one is readable by all, as the editors make theirs.
    struct stat old {};
    // mkstemp makes its file accessible to the owner alone, so the mode has to be set before the
    // rename.
    const mode_t mode = ::stat(path.c_str(), &old) == 0 ? (old.st_mode & 07777) : 0644;
    ok = ok && ::fchmod(fd, mode) == 0 && ::fsync(fd) == 0;
    ::close(fd);
    if (ok && ::rename(pattern.c_str(), path.c_str()) == 0) return true;
    error = path.string() + ": " + std::strerror(ok ? errno : savedErrno);
    ::unlink(pattern.c_str());
    return false;
}

ScratchFolder::ScratchFolder(const std::string& stem) {
    std::string pattern = (std::filesystem::temp_directory_path() / (stem + "-XXXXXX")).string();
    if (::mkdtemp(pattern.data())) path = pattern;
}

ScratchFolder::~ScratchFolder() {
    // With an error code the removal reports failure without throwing out of the destructor.
    std::error_code ec;
    if (!path.empty()) std::filesystem::remove_all(path, ec);
}

}  // namespace orv::office
