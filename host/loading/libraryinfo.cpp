#include "host/loading/libraryinfo.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>

#include "host/model/common.h"
#include "platform/xml/xmldocument.h"
#include "platform/com/class_registry.h"
#include "platform/fileio/readfile.h"

using orv::com::Guid;
using orv::com::Variant;

namespace {

// The leading decimal integer of a text, as a C conversion reads it.
int leadingInt(const std::string& s) {
    std::size_t i = 0;
    while (i < s.size() && (s[i] == ' ' || s[i] == '\t' || s[i] == '\n' || s[i] == '\r')) ++i;
    bool negative = false;
    if (i < s.size() && (s[i] == '-' || s[i] == '+')) negative = s[i++] == '-';
    long long v = 0;
    for (; i < s.size() && s[i] >= '0' && s[i] <= '9'; ++i) {
        v = v * 10 + (s[i] - '0');
        if (v > 2147483648LL) v = 2147483648LL;
    }
    if (negative) v = -v;
    if (v > 2147483647LL) v = 2147483647LL;
    return static_cast<int>(v);
}

// The attribute's text when the element has it and it is not empty.
bool text(const CXmlDocument& doc, const XmlNode& node, const char* name, std::string& out) {
    Variant v;
    if (!doc.GetAttribute(node, name, v)) return false;
    out = v.to<std::string>().value_or("");
    return !out.empty();
}

}  // namespace

std::vector<LibraryRecord> ParseIgnoreList(std::string_view rest) {
    std::vector<LibraryRecord> records;
    for (int n = 0; n < kMaxIgnoreRecords; ++n) {
        const std::size_t begin = rest.find("<begin>");
        if (begin == std::string_view::npos) break;
        const std::size_t end = rest.find("<end>", begin + 7);
        if (end == std::string_view::npos) break;
        std::string_view content = rest.substr(begin + 7, end - begin - 7);
        rest.remove_prefix(end + 5);

        std::vector<std::string> fields;
        for (int f = 0; f < kMaxIgnoreFields && !content.empty(); ++f) {
            const std::size_t open = content.find('<');
            if (open == std::string_view::npos) break;
            const std::size_t close = content.find('>', open + 1);
            if (close == std::string_view::npos) break;
            if (fields.size() < 4) fields.emplace_back(content.substr(open + 1, close - open - 1));
            content.remove_prefix(close + 1);
        }
        fields.resize(4);
        LibraryRecord r;
        r.number = leadingInt(fields[0]);
        r.name = fields[1];
        r.progId = fields[2];
        r.help = fields[3];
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
        group.number = ++groups;
        std::string icon;
        if (text(doc, page, "icon", icon)) group.icon = leadingInt(icon);
        group.name = rootText;
        group.progId = kGroupProgId;
        records.push_back(group);
        for (XmlNode c = doc.GetFirstChild(page); c; c = doc.GetNextSibling(c)) {
            if (doc.GetNodeName(c) != "Component") continue;
            LibraryRecord r;
            r.number = group.number;
            if (!text(doc, c, "name", r.name) || !text(doc, c, "ProgID", r.progId)) continue;
            const XmlNode first = doc.GetFirstChild(c);
            if (first && doc.GetNodeName(first) == "Property") {
                std::string v;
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
    libraryLoaded_ = true;
    if (palette_) palette_->Finish();
    host_.SetBusy(false);
}

void LibraryCatalogue::LoadLibraryXml(bool addToPalette) {
    if (!host_.hasWindow()) return;
    LoadIgnoreList();
    library_.clear();
    if (scadaFolder_.empty()) return;
    const std::string file = scadaFolder_ + kLibraryFileName;
    std::error_code ec;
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
    std::string text;
    text.reserve(raw.size());
    std::size_t i = raw.compare(0, 3, "\xEF\xBB\xBF") == 0 ? 3 : 0;
    for (; i < raw.size(); ++i)
        if (raw[i] != '\0') text.push_back(raw[i]);
    return text;
}

void LibraryCatalogue::LoadIgnoreList() {
    const std::string text = ReadTextFileUtf8();
    ignore_ = ParseIgnoreList(text);
    model_.ignoreList.clear();
    for (const LibraryRecord& r : ignore_) model_.ignoreList.push_back(r.progId);
}

int LibraryCatalogue::AddLibraryItem(const LibraryRecord& record) {
    if (!host_.hasWindow()) return 0;
    if (record.progId == kGroupProgId) {
        if (palette_) palette_->AppendGroupIcon(record.icon);
        const PaletteSink::Item item = palette_ ? palette_->AddGroupItem(record.number, record.name) : 0;
        if (item || !palette_) groups_.push_back({0, 0, record.number, record.name, item});
        return 0;
    }
    const PaletteGroup* group = nullptr;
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
    const int index = static_cast<int>(entries_.size());
    const PaletteSink::Item item = palette_ ? palette_->AddComponentItem(image, record.name, group->item, index) : 0;
    if (!item && palette_) return 0;
    entries_.push_back({record.inOperate, record.InDesign, index, record.number, record.name, group->name,
                        record.progId, record.help, clsid, image, item});
    model_.paletteItems.push_back({record.name, clsid, record.progId, record.inOperate, record.InDesign});
    return 0;
}
