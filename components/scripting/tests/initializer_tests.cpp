// The initializer through its plugin: the settings file it writes for the
// components linked to its manager output and reads back into them, when
// its mode says so; and the settings file module and name rules it stands on.
#include <gtest/gtest.h>

#include "platform/fileio/writecheck.h"
#include "platform/registry/store.h"
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "components/scripting/common/inifile.h"
#include "components/scripting/common/peerprops.h"
#include "components/scripting/tests/scriptingtest.h"
#include "framework/eventlog.h"
#include "keepers_testing.h"

namespace fs = std::filesystem;
using namespace orv::proto;
using keepers::KeptPeer;
using orv::com::Variant;
using orv::scripting::IniFile;
using scriptingtest::ReadFile;

namespace {

// Gives an empty folder even if an earlier run left one behind. The process id keeps test
// processes that run side by side apart, and the parent folder is shared by the tests of one
// process; the fixture's SetUp relies on that parent when it names the write folder.
fs::path FreshFolder(const std::string& name) {
    const fs::path d = fs::temp_directory_path() / ("initializer-" + std::to_string(getpid())) / name;
    fs::remove_all(d);
    fs::create_directories(d);
    return d;
}

// Stands in for "which file is this": a save that puts a new file in place of the old one changes
// the number, and an untouched file keeps it. A missing file gives 0, so callers must rule out 0
// before comparing.
ino_t Inode(const fs::path& p) {
    struct stat st {};
    return ::stat(p.c_str(), &st) == 0 ? st.st_ino : 0;
}

class CollectingLog : public orv::eventlog::Sink {
public:
    // Copies the event, so a test can look at it after the call that logged it has returned.
    void write(const orv::eventlog::Event& e) override { events.push_back(e); }
    std::vector<orv::eventlog::Event> events;
};

// Runs in a folder of its own, given back afterwards.
class InFolder {
public:
    // The current folder belongs to the whole process, so it is remembered before the change and
    // restored by the destructor, even when a failed ASSERT leaves the test early.
    explicit InFolder(const fs::path& folder) : previous_(fs::current_path()) { fs::current_path(folder); }
    ~InFolder() { fs::current_path(previous_); }

private:
    fs::path previous_;
};

}  // namespace

// ---- the settings file -------------------------------------------------------------------------------

TEST(IniFileTest, FindsSectionsAndKeysWithoutCaseAndKeepsOtherLines) {
    const fs::path file = FreshFolder("ini") / "a.ini";
    // The stream is a temporary: it is closed at the end of this statement, so the text is on disk
    // before Load. Binary mode keeps the \r\n endings exactly as written.
    std::ofstream(file, std::ios::binary) << "; kept\r\n[Первый Раздел]\r\n  Level =  0.5  \r\nnoise\r\n\r\n[Other]\r\nx=1\r\n";
    IniFile ini;
    ASSERT_TRUE(ini.Load(file));
    // Spaces around the name and the value are trimmed, and section and key match without case,
    // Cyrillic included.
    EXPECT_EQ(ini.Get("первый раздел", "LEVEL"), "0.5");
    // The key x exists, but under [Other]; a lookup stays within its section.
    EXPECT_EQ(ini.Get("ПЕРВЫЙ РАЗДЕЛ", "x"), std::nullopt);
    EXPECT_EQ(ini.Get("Missing", "x"), std::nullopt);

    EXPECT_FALSE(ini.Set("первый раздел", "level", "0.5")) << "the same value is no change";
    EXPECT_FALSE(ini.Changed());
    // A new key goes after the last non-blank line of its section, here after "noise" and before
    // the blank line, and takes the file's \r\n ending.
    EXPECT_TRUE(ini.Set("Первый Раздел", "Count", "3"));
    // A changed line is rewritten with the name as given now, so "x=1" becomes "X=2". The Level
    // line, whose value did not change, keeps its odd spacing.
    EXPECT_TRUE(ini.Set("Other", "X", "2"));
    EXPECT_TRUE(ini.Set("Новый", "k", "v"));
    ASSERT_TRUE(ini.Save(file));
    EXPECT_EQ(ReadFile(file),
              "; kept\r\n[Первый Раздел]\r\n  Level =  0.5  \r\nnoise\r\nCount=3\r\n\r\n[Other]\r\nX=2\r\n[Новый]\r\nk=v\r\n");
}

TEST(IniFileTest, RefusesWhatWouldBreakItsLinesAndCutsLongValues) {
    IniFile ini;
    ASSERT_TRUE(ini.Load(FreshFolder("ini-refuse") / "none.ini")) << "a missing file is an empty one";
    // The line break would turn the rest of the value into a line of its own, read back as the key
    // Enabled. The next two calls are refused for like reasons: a break inside a section name, and
    // an equals sign that would blur where the key ends.
    EXPECT_FALSE(ini.Set("S", "Text", "a\nEnabled=0"));
    EXPECT_FALSE(ini.Set("S\n[T]", "k", "v"));
    EXPECT_FALSE(ini.Set("S", "a=b", "v"));
    EXPECT_FALSE(ini.Changed());
    // A value that is too long is shortened, not refused: Set still reports a change, and what Get
    // returns is exactly the limit.
    ASSERT_TRUE(ini.Set("S", "Long", std::string(12000, 'z')));
    EXPECT_EQ(ini.Get("S", "Long")->size(), IniFile::kMaxValueChars);

    const fs::path folder = FreshFolder("ini-folder");
    std::string error;
    // Unlike a missing file, a path that exists but is a folder is a failure, and it comes with an
    // error text.
    EXPECT_FALSE(ini.Load(folder, &error)) << "a folder is no settings file";
    EXPECT_FALSE(error.empty());
}

TEST(IniFileTest, NumbersReadAndWrittenAsTheCLibraryDoes) {
    EXPECT_EQ(orv::scripting::IniFloat(2.5), "2.500000");
    EXPECT_EQ(orv::scripting::IniFloat(-0.25f), "-0.250000");
    EXPECT_EQ(orv::scripting::IniInt(-12), "-12");
    // Reading skips leading spaces, takes a sign and stops at the first character that is no
    // digit: " -7x" is -7 and "2.9" is 2. Without digits the result is 0, and values out of range
    // stop at the ends of a 32-bit integer.
    const std::pair<const char*, std::int32_t> longs[] = {
        {"12", 12}, {" -7x", -7}, {"+3", 3}, {"abc", 0}, {"", 0}, {"2.9", 2}, {"99999999999", INT_MAX}, {"-99999999999", INT_MIN}};
    for (auto [text, want] : longs) EXPECT_EQ(orv::scripting::IniToLong(text), want) << text;
    // The longest numeric beginning counts, exponent included: " -1.25e1" is -12.5 and "3abc" is
    // 3. With no number at the start, as in "--1", the result is 0.
    const std::pair<const char*, double> floats[] = {{"2.5", 2.5}, {" -1.25e1", -12.5}, {"+4", 4}, {"3abc", 3}, {"abc", 0}, {"--1", 0}};
    for (auto [text, want] : floats) EXPECT_EQ(orv::scripting::IniToFloat(text), want) << text;
}

TEST(IniFileTest, NamesResolveFromTheCurrentFolderAndNeverClimbOut) {
    const fs::path root = FreshFolder("paths");
    fs::create_directories(root / "a" / "b");
    InFolder in(root / "a" / "b");
    // Asked of the system after entering the folder, not built from root, since the current path
    // may be spelled differently when the temporary folder is reached through a symbolic link.
    const std::string base = fs::current_path().string();
    const std::string parent = fs::current_path().parent_path().string();
    // Backslashes count as slashes, and ".ini" is added unless the name already ends in it in
    // either case, so "x.ini.bak" becomes "x.ini.bak.ini". A leading ".." is resolved against the
    // current folder, but one that follows another part is refused, as are a bare ".." and a line
    // break. An empty name stays empty, which is a different answer from a refusal.
    const std::pair<std::string, std::optional<std::string>> cases[] = {
        {"settings", base + "/settings.ini"},
        {"..\\cfg\\settings", parent + "/cfg/settings.ini"},
        {"../cfg/settings.INI", parent + "/cfg/settings.INI"},
        {"/d/x.ini", "/d/x.ini"},
        {"/d/x", "/d/x.ini"},
        {"/etc/passwd", "/etc/passwd.ini"},
        {"/d/x.ini.bak", "/d/x.ini.bak.ini"},
        {"sub\\x", "sub/x.ini"},
        {"", ""},
        {"/t/a.ini/../../home/u/.profile", std::nullopt},
        {"cfg/../../x", std::nullopt},
        {"..", std::nullopt},
        {"x\ny", std::nullopt},
    };
    for (const auto& [name, want] : cases) EXPECT_EQ(orv::scripting::ResolveIniPath(name), want) << name;
}

TEST(PeerPropertiesTest, OwnPropertiesOfKeptTypesInCatalogueOrder) {
    auto peer = orv::com::makeRef<KeptPeer>();
    std::vector<std::string> seen;
    for (const auto& p : orv::scripting::PeerProperties(peer.get())) seen.push_back(p.name + ":" + p.typeName);
    // "Broken" is listed because its type is one that is kept; that its value cannot be read shows
    // up later, when saving leaves it out.
    EXPECT_EQ(seen, (std::vector<std::string>{"Level:float", "Text:LPCOLESTR", "Enabled:VARIANT_BOOL", "Count:long",
                                              "Ratio:double", "LineColor:OLE_COLOR", "Small:short", "Broken:long"}));
    EXPECT_EQ(orv::scripting::PeerProperties(peer.get()).front().description, "Уровень сигнала");
    EXPECT_TRUE(orv::scripting::PeerProperties(nullptr).empty());
}

// ---- the component -------------------------------------------------------------------------------------

class Initializer : public ::testing::Test {
protected:
    // The stand has to exist before the peer is placed, and the peer before it can be linked. The
    // link runs from the initializer's pin 3, its manager output, to the peer. operatorView is
    // virtual and asked here rather than in a constructor, so a derived fixture's answer counts.
    void SetUp() override {
        folder = FreshFolder(::testing::UnitTest::GetInstance()->current_test_info()->name());
        stand = std::make_unique<keepers::Stand>("OrvInitialization", operatorView());
        ASSERT_TRUE(stand->bench.ok()) << stand->bench.error();
        ASSERT_TRUE(stand->host.ok()) << stand->host.error();
        peerIndex = stand->place<KeptPeer>();
        stand->bench.page().link(stand->bench.index(), 3, peerIndex, 1);
        setFile("settings");
        // The sink is passed by address, and the one it replaces is kept for TearDown.
        previousLog = orv::eventlog::setSink(&log);
        // The tests' folders are among those components may write in.
        orv::registry::Profile().writeString(orv::fileio::kWriteFoldersSection, orv::fileio::kWriteFoldersEntry,
                                             folder.parent_path().string());
    }
    // The old sink must be back before the members go: log is destroyed before stand, so anything
    // the stand logged while closing would otherwise reach a dead object.
    void TearDown() override {
        orv::registry::Profile().writeString(orv::fileio::kWriteFoldersSection, orv::fileio::kWriteFoldersEntry, "");
        orv::eventlog::setSink(previousLog);
    }
    virtual bool operatorView() const { return false; }

    // The name is set without an extension; the component adds ".ini" itself, so "settings" here
    // is the file that file() points to.
    void setFile(const std::string& name) { stand->bench.put("IniFileName", Variant((folder / name).string())); }
    fs::path file() const { return folder / "settings.ini"; }
    KeptPeer& peer() { return stand->peer<KeptPeer>(peerIndex); }
    // The heading is built from the captions as they are at the time of the call. A test that
    // changes a caption must copy the old heading first.
    std::string section() {
        return "Initializer: \"ORV.Initialization.1\\" + stand->bench.component()->Caption + "\". Saved component: \"" +
               std::string(keepers::kPeerProgId) + "\\" + peer().Caption + "\"";
    }
    // Loads the file anew for each question, so the answer is what is on disk now. A missing file,
    // section or key gives nullopt.
    std::optional<std::string> key(const std::string& name) {
        IniFile ini;
        ini.Load(file());
        return ini.Get(section(), name);
    }
    // Loads before it sets, so the other keys survive, and it creates the file and the section if
    // they are not there, which the mode test needs after removing the file.
    void writeKey(const std::string& name, const std::string& value) {
        IniFile ini;
        ini.Load(file());
        ini.Set(section(), name, value);
        ASSERT_TRUE(ini.Save(file()));
    }

    fs::path folder;
    std::unique_ptr<keepers::Stand> stand;
    int peerIndex = -1;
    CollectingLog log;
    orv::eventlog::Sink* previousLog = nullptr;
};

TEST_F(Initializer, PinsAndDefaults) {
    // The list counts from 0 and the pin numbers used in sends and links from 1: pins[2] is the
    // manager output linked as pin 3, and pins[3] is the text pin 4 that takes a file name.
    const auto& pins = stand->bench.component()->m_pins;
    ASSERT_EQ(pins.size(), 5u);
    EXPECT_EQ(pins[2].direction, PIN_MANAGER_OUTPUT);
    EXPECT_EQ(pins[2].pinType, OUT_MANAGE);
    EXPECT_EQ(pins[3].pinType, IN_STRING);
    EXPECT_EQ(pins[4].pinType, IN_MANAGE);
    EXPECT_EQ(stand->bench.component()->queue, 0);
    EXPECT_EQ(stand->bench.get("InitType").to<std::string>(), "Комбинированно");
    EXPECT_EQ(stand->bench.get("WriteFile_OnStop").to<bool>(), true);
}

TEST_F(Initializer, SavesEachKeptPropertyInTheComponentsSection) {
    // A whole number on pin 1 asks for a save; on pin 2 it asks for a load.
    stand->sendInt(1, 1);
    const std::string text = ReadFile(file());
    EXPECT_NE(text.find("[" + section() + "]"), std::string::npos) << text;
    // The peer's starting values in the form the file holds them: float and double with six
    // decimals, a flag as 1 or 0, a colour as a decimal number.
    const std::pair<const char*, const char*> keys[] = {{"Level", "0.250000"}, {"Text", "abc"},   {"Enabled", "1"},
                                                        {"Count", "7"},        {"Ratio", "2.500000"}, {"LineColor", "255"},
                                                        {"Small", "3"}};
    for (auto [name, value] : keys) EXPECT_EQ(key(name), value) << name;
    // A VARIANT, a framework property (id 300) and one the host could not read are not kept.
    for (const char* name : {"Anything", "Hidden", "Broken", "Caption"}) EXPECT_EQ(key(name), std::nullopt) << name;
}

TEST_F(Initializer, LoadsWhatTheFileHoldsAndLeavesMissingKeysAlone) {
    // The save puts all kept keys in place first, so that each one can then be altered, emptied or
    // removed on its own.
    stand->sendInt(1, 1);
    // No number can be read from this text, so the load is expected to store 0 in count, not to
    // skip the key.
    writeKey("Count", "abc");
    writeKey("Level", "0.75");
    writeKey("Text", "xyz");
    writeKey("Enabled", "0");
    writeKey("Small", "");
    peer().ratio = 9.0;  // its key still says 2.5
    peer().small = 4;
    IniFile ini;
    ini.Load(file());
    std::string text = ini.Text();
    // Cuts the whole Ratio line out of the text. If the line were not there, find would give npos
    // and erase would throw, so the test cannot quietly go on with the key still present.
    text.erase(text.find("Ratio="), std::string("Ratio=2.500000\n").size());
    std::ofstream(file(), std::ios::binary) << text;

    stand->sendInt(2, 1);
    EXPECT_EQ(peer().count, 0) << "no number is 0";
    EXPECT_EQ(peer().level, 0.75f);
    EXPECT_EQ(peer().text, "xyz");
    EXPECT_FALSE(peer().enabled);
    EXPECT_EQ(peer().ratio, 9.0) << "a missing key leaves the property";
    EXPECT_EQ(peer().small, 4) << "an empty key leaves the property";
}

TEST_F(Initializer, ASaveWritesTheFileOnlyWhenAValueChanged) {
    stand->sendInt(1, 1);
    const ino_t first = Inode(file());
    // Inode gives 0 for a missing file, and two zeros would make the later equality check pass for
    // the wrong reason.
    ASSERT_NE(first, 0u);
    // Loading a project runs refresh, run and edit: with the defaults it loads and saves.
    orv::win::SendMessage(stand->bench.control()->handle(), WM_ORV_INITIALIZER_REFRESH, 0, 0);
    // Starting loads the same values back and stopping saves them again; as no value differs from
    // the file, no new file may appear.
    stand->bench.run(true);
    stand->bench.run(false);
    EXPECT_EQ(Inode(file()), first) << "nothing changed, so the file is left alone";

    peer().count = 8;
    stand->sendInt(1, 1);
    EXPECT_NE(Inode(file()), first);
    EXPECT_EQ(key("Count"), "8");
}

TEST_F(Initializer, ACaptionChangeMovesToANewSection) {
    stand->sendInt(1, 1);
    // Copied before the caption changes, as section() would afterwards give the new heading.
    const std::string old = section();
    peer().SetCaption("Другой");
    // Differs from the 7 saved under the old caption, so a load that still used the old section
    // would be noticed.
    peer().count = 1;
    stand->sendInt(2, 1);
    EXPECT_EQ(peer().count, 1) << "the new section holds nothing yet";
    stand->sendInt(1, 1);
    IniFile ini;
    ini.Load(file());
    EXPECT_EQ(ini.Get(old, "Count"), "7");
    EXPECT_EQ(ini.Get(section(), "Count"), "1");
}

TEST_F(Initializer, ModesDecideWhichOccasionsSaveAndLoad) {
    enum Occasion { Pin1, Pin2, RunStart, RunStop, FloatPin1, FloatPin2 };
    struct Case {
        const char* mode;
        Occasion occasion;
        bool acts;
    };
    // Each row is one mode, one occasion and whether it must act. An unknown mode still saves on
    // pin 1 but does nothing else, and a float on pin 1 or 2 does not count as a request even in
    // the combined mode.
    const Case cases[] = {
        {"Только при загрузке", Pin1, true},     {"Только при загрузке", Pin2, false},
        {"Только при загрузке", RunStart, true}, {"Только при загрузке", RunStop, true},
        {"Только по запросу", Pin1, true},       {"Только по запросу", Pin2, true},
        {"Только по запросу", RunStart, false},  {"Только по запросу", RunStop, false},
        {"Комбинированно", Pin2, true},          {"Комбинированно", RunStart, true},
        {"Другое", Pin1, true},                  {"Другое", Pin2, false},
        {"Другое", RunStart, false},             {"Другое", RunStop, false},
        {"Комбинированно", FloatPin1, false},    {"Комбинированно", FloatPin2, false},
    };
    for (const Case& c : cases) {
        // These occasions are judged by the peer's value, the others by whether a file appears.
        const bool loading = c.occasion == Pin2 || c.occasion == RunStart || c.occasion == FloatPin2;
        // Each case starts without a file, so a file found afterwards was written by this case.
        fs::remove(file());
        stand->bench.put("InitType", Variant(std::string(c.mode)));
        if (loading) {
            // The peer says 7 and the file 42, so a count of 42 afterwards can come from nothing
            // but a load.
            peer().count = 7;
            writeKey("Count", "42");
        }
        switch (c.occasion) {
        case Pin1: stand->sendInt(1, 1); break;
        case Pin2: stand->sendInt(2, 1); break;
        case RunStart: stand->bench.run(true); break;
        case RunStop:
            stand->bench.run(true);
            // A run must be started before it can be stopped. The file is removed in between, so
            // that the one checked for comes from the stop.
            fs::remove(file());
            stand->bench.run(false);
            break;
        case FloatPin1: stand->sendFloat(1, 1.0f); break;
        case FloatPin2: stand->sendFloat(2, 1.0f); break;
        }
        if (loading)
            EXPECT_EQ(peer().count == 42, c.acts) << c.mode << " " << c.occasion;
        else
            EXPECT_EQ(fs::exists(file()), c.acts) << c.mode << " " << c.occasion;
        // Ends the run that RunStart leaves open. Should this stop write a file, the next case
        // removes it before it begins.
        stand->bench.run(false);
    }
}

TEST_F(Initializer, RunStartLoadsOnlyWhenAskedTo) {
    stand->sendInt(1, 1);
    writeKey("Count", "42");
    stand->bench.put("InitComp_OnRun", Variant(false));
    // Without this the stop below would write the peer's 7 over the 42 in the file, and the second
    // run could no longer show that it loaded.
    stand->bench.put("WriteFile_OnStop", Variant(false));
    stand->bench.run(true);
    EXPECT_EQ(peer().count, 7);
    stand->bench.run(false);
    stand->bench.put("InitComp_OnRun", Variant(true));
    stand->bench.run(true);
    EXPECT_EQ(peer().count, 42);
    peer().count = 5;
    stand->bench.run(false);
    EXPECT_EQ(key("Count"), "42") << "no save at the stop";
}

TEST_F(Initializer, TheFilePinNamesTheFileAndARefusedNameWritesNothing) {
    // A text on pin 4 takes the place of the IniFileName set in SetUp, and ".ini" is added to it
    // in the same way.
    stand->send(4, 0, VALUE_TEXT, (folder / "other").string());
    stand->sendInt(1, 1);
    EXPECT_TRUE(fs::exists(folder / "other.ini"));

    // The folder really exists, so the file system itself would accept a path through "a.ini/..".
    // What stops the write is the rule that ".." may not follow another part.
    fs::create_directories(folder / "a.ini");
    stand->send(4, 0, VALUE_TEXT, (folder / "a.ini" / ".." / "escaped").string());
    stand->sendInt(1, 1);
    EXPECT_FALSE(fs::exists(folder / "escaped.ini"));
    EXPECT_FALSE(fs::exists(folder / "escaped"));
    // The refusal must also be logged; the reason is looked for in the last string of the last
    // event.
    ASSERT_FALSE(log.events.empty());
    EXPECT_NE(log.events.back().strings.back().find("refused"), std::string::npos);
}

// A project may name any file: the initializer writes only a settings file
// of its own kind, and only where components may write.
TEST_F(Initializer, ItWritesOnlyItsOwnKindOfFileWhereItMay) {
    // A neighbour of the folder that SetUp allows for writing, not a part of it, so location alone
    // has to stop a write here.
    const fs::path elsewhere = fs::temp_directory_path() / ("initializer-elsewhere-" + std::to_string(getpid()));
    fs::create_directories(elsewhere);
    struct Case {
        fs::path file;
        std::string before;  // empty: none
        bool written;
    };
    // The first file is in an allowed folder but does not read as settings; the second passes on
    // both counts; the last two are proper settings names in a folder that is not allowed, one
    // without a file and one with.
    const Case cases[] = {
        {folder / "script.ini", "#!/bin/sh\nrm -rf \"$HOME\"\n", false},
        {folder / "own.ini", "; settings\n[Другое]\nA=1\n", true},
        {elsewhere / "settings.ini", "", false},
        {elsewhere / "own.ini", "[Другое]\nA=1\n", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        if (!c.before.empty()) std::ofstream(c.file, std::ios::binary) << c.before;
        stand->bench.put("IniFileName", Variant(c.file.string()));
        stand->sendInt(1, 1);
        // A missing file reads as an empty text, which equals the empty "before" of the case that
        // has no file; so the same check covers both "not created" and "not changed".
        const std::string now = fs::exists(c.file) ? ReadFile(c.file) : std::string();
        if (c.written) {
            EXPECT_NE(now.find("[" + section() + "]"), std::string::npos) << now;
            EXPECT_NE(now.find("[Другое]"), std::string::npos) << "what the file held stays";
        } else {
            EXPECT_EQ(now, c.before);
        }
    }
    fs::remove_all(elsewhere);
}

TEST_F(Initializer, AComponentWithoutACaptionIsLeftOut) {
    peer().SetCaption("");
    stand->sendInt(1, 1);
    // The peer is the one linked component, so leaving it out leaves nothing to save, and not even
    // an empty file is made.
    EXPECT_FALSE(fs::exists(file())) << ReadFile(file());
}

TEST_F(Initializer, PersistsItsSettingsAndKeepsThemForAnOlderSet) {
    // Both values set here differ from what a new component has, so finding them in the copy shows
    // that they came out of the bag.
    stand->bench.put("InitType", Variant(std::string("Только по запросу")));
    stand->bench.put("InitComp_OnRun", Variant(false));
    CPropertyBag bag;
    stand->bench.control()->Save(bag);
    std::string error;
    auto copy = createControl("ORV.Initialization.1", &error);
    ASSERT_TRUE(copy) << error;
    // Saving leaves the bag's position behind what was written; loading has to begin at the start
    // again.
    bag.rewind();
    copy->Load(bag);
    Variant v;
    copy->getProperty(copy->idOfName("InitType"), v);
    EXPECT_EQ(v.to<std::string>(), "Только по запросу");
    copy->getProperty(copy->idOfName("IniFileName"), v);
    // The name is stored as it was given, without the ".ini" that is added when the file is used.
    EXPECT_EQ(v.to<std::string>(), (folder / "settings").string());
    copy->getProperty(copy->idOfName("InitComp_OnRun"), v);
    EXPECT_EQ(v.to<bool>(), false);
}

// On the operator page the host names the linked components as on the design
// page: their settings are saved and restored there too.
class InitializerOnOperatorPage : public Initializer {
    // SetUp asks this when it makes the stand, so the inherited fixture runs unchanged on the
    // operator page.
    bool operatorView() const override { return true; }
};

TEST_F(InitializerOnOperatorPage, SavesAndRestoresTheLinkedComponentsSettings) {
    stand->sendInt(1, 1);
    EXPECT_NE(ReadFile(file()).find("[" + section() + "]"), std::string::npos);
    EXPECT_EQ(key("Count"), "7");
    EXPECT_EQ(key("Text"), "abc");

    // Both values move away from the saved ones, so the checks after the load cannot pass unless
    // the load really wrote them back.
    peer().count = 12;
    peer().text = "изменено";
    stand->sendInt(2, 1);
    EXPECT_EQ(peer().count, 7);
    EXPECT_EQ(peer().text, "abc");
}

// More than the 100 slots a component has: the properties past them are dropped.
namespace {

// Builds 101 long properties, P000 to P100, one more than there are slots. They are built once and
// live until the program ends, since the dispatch table keeps pointing at them.
std::vector<orv::com::DispatchEntry>& ManyEntries() {
    static std::vector<orv::com::DispatchEntry> entries = [] {
        // Static, because the entries hold bare pointers to these texts. All names are added
        // before the first c_str() is taken: a growing vector moves its strings, which would leave
        // earlier pointers dangling.
        static std::vector<std::string> names;
        // Adding 1000 and dropping the first digit pads the number to three places: 5 becomes
        // "1005", then "005", then "P005".
        for (int i = 0; i < 101; ++i) names.push_back("P" + std::to_string(1000 + i).substr(1));
        std::vector<orv::com::DispatchEntry> e;
        for (int i = 0; i < 101; ++i) {
            orv::com::DispatchEntry entry;
            entry.id = i + 1;
            entry.name = names[static_cast<std::size_t>(i)].c_str();
            entry.kind = orv::com::MemberKind::Property;
            entry.type = orv::com::VT_I4;
            // Reading gives 5 for whichever property is asked, and a caller that wants no result
            // may pass null.
            entry.call = [](orv::com::Dispatch*, std::span<const Variant>, Variant* result, unsigned*) {
                if (result) *result = Variant(std::int32_t(5));
                return orv::com::S_OK;
            };
            entry.put = [](orv::com::Dispatch*, std::span<const Variant>, Variant*, unsigned*) { return orv::com::S_OK; };
            e.push_back(entry);
        }
        return e;
    }();
    return entries;
}

class ManyPeer : public KeptPeer {
public:
    const orv::com::DispatchTable* dispatchTable() const override {
        // The table continues at COrvBasicOle and not at KeptPeer, so Level, Count and the other
        // properties of the base peer do not use up any of the hundred slots.
        static const orv::com::DispatchTable table(&COrvBasicOle::staticDispatchMap, ManyEntries().data(),
                                                   ManyEntries().size());
        return &table;
    }
};

}  // namespace

TEST_F(Initializer, APropertyPastTheHundredthIsDropped) {
    const int many = stand->place<ManyPeer>();
    // The usual peer is unlinked first, so that what the file holds comes from the new one alone.
    // Messages already posted are then handled before the new link is made.
    stand->bench.page().removeLink(stand->bench.index(), 3, peerIndex, 1);
    orv::win::processPostedMessages();
    stand->bench.page().link(stand->bench.index(), 3, many, 1);
    stand->sendInt(1, 1);
    const std::string text = ReadFile(file());
    EXPECT_NE(text.find("P000=5"), std::string::npos);
    // Names count from 0, so P099 is the hundredth property and P100 the first one past the limit.
    EXPECT_NE(text.find("P099=5"), std::string::npos) << "the hundredth keeps its own";
    EXPECT_EQ(text.find("P100"), std::string::npos);
}
