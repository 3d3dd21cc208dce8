#pragma once
// The recent-project list of the host profile: 10 entries, section
// "Last Projects", entry names "File1" to "File10", newest first. The program
// keeps one list; the file commands add to it and the application menu shows it.

#include <string>
#include <vector>

namespace orv::files {

class RecentProjectList {
public:
    static constexpr int kSize = 10;
    static constexpr const char* kSection = "Last Projects";
    // Characters a name is shortened to in menus.
    static constexpr int kMenuChars = 30;

    void ReadList();
    void WriteList() const;
    // The path goes to the top; an older entry of the same path goes, and so does the oldest one of a full list.
    void Add(const std::string& path);
    const std::vector<std::string>& entries() const { return entries_; }
    // The entry as a menu shows it: whole when it fits in 30 characters,
    // else its first folder, "..." and its file name, else the file name alone.
    std::string MenuText(int index) const;

private:
    std::vector<std::string> entries_;
};

}  // namespace orv::files
