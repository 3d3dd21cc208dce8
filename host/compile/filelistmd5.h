#pragma once
// Two small services of the host: whether a path exists, and the MD5 digest
// of a list of files read one after the other.

#include <string>
#include <vector>

namespace orv::compile {

// True when something (a file or a folder) exists at the path.
bool FileExists(const std::string& path);

// The MD5 (RFC 1321) of the bytes of every file of the list, in list order,
// as 32 lower-case hexadecimal digits. A file that cannot be opened is
// skipped. The digest is computed on the first call and kept.
class FileListMd5 {
public:
    FileListMd5() = default;
    explicit FileListMd5(std::vector<std::string> files) : files_(std::move(files)) {}

    const std::vector<std::string>& files() const { return files_; }
    std::string GetHexDigest();

private:
    std::vector<std::string> files_;
    std::string digest_;
    bool done_ = false;
};

}  // namespace orv::compile
