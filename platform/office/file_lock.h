#pragma once
// Whether another holder keeps a file open for itself, as an office program
// keeps the document it shows. Holders take an open-file-description lock
// (fcntl F_OFD_SETLK) on the file; such locks belong to one open file, so
// they also tell two holders of one process apart.

#include <filesystem>

namespace orv::office {

// False only while another holder keeps a lock on the file; true when the
// file opens and can be locked, and also when it cannot be opened at all
// (missing, a folder, no permission): the caller then meets that failure itself.
bool IsFileUnlocked(const std::filesystem::path& path);

// Keeps a shared lock on a file while it lives (an office program holding
// its open document).
class FileHold {
public:
    FileHold() = default;
    explicit FileHold(const std::filesystem::path& path);
    ~FileHold();
    FileHold(FileHold&& other) noexcept;
    FileHold& operator=(FileHold&& other) noexcept;
    FileHold(const FileHold&) = delete;
    FileHold& operator=(const FileHold&) = delete;

    bool held() const { return fd_ >= 0; }
    void release();

private:
    int fd_ = -1;
};

}  // namespace orv::office
