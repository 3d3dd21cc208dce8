// The suite's description files as the scripting components read them, and
// as corvane-libinfo writes them.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "components/scripting/common/libinfo.h"
#include "tools/libinfo/libinfo.h"

namespace fs = std::filesystem;
using namespace orv::scripting;

namespace {

// The path depends on the process id alone, so instances in one process name the same folder, and
// constructing one empties whatever the folder held.
struct TempFolder {
    fs::path path = fs::temp_directory_path() / ("scripting-libinfo-" + std::to_string(getpid()));
    TempFolder() {
        fs::remove_all(path);
        fs::create_directories(path);
    }
    ~TempFolder() { fs::remove_all(path); }
    std::string folder() const { return path.string() + "/"; }
    // Binary mode writes the bytes unchanged, line ends and byte order mark included. The stream
    // is a temporary that closes at the end of the statement, so a reader called next finds the
    // whole text.
    void write(const char* name, const std::string& text) const { std::ofstream(path / name, std::ios::binary) << text; }
};

// For example, records(2, 1) gives <begin><1><C0><P.0><end><begin><1><C1><P.1><end>.
std::string records(int n, int group) {
    std::string s;
    for (int i = 0; i < n; ++i) s += "<begin><" + std::to_string(group) + "><C" + std::to_string(i) + "><P." + std::to_string(i) + "><end>";
    return s;
}

}  // namespace

// A group number is read from its leading digits, after blanks and a sign, and is 0 when there are
// none. A ROOT record comes out as an ordinary record here; it gets its meaning in
// ReadLibraryDescription.
TEST(LibInfoFile, RecordsOfTheTaggedText) {
    struct Case {
        const char* name;
        std::string text;
        std::vector<std::tuple<int, std::string, std::string>> expect;  // group, name, progId
    };
    const Case cases[] = {
        {"group and class", "<begin><1><Логика><ROOT><end>\r\n<begin><1><Константа><ORV.Const.1><end>\r\n",
         {{1, "Логика", "ROOT"}, {1, "Константа", "ORV.Const.1"}}},
        {"text between records is passed over", "note\n<begin><2><A><X.1><end> junk <x> <begin><3><B><Y.1><end>tail",
         {{2, "A", "X.1"}, {3, "B", "Y.1"}}},
        {"two fields leave an empty ProgID", "<begin><1><Имя><end>", {{1, "Имя", ""}}},
        {"fields after the third are dropped", "<begin><4><N><P.1><extra><more><end>", {{4, "N", "P.1"}}},
        {"01 reads 1", "<begin><01><a><b><end>", {{1, "a", "b"}}},
        {"1a reads 1", "<begin><1a><a><b><end>", {{1, "a", "b"}}},
        {"a1 reads 0", "<begin><a1><a><b><end>", {{0, "a", "b"}}},
        {"blanks and a sign", "<begin>< -7><a><b><end>", {{-7, "a", "b"}}},
        {"a record without <end> ends the reading", "<begin><1><a><b><end><begin><1><c><d>", {{1, "a", "b"}}},
        {"no records", "nothing here <end>", {}},
    };
    for (const Case& c : cases) {
        std::vector<std::tuple<int, std::string, std::string>> got;
        for (const CompInfoS& r : ParseLibInfo(c.text)) got.emplace_back(r.group, r.name, r.progId);
        EXPECT_EQ(got, c.expect) << c.name;
    }
    // 1200 well-formed records go in and 1000 come out: the parser stops taking records at that
    // bound.
    EXPECT_EQ(ParseLibInfo(records(1200, 1)).size(), 1000u);
}

TEST(LibInfoFile, GroupsClassesAndTheIgnoreListFromTheFolder) {
    TempFolder dir;
    // The text opens with a UTF-8 byte order mark, which must not hide the first record. Group 2
    // has a class but no ROOT record.
    const std::string two = "\xEF\xBB\xBF<begin><1><Логика><ROOT><end>\r\n<begin><1><Связь><ORV.OrvConnLink.1><end>\r\n"
                            "<begin><2><Прочее><ORV.Other.1><end>";
    dir.write(kLibInfoFile, two);
    dir.write(kIdListFile, two);
    // Entries left over from before must be replaced, not added to, so both vectors start with a
    // stale one.
    std::vector<CompInfoS> classes{{"stale", "stale", 9}};
    std::vector<RootInfoS> groups{{"stale", 9}};
    ReadLibraryDescription(dir.folder(), classes, groups);
    // The ROOT record counts as a class too, which makes three. The group list is built from ROOT
    // records, so group 2 yields no entry there.
    ASSERT_EQ(classes.size(), 3u);
    EXPECT_EQ(classes[0].progId, "ROOT");
    EXPECT_EQ(classes[1].name, "Связь");
    ASSERT_EQ(groups.size(), 1u);
    EXPECT_EQ(groups[0].name, "Логика");
    EXPECT_EQ(groups[0].group, 1);
    // Only group 1's classes are ignored, never its group record.
    EXPECT_EQ(ReadIgnoreList(dir.folder()), std::vector<std::string>{"ORV.OrvConnLink.1"});

    // Missing files, and a file past the size bound, give nothing.
    TempFolder empty;
    // Both vectors are still filled from the first read, so finding them empty proves that a
    // failed read clears them.
    ReadLibraryDescription(empty.folder() + "none/", classes, groups);
    EXPECT_TRUE(classes.empty() && groups.empty());
    EXPECT_TRUE(ReadIgnoreList(empty.folder()).empty());
    // Constructing the second TempFolder cleared this same path, so the list has to be written
    // again before it can be resized.
    dir.write(kIdListFile, two);
    // Growing the file keeps its valid records at the front, so the empty result comes from the
    // size and not from the content.
    fs::resize_file(dir.path / kIdListFile, 16u << 20);
    EXPECT_TRUE(ReadIgnoreList(dir.folder()).empty());
}

TEST(LibInfoFile, TheToolsFilesReadBackAsThePalettesGroups) {
    using orv::libinfo::ComponentEntry;
    // The entries are out of order on purpose: the written file has to group them by category and
    // sort by name within a group.
    std::vector<ComponentEntry> entries = {
        {"scripting", "Сценарий", "ORV.Assistant.1", false, {}},
        {"logic", "Сложение", "ORV.Sum.1", false, {}},
        {"indicators", "Стрелка <A>", "ORV.Arrow.1", true, {}},
        {"logic", "Константа", "ORV.Const.1", false, {}},
    };
    TempFolder dir;
    std::string error;
    ASSERT_TRUE(orv::libinfo::WriteDescription(entries, dir.path, &error)) << error;
    std::vector<CompInfoS> classes;
    std::vector<RootInfoS> groups;
    ReadLibraryDescription(dir.folder(), classes, groups);
    std::vector<std::string> names;
    for (const RootInfoS& g : groups) names.push_back(std::to_string(g.group) + " " + g.name);
    EXPECT_EQ(names, (std::vector<std::string>{"1 Логика и арифметика", "2 Индикаторы", "3 Сценарии"}));
    // Three ROOT records plus four entries make seven. The order is ROOT, Константа, Сложение,
    // then ROOT, Стрелка, then ROOT, Сценарий, which gives the indexes 1, 4 and 6 used below.
    ASSERT_EQ(classes.size(), 7u);
    EXPECT_EQ(classes[1].progId, "ORV.Const.1");  // by name within the group
    EXPECT_EQ(classes[1].group, 1);
    EXPECT_EQ(classes[4].name, "Стрелка  A ");  // a bracket would end the field
    EXPECT_EQ(classes[6].group, 3);
    // The scenario's ignore list: the links, group selection and panels.
    EXPECT_EQ(ReadIgnoreList(dir.folder()),
              (std::vector<std::string>{"ORV.OrvConnLink.1", "ORV.BlockCtrl.1", "ORV.GroupBoxCtrl.1"}));
    // A list the user keeps stays as it is.
    dir.write(kIdListFile, "<begin><1><x><MY.Own.1><end>");
    // Writing again over the existing folder still succeeds; the ignore list is left alone because
    // it is already there.
    ASSERT_TRUE(orv::libinfo::WriteDescription(entries, dir.path, &error)) << error;
    EXPECT_EQ(ReadIgnoreList(dir.folder()), std::vector<std::string>{"MY.Own.1"});
}
