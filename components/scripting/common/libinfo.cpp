/*
 * Reads the suite's description files into records and sorts linked components into the library's
 * groups by ProgID. Both files go through readFile, which reads, cleans and parses the text; the
 * public functions then pick records by ProgID and group number. GroupNeighbours builds on
 * ReadLibraryDescription and fills the lists the scenario editor makes its object menu from.
 */
#include "components/scripting/common/libinfo.h"

#include <algorithm>

#include "components/scripting/common/scenario/steps.h"
#include "framework/libinfofile.h"
#include "platform/com/class_registry.h"
#include "platform/com/persist.h"
#include "platform/fileio/readfile.h"
#include "platform/path/suite_paths.h"
#include "platform/win/window.h"

namespace orv::scripting {

namespace {

std::vector<CompInfoS> readFile(const std::string& folder, const char* name) {
    std::string raw;
    // A file that is missing, too large or unreadable counts as one without records; the caller is
    // not told which it was.
    if (fileio::ReadWholeFile(folder + name, kMaxLibInfoFileBytes - 1, raw) != fileio::ReadStatus::Ok) return {};
    return ParseLibInfo(CleanLibInfoText(raw));
}

}  // namespace

std::string GetScadaFolder() {
    auto folder = path::folderOf("Dirscada");
    return folder ? *folder : std::string();
}

std::vector<CompInfoS> ParseLibInfo(std::string_view text) {
    std::vector<CompInfoS> out;
    // The record's fields come as group number, name, ProgID, the reverse of CompInfoS.
    for (auto& f : ParseLibInfoRecords(text)) out.push_back({std::move(f[2]), std::move(f[1]), LibInfoNumber(f[0])});
    return out;
}

void ReadLibraryDescription(const std::string& folder, std::vector<CompInfoS>& classes,
                            std::vector<RootInfoS>& groups) {
    groups.clear();
    classes = readFile(folder, kLibInfoFile);
    for (const CompInfoS& c : classes)
        if (c.progId == kRootProgId) groups.push_back({c.name, c.group});
}

std::vector<std::string> ReadIgnoreList(const std::string& folder) {
    std::vector<std::string> ignored;
    for (CompInfoS& c : readFile(folder, kIdListFile))
        if (c.group == 1 && c.progId != kRootProgId) ignored.push_back(std::move(c.progId));
    return ignored;
}

void GroupNeighbours(const std::string& folder, const std::vector<naibInfoS>& neighbours,
                     std::vector<RootInfoS>& groups, std::vector<RootInfoS>& pairs) {
    std::vector<CompInfoS> classes;
    ReadLibraryDescription(folder, classes, groups);
    pairs.clear();
    const com::ClassRegistry registry;
    for (const naibInfoS& n : neighbours) {
        // The window is checked before dispatch is used, since a neighbour may have closed in the
        // meantime.
        if (!n.dispatch || !win::IsWindow(n.hwnd)) continue;
        const auto clsid = com::ClassIdOf(n.dispatch);
        const auto info = clsid ? registry.find(*clsid) : std::nullopt;
        if (!info) continue;
        // The search goes on after a match: a class listed in groups 2 and 5 gives two pairs.
        for (const CompInfoS& c : classes)
            if (c.progId == info->progId) pairs.push_back({n.name, c.group});
    }
    // Needs the finished pairs. When no neighbour is listed, every group is removed.
    std::erase_if(groups, [&](const RootInfoS& g) {
        return std::none_of(pairs.begin(), pairs.end(), [&](const RootInfoS& p) { return p.group == g.group; });
    });
}

}  // namespace orv::scripting
