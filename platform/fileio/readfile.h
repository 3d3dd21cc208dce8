#pragma once
// The one way a file that comes from outside the program is read: the
// settings store, the stand configuration, the project file and everything
// in its format, the component library description and ignore list, the
// clipboard and merge files and the project a compiled program carries.
//
// Only a regular file is read (a symbolic link to one is followed). A FIFO,
// a device, a socket or a folder is refused at once, without waiting for a
// writer or reading an endless stream, and a file bigger than the cap its
// caller gives is refused before anything is read; a file that grows past
// the cap while it is read is refused too.

#include <cstdint>
#include <filesystem>
#include <string>

namespace orv::fileio {

enum class ReadStatus {
    Ok,
    Missing,     // no such file
    NotAFile,    // a folder, FIFO, device or socket
    TooLarge,    // more bytes than the cap
    Unreadable,  // no permission, or reading failed
};

// Opens the file for reading: a descriptor of a regular file of at most
// maxBytes bytes (its size in *size), or -1 with the reason in status. The
// caller closes it.
int OpenForReading(const std::filesystem::path& path, std::uint64_t maxBytes, ReadStatus& status,
                   std::uint64_t* size = nullptr);

// Reads the whole file into out (left empty on failure).
ReadStatus ReadWholeFile(const std::filesystem::path& path, std::uint64_t maxBytes, std::string& out);

// Why a read failed, for the user: "файл не найден", "не является обычным
// файлом", "файл больше 64 МБ", "файл недоступен для чтения"; empty for Ok.
std::string StatusText(ReadStatus status, std::uint64_t maxBytes);

}  // namespace orv::fileio
