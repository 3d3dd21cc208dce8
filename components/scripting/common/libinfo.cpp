#include "components/scripting/common/libinfo.h"

#include "framework/libinfofile.h"
#include "platform/fileio/readfile.h"
#include "platform/path/suite_paths.h"

namespace orv::scripting {

namespace {

std::vector<CompInfoS> readFile(const std::string& folder, const char* name) {
    std::string raw;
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

}  // namespace orv::scripting
