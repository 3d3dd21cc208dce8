// File lister: the files (anything but folders) whose names match a pattern,
// sent as one text, each name followed by ";". The pattern is the folder
// text immediately followed by the mask ("…/Logs" and "*.txt" look for
// "Logs*.txt" beside Logs; "…/Logs/" and "*.txt" inside it), matched by
// fnmatch without regard to case, "*.*" taking every name; each name found
// is sent behind the folder it was found in ("…/Logs1.txt", "…/Logs/a.txt")
// unless addFolderToFile is off.
// Names come in the folder's sorted order. A pattern over 259 characters, a
// folder that cannot be read or one with nothing matching sends "". Folders
// of any size are looked through without a hang: at most a million entries,
// and the text holds at most 1 MiB of whole names; a list cut short is said
// in the event log.
#include <dirent.h>
#include <fnmatch.h>
#include <sys/stat.h>

#include <algorithm>
#include <string>
#include <vector>

#include "components/io/common/filecheck.h"
#include "framework/glue/module.h"
#include "framework/orvbasicole.h"
#include "framework/orvpath.h"

using namespace orv::proto;

namespace {

constexpr orv::kit::In<std::string> kFolder{{.id = 1, .name = "Путь", .comment = "Название директории", .y = 1.0f / 3}};
constexpr orv::kit::In<std::string> kMask{{.id = 2, .name = "Маска", .comment = "Маска для поиска", .y = 2.0f / 3}};
constexpr orv::kit::Out<std::string> kFiles{
    {.id = 3, .name = "Файлы", .comment = "Найденные файлы (с разделителем ;)", .y = 0.5f, .multiLink = true, .hostMark = true}};
constexpr const orv::kit::PinHandle* kPins[] = {&kFolder, &kMask, &kFiles};
constexpr orv::kit::Shape kShape{.displayName = "Поиск файлов в директории",
                                 .sides = {.left = true, .right = true, .bottom = true},
                                 .width = 180,
                                 .height = 52,
                                 .version = 0x30000,
                                 .layout = kPins};

// The longest pattern looked for, in characters.
constexpr int kMaxPattern = 259;
constexpr std::size_t kMaxEntries = 1'000'000;
constexpr std::size_t kMaxListBytes = 1 << 20;

struct Found {
    std::vector<std::string> names;
    bool cut = false;  // the folder held more entries than are looked at
};

// The names in the folder matching the mask, sorted; nothing when it cannot be read.
Found Matching(const std::string& folder, const std::string& mask) {
    Found found;
    DIR* dir = ::opendir(folder.empty() ? "." : folder.c_str());
    if (!dir) return found;
    const std::string pattern = mask == "*.*" ? "*" : mask;
    std::size_t seen = 0;
    while (const dirent* e = ::readdir(dir)) {
        if (++seen > kMaxEntries) {
            found.cut = true;
            break;
        }
        const std::string name = e->d_name;
        if (name == "." || name == "..") continue;
        if (::fnmatch(pattern.c_str(), name.c_str(), FNM_CASEFOLD) != 0) continue;
        if (e->d_type == DT_DIR) continue;
        if (e->d_type == DT_UNKNOWN || e->d_type == DT_LNK) {  // a link to a folder is a folder
            struct stat st{};
            const std::string path = (folder.empty() ? std::string() : folder + "/") + name;
            if (::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) continue;
        }
        found.names.push_back(name);
    }
    ::closedir(dir);
    std::sort(found.names.begin(), found.names.end());
    return found;
}

}  // namespace

class CORVFindDirFilesCtrl : public COrvBasicOle {
    ORV_DECLARE_MEMBERS()

public:
    CORVFindDirFilesCtrl() : COrvBasicOle(kShape) {}

    void AboutBox() { orv::glue::showAboutBox(); }

    // A new folder or mask: the list made and sent.
    void Search() {
        list_ = FindFiles();
        Send(kFiles, list_);
    }

    std::string dirName_ = "/";  // the root, as a drive's root was
    std::string fileExt_ = "*.txt";
    orv::com::VariantBool addFolder_ = orv::com::VariantBool::True;

protected:
    void OnFolder(const std::string& text) {
        dirName_ = text;
        Search();
        SetModifiedFlag();
    }
    void OnMask(const std::string& text) {
        fileExt_ = text;
        Search();
        SetModifiedFlag();
    }

private:
    std::string FindFiles() {
        const std::string pattern = dirName_ + fileExt_;
        if (Utf16Length(pattern) > kMaxPattern) {
            orv::io::ReportFileTrouble(Caption, "маска поиска длиннее " + std::to_string(kMaxPattern) + " символов");
            return {};
        }
        // The folder is what stands before the pattern's last separator.
        const std::size_t cut = pattern.find_last_of("/\\");
        const std::string folder = cut == std::string::npos ? std::string() : (cut == 0 ? "/" : pattern.substr(0, cut));
        const std::string mask = cut == std::string::npos ? pattern : pattern.substr(cut + 1);
        std::string absolute = folder;
        std::replace(absolute.begin(), absolute.end(), '\\', '/');
        const Found found = Matching(absolute, mask);
        // A name found is put behind the folder it was found in, as the pattern writes it.
        const std::string prefix = cut == std::string::npos ? std::string() : pattern.substr(0, cut + 1);
        std::string list;
        const bool withFolder = orv::com::fromVariantBool(addFolder_);
        for (const std::string& name : found.names) {
            std::string entry = (withFolder ? prefix + name : name) + ";";
            if (list.size() + entry.size() > kMaxListBytes) {
                orv::io::ReportFileTrouble(Caption, "список файлов " + pattern + " сокращён до " +
                                                        std::to_string(kMaxListBytes) + " байт");
                return list;
            }
            list += entry;
        }
        if (found.cut)
            orv::io::ReportFileTrouble(Caption, "в папке " + absolute + " просмотрены первые " +
                                                    std::to_string(kMaxEntries) + " записей");
        return list;
    }

    std::string list_;  // the list built last
};

ORV_BEGIN_MEMBERS(CORVFindDirFilesCtrl, COrvBasicOle)
ORV_ON(kFolder, OnFolder)
ORV_ON(kMask, OnMask)
ORV_PROP_NOTIFY(1, "dirName", dirName_, "Название директории", Search, .since = 0x10000)
ORV_PROP_NOTIFY(2, "fileExt", fileExt_, "Расширение файлов для поиска", Search, .since = 0x10000)
ORV_PROP(3, "addFolderToFile", addFolder_, "Добавлять к файлу путь", .since = 0x10000)
ORV_DISP_METHOD(orv::com::DISPID_ABOUTBOX, "AboutBox", AboutBox)
ORV_END_MEMBERS()

ORV_COMPONENT_CLASS(CORVFindDirFilesCtrl)
