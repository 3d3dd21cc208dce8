/*
 * Finds one named section in a 64-bit ELF library by reading the file directly and returns its
 * bytes. The path runs from the file header to the section headers, then to the name table, then
 * to the section whose name matches. Each count, size and offset comes from the file, so it is
 * checked against a limit or the file size before memory is allocated or bytes are read by it. A
 * class id is first turned into a library path through the class registry.
 */
#include "platform/com/library_icon.h"

#include <elf.h>
#include <unistd.h>

#include <cstring>
#include <vector>

#include "platform/com/class_registry.h"
#include "platform/fileio/readfile.h"

namespace orv::com {

namespace {

// Library files are large (debug information), but only their headers and
// one section are read.
constexpr std::uint64_t kMaxLibraryFileBytes = std::uint64_t(4) << 30;
// Bounds the header array: 4096 entries of 64 bytes take 256 KiB at most.
constexpr std::uint16_t kMaxSections = 4096;
constexpr std::uint64_t kMaxSectionNames = 1u << 20;

class Fd {
public:
    explicit Fd(int fd) : fd_(fd) {}
    ~Fd() {
        if (fd_ >= 0) ::close(fd_);
    }
    // A copy would close the same descriptor a second time, perhaps after the number had been
    // given to another file.
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    int get() const { return fd_; }

private:
    int fd_;
};

// size bytes at offset, all of them or false.
bool readAt(int fd, std::uint64_t offset, void* out, std::size_t size) {
    auto* p = static_cast<char*>(out);
    while (size > 0) {
        // pread may return fewer bytes than asked, so the loop goes on from where it stopped. Zero
        // means the end of the file and counts as failure, as the caller wants the whole range.
        const ssize_t n = ::pread(fd, p, size, off_t(offset));
        if (n <= 0) return false;
        p += n;
        size -= std::size_t(n);
        offset += std::uint64_t(n);
    }
    return true;
}

// [offset, offset + size) lies inside a file of fileSize bytes.
bool inside(std::uint64_t offset, std::uint64_t size, std::uint64_t fileSize) {
    // Subtracting instead of adding keeps huge values from wrapping round. With a file of 100
    // bytes, offset 90 and size 20, 20 is compared with the 10 bytes left and refused.
    return offset <= fileSize && size <= fileSize - offset;
}

std::optional<std::string> fail(LibraryIconStatus* status, LibraryIconStatus why) {
    if (status) *status = why;
    return std::nullopt;
}

}  // namespace

std::optional<std::string> ReadLibraryIcon(const std::filesystem::path& library, LibraryIconStatus* status) {
    fileio::ReadStatus opened = fileio::ReadStatus::Ok;
    std::uint64_t fileSize = 0;
    const Fd fd(fileio::OpenForReading(library, kMaxLibraryFileBytes, opened, &fileSize));
    if (fd.get() < 0) return fail(status, LibraryIconStatus::Unreadable);

    Elf64_Ehdr header{};
    if (!readAt(fd.get(), 0, &header, sizeof header)) return fail(status, LibraryIconStatus::NotALibrary);
    // The entry size must equal sizeof(Elf64_Shdr) because the table is read straight into an
    // array of that type. The name table's index is checked here as well, since it picks an
    // element of that array below.
    if (std::memcmp(header.e_ident, ELFMAG, SELFMAG) != 0 || header.e_ident[EI_CLASS] != ELFCLASS64 ||
        header.e_ident[EI_DATA] != ELFDATA2LSB || header.e_shentsize != sizeof(Elf64_Shdr) ||
        header.e_shnum == 0 || header.e_shnum > kMaxSections || header.e_shstrndx >= header.e_shnum ||
        !inside(header.e_shoff, std::uint64_t(header.e_shnum) * sizeof(Elf64_Shdr), fileSize))
        return fail(status, LibraryIconStatus::NotALibrary);

    std::vector<Elf64_Shdr> sections(header.e_shnum);
    if (!readAt(fd.get(), header.e_shoff, sections.data(), sections.size() * sizeof(Elf64_Shdr)))
        return fail(status, LibraryIconStatus::NotALibrary);
    const Elf64_Shdr& names = sections[header.e_shstrndx];
    if (names.sh_type != SHT_STRTAB || names.sh_size > kMaxSectionNames ||
        !inside(names.sh_offset, names.sh_size, fileSize))
        return fail(status, LibraryIconStatus::NotALibrary);
    std::string nameTable(names.sh_size, '\0');
    if (!readAt(fd.get(), names.sh_offset, nameTable.data(), nameTable.size()))
        return fail(status, LibraryIconStatus::NotALibrary);

    const std::string_view wanted = kLibraryIconSection;
    for (const Elf64_Shdr& s : sections) {
        if (s.sh_name >= nameTable.size()) continue;
        const char* name = nameTable.data() + s.sh_name;
        // The table need not end in a zero byte, so strnlen stops at its end. Whole names are
        // compared, and the first match settles the result, with or without an icon.
        if (std::string_view(name, strnlen(name, nameTable.size() - s.sh_name)) != wanted) continue;
        // A NOBITS section has a size but no bytes in the file, so there is nothing to read at its
        // offset.
        if (s.sh_type == SHT_NOBITS || s.sh_size == 0) return fail(status, LibraryIconStatus::NoIcon);
        if (s.sh_size > kMaxLibraryIconBytes) return fail(status, LibraryIconStatus::TooLarge);
        if (!inside(s.sh_offset, s.sh_size, fileSize)) return fail(status, LibraryIconStatus::NotALibrary);
        std::string icon(s.sh_size, '\0');
        if (!readAt(fd.get(), s.sh_offset, icon.data(), icon.size()))
            return fail(status, LibraryIconStatus::Unreadable);
        if (status) *status = LibraryIconStatus::Found;
        return icon;
    }
    return fail(status, LibraryIconStatus::NoIcon);
}

std::optional<std::string> ClassIcon(const Guid& clsid, bool* classRegistered) {
    const ClassRegistry registry;
    const auto info = registry.find(clsid);
    // A registration without a library file counts as not registered. A registered class whose
    // library yields no icon still sets classRegistered to true.
    const bool registered = info && !info->file.empty();
    if (classRegistered) *classRegistered = registered;
    if (!registered) return std::nullopt;
    return ReadLibraryIcon(info->file);
}

}  // namespace orv::com
