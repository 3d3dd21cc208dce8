/*
 * Builds the files and registrations the palette tests run on, and turns trees into text they can
 * compare. A class is registered by writing a minimal ELF file into the temporary folder and
 * entering its path in the class registry, so icon code reads a real file although nothing in it
 * can be run. Shape and FindItem walk a tree depth first from its top-level items.
 */
#include "palettetest.h"

#include <elf.h>

#include <QImage>

#include <algorithm>
#include <cstring>
#include <fstream>

#include "framework/testing/harness.h"
#include "platform/com/class_registry.h"

namespace palettetest {

// The work is done in the initialiser of a static, so later calls return the first outcome, with
// the same error text. It stops at the first library that fails.
bool registerTestComponents(std::string* error) {
    static std::string failure;
    static const bool ok = [] {
        for (const char* lib : {"CvPalRelay", "CvPalGauge"})
            if (orv::testing::registerComponentLibrary(lib, PALETTE_COMPONENTS, &failure).empty()) return false;
        return true;
    }();
    if (!ok && error) *error = failure;
    return ok;
}

Folder::Folder() = default;

std::string Folder::path() const { return dir_.path().toStdString() + "/"; }

std::string LibraryFileWithIcon(const std::string& icon) {
    // The header, the icon's bytes, the section names, then the section
    // headers: the null section, the icon's and the names'.
    const std::string names = std::string("\0.corvane.icon\0.shstrtab\0", 25);
    Elf64_Ehdr e{};
    std::memcpy(e.e_ident, ELFMAG, SELFMAG);
    e.e_ident[EI_CLASS] = ELFCLASS64;
    e.e_ident[EI_DATA] = ELFDATA2LSB;
    e.e_ident[EI_VERSION] = EV_CURRENT;
    e.e_type = ET_DYN;
    e.e_machine = EM_X86_64;
    e.e_ehsize = sizeof(Elf64_Ehdr);
    e.e_shentsize = sizeof(Elf64_Shdr);
    e.e_shnum = 3;
    e.e_shstrndx = 2;
    // The section headers come last. For a 22-byte icon they start at 64 + 22 + 25 = 111, and the
    // file is 111 + 3 * 64 = 303 bytes long.
    e.e_shoff = sizeof(Elf64_Ehdr) + icon.size() + names.size();
    Elf64_Shdr sections[3]{};
    // Offset of ".corvane.icon" in names, just after the leading zero byte. An empty icon leaves
    // this section in place with size 0.
    sections[1].sh_name = 1;
    sections[1].sh_type = SHT_PROGBITS;
    sections[1].sh_offset = sizeof(Elf64_Ehdr);
    sections[1].sh_size = icon.size();
    // 1 + 13 characters + a zero byte = 15, where ".shstrtab" starts. Renaming the icon section
    // moves this offset and the length 25 above.
    sections[2].sh_name = 15;
    sections[2].sh_type = SHT_STRTAB;
    sections[2].sh_offset = sizeof(Elf64_Ehdr) + icon.size();
    sections[2].sh_size = names.size();
    std::string file(reinterpret_cast<const char*>(&e), sizeof e);
    file += icon + names;
    file.append(reinterpret_cast<const char*>(sections), sizeof sections);
    return file;
}

std::string Folder::write(const std::string& name, const std::string& text) const {
    const std::string file = path() + name;
    // The stream is a temporary, closed at the end of the statement, so the file is complete when
    // its path is returned. An existing file is replaced.
    std::ofstream(file, std::ios::binary) << text;
    return file;
}

orv::com::Guid Folder::registerClass(const std::string& progId, bool withIcon) const {
    std::string stem = "lib" + progId;
    // "CVPALT.Sum.1" becomes libCVPALT_Sum_1.so; tests that rewrite a library later rely on this
    // name.
    std::replace(stem.begin(), stem.end(), '.', '_');
    orv::com::ClassInfo info;
    info.clsid = orv::com::Guid::create();
    info.progId = progId;
    info.typeName = progId;
    info.file = write(stem + ".so", LibraryFileWithIcon(withIcon ? kRedIcon : ""));
    info.control = true;
    orv::com::ClassRegistry().registerClass(info);
    return info.clsid;
}

namespace {

void shapeOf(const QTreeWidgetItem* item, int depth, std::string& out) {
    out += std::string(std::size_t(depth) * 2, ' ') + item->text(0).toStdString();
    // Children are listed even under a collapsed item; only the "+" tells the two apart.
    if (item->childCount() > 0 && item->isExpanded()) out += " +";
    out += "\n";
    for (int i = 0; i < item->childCount(); ++i) shapeOf(item->child(i), depth + 1, out);
}

QTreeWidgetItem* find(QTreeWidgetItem* item, const QString& text) {
    if (item->text(0) == text) return item;
    for (int i = 0; i < item->childCount(); ++i)
        if (QTreeWidgetItem* found = find(item->child(i), text)) return found;
    return nullptr;
}

}  // namespace

std::string Shape(const orv::palette::CViewTree& tree) {
    std::string out;
    for (int i = 0; i < tree.topLevelItemCount(); ++i) shapeOf(tree.topLevelItem(i), 0, out);
    return out;
}

QTreeWidgetItem* FindItem(const orv::palette::CViewTree& tree, const QString& text) {
    for (int i = 0; i < tree.topLevelItemCount(); ++i)
        if (QTreeWidgetItem* found = find(tree.topLevelItem(i), text)) return found;
    return nullptr;
}

}  // namespace palettetest
