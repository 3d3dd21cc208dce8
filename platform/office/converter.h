#pragma once
// Conversion of Word documents by LibreOffice (soffice --headless
// --convert-to), when it is installed. The program is started with an
// argument list (never through a shell), in a process group of its own, with
// a user profile of its own in a temporary folder, and stopped with its
// whole group when it runs past its time limit.

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

namespace orv::office {

class DocConverter {
public:
    static constexpr std::chrono::milliseconds kDefaultTimeLimit{120000};

    // The "soffice" (or "libreoffice") on the PATH; unavailable when there is none.
    static DocConverter installed();
    DocConverter() = default;
    DocConverter(std::filesystem::path program, std::chrono::milliseconds timeLimit)
        : program_(std::move(program)), timeLimit_(timeLimit) {}

    bool available() const { return !program_.empty(); }
    const std::filesystem::path& program() const { return program_; }

    // Converts the input into outputFolder (the file takes the input's stem and
    // the format's extension); format as --convert-to takes it: "rtf",
    // "doc:MS Word 97". Returns the converted file, or an empty path with the
    // reason in error.
    std::filesystem::path convert(const std::filesystem::path& input, const std::filesystem::path& outputFolder,
                                  const std::string& format, std::string& error) const;

private:
    std::filesystem::path program_;
    std::chrono::milliseconds timeLimit_ = kDefaultTimeLimit;
};

// Runs a program with its arguments, its output discarded; false with the
// reason in error when it cannot start, fails, or runs past the time limit
// (it is then killed with its process group).
bool runProgram(const std::filesystem::path& program, const std::vector<std::string>& args,
                std::chrono::milliseconds timeLimit, std::string& error);

}  // namespace orv::office
