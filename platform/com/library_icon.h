#pragma once
// The icon a component library carries: an SVG (or PNG) picture in a section
// of the library file of its own, ".corvane.icon", which the build adds to
// every component library. The section is not loaded with the library and
// names no symbol, so the library still exports its five entry points only;
// the icon is read from the file without loading it.

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>

#include "platform/com/guid.h"

namespace orv::com {

inline constexpr const char* kLibraryIconSection = ".corvane.icon";
// An icon is a small picture: a bigger section is not read.
inline constexpr std::size_t kMaxLibraryIconBytes = 256u * 1024u;

enum class LibraryIconStatus {
    Found,
    NoIcon,         // a library without the section (or with an empty one)
    NotALibrary,    // not a 64-bit little-endian ELF file, or its tables lie outside it
    TooLarge,       // the section is bigger than kMaxLibraryIconBytes
    Unreadable,     // missing, not a regular file, or reading failed
};

// The bytes of the icon section of a library file; status says why there are none.
std::optional<std::string> ReadLibraryIcon(const std::filesystem::path& library,
                                           LibraryIconStatus* status = nullptr);

// The icon of a registered class, read from the library file its
// registration names. classRegistered is false when the class registry has
// no library file for the CLSID.
std::optional<std::string> ClassIcon(const Guid& clsid, bool* classRegistered = nullptr);

}  // namespace orv::com
