#pragma once
// Replacing a file without ever leaving it half written: the new content goes
// to a temporary file in the same folder, is flushed to the disk, and only
// then takes the old file's name in one rename. A failure at any step leaves
// the old file as it was and removes the temporary file.

#include <filesystem>
#include <string>
#include <string_view>

namespace persistence {

// False when the content could not be written in full; error then says why.
bool ReplaceFileContent(const std::filesystem::path& path, std::string_view content, std::string* error = nullptr);

}  // namespace persistence
