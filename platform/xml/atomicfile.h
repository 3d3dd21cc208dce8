#pragma once
// Replacing a file without ever leaving it half written: the new content goes
// to a temporary file in the same folder, is flushed to the disk, and only
// then takes the old file's name in one rename. A failure at any step leaves
// the old file as it was and removes the temporary file.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace persistence {

// Where the new content is written: buffered, and every failure remembered.
// What has gone to the file is handed to the disk as the writing goes on, so
// that the flush at the end has little left to wait for.
class FileSink {
public:
    explicit FileSink(int fd) : fd_(fd) { buffer_.reserve(kBufferSize); }
    void write(const void* data, std::size_t size);
    // Writes out what is buffered; false when some write failed.
    bool flush();
    bool failed() const { return failed_; }
    // The error number of the write that failed.
    int error() const { return error_; }

private:
    static constexpr std::size_t kBufferSize = 1 << 16;
    // The disk is asked to take the file's new pages every this many bytes.
    static constexpr std::uint64_t kWriteBackEvery = 1 << 20;
    bool writeOut(const char* p, std::size_t n);
    void startWriteBack();
    int fd_;
    std::uint64_t written_ = 0;    // bytes handed to the file
    std::uint64_t writeBack_ = 0;  // bytes the disk has been asked to take
    std::vector<char> buffer_;
    bool failed_ = false;
    int error_ = 0;
};

// Replaces the file with what produce writes to the sink. produce returns
// false to give up; then, as on any failure, the old file stays.
bool ReplaceFile(const std::filesystem::path& path, const std::function<bool(FileSink&)>& produce,
                 std::string* error = nullptr);

// False when the content could not be written in full; error then says why.
bool ReplaceFileContent(const std::filesystem::path& path, std::string_view content, std::string* error = nullptr);

}  // namespace persistence
