#pragma once
// Writing a file of the compiled-project code in full or not at all: the
// content goes to a new file created exclusively (never an existing file,
// never through a link) under a fresh name in the target's folder, is flushed
// to the disk and then renamed over the target. A failure leaves the target
// as it was and removes the new file.

#include <sys/types.h>

#include <filesystem>
#include <functional>
#include <string>

namespace orv::compile {

// Writes what produce appends (produce returns false to give up) and gives the
// file the permission bits mode. The target may exist as a file or a link
// (the link itself is replaced); a folder is refused. error says why it failed.
bool WriteFileExclusive(const std::filesystem::path& target, mode_t mode,
                        const std::function<bool(int fd, std::string& error)>& produce, std::string* error = nullptr);

// Writes all of size bytes to fd; false on a failed write.
bool WriteAll(int fd, const char* data, std::size_t size);

}  // namespace orv::compile
