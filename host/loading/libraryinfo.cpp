/*
 * Turns the component library description and the ignore list, both read from the folder in
 * scadaFolder_, into the palette tree and the model's lists. A load fills the ignore list first,
 * parses the XML into one flat list of group and component records, then feeds that list to
 * AddLibraryItem. A component finds its group through the number the two records share, so groups
 * have to be added before their components. The palette may be null: the catalogue's own lists and
 * the model are then filled without it.
 */
#include "host/loading/libraryinfo.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>

#include "framework/libinfofile.h"
#include "host/model/common.h"
#include "platform/xml/xmldocument.h"
#include "platform/com/class_registry.h"
#include "platform/fileio/readfile.h"

using orv::com::Guid;
using orv::com::Variant;

namespace {

// The attribute's text when the element has it and it is not empty.
bool text(const CXmlDocument& doc, const XmlNode& node, const char* name, std::string& out) {
    Variant v;
    if (!doc.GetAttribute(node, name, v)) return false;
    // A value that does not convert to a string counts as empty. On a missing attribute out keeps
    // its old text, so callers test the result before they use it.
    out = v.to<std::string>().value_or("");
    return !out.empty();
}

}  // namespace

std::vector<LibraryRecord> ParseIgnoreList(std::string_view text) {
    std::vector<LibraryRecord> records;
    // The four fields are indexed below without a check, so the parser has to deliver at least
    // four for each record.
    for (auto& fields : orv::ParseLibInfoRecords(text, {kMaxIgnoreRecords, kMaxIgnoreFields, 4})) {
        LibraryRecord r;
        r.number = orv::LibInfoNumber(fields[0]);
        r.name = std::move(fields[1]);
        r.progId = std::move(fields[2]);
        r.help = std::move(fields[3]);
        if (!r.name.empty()) records.push_back(std::move(r));
    }
    return records;
}

std::vector<LibraryRecord> ParseLibraryDescription(const CXmlDocument& doc) {
    std::vector<LibraryRecord> records;
    const XmlNode root = doc.GetRoot();
    int groups = 0;
    for (XmlNode page = doc.GetFirstChild(root); page; page = doc.GetNextSibling(page)) {
        if (doc.GetNodeName(page) != "Page") continue;
        std::string rootText;
        if (!text(doc, page, "root", rootText)) continue;
        LibraryRecord group;
        // Only pages with a root text take a number: of three pages whose second has none, the
        // first becomes group 1 and the third group 2.
        group.number = ++groups;
        std::string icon;
        if (text(doc, page, "icon", icon)) group.icon = orv::LibInfoNumber(icon);
        group.name = rootText;
        group.progId = kGroupProgId;
        records.push_back(group);
        for (XmlNode c = doc.GetFirstChild(page); c; c = doc.GetNextSibling(c)) {
            if (doc.GetNodeName(c) != "Component") continue;
            LibraryRecord r;
            r.number = group.number;
            if (!text(doc, c, "name", r.name) || !text(doc, c, "ProgID", r.progId)) continue;
            // Only the first child is looked at. If it is not a Property, the two view flags and
            // the help text keep their defaults.
            const XmlNode first = doc.GetFirstChild(c);
            if (first && doc.GetNodeName(first) == "Property") {
                std::string v;
                // The match is exact: "true" or "1" leaves the flag false.
                r.inOperate = text(doc, first, "inOperate", v) && v == "True";
                r.InDesign = text(doc, first, "InDesign", v) && v == "True";
                if (text(doc, first, "help", v)) r.help = v;
            }
            records.push_back(std::move(r));
        }
    }
    return records;
}

LibraryCatalogue::LibraryCatalogue(CCommon& model, LibraryHost& host, PaletteSink* palette)
    : model_(model), host_(host), palette_(palette) {}

void LibraryCatalogue::LoadComponentLibrary() {
    if (palette_) palette_->ResetImages();
    host_.SetBusy(true);
    if (palette_) palette_->AddRootItem(kRootItemText);
    LoadLibraryXml(true);
    // Set whatever LoadLibraryXml met, so it tells that a load was tried, not that it found
    // components.
    libraryLoaded_ = true;
    if (palette_) palette_->Finish();
    host_.SetBusy(false);
}

void LibraryCatalogue::LoadLibraryXml(bool addToPalette) {
    if (!host_.hasWindow()) return;
    LoadIgnoreList();
    // Cleared ahead of the file checks, so a missing or unreadable description leaves an empty
    // library, not the previous one.
    library_.clear();
    if (scadaFolder_.empty()) return;
    const std::string file = scadaFolder_ + kLibraryFileName;
    std::error_code ec;
    // A missing description ends the load without a message; one that fails to load is both logged
    // and shown.
    if (!std::filesystem::is_regular_file(file, ec)) return;
    CXmlDocument doc;
    if (!doc.Load(file, kMaxLibraryFileBytes)) {
        host_.LogMessage(1, kEventId, doc.lastError());
        host_.ShowMessage("Ошибка открытия файла проекта. Ошибка открытия XML");
        host_.SetBusy(false);
        return;
    }
    library_ = ParseLibraryDescription(doc);
    if (!addToPalette) return;
    // Two passes over the same list: all groups go in before the first component, because
    // AddLibraryItem drops a component whose group is not in groups_.
    for (const LibraryRecord& r : library_)
        if (r.progId == kGroupProgId) AddLibraryItem(r);
    for (const LibraryRecord& r : library_)
        if (r.progId != kGroupProgId) AddLibraryItem(r);
}

std::string LibraryCatalogue::ReadTextFileUtf8() {
    if (scadaFolder_.empty()) return {};
    const std::string path = scadaFolder_ + kIgnoreFileName;
    std::string raw;
    switch (const auto status = orv::fileio::ReadWholeFile(path, kMaxIgnoreFileBytes, raw)) {
    case orv::fileio::ReadStatus::Ok: break;
    case orv::fileio::ReadStatus::Missing: host_.ShowMessage(path + ": Файл не найден"); return {};
    default:
        // A folder, FIFO or device is not waited on, nor a file above the bound read.
        host_.LogMessage(1, kEventId, path + ": " + orv::fileio::StatusText(status, kMaxIgnoreFileBytes));
        host_.ShowMessage(path + ": " + orv::fileio::StatusText(status, kMaxIgnoreFileBytes));
        return {};
    }
    return orv::CleanLibInfoText(raw);
}

void LibraryCatalogue::LoadIgnoreList() {
    const std::string text = ReadTextFileUtf8();
    ignore_ = ParseIgnoreList(text);
    model_.ignoreList.clear();
    // The model gets the ProgIDs alone, in file order; the full records stay in ignore_.
    for (const LibraryRecord& r : ignore_) model_.ignoreList.push_back(r.progId);
}

// Returns 2 when the class or its file name is not registered and 1 when the registered file is
// gone. 0 covers the rest, including a missing window, an unknown group and an item the palette
// refused, so it does not prove that something was added.
int LibraryCatalogue::AddLibraryItem(const LibraryRecord& record) {
    if (!host_.hasWindow()) return 0;
    if (record.progId == kGroupProgId) {
        if (palette_) palette_->AppendGroupIcon(record.icon);
        const PaletteSink::Item item = palette_ ? palette_->AddGroupItem(record.number, record.name) : 0;
        // Item 0 from a palette means refusal: the group is not kept, and its components then find
        // no group. With no palette the group is kept with item 0.
        if (item || !palette_) groups_.push_back({0, 0, record.number, record.name, item});
        return 0;
    }
    const PaletteGroup* group = nullptr;
    // The search runs to the end, so among groups of equal number the one added last wins.
    for (const PaletteGroup& g : groups_)
        if (g.number == record.number) group = &g;
    if (!group) return 0;

    const orv::com::ClassRegistry registry;
    std::error_code ec;
    const Guid clsid = registry.clsidFromProgId(record.progId).value_or(Guid{});
    const auto info = registry.find(clsid);
    if (!info || info->file.empty()) {
        host_.LogMessage(2, kEventId, "Внимание. Компонент не зарегистрирован: " + record.progId);
        return 2;
    }
    if (!std::filesystem::is_regular_file(info->file, ec)) {
        // Registered, but its library is gone: it could not be placed.
        host_.LogMessage(2, kEventId, "!Внимание. Компонент " + record.progId + " зарегистрирован, но файл .ocx не найден");
        return 1;
    }
    const int image = palette_ ? palette_->AppendComponentIcon(info->file.string()) : 0;
    // The entry's position, handed to the palette before the entry exists. With 7 entries the new
    // item gets 7; if the palette refuses it, nothing is pushed and the next component gets 7
    // again.
    const int index = static_cast<int>(entries_.size());
    const PaletteSink::Item item = palette_ ? palette_->AddComponentItem(image, record.name, group->item, index) : 0;
    if (!item && palette_) return 0;
    entries_.push_back({record.inOperate, record.InDesign, index, record.number, record.name, group->name,
                        record.progId, record.help, clsid, image, item});
    model_.paletteItems.push_back({record.name, clsid, record.progId, record.inOperate, record.InDesign});
    return 0;
}
