#include "platform/fileio/writecheck.h"

#include <sys/stat.h>

#include <system_error>

#include "platform/path/suite_paths.h"
#include "platform/registry/store.h"

namespace orv::fileio {

namespace fs = std::filesystem;

namespace {

// Where a path really leads: its folders' links followed, "." and ".." gone.
fs::path resolved(const fs::path& p) {
    std::error_code ec;
    fs::path r = fs::weakly_canonical(p, ec);
    return ec ? p.lexically_normal() : r;
}

bool inside(const fs::path& file, const fs::path& folder) {
    const fs::path rel = file.lexically_relative(folder);
    return !rel.empty() && *rel.begin() != ".." && rel != ".";
}

}  // namespace

std::vector<fs::path> WritableFolders() {
    std::vector<fs::path> folders;
    for (const std::string& key : orv::path::folderKeys())
        if (auto folder = orv::path::folderOf(key)) folders.push_back(resolved(*folder));
    std::error_code ec;
    if (fs::path here = fs::current_path(ec); !ec) folders.push_back(resolved(here));
    std::string listed;
    try {
        listed = orv::registry::Profile().getString(kWriteFoldersSection, kWriteFoldersEntry);
    } catch (const std::exception&) {
    }
    for (std::size_t from = 0; from <= listed.size();) {
        std::size_t end = listed.find(';', from);
        if (end == std::string::npos) end = listed.size();
        std::string one = listed.substr(from, end - from);
        for (char& c : one)
            if (c == '\\') c = '/';
        // Only absolute folders count: a relative one would follow the current folder.
        if (!one.empty() && one.front() == '/') folders.push_back(resolved(one));
        from = end + 1;
    }
    return folders;
}

WriteCheck CheckWrite(const fs::path& path, const std::function<bool(const fs::path&)>& ownKind) {
    const std::string text = path.string();
    if (text.empty()) return WriteCheck::BadName;
    for (unsigned char c : text)
        if (c < 0x20 || c == 0x7F) return WriteCheck::BadName;
    const fs::path target = resolved(fs::absolute(path));
    bool allowed = false;
    for (const fs::path& folder : WritableFolders())
        if (inside(target, folder)) {
            allowed = true;
            break;
        }
    if (!allowed) return WriteCheck::OutsideFolders;
    // What stands at the name itself (a link there is looked through).
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return WriteCheck::Allowed;  // nothing there yet
    if (!S_ISREG(st.st_mode)) return WriteCheck::NotAFile;
    return ownKind && ownKind(path) ? WriteCheck::Allowed : WriteCheck::NotOwnFile;
}

std::string WriteCheckText(WriteCheck check) {
    switch (check) {
    case WriteCheck::Allowed: return {};
    case WriteCheck::OutsideFolders: return "вне папок, разрешённых для записи";
    case WriteCheck::NotAFile: return "не является обычным файлом";
    case WriteCheck::NotOwnFile: return "файл другого формата";
    case WriteCheck::BadName: return "недопустимое имя файла";
    }
    return {};
}

}  // namespace orv::fileio
