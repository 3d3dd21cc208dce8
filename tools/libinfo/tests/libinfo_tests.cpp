/*
 * Checks the library description from both ends: what the tool and WriteDescription put on disk,
 * and what the host's own parser makes of it. Some tests run the tool as a separate process and
 * look at its exit status and output, while others call the libinfo functions directly. The
 * fixture gives each test a fresh temporary folder to write into. Two further tests need no files
 * and hold the group table against the host's icons and the build's membership rows.
 */
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include <set>

#include "host/loading/libraryinfo.h"
#include "host/palette/componenticon.h"
#include "platform/xml/xmldocument.h"
#include "tools/libinfo/libinfo.h"

namespace fs = std::filesystem;
using namespace orv;

namespace {

struct ToolRun {
    int status = -1;
    std::string out;  // stdout and stderr together
};

// The arguments pass through the shell, so callers put paths in single quotes. Standard error is
// merged into the output, which lets a test search messages of both streams in one string.
ToolRun runTool(const std::string& args) {
    const std::string cmd = "'" LIBINFO "' " + args + " 2>&1";
    ToolRun r;
    std::unique_ptr<FILE, int (*)(FILE*)> p(popen(cmd.c_str(), "r"), pclose);
    char buf[512];
    while (std::fgets(buf, sizeof buf, p.get())) r.out += buf;
    // The exit status comes from pclose(), so the pointer is released first; otherwise its deleter
    // would close the same stream a second time. A tool ended by a signal has no exit status and
    // gives -1.
    const int st = pclose(p.release());
    r.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
    return r;
}

// Reads in binary so that comparisons see the exact bytes.
std::string readAll(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// The description as the host's palette reads it.
std::vector<LibraryRecord> readBack(const fs::path& file) {
    CXmlDocument doc;
    // A file that does not load gives an empty list, so tests check the size before they index
    // into it.
    if (!doc.Load(file.string())) return {};
    return ParseLibraryDescription(doc);
}

// The process id in the folder name keeps test processes that run at the same time apart. TearDown
// also runs after a failed ASSERT, so the next test starts with an empty folder.
class LibInfo : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = fs::temp_directory_path() / ("libinfo_tests-" + std::to_string(getpid()));
        fs::create_directories(dir_);
    }
    void TearDown() override { fs::remove_all(dir_); }
    fs::path dir_;
};

}  // namespace

// Scans the same folder twice, once through the tool and once in this process, and expects the
// file to say what the libraries report. Fixed names and ProgIDs are checked for a few libraries
// only.
TEST_F(LibInfo, TheBuiltLogicLibrariesAreListedUnderTheLogicGroupAndReadBackByTheHost) {
    if (!CORVANE_COMPONENTS_BUILT) GTEST_SKIP() << "the component libraries are not built";
    const char* built = std::getenv("CORVANE_COMPONENT_DIR");
    // Must come before the command line is put together, which needs a non-null path.
    ASSERT_TRUE(built && *built);
    const ToolRun r = runTool("-o '" + (dir_ / "scada").string() + "' '" + built + "'");
    ASSERT_EQ(r.status, 0) << r.out;

    // What the libraries themselves report.
    const libinfo::ScanResult scan = libinfo::ScanFolder(built, libinfo::BuiltGroupOf);
    // Points into scan.entries, which is const and outlives the list, so the pointers stay valid.
    std::vector<const libinfo::ComponentEntry*> logic;
    for (const auto& e : scan.entries)
        if (e.group == "logic") logic.push_back(&e);
    ASSERT_GE(logic.size(), 2u) << "the logic libraries are not built in " << built;

    const fs::path file = dir_ / "scada" / "_LibInfo.xml";
    const std::string text = readAll(file);
    EXPECT_TRUE(text.starts_with("<?xml version=\"1.0\" encoding=\"UTF-8\"?>")) << text.substr(0, 80);
    // Pins the indentation and the order of the attributes as well as their values.
    EXPECT_NE(text.find("\n  <Page root=\"Логика и арифметика\" icon=\"386\">\n"), std::string::npos)
        << text.substr(0, 400);

    const std::vector<LibraryRecord> records = readBack(file);
    ASSERT_FALSE(records.empty());
    // Logic has rank 0 in the group table, so its group record comes first and has number 1.
    EXPECT_EQ(records[0].progId, kGroupProgId);
    EXPECT_EQ(records[0].name, "Логика и арифметика");
    EXPECT_EQ(records[0].number, 1);
    for (const libinfo::ComponentEntry* e : logic) {
        SCOPED_TRACE(e->file.string());
        auto found = std::find_if(records.begin(), records.end(),
                                  [&](const LibraryRecord& rec) { return rec.progId == e->progId; });
        // Stops here if the entry is missing, since the lines below dereference the iterator.
        ASSERT_NE(found, records.end());
        EXPECT_EQ(found->number, 1);
        EXPECT_EQ(found->name, e->name);
        EXPECT_TRUE(found->InDesign);
        EXPECT_EQ(found->inOperate, e->ownFace);
        EXPECT_EQ(found->help, "");
    }
    // Each library once, nothing else in the group.
    const auto inLogic = std::count_if(records.begin(), records.end(), [](const LibraryRecord& rec) {
        return rec.number == 1 && rec.progId != kGroupProgId;
    });
    // Every logic library was found above, so an equal count rules out duplicates and strangers in
    // the group. The group's own record is not counted.
    EXPECT_EQ(std::size_t(inLogic), logic.size());

    // A block with a face of its own for the operator, and one without.
    auto byProgId = [&](const std::string& id) {
        return std::find_if(records.begin(), records.end(), [&](const LibraryRecord& rec) { return rec.progId == id; });
    };
    // Checked only where this library was built; libOrvSum.so further down is required.
    if (fs::exists(fs::path(built) / "libOrvBitMask.so")) {
        ASSERT_NE(byProgId("ORV.BitMask.1"), records.end());
        EXPECT_TRUE(byProgId("ORV.BitMask.1")->inOperate);
        EXPECT_EQ(byProgId("ORV.BitMask.1")->name, "Битовая маска");
    }
    // A library that answers no GetCompInfo is listed as its row in the build says.
    if (fs::exists(fs::path(built) / "libOrvPwrSupply.so")) {
        ASSERT_NE(byProgId("OrvPwrSupplyCtrl.1"), records.end());
        EXPECT_EQ(byProgId("OrvPwrSupplyCtrl.1")->name, "Источник питания MCA 750-3000");
        // Equal numbers mean that both components stand under the same group.
        EXPECT_EQ(byProgId("OrvPwrSupplyCtrl.1")->number, byProgId("ORV.PPE3323.1")->number);
    }
    ASSERT_TRUE(fs::exists(fs::path(built) / "libOrvSum.so"));
    // Looks the library up by file name and takes the ProgID from its entry, so the test does not
    // repeat that ProgID.
    const auto sum = std::find_if(logic.begin(), logic.end(), [](auto* e) { return e->file.filename() == "libOrvSum.so"; });
    ASSERT_NE(sum, logic.end());
    ASSERT_NE(byProgId((*sum)->progId), records.end());
    EXPECT_FALSE(byProgId((*sum)->progId)->inOperate);

    // A second run replaces the file with the same content.
    ASSERT_EQ(runTool("-o '" + (dir_ / "scada").string() + "' '" + built + "'").status, 0);
    EXPECT_EQ(readAll(file), text);
}

// Writes twice into one folder: the first run must create the list with zero bytes, the second
// must leave the changed one alone.
TEST_F(LibInfo, AnEmptyIgnoreListGoesBesideTheDescriptionAndAKeptOneStays) {
    const fs::path scada = dir_ / "scada";
    std::string error;
    ASSERT_TRUE(libinfo::WriteDescription({}, scada, &error)) << error;
    ASSERT_TRUE(fs::is_regular_file(scada / "_IgnoreInfo.inf"));
    EXPECT_EQ(fs::file_size(scada / "_IgnoreInfo.inf"), 0u);
    const std::string kept = "<begin>1;ORV.Sum.1<end>";
    {
        // The block closes the stream, which puts the text on disk before WriteDescription looks
        // for the file.
        std::ofstream out(scada / "_IgnoreInfo.inf", std::ios::binary | std::ios::trunc);
        out << kept;
    }
    ASSERT_TRUE(libinfo::WriteDescription({}, scada, &error)) << error;
    EXPECT_EQ(readAll(scada / "_IgnoreInfo.inf"), kept);
}

// Covers the three outcomes of a scan: entries, failures and notes. The lambda puts every library
// in a group, so that each one is really opened.
TEST_F(LibInfo, LibrariesThatCannotBeListedAreReportedAndTheOthersListed) {
    // The glue's test libraries: two components (one leaves its second flag
    // unwritten), one without GetCompInfo, one that is no component library.
    const libinfo::ScanResult scan =
        libinfo::ScanFolder(TEST_COMPONENTS, [](std::string_view) { return std::string("logic"); });
    // ScanFolder sorts by path, so the positions checked below are stable.
    ASSERT_EQ(scan.entries.size(), 2u);
    EXPECT_EQ(scan.entries[0].progId, "CVTEST.Adder.1");
    EXPECT_EQ(scan.entries[0].name, "Сумматор");
    EXPECT_EQ(scan.entries[1].progId, "CVTEST.Peling.1");
    // The flag this library leaves unwritten keeps its initial 0.
    EXPECT_FALSE(scan.entries[1].ownFace);
    ASSERT_EQ(scan.failures.size(), 1u);
    EXPECT_NE(scan.failures[0].find("libCvTestPlain.so"), std::string::npos);
    ASSERT_EQ(scan.notes.size(), 1u);
    EXPECT_NE(scan.notes[0].find("libCvTestNoInfo.so"), std::string::npos);

    // Libraries of no group are left out with a note, not a failure.
    const libinfo::ScanResult none = libinfo::ScanFolder(TEST_COMPONENTS, libinfo::BuiltGroupOf);
    EXPECT_TRUE(none.entries.empty());
    EXPECT_TRUE(none.failures.empty());
    // All four libraries count here, even the one that failed to open above: the group is tested
    // before loading, so it becomes a note instead of a failure.
    EXPECT_EQ(none.notes.size(), 4u);

    // The tool: the file is still written, the exit status tells of the failure.
    ToolRun r = runTool("-o '" + dir_.string() + "' '" TEST_COMPONENTS "' '" + (dir_ / "missing").string() + "'");
    // The missing folder alone is enough for status 1. The file is written all the same, because
    // the tool reports failures and carries on.
    EXPECT_EQ(r.status, 1) << r.out;
    EXPECT_NE(r.out.find("missing: no such folder"), std::string::npos) << r.out;
    EXPECT_TRUE(fs::exists(dir_ / "_LibInfo.xml"));
    EXPECT_EQ(runTool("").status, 2);
    EXPECT_EQ(runTool("-o").status, 2);
}

TEST_F(LibInfo, GroupsFollowThePaletteOrderAndTextsSurviveTheRoundTrip) {
    // Given out of palette order on purpose: the expected rows below come from sorting. The
    // unknown group zeta moves from first to last, and the Latin name goes before the Cyrillic
    // one.
    const std::vector<libinfo::ComponentEntry> entries = {
        {"zeta", "Z", "X.Z.1", false, {}},
        {"detectors", "Пороговый обнаружитель", "X.Det.1", true, {}},
        {"logic", "Сумма", "X.Sum.1", false, {}},
        {"logic", "A & \"B\" <C>", "X.Odd.1", true, {}},
    };
    std::string error;
    ASSERT_TRUE(libinfo::WriteDescription(entries, dir_ / "new" / "scada", &error)) << error;
    const std::vector<LibraryRecord> r = readBack(dir_ / "new" / "scada" / "_LibInfo.xml");
    const struct {
        int number;
        const char* name;
        const char* progId;
        bool inOperate;
    } expected[] = {
        {1, "Логика и арифметика", "ROOT", false},
        {1, "A & \"B\" <C>", "X.Odd.1", true},
        {1, "Сумма", "X.Sum.1", false},
        {2, "Обнаружители", "ROOT", false},
        {2, "Пороговый обнаружитель", "X.Det.1", true},
        {3, "zeta", "ROOT", false},  // a group without a name of its own shows its folder
        {3, "Z", "X.Z.1", false},
    };
    // Four components and three group records make seven rows. The sizes must agree before the
    // loop indexes both lists.
    ASSERT_EQ(r.size(), std::size(expected));
    for (std::size_t i = 0; i < r.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(r[i].number, expected[i].number);
        EXPECT_EQ(r[i].name, expected[i].name);
        EXPECT_EQ(r[i].progId, expected[i].progId);
        EXPECT_EQ(r[i].inOperate, expected[i].inOperate);
        // InDesign is expected on components and not on group records.
        EXPECT_EQ(r[i].InDesign, r[i].progId != std::string(kGroupProgId));
    }
    // Each known group names its icon among the program's own; a group the table does not know has none.
    EXPECT_EQ(r[0].icon, libinfo::GroupIconNumber("logic"));
    // Rows 0, 3 and 5 are the group records of logic, detectors and zeta.
    EXPECT_EQ(r[3].icon, libinfo::GroupIconNumber("detectors"));
    EXPECT_NE(r[0].icon, r[3].icon);
    EXPECT_EQ(r[5].icon, 0);

    // Nothing to describe: a root alone, which the palette reads as empty.
    ASSERT_TRUE(libinfo::WriteDescription({}, dir_ / "empty", &error)) << error;
    EXPECT_TRUE(readBack(dir_ / "empty" / "_LibInfo.xml").empty());

    // A folder that cannot be made is refused.
    std::ofstream(dir_ / "file") << "x";
    // A regular file stands where a parent folder is needed, so the folder cannot be created and
    // the error names its path.
    EXPECT_FALSE(libinfo::WriteDescription(entries, dir_ / "file" / "scada", &error));
    EXPECT_NE(error.find("file/scada"), std::string::npos) << error;
}

TEST(LibInfoGroups, EveryGroupShowsAnIconOfTheProgramsOwnThatNoOtherGroupShows) {
    std::set<int> numbers;
    for (const libinfo::GroupName& g : libinfo::PaletteGroups()) {
        SCOPED_TRACE(g.folder);
        EXPECT_FALSE(orv::palette::HostIcon(g.icon).isNull());
        EXPECT_NE(g.icon, orv::palette::kDefaultGroupIcon);
        // insert() gives false for a number already in the set, which shows two groups sharing an
        // icon.
        EXPECT_TRUE(numbers.insert(g.icon).second);
    }
}

TEST(LibInfoGroups, EveryGroupFolderOfTheBuildHasItsOwnName) {
    for (const libinfo::Membership& m : libinfo::BuiltMembership()) {
        SCOPED_TRACE(m.deliverable);
        // GroupDisplayName falls back to the folder itself, so an equal result shows a group of
        // the build that the table lacks.
        EXPECT_NE(libinfo::GroupDisplayName(m.group), m.group);
    }
    EXPECT_EQ(libinfo::GroupDisplayName("logic"), "Логика и арифметика");
    EXPECT_EQ(libinfo::GroupDisplayName("detectors"), "Обнаружители");
}
