/*
 * Holds the recent projects in memory and moves them to and from the host profile. ReadList
 * replaces the list in memory and WriteList replaces the stored entries, so a caller that adds a
 * path must read first and write afterwards, or the stored paths are lost. Add changes the memory
 * alone, and MenuText shortens a path for display without touching the entry.
 */
#include "host/files/recentlist.h"

#include "platform/registry/store.h"

namespace orv::files {

namespace {

// UTF-8 characters of a text.
std::size_t characters(const std::string& text) {
    std::size_t n = 0;
    for (unsigned char c : text)
        if ((c & 0xC0) != 0x80) ++n;
    return n;
}

}  // namespace

void RecentProjectList::ReadList() {
    entries_.clear();
    orv::registry::Profile profile;
    for (int i = 1; i <= kSize; ++i) {
        std::string path = profile.getString(kSection, "File" + std::to_string(i));
        if (!path.empty()) entries_.push_back(std::move(path));
    }
}

void RecentProjectList::WriteList() const {
    std::vector<std::pair<std::string, std::string>> entries;
    for (int i = 1; i <= kSize; ++i) {
        const std::size_t at = std::size_t(i - 1);
        // Slots past the end are written as empty texts: with 3 paths, File4 to File10 lose their
        // older values, and ReadList skips them.
        entries.emplace_back("File" + std::to_string(i), at < entries_.size() ? entries_[at] : std::string());
    }
    orv::registry::Profile().writeStrings(kSection, entries);
}

void RecentProjectList::Add(const std::string& path) {
    if (path.empty()) return;
    std::erase(entries_, path);
    entries_.insert(entries_.begin(), path);
    if (entries_.size() > std::size_t(kSize)) entries_.resize(kSize);
}

std::string RecentProjectList::MenuText(int index) const {
    if (index < 0 || std::size_t(index) >= entries_.size()) return {};
    const std::string& path = entries_[std::size_t(index)];
    if (characters(path) <= std::size_t(kMenuChars)) return path;
    const auto slash = path.find_last_of("/\\");
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    const std::string folder = slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
    // The first folder of the path, with its separator.
    const std::size_t first = folder.find_first_of("/\\", folder.size() > 1 ? 1 : 0);
    // The search began at 1 so that a leading slash is not taken for a folder:
    // /home/user/projects/plant/Pump.cvp (34 characters) becomes /home/.../Pump.cvp.
    if (first != std::string::npos) {
        const std::string shortened = folder.substr(0, first + 1) + "..." + folder[first] + name;
        if (characters(shortened) <= std::size_t(kMenuChars)) return shortened;
    }
    return name;
}

}  // namespace orv::files
