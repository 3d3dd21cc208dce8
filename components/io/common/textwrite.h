#pragma once
// Writing text files the way the file components keep them, and reading the
// 8-bit ones back. No Qt.
//
// A text file is UTF-8: a file that is empty when it is opened gets the
// byte-order mark first, and every line feed of the text goes to the disk as
// CR LF. The text is data: it is written as it stands, never read as a format.

#include <string>
#include <string_view>

namespace orv::io {

enum class WriteMode { Replace, Append };

// Writes the text into the file, replacing its content or after it. True
// when every byte reached the disk. A failure of any kind (no folder, no
// rights, a folder, FIFO or device at the path, a full disk, found at the
// close at the latest; a replaced file's content is flushed to the disk
// before it takes the old one's place) gives false, with the reason in *error, and leaves the
// file as it was before the call: a replaced file gets its new content under
// a temporary name beside it first, an appended one is cut back to its length.
bool WriteUtf8TextFile(const std::string& path, std::string_view text, WriteMode mode = WriteMode::Replace,
                       std::string* error = nullptr);

// The text as the file holds it on the disk: the byte-order mark when
// startsEmpty, every LF as CR LF.
std::string Utf8FileBytes(std::string_view text, bool startsEmpty);

// Reads the whole file as text in the system's 8-bit code page (CP1251) into
// UTF-8, CR LF becoming LF. False with an empty text (and the bounded
// reader's reason in *error) when it is missing, no regular file, bigger than
// kMaxTextFileBytes or unreadable.
bool ReadAnsiTextFile(const std::string& path, std::string& text, std::string* error = nullptr);

// The text with every byte that belongs to no well-formed UTF-8 sequence
// replaced by U+FFFD; nothing after it is lost.
std::string ReplaceInvalidUtf8(std::string_view text);

// CR LF pairs become LF.
std::string WithLineFeeds(std::string_view text);

}  // namespace orv::io
