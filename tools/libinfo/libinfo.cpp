/*
 * Turns folders of component libraries into the description files the host's palette reads.
 * ScanFolder loads the libraries and returns entries along with failures and notes;
 * WriteDescription puts those entries in palette order and writes them as XML and as tagged text,
 * with two ignore lists beside them. Both descriptions go through the same sort, so their groups
 * come in the same order. The table in PaletteGroups() decides that order, the titles and the
 * icons. Libraries that were opened stay loaded in a list shared by the whole process.
 */
#include "tools/libinfo/libinfo.h"

#include <fstream>

#include <algorithm>
#include <map>
#include <memory>
#include <set>
#include <tuple>

#include "platform/xml/xmldocument.h"
#include "platform/com/class_registry.h"
#include "platform/path/suite_paths.h"

namespace fs = std::filesystem;

namespace orv::libinfo {

namespace {

constexpr const char* kRootElement = "LibInfo";

// Libraries are kept loaded while the tool runs: unloading code that may have
// left handlers behind gains nothing here.
std::vector<std::shared_ptr<com::ComponentLibrary>>& keptLibraries() {
    static std::vector<std::shared_ptr<com::ComponentLibrary>> kept;
    return kept;
}

// The position of a group in the palette: the table's order, then the others.
std::size_t groupRank(const std::string& folder) {
    // Folders the table lacks share the rank groups.size(), here 16, and so come last: logic is 0,
    // detectors 8, zeta 16.
    const auto& groups = PaletteGroups();
    for (std::size_t i = 0; i < groups.size(); ++i)
        if (folder == groups[i].folder) return i;
    return groups.size();
}

// Palette order: groups in the table's order, then by folder; components by name.
void sortForPalette(std::vector<ComponentEntry>& entries) {
    // The folder has to follow the rank: unknown groups share one rank, and without the folder
    // their components would mix and open a page at each change. Names compare byte by byte in
    // UTF-8, so Latin letters come before Cyrillic ones.
    std::stable_sort(entries.begin(), entries.end(), [](const ComponentEntry& a, const ComponentEntry& b) {
        return std::forward_as_tuple(groupRank(a.group), a.group, a.name, a.progId) <
               std::forward_as_tuple(groupRank(b.group), b.group, b.name, b.progId);
    });
}

// A field holds no angle bracket: one in a name would end the field.
std::string taggedField(std::string text) {
    std::replace_if(text.begin(), text.end(), [](char c) { return c == '<' || c == '>'; }, ' ');
    return "<" + text + ">";
}

// The number ties a component to its group, since a group's ROOT record and its components carry
// the same one. The CR LF survives because writeText opens the file in binary mode.
std::string taggedRecord(int group, const std::string& name, const std::string& progId) {
    return "<begin>" + taggedField(std::to_string(group)) + taggedField(name) + taggedField(progId) + "<end>\r\n";
}

// Writes the file unless it is there already and keep says so.
bool writeText(const fs::path& file, const std::string& text, bool keepExisting, std::string* error) {
    std::error_code ec;
    if (keepExisting && fs::exists(file, ec)) return true;
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out << text;
    // A failed open leaves the stream in a failed state, so this one check covers opening, writing
    // and flushing.
    if (!out.flush()) {
        if (error) *error = file.string() + ": not written";
        return false;
    }
    return true;
}

}  // namespace

const std::vector<GroupName>& PaletteGroups() {
    // A row's position here is its group's position in the palette, so moving a row moves its
    // page. The folder is the lookup key and must match the group in the build's rows.
    static const std::vector<GroupName> groups = {
        {"logic", "Логика и арифметика", 386},
        {"indicators", "Индикаторы", 387},
        {"controls", "Элементы управления", 388},
        {"plots", "Графики", 389},
        {"arrays", "Массивы", 390},
        {"meters", "Измерители", 391},
        {"analysis", "Анализ сигналов", 392},
        {"generators", "Генераторы сигналов", 393},
        {"detectors", "Обнаружители", 394},
        {"devices", "Устройства", 395},
        {"daq", "Устройства сбора данных", 396},
        {"sensors", "Модули датчиков", 397},
        {"instruments", "Измерительные приборы", 398},
        {"io", "Ввод-вывод", 399},
        {"network", "Сеть", 400},
        {"scripting", "Сценарии", 401},
    };
    return groups;
}

std::string GroupDisplayName(std::string_view folder) {
    for (const GroupName& g : PaletteGroups())
        if (folder == g.folder) return g.name;
    return std::string(folder);
}

// 0 stands for no icon; BuildDescription then leaves the attribute out.
int GroupIconNumber(std::string_view folder) {
    for (const GroupName& g : PaletteGroups())
        if (folder == g.folder) return g.icon;
    return 0;
}

std::string BuiltGroupOf(std::string_view deliverable) {
    const Membership* m = BuiltRowOf(deliverable);
    return m ? m->group : std::string();
}

// The first matching row wins. The pointer leads into the list BuiltMembership() returns and is
// null when no row matches.
const Membership* BuiltRowOf(std::string_view deliverable) {
    for (const Membership& m : BuiltMembership())
        if (deliverable == m.deliverable) return &m;
    return nullptr;
}

// A library ends up in entries, in failures when it cannot be opened or its GetCompInfo throws, or
// in notes when it is merely left out. The difference matters to the tool: failures make its exit
// status 1, notes do not.
ScanResult ScanFolder(const fs::path& folder, const std::function<std::string(std::string_view)>& groupOf) {
    ScanResult result;
    std::error_code ec;
    if (!fs::is_directory(folder, ec)) {
        result.failures.push_back(folder.string() + ": no such folder");
        return result;
    }
    std::vector<fs::path> files;
    for (const auto& e : fs::directory_iterator(folder, ec)) {
        const std::string name = e.path().filename().string();
        if (e.is_regular_file(ec) && name.size() > 6 && name.starts_with("lib") && name.ends_with(".so"))
            files.push_back(e.path());
    }
    if (ec) result.failures.push_back(folder.string() + ": " + ec.message());
    // Directory order is unspecified. Sorting makes the result repeatable and settles which of two
    // libraries with the same ProgID is kept: the first by path.
    std::sort(files.begin(), files.end());

    std::set<std::string> progIds;
    for (const fs::path& f : files) {
        const fs::path file = fs::absolute(f, ec);
        const std::string stem = file.filename().string();
        // Drops three characters in front and three behind: libOrvSum.so has 12, so substr(3, 6)
        // gives OrvSum.
        const std::string deliverable = stem.substr(3, stem.size() - 6);
        const std::string group = groupOf ? groupOf(deliverable) : std::string();
        // Tested before open(), so a library of no group is not loaded and cannot count as a
        // failure. Without a groupOf, every library ends here.
        if (group.empty()) {
            result.notes.push_back(file.string() + ": not in a component group, left out");
            continue;
        }
        std::shared_ptr<com::ComponentLibrary> lib;
        std::string why;
        if (com::HRESULT h = com::ComponentLibrary::open(file, lib, &why); com::failed(h)) {
            result.failures.push_back(file.string() + ": " + why + " (" + com::hresultText(h) + ")");
            continue;
        }
        // Kept before getCompInfo runs, so the code stays loaded even when the entry is dropped
        // below.
        keptLibraries().push_back(lib);
        ComponentEntry entry;
        entry.group = group;
        entry.file = file;
        // Both start at 0 because a library may leave a flag unwritten and the path through the
        // build's row sets neither; ownFace is then false.
        int flag1 = 0, flag2 = 0;
        if (!lib->getCompInfo) {
            // A library that answers nothing is listed as its row in the build says.
            const Membership* row = BuiltRowOf(deliverable);
            if (!row || !*row->name) {
                result.notes.push_back(file.string() + ": no GetCompInfo and no name in its row, left out");
                continue;
            }
            entry.progId = row->progId;
            entry.name = row->name;
        } else {
            try {
                lib->getCompInfo(&entry.progId, &entry.name, &flag1, &flag2);
            } catch (...) {
                result.failures.push_back(file.string() + ": GetCompInfo failed");
                continue;
            }
        }
        if (entry.progId.empty() || entry.name.empty()) {
            result.notes.push_back(file.string() + ": GetCompInfo gives no ProgID or no name, left out");
            continue;
        }
        // insert() gives false for a ProgID seen before. The set covers this folder only; the tool
        // compares across folders itself.
        if (!progIds.insert(entry.progId).second) {
            result.notes.push_back(file.string() + ": ProgID " + entry.progId + " is listed already, left out");
            continue;
        }
        entry.ownFace = flag2 == 1;
        result.entries.push_back(std::move(entry));
    }
    return result;
}

void BuildDescription(std::vector<ComponentEntry> entries, CXmlDocument& doc) {
    sortForPalette(entries);
    doc.Create(kRootElement);
    const XmlNode root = doc.GetRoot();
    XmlNode page;
    std::string pageGroup;
    for (const ComponentEntry& e : entries) {
        // The entries are sorted, so each group opens one page. The test of page matters for the
        // first entry, whose group could be empty and equal the initial pageGroup.
        if (!page || e.group != pageGroup) {
            page = doc.CreateChild(root, "Page");
            doc.SetAttribute(page, "root", GroupDisplayName(e.group));
            if (const int icon = GroupIconNumber(e.group)) doc.SetAttribute(page, "icon", std::to_string(icon));
            pageGroup = e.group;
        }
        const XmlNode component = doc.CreateChild(page, "Component");
        doc.SetAttribute(component, "name", e.name);
        doc.SetAttribute(component, "ProgID", e.progId);
        const XmlNode property = doc.CreateChild(component, "Property");
        doc.SetAttribute(property, "inOperate", e.ownFace ? "True" : "False");
        doc.SetAttribute(property, "InDesign", "True");
        doc.SetAttribute(property, "help", "");
    }
}

// Writes the XML first, then three text files, and stops at the first that fails, leaving the
// earlier ones in place. Both descriptions are replaced on each run, while the two ignore lists
// are written only when absent.
bool WriteDescription(const std::vector<ComponentEntry>& entries, const fs::path& folder, std::string* error) {
    std::error_code ec;
    fs::create_directories(folder, ec);
    if (!fs::is_directory(folder, ec)) {
        if (error) *error = folder.string() + ": the folder cannot be made";
        return false;
    }
    CXmlDocument doc;
    BuildDescription(entries, doc);
    const fs::path file = folder / "_LibInfo.xml";
    if (!doc.Save(file.string())) {
        if (error) *error = file.string() + ": " + (doc.lastError().empty() ? "not written" : doc.lastError());
        return false;
    }
    // The host reads its ignore list beside the description; an empty one
    // ignores nothing. Lists the user keeps there stay as they are.
    return writeText(folder / kScriptingDescriptionFile, BuildTaggedDescription(entries), false, error) &&
           writeText(folder / kIgnoreListFile, {}, true, error) &&
           writeText(folder / kScenarioIgnoreFile, BuildScenarioIgnoreList(), true, error);
}

// Groups are numbered from 1, and components repeat the number of their ROOT record. Two logic
// entries and one of detectors give 1, 1, 1, 2, 2.
std::string BuildTaggedDescription(std::vector<ComponentEntry> entries) {
    sortForPalette(entries);
    std::string text;
    std::string group;
    int number = 0;
    for (const ComponentEntry& e : entries) {
        if (number == 0 || e.group != group) {
            group = e.group;
            text += taggedRecord(++number, GroupDisplayName(e.group), "ROOT");
        }
        text += taggedRecord(number, e.name, e.progId);
    }
    return text;
}

std::string BuildScenarioIgnoreList() {
    // Links, group selection and panels are no neighbours a scenario could steer.
    return taggedRecord(1, "Связь", "ORV.OrvConnLink.1") + taggedRecord(1, "Групповой выбор", "ORV.BlockCtrl.1") +
           taggedRecord(1, "Панель Windows", "ORV.GroupBoxCtrl.1");
}

// An empty result means the folder is not known. The text is appended as it stands, so the
// installation folder must come with its closing slash.
std::string SuiteScadaFolder(std::string* error) {
    const auto install = path::folderOf("InstallLocation", error);
    if (!install || install->empty()) return {};
    return *install + "scada/";
}

}  // namespace orv::libinfo
