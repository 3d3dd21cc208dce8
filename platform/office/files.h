#pragma once
// Reading and replacing the office files.

#include <cstdint>
#include <filesystem>
#include <string>

namespace orv::office {

// The largest office file (workbook, document) read.
inline constexpr std::uint64_t kMaxOfficeFileBytes = 256ull << 20;

// Reads a regular file of at most kMaxOfficeFileBytes; false with the reason in error.
bool readOfficeFile(const std::filesystem::path& path, std::string& out, std::string& error);

// Writes the file whole: a temporary file beside it, flushed to the disk and
// renamed over it, so a failure leaves the old file as it was.
bool replaceFile(const std::filesystem::path& path, const std::string& bytes, std::string& error);

// A folder of its own in the temporary folder (stem-XXXXXX), removed with
// all it holds; its path is empty when it could not be made.
struct ScratchFolder {
    explicit ScratchFolder(const std::string& stem = "corvane-office");
    ~ScratchFolder();
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;
    std::filesystem::path path;
};

}  // namespace orv::office
