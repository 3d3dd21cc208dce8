/*
 * Tests reading a library's icon from ELF files that the tests build byte by byte, so no compiled
 * library is needed. One function lays out a small valid file, and the failure cases then spoil a
 * single field, cut the file short or choose other sections. Each result is checked together with
 * the status that explains it. The last test goes through the class registry, from a class id to
 * the file and its icon.
 */
#include <gtest/gtest.h>

#include <elf.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/com/class_registry.h"
#include "platform/com/library_icon.h"

using namespace orv;
using com::LibraryIconStatus;

namespace {

// A small ELF file: a header, the named sections' bytes, the section-name
// table and the section headers, as a linker lays a library out.
struct ElfSection {
    std::string name;
    std::string bytes;
};

std::string ElfWith(const std::vector<ElfSection>& sections) {
    // Starts with a zero byte so that offset 0 is an empty name, the one the null section's zeroed
    // header points to.
    std::string names(1, '\0');
    std::string body;
    std::vector<Elf64_Shdr> headers(1);  // section 0 is the null section
    for (const ElfSection& s : sections) {
        Elf64_Shdr h{};
        // Taken before the name is added, so it is the offset where the name will start. With
        // ".text" first, that one gets 1 and the next section gets 7, after five letters and a
        // zero.
        h.sh_name = Elf64_Word(names.size());
        names += s.name + '\0';
        h.sh_type = SHT_PROGBITS;
        // Offsets count from the start of the file, and the 64-byte header comes before the body.
        // The first section starts at 64, and after 100 bytes of content the next one is at 164.
        h.sh_offset = sizeof(Elf64_Ehdr) + body.size();
        h.sh_size = s.bytes.size();
        body += s.bytes;
        headers.push_back(h);
    }
    Elf64_Shdr strtab{};
    strtab.sh_name = Elf64_Word(names.size());
    names += std::string(".shstrtab") + '\0';
    strtab.sh_type = SHT_STRTAB;
    strtab.sh_offset = sizeof(Elf64_Ehdr) + body.size();
    // The table holds its own name as well, so the size is taken only after that name has been
    // added.
    strtab.sh_size = names.size();
    body += names;
    headers.push_back(strtab);
    // The ELF header's 64 bytes are a multiple of 8 already, so rounding the body is enough: 101
    // bytes become 104.
    body.resize((body.size() + 7) / 8 * 8, '\0');  // the section headers start 8-aligned, as a linker puts them

    Elf64_Ehdr e{};
    std::memcpy(e.e_ident, ELFMAG, SELFMAG);
    e.e_ident[EI_CLASS] = ELFCLASS64;
    e.e_ident[EI_DATA] = ELFDATA2LSB;
    e.e_ident[EI_VERSION] = EV_CURRENT;
    e.e_type = ET_DYN;
    e.e_machine = EM_X86_64;
    e.e_ehsize = sizeof(Elf64_Ehdr);
    e.e_shentsize = sizeof(Elf64_Shdr);
    e.e_shnum = Elf64_Half(headers.size());
    // The name table was added last, so its index is one less than the count.
    e.e_shstrndx = Elf64_Half(headers.size() - 1);
    e.e_shoff = sizeof(Elf64_Ehdr) + body.size();
    std::string file(reinterpret_cast<const char*>(&e), sizeof e);
    file += body;
    file.append(reinterpret_cast<const char*>(headers.data()), headers.size() * sizeof(Elf64_Shdr));
    return file;
}

// Refers to bytes inside the string, so a change through it changes the file's content. The string
// must hold at least a full header, and the reference ends when the string is resized.
Elf64_Ehdr& HeaderOf(std::string& file) { return *reinterpret_cast<Elf64_Ehdr*>(file.data()); }

class LibraryIconTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = std::filesystem::temp_directory_path() / ("library_icon_tests-" + std::to_string(getpid()));
        std::filesystem::create_directories(dir_);
    }
    void TearDown() override { std::filesystem::remove_all(dir_); }

    std::filesystem::path Write(const std::string& name, const std::string& bytes) {
        const auto path = dir_ / name;
        // The unnamed stream is closed at the end of the statement, so the bytes are in the file
        // before the path is returned. A file of the same name is replaced, which the table of
        // cases relies on.
        std::ofstream(path, std::ios::binary) << bytes;
        return path;
    }

    std::filesystem::path dir_;
};

const std::string kSvg = "<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 32 32\"/>";

TEST_F(LibraryIconTest, TheIconSectionIsReadAmongTheOthers) {
    const auto lib = Write("libA.so", ElfWith({{".text", std::string(100, '\x90')},
                                               {".corvane.icon", kSvg},
                                               {".comment", "made here"}}));
    LibraryIconStatus status{};
    const auto icon = com::ReadLibraryIcon(lib, &status);
    ASSERT_TRUE(icon);
    EXPECT_EQ(*icon, kSvg);
    EXPECT_EQ(status, LibraryIconStatus::Found);
}

TEST_F(LibraryIconTest, FilesWithoutAnIconSayWhy) {
    // The spoiled files all start as valid ones with an icon, so the one field changed in each is
    // the reason for the refusal.
    std::string farTable = ElfWith({{".corvane.icon", kSvg}});
    HeaderOf(farTable).e_shoff = 1u << 30;  // the section headers lie past the end
    std::string farSection = ElfWith({{".corvane.icon", kSvg}});
    // Entry 1 is the icon, as entry 0 is the null section. The table's place is read from the
    // header, because it depends on the length of the content.
    reinterpret_cast<Elf64_Shdr*>(farSection.data() + HeaderOf(farSection).e_shoff)[1].sh_offset = 1u << 30;
    std::string badNameIndex = ElfWith({{".corvane.icon", kSvg}});
    // The file has three sections, the null one, the icon and the name table, so 40 lies outside
    // the table.
    HeaderOf(badNameIndex).e_shstrndx = 40;
    std::string bigEndian = ElfWith({{".corvane.icon", kSvg}});
    HeaderOf(bigEndian).e_ident[EI_DATA] = ELFDATA2MSB;
    // ".corvane.iconic" begins with the wanted name and shows that whole names are compared. The
    // cut to 40 bytes ends inside the 64-byte header, and the large icon is a single byte over the
    // limit.
    const struct {
        const char* what;
        std::string bytes;
        LibraryIconStatus status;
    } cases[] = {
        {"no icon section", ElfWith({{".text", "code"}, {".corvane.iconic", kSvg}}), LibraryIconStatus::NoIcon},
        {"an empty icon section", ElfWith({{".corvane.icon", ""}}), LibraryIconStatus::NoIcon},
        {"a text file", "<svg>not a library</svg>", LibraryIconStatus::NotALibrary},
        {"an empty file", "", LibraryIconStatus::NotALibrary},
        {"a header cut short", ElfWith({{".corvane.icon", kSvg}}).substr(0, 40), LibraryIconStatus::NotALibrary},
        {"section headers past the end", farTable, LibraryIconStatus::NotALibrary},
        {"the icon past the end", farSection, LibraryIconStatus::NotALibrary},
        {"a name table that is no section", badNameIndex, LibraryIconStatus::NotALibrary},
        {"another byte order", bigEndian, LibraryIconStatus::NotALibrary},
        {"an icon above the bound",
         ElfWith({{".corvane.icon", std::string(com::kMaxLibraryIconBytes + 1, 'x')}}), LibraryIconStatus::TooLarge},
    };
    for (const auto& c : cases) {
        // No case expects Found, so a status that is never written makes the check fail.
        LibraryIconStatus status = LibraryIconStatus::Found;
        EXPECT_FALSE(com::ReadLibraryIcon(Write("lib.so", c.bytes), &status)) << c.what;
        EXPECT_EQ(status, c.status) << c.what;
    }
}

TEST_F(LibraryIconTest, OnlyARegularFileIsOpened) {
    LibraryIconStatus status = LibraryIconStatus::Found;
    EXPECT_FALSE(com::ReadLibraryIcon(dir_ / "missing.so", &status));
    EXPECT_EQ(status, LibraryIconStatus::Unreadable);
    EXPECT_FALSE(com::ReadLibraryIcon(dir_, &status));
    EXPECT_EQ(status, LibraryIconStatus::Unreadable);
    // A FIFO with no writer would block a plain open.
    const auto fifo = dir_ / "fifo.so";
    // Mode 0600 lets the test's own user open it, so the refusal comes from the kind of file and
    // not from its permissions.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    EXPECT_FALSE(com::ReadLibraryIcon(fifo, &status));
    EXPECT_EQ(status, LibraryIconStatus::Unreadable);
}

TEST_F(LibraryIconTest, AClassIconComesFromTheFileItsRegistrationNames) {
    // Made without a store, just as ClassIcon makes its own, so that both work on the same
    // registrations. The store in use is therefore not one that this fixture creates.
    com::ClassRegistry registry;
    com::ClassInfo withIcon;
    withIcon.clsid = com::Guid::create();
    withIcon.progId = "ORV.IconTestA.1";
    withIcon.file = Write("libA.so", ElfWith({{".corvane.icon", kSvg}}));
    // Copied for the common fields. The class id, ProgID and file are then replaced, or the second
    // registration would overwrite the first.
    com::ClassInfo withoutIcon = withIcon;
    withoutIcon.clsid = com::Guid::create();
    withoutIcon.progId = "ORV.IconTestB.1";
    withoutIcon.file = Write("libB.so", ElfWith({{".text", "code"}}));
    ASSERT_TRUE(registry.registerClass(withIcon));
    ASSERT_TRUE(registry.registerClass(withoutIcon));

    bool registered = false;
    // An absent icon becomes an empty string here and fails the comparison, so no value is read
    // that is not there.
    EXPECT_EQ(com::ClassIcon(withIcon.clsid, &registered).value_or(""), kSvg);
    EXPECT_TRUE(registered);
    // No icon, but the flag stays true: the class is known and its library just carries none. An
    // unknown class, below, also gives no icon, and only the flag tells the two apart.
    EXPECT_FALSE(com::ClassIcon(withoutIcon.clsid, &registered));
    EXPECT_TRUE(registered);
    EXPECT_FALSE(com::ClassIcon(com::Guid::create(), &registered));
    EXPECT_FALSE(registered);
    // TearDown removes only the directory with the library files, so the two registrations are
    // taken back here.
    registry.unregisterClass(withIcon.clsid, withIcon.progId);
    registry.unregisterClass(withoutIcon.clsid, withoutIcon.progId);
}

}  // namespace
