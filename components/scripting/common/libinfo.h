#pragma once
// The suite's description files the scripting components read from the
// "scada" folder: "_LibInfo.inf" (the library's groups and the component
// classes in each) and "_IDlist.inf" (the classes a scenario must not offer
// as neighbours: the records of group 1).

#include <string>
#include <string_view>
#include <vector>

namespace orv::scripting {

inline constexpr const char* kLibInfoFile = "_LibInfo.inf";
inline constexpr const char* kIdListFile = "_IDlist.inf";
inline constexpr const char* kRootProgId = "ROOT";

// One record of a description file.
struct CompInfoS {
    std::string progId;  // a class's ProgID, or "ROOT" for a group
    std::string name;
    int group = 0;
};

// One group (the editor also keeps its neighbours' groups in this shape).
struct RootInfoS {
    std::string name;
    int group = 0;
};

// The suite's "scada" folder (ending with '/'), the path control's
// "Dirscada"; empty when it is not known, and the files are then read by
// their bare names in the current folder.
std::string GetScadaFolder();

// The records of a description file's text, in order (bounded: 1000 records,
// 1000 field attempts each).
std::vector<CompInfoS> ParseLibInfo(std::string_view text);

// Every record of "_LibInfo.inf" into classes, and each "ROOT" record into
// groups; both emptied first. A missing or unreadable file leaves them empty.
void ReadLibraryDescription(const std::string& folder, std::vector<CompInfoS>& classes,
                            std::vector<RootInfoS>& groups);

struct naibInfoS;

// The groups of folder's "_LibInfo.inf" that hold any of the neighbours, and
// one {neighbour name, group} pair for each listed class of a neighbour (by
// its ProgID); neighbours without a window, a class or a ProgID are left out.
void GroupNeighbours(const std::string& folder, const std::vector<naibInfoS>& neighbours,
                     std::vector<RootInfoS>& groups, std::vector<RootInfoS>& pairs);

// The ProgIDs of "_IDlist.inf"'s group-1 records that are no group, in order.
std::vector<std::string> ReadIgnoreList(const std::string& folder);

}  // namespace orv::scripting
