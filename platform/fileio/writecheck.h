#pragma once
// Files a component writes on its own account (the 3D view's info file and
// snapshot, the initializer's settings file, the gramma's files): a project
// names them, and a project may come from anywhere. Such a file is written
// only inside the folders the settings allow, and never over a file that is
// not of the component's own kind.
//
// The folders allowed: every folder of the suite ("InstallLocation",
// "DirConfig", "DirSignal", "DirResult", ... as the settings store gives
// them), the program's current folder (where a bare file name goes), and the
// folders the profile lists under "Files", "WriteFolders" (separated by ';').
// Each with everything below it. A path is judged where it really leads: "."
// and ".." are resolved, and so are symbolic links of its folders.
//
// A file that is there already is replaced only when it is a regular file
// (a FIFO, a device or a folder never is) that the component's own reader
// takes for one of its own. A component that may ask its user does so before
// it overwrites anything else.

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace orv::fileio {

inline constexpr const char* kWriteFoldersSection = "Files";
inline constexpr const char* kWriteFoldersEntry = "WriteFolders";

enum class WriteCheck {
    Allowed,        // inside an allowed folder, and new or of the component's own kind
    OutsideFolders, // not inside a folder the settings allow
    NotAFile,       // a folder, FIFO, device or socket stands there
    NotOwnFile,     // a file of another kind stands there
    BadName,        // an empty name, or one with a control character
};

// The folders components may write in (as they are resolved now).
std::vector<std::filesystem::path> WritableFolders();

// Whether the component may write path. ownKind is asked only when a regular
// file is there already; it reads the file (through ReadWholeFile) and says
// whether it is one of the component's own.
WriteCheck CheckWrite(const std::filesystem::path& path, const std::function<bool(const std::filesystem::path&)>& ownKind);

// Why a write is refused, for a log line ("вне разрешённых папок" ...); empty for Allowed.
std::string WriteCheckText(WriteCheck check);

}  // namespace orv::fileio
