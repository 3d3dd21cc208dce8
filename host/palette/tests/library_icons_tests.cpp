// Every component library of the build carries an icon of its own.
#include <gtest/gtest.h>

#include <elf.h>

#include <QCryptographicHash>
#include <QImage>

#include <algorithm>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "host/palette/componenticon.h"
#include "platform/com/class_registry.h"

namespace {

std::vector<std::string> BuiltLibraries() {
    std::vector<std::string> names;
    std::ifstream list(LIBRARY_LIST);
    for (std::string line; std::getline(list, line);)
        if (!line.empty()) names.push_back(line);
    return names;
}

// The symbols a library file defines for others: the global and weak
// entries of its dynamic symbol table that are not undefined.
std::vector<std::string> ExportedSymbols(const std::string& file) {
    std::ifstream in(file, std::ios::binary);
    auto read = [&](std::uint64_t at, void* out, std::size_t size) {
        in.seekg(std::streamoff(at));
        return bool(in.read(static_cast<char*>(out), std::streamsize(size)));
    };
    Elf64_Ehdr e{};
    if (!read(0, &e, sizeof e)) return {};
    std::vector<Elf64_Shdr> sections(e.e_shnum);
    if (!read(e.e_shoff, sections.data(), sections.size() * sizeof(Elf64_Shdr))) return {};
    std::vector<std::string> exported;
    for (const Elf64_Shdr& s : sections) {
        if (s.sh_type != SHT_DYNSYM || s.sh_link >= sections.size()) continue;
        const Elf64_Shdr& names = sections[s.sh_link];
        std::string text(names.sh_size, '\0');
        std::vector<Elf64_Sym> symbols(s.sh_size / sizeof(Elf64_Sym));
        if (!read(names.sh_offset, text.data(), text.size()) ||
            !read(s.sh_offset, symbols.data(), symbols.size() * sizeof(Elf64_Sym)))
            return {};
        for (const Elf64_Sym& sym : symbols) {
            const int bind = ELF64_ST_BIND(sym.st_info);
            if (sym.st_shndx != SHN_UNDEF && (bind == STB_GLOBAL || bind == STB_WEAK) && sym.st_name < text.size())
                exported.emplace_back(text.c_str() + sym.st_name);
        }
    }
    std::sort(exported.begin(), exported.end());
    return exported;
}

// The ProgID and CLSID of every deliverable, from the component catalogue.
struct CatalogueRow {
    std::string progId;
    std::string clsid;
    bool compInfo = true;  // the library answers GetCompInfo
};
std::map<std::string, CatalogueRow> CatalogueRows() {
    std::map<std::string, CatalogueRow> rows;
    std::ifstream in(CATALOGUE);
    for (std::string line; std::getline(in, line);) {
        if (line.empty() || line[0] == '#') continue;
        std::vector<std::string> fields;
        for (std::size_t at = 0;;) {
            const std::size_t tab = line.find('\t', at);
            fields.push_back(line.substr(at, tab == std::string::npos ? std::string::npos : tab - at));
            if (tab == std::string::npos) break;
            at = tab + 1;
        }
        if (fields.size() >= 7) rows[fields[0]] = {fields[1], fields[2], fields[6] != "-"};
    }
    return rows;
}

QByteArray HashOf(const QImage& image) {
    const QImage argb = image.convertToFormat(QImage::Format_ARGB32);
    return QCryptographicHash::hash(QByteArrayView(argb.constBits(), argb.sizeInBytes()), QCryptographicHash::Sha1);
}

TEST(LibraryIcons, EveryLibraryShowsAnIconOfItsOwnThroughItsRegistration) {
    const std::vector<std::string> libraries = BuiltLibraries();
    ASSERT_GE(libraries.size(), 200u);
    const QImage fallback = orv::palette::DefaultComponentIcon().pixmap(32, 32).toImage();
    const std::vector<std::string> entryPoints = {"DllCanUnloadNow", "DllGetClassObject", "DllRegisterServer",
                                                  "DllUnregisterServer", "GetCompInfo"};
    const std::map<std::string, CatalogueRow> rows = CatalogueRows();
    std::map<QByteArray, std::string> seen;
    for (const std::string& lib : libraries) {
        SCOPED_TRACE(lib);
        // Registered as the registration tool registers it: its class, its ProgID and its file
        // (the library itself is not loaded: the icon is read from the file).
        ASSERT_TRUE(rows.count(lib));
        const auto parsed = orv::com::Guid::parse(rows.at(lib).clsid);
        ASSERT_TRUE(parsed);
        orv::com::ClassInfo info;
        info.clsid = *parsed;
        info.progId = rows.at(lib).progId;
        info.file = std::string(COMPONENT_DIR) + "/lib" + lib + ".so";
        info.control = true;
        ASSERT_TRUE(orv::com::ClassRegistry().registerClass(info));
        const std::string clsid = info.clsid.toString();
        int status = -1;
        const QIcon icon = orv::palette::GetComponentIcon(clsid, status);
        EXPECT_EQ(status, orv::palette::kIconRegistered);
        ASSERT_FALSE(icon.isNull()) << "no icon: draw one with tools/icons/make-icons.py";
        for (int size : {16, 32}) {
            const QImage drawn = icon.pixmap(size, size).toImage();
            ASSERT_EQ(drawn.size(), QSize(size, size));
            // Something is drawn, and it is more than one colour.
            int inked = 0;
            for (int y = 0; y < size; ++y)
                for (int x = 0; x < size; ++x) inked += qAlpha(drawn.pixel(x, y)) > 128;
            EXPECT_GT(inked, size * size / 8) << size;
            EXPECT_FALSE(drawn.convertToFormat(QImage::Format_RGB32).allGray()) << size;
        }
        const QImage drawn = icon.pixmap(32, 32).toImage();
        EXPECT_NE(drawn, fallback);
        const auto [other, fresh] = seen.emplace(HashOf(drawn), lib);
        EXPECT_TRUE(fresh) << "looks like " << other->second;
        // The icon took no symbol: the library exports its entry points and nothing else.
        std::vector<std::string> exported = ExportedSymbols(std::string(COMPONENT_DIR) + "/lib" + lib + ".so");
        std::vector<std::string> expected = entryPoints;
        if (!rows.at(lib).compInfo) expected.pop_back();  // its catalogue row gives it no GetCompInfo
        EXPECT_EQ(exported, expected);
    }
}

}  // namespace
