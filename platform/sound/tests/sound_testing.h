/*
 * Gives a sound test a scratch folder that is removed with its object, and reads a WAV file back
 * from disk through ParseWav, so tests check the same bytes a reader would see.
 */
#pragma once
// The sound tests' pieces: a folder of the test's own and a WAV file read back.

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>

#include "platform/sound/audio.h"

namespace soundtest {

namespace fs = std::filesystem;

class TempFolder {
public:
    TempFolder() {
        static int serial = 0;
        // The process id keeps test programs running side by side apart, and the serial keeps
        // folders within one process apart.
        path_ = fs::temp_directory_path() / ("sound-tests-" + std::to_string(::getpid()) + "-" + std::to_string(++serial));
        fs::create_directories(path_);
    }
    ~TempFolder() {
        // With an error code the removal does not throw out of the destructor.
        std::error_code ec;
        fs::remove_all(path_, ec);
    }
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;
    const fs::path& path() const { return path_; }

private:
    fs::path path_;
};

// A file that cannot be opened gives an empty string, which ParseWav refuses, so ReadWav returns
// nothing for it.
inline std::string FileBytes(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

inline std::optional<orv::sound::WavSound> ReadWav(const fs::path& file) {
    return orv::sound::ParseWav(FileBytes(file));
}

}  // namespace soundtest
