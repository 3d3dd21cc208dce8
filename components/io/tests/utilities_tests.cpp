// The system utilities that put a name or a list on a text output, or act
// on a pulse, through their plugins: the file and folder choosers (their
// dialogs answered through the choosers' seams), the file lister on a
// temporary tree, the suite's folders, the date on the settable clock and
// the page navigator.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include "components/io/tests/files_testing.h"
#include "framework/tests/outside_controls.h"
#include "platform/path/suite_paths.h"
#include "platform/win/clock.h"

namespace {

namespace fs = std::filesystem;
using namespace orv::proto;
using filetest::Put;
using orv::com::Variant;
using orv::testing::ComponentBench;

// Copies the texts captured on the pin in arrival order. The captures pile up until clearSent(),
// so a test compares the whole vector after a clear and takes back() where earlier sends are still
// held.
std::vector<std::string> Texts(const ComponentBench& b, int pin) {
    std::vector<std::string> v;
    for (const auto& c : b.sent(pin)) v.push_back(c.text);
    return v;
}

// Sends one value of that type to the component's pin through its feeding probe.
void Pulse(ComponentBench& b, int pin, std::int32_t bits, int valueType) {
    // Searches the other components of the page for the one whose link ends at this control's
    // window and pin, then sends from that link's own pin. The pin must have been given a feed()
    // first: with no matching link the loop ends and nothing is sent.
    for (int i = 0; i < b.page().count(); ++i)
        if (i != b.index())
            for (const auto& link : b.page().component(i)->m_links)
                if (link.peerWindow == b.control()->handle() && link.peerPinId == pin) {
                    // The value travels as 32 raw bits with its type beside them, which lets a
                    // test send a float 1.0 where pushInt would send the integer 1.
                    b.page().component(i)->SendValueToLinks(link.ownPinId, "", bits, valueType);
                    return;
                }
}

// While it lives, the folder chooser answers through fn and records what it was asked.
class FolderAnswer {
public:
    // The installed lambda holds this, so the object must stay at one address while it lives. The
    // chooser that was there before is kept and put back by the destructor, so nested objects have
    // to end in reverse order.
    explicit FolderAnswer(std::function<std::string(const orv::io::FolderRequest&)> answer) {
        previous_ = orv::io::SetFolderChooser([this, answer = std::move(answer)](const orv::io::FolderRequest& r) {
            // Recorded before the answer is worked out, so a request that ends in a cancel is
            // counted too.
            asked.push_back(r);
            return answer(r);
        });
    }
    ~FolderAnswer() { orv::io::SetFolderChooser(previous_); }
    std::vector<orv::io::FolderRequest> asked;

private:
    orv::io::FolderChooser previous_;
};

// ---- the file chooser ----------------------------------------------------------------

struct Selector : ComponentBench {
    // Shared by the file and the folder chooser, which have the same pins: 1 opens the dialog, 2
    // puts out the text, 3 sends the held name again. If the component could not be made the pins
    // are left alone, so a test asserts ok() before using them.
    explicit Selector(const char* deliverable) : ComponentBench(deliverable) {
        if (!ok()) return;
        feed(1, OUT_BOOL, VALUE_INT);
        capture(2, IN_STRING, VALUE_TEXT);
        feed(3, OUT_BOOL, VALUE_INT);
    }
    // Goes straight to the control's window and not through a pin, so it works without a run.
    void settings() { orv::win::SendMessage(control()->handle(), WM_ORV_EDIT_SETTINGS); }
};

TEST(FileSelector, TheChosenNameIsSentWithTheHelpTextAndACancelSendsTheHelpTextAlone) {
    if (!filetest::kBuilt) GTEST_SKIP();
    filetest::Folder dir;
    Put(dir / "a.txt", "a");
    std::string answer = dir / "a.txt";
    // The answer is captured by reference: changing the string later changes the next reply
    // without installing another chooser. It is declared first so that it outlives the chooser.
    filetest::Chooser chooser([&](const orv::io::FileRequest&) { return answer; });
    Selector s("OrvFileSelector");
    ASSERT_TRUE(s.ok()) << s.error();
    s.put("sHelpString", Variant(std::string("data")));

    s.pushInt(1, 1);  // edit mode: nothing
    EXPECT_TRUE(chooser.asked.empty());
    s.settings();  // the host's settings command opens it in either mode
    ASSERT_EQ(chooser.asked.size(), 1u);
    EXPECT_EQ(chooser.asked[0].kind, orv::io::FileRequest::Kind::Open);
    // The slash binds tighter than the plus, so the path is built first and the help text follows
    // it with no separator: a.txt and "data" end as "a.txtdata".
    EXPECT_EQ(Texts(s, 2), std::vector<std::string>{dir / "a.txt" + "data"});
    EXPECT_EQ(s.get("FileName").to<std::string>(), dir / "a.txt");

    s.run();
    s.put("FileName", Variant(std::string("a.txt")));
    s.pushInt(1, 1);
    ASSERT_EQ(chooser.asked.size(), 2u);
    EXPECT_EQ(chooser.asked[1].defaultName, dir / "a.txt") << "the dialog opens at the name made absolute";
    // A float 1.0 and an integer 2 are tried together, and the one count below covers both: it
    // stays at the two dialogs opened so far.
    Pulse(s, 1, COrvBasicOle::FloatBits(1.0f), VALUE_FLOAT);
    Pulse(s, 1, 2, VALUE_INT);
    EXPECT_EQ(chooser.asked.size(), 2u) << "only the integer 1 opens it";

    answer.clear();  // cancelled
    s.pushInt(1, 1);
    // The texts of the two earlier choices are still held here, hence back(). The cancel also
    // empties FileName, unlike the folder chooser, which keeps its folder.
    EXPECT_EQ(Texts(s, 2).back(), "data");
    EXPECT_EQ(s.get("FileName").to<std::string>(), "");

    s.put("FileName", Variant(std::string("b.txt")));
    // Cleared so that the comparison with a one-element vector also proves that exactly one text
    // was sent.
    s.clearSent();
    s.pushInt(3, 0);  // Синхро, any value
    EXPECT_EQ(Texts(s, 2), std::vector<std::string>{"b.txtdata"});
    // The three requests are the settings command, the first pulse in run mode and the cancelled
    // one.
    EXPECT_EQ(chooser.asked.size(), 3u) << "without a dialog";
}

TEST(FolderSelector, AChosenFolderEndsInASeparatorAndACancelKeepsTheFolderItOpenedAt) {
    if (!filetest::kBuilt) GTEST_SKIP();
    filetest::Folder dir;
    fs::create_directories(dir / "Work");
    std::string answer;
    FolderAnswer chooser([&](const orv::io::FolderRequest&) { return answer; });
    Selector s("OrvFolderSelector");
    ASSERT_TRUE(s.ok()) << s.error();
    // Set so that its absence can be seen: none of the texts expected below ends in "x".
    s.put("sHelpString", Variant(std::string("x")));
    s.run();
    // Only a chosen folder gains the separator, and only if it lacks one: "Work" and "Work/" both
    // end as "Work/", and "/" is not doubled. A cancel returns the held folder made absolute with
    // nothing added, so "Work" gives the full path without a final slash.
    const struct {
        std::string folder;  // held before
        std::string answer;  // chosen; empty: a cancel
        std::string sent;
    } cases[] = {
        {"/", dir / "Work", dir / "Work/"},
        {"/", dir / "Work/", dir / "Work/"},
        {"/tmp", "/", "/"},
        {"Work", "", dir / "Work"},  // the folder made absolute stays
        {"/", "", "/"},
    };
    // Each round sets the held folder and the reply before the pulse, then checks that the single
    // text sent and the property left behind are the same.
    for (const auto& c : cases) {
        s.put("FolderName", Variant(c.folder));
        answer = c.answer;
        s.clearSent();
        s.pushInt(1, 1);
        EXPECT_EQ(Texts(s, 2), std::vector<std::string>{c.sent}) << c.folder << " → " << c.answer;
        EXPECT_EQ(s.get("FolderName").to<std::string>(), c.sent);
    }
    EXPECT_EQ(chooser.asked.back().title, "Выбор директории...");
    s.clearSent();
    s.pushInt(3, 5);
    // The "/" is what the last row of the table left in FolderName; a row added at the end changes
    // this expectation.
    EXPECT_EQ(Texts(s, 2), std::vector<std::string>{"/"}) << "Синхро sends the folder without the help text";
    s.run(false);
    s.pushInt(1, 1);
    // Each row opened one dialog and the pulse on pin 3 opened none, so the table's size is the
    // count before the settings command adds one more.
    EXPECT_EQ(chooser.asked.size(), std::size(cases)) << "a pulse in edit mode does nothing";
    s.settings();
    EXPECT_EQ(chooser.asked.size(), std::size(cases) + 1);
}

// ---- the file lister -----------------------------------------------------------------

struct Lister : ComponentBench {
    Lister() : ComponentBench("ORVFindDirFiles") {
        if (!ok()) return;
        feed(1, OUT_STRING, VALUE_TEXT);
        feed(2, OUT_STRING, VALUE_TEXT);
        capture(3, IN_STRING, VALUE_TEXT);
    }
    // The mask goes in first and whatever it sets off is cleared, so the result belongs to the
    // folder push alone. The placeholder text tells silence from an empty list: a test that
    // expects "" also proves that an empty text was sent.
    std::string list(const std::string& folder, const std::string& mask) {
        pushText(2, mask);
        clearSent();
        pushText(1, folder);
        return sent(3).empty() ? "(nothing sent)" : sent(3).back().text;
    }
};

// The two texts are joined as they stand, so the final slash decides where the search happens:
// "Logs" with "*.txt" becomes "Logs*.txt" and finds Logs1.txt beside the folder, while "Logs/"
// looks inside it. Logs2.TXT is found as well, so letter case does not matter.
TEST(FindDirFiles, TheFolderTextAndTheMaskMakeOnePattern) {
    if (!filetest::kBuilt) GTEST_SKIP();
    filetest::Folder dir;
    fs::create_directories(dir / "Logs/sub.txt");  // a folder is never listed
    for (const char* f : {"Logs/b.txt", "Logs/a.txt", "Logs/c.log", "Logs1.txt", "Logs2.TXT", "other.txt"})
        Put(dir / f, "");
    Lister l;
    ASSERT_TRUE(l.ok()) << l.error();
    const std::string logs = dir / "Logs";
    const struct {
        std::string folder;
        std::string mask;
        bool withFolder;
        std::string list;
    } cases[] = {
        {logs, "*.txt", true, logs + "1.txt;" + logs + "2.TXT;"},  // beside Logs: Logs*.txt
        {logs + "/", "*.txt", true, logs + "/a.txt;" + logs + "/b.txt;"},
        {logs + "/", "*.txt", false, "a.txt;b.txt;"},
        {logs + "/", "*.*", false, "a.txt;b.txt;c.log;"},
        {logs + "/", "*.dat", true, ""},
        {dir / "none/", "*.txt", true, ""},
        {logs + "/", std::string(260, '?'), true, ""},  // a pattern over 259 characters
    };
    for (const auto& c : cases) {
        l.put("addFolderToFile", Variant(c.withFolder));
        EXPECT_EQ(l.list(c.folder, c.mask), c.list) << c.folder << " + " << c.mask.substr(0, 20);
    }
    // The properties search as the pins do.
    l.clearSent();
    // The last row of the table left addFolderToFile on, so the name found here carries its
    // folder. The mask "a*" leaves a.txt as the only match.
    l.put("dirName", Variant(logs + "/"));
    l.put("fileExt", Variant(std::string("a*")));
    ASSERT_FALSE(l.sent(3).empty());
    EXPECT_EQ(l.sent(3).back().text, logs + "/a.txt;");
}

TEST(FindDirFiles, AHugeOrUnreadableFolderGivesABoundedListOrNothing) {
    if (!filetest::kBuilt) GTEST_SKIP();
    filetest::CaughtLog log;
    filetest::Folder dir;
    const fs::path big = dir.path() / "big";
    fs::create_directories(big);
    // Each name takes 11 characters and a semicolon, so 100000 of them need 1,200,000 bytes even
    // without the folder, more than the 1,048,576 allowed below. Fewer files might fit whole and
    // leave the limit untested.
    for (int i = 0; i < 100000; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "f%06d.txt", i);
        const int fd = ::open((big / name).c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0644);
        ASSERT_GE(fd, 0);
        ::close(fd);
    }
    Lister l;
    ASSERT_TRUE(l.ok()) << l.error();
    const std::string list = l.list(big.string() + "/", "*.txt");
    EXPECT_LE(list.size(), std::size_t(1) << 20);
    // The lower bound shows that the list was cut near the limit and not dropped. The log must
    // mention the shortening exactly once, not once for each name left out.
    EXPECT_GT(list.size(), 100000u);
    EXPECT_EQ(list.back(), ';') << "whole names only";
    EXPECT_EQ(log.with("сокращён").size(), 1u) << log.all();

    EXPECT_EQ(l.list(big.string() + "/f000001.txt/", "*"), "") << "a file is no folder";
    if (::geteuid() != 0) {  // the superuser reads any folder
        // The permissions are put back after the check, because a folder without them cannot be
        // emptied when the temporary tree goes. The check between is an EXPECT, which does not
        // leave the test, so the second chmod is reached even on a failure.
        fs::create_directories(dir / "closed");
        Put(dir / "closed/a.txt", "");
        ::chmod((dir / "closed").c_str(), 0);
        EXPECT_EQ(l.list(dir / "closed/", "*.txt"), "");
        ::chmod((dir / "closed").c_str(), 0700);
    }
}

// ---- the suite's folders -------------------------------------------------------------

TEST(PathSettings, EveryRunAndEditSwitchSendsTheEightFoldersWithTheHelpText) {
    if (!filetest::kBuilt) GTEST_SKIP();
    ASSERT_EQ(orv::testing::registerOutsideControl("libOrvPath.so"), "");
    filetest::Folder dir;  // the suite's folders are made inside it
    const std::string data = dir / "data", config = dir / "config", state = dir / "state";
    // The flag tells a variable that was unset from one set to an empty text, so that each can be
    // put back as it was.
    struct Env {
        const char* name;
        std::string before;
        bool had;
    } env[] = {{"XDG_DATA_HOME", "", false}, {"XDG_CONFIG_HOME", "", false}, {"XDG_STATE_HOME", "", false}};
    for (Env& e : env) {
        // The comma keeps both assignments under the one if. The value is copied into a string
        // because a later setenv may invalidate the pointer from getenv.
        if (const char* v = std::getenv(e.name)) e.before = v, e.had = true;
    }
    setenv("XDG_DATA_HOME", data.c_str(), 1);
    setenv("XDG_CONFIG_HOME", config.c_str(), 1);
    setenv("XDG_STATE_HOME", state.c_str(), 1);
    // A destructor does the restoring so that a failed ASSERT, which returns from the test,
    // restores too. It is declared before the component, which is therefore destroyed while the
    // variables still point into the temporary folder.
    struct Restore {
        Env* env;
        ~Restore() {
            for (int i = 0; i < 3; ++i) env[i].had ? (void)setenv(env[i].name, env[i].before.c_str(), 1) : (void)unsetenv(env[i].name);
        }
    } restore{env};
    ComponentBench b("ORVPathSettings");
    ASSERT_TRUE(b.ok()) << b.error();
    b.feed(1, OUT_BOOL, VALUE_INT);
    for (int pin = 2; pin <= 9; ++pin) b.capture(pin, IN_STRING, VALUE_TEXT);
    const auto& keys = orv::path::folderKeys();
    // Must hold before the lambda below is used: pins 2 to 9 index the keys as pin - 2, that is 0
    // to 7.
    ASSERT_EQ(keys.size(), 8u);
    // Demands exactly one text on each pin since the last clear, then clears, so that each call
    // judges only its own step. A text sent merely by setting the help text would make the next
    // count two and fail.
    auto expect = [&](const std::string& suffix, const char* when) {
        for (int pin = 2; pin <= 9; ++pin) {
            ASSERT_EQ(b.sent(pin).size(), 1u) << when << ", pin " << pin;
            EXPECT_EQ(b.sent(pin)[0].text, *orv::path::folderOf(keys[std::size_t(pin - 2)]) + suffix) << when << ", pin " << pin;
        }
        b.clearSent();
    };
    EXPECT_EQ(b.get("sHelpString").to<std::string>(), "") << "made without a help text";
    b.run();
    expect("", "the run");
    b.put("sHelpString", Variant(std::string("Reports/")));
    b.run(false);
    expect("Reports/", "the stop");
    b.pushInt(1, 0);
    for (int pin = 2; pin <= 9; ++pin) EXPECT_TRUE(b.sent(pin).empty()) << "a pulse of 0 reads nothing";
    // Seven is accepted where the choosers and the date take only 1; of the two pulses tried here
    // just the 0 is ignored.
    b.pushInt(1, 7);
    expect("Reports/", "a pulse");
}

// ---- the date ------------------------------------------------------------------------

// Milliseconds of the local time given.
std::int64_t LocalMs(int year, int month, int day, int hour = 12, int minute = 0, int second = 0) {
    // The tm fields count years from 1900 and months from 0, so March 2026 is stored as 126 and 2.
    tm t{};
    t.tm_year = year - 1900;
    t.tm_mon = month - 1;
    t.tm_mday = day;
    t.tm_hour = hour;
    t.tm_min = minute;
    t.tm_sec = second;
    // A negative value lets mktime work out whether summer time applies on that date; a fixed 0
    // would move summer dates by an hour where it does.
    t.tm_isdst = -1;
    // Widened to 64 bits before the multiplication, since milliseconds do not fit in 32.
    return std::int64_t(mktime(&t)) * 1000;
}

struct DateBench : ComponentBench {
    // Pins 2, 3 and 5 are captured with the default types and read as floats; the others are taken
    // as text.
    DateBench() : ComponentBench("OrvDate") {
        if (!ok()) return;
        feed(1, OUT_BOOL, VALUE_INT);
        capture(2);
        capture(3);
        for (int pin : {4, 6, 7, 8}) capture(pin, IN_STRING, VALUE_TEXT);
        capture(5);
    }
};

TEST(Date, ThePulseSendsTheDateOfTheSettableClockInEveryForm) {
    if (!filetest::kBuilt) GTEST_SKIP();
    // Stands at 5 March 2026, 09:07:03: single digits throughout, so the expected texts also prove
    // the leading zeros.
    orv::win::ManualClock clock(LocalMs(2026, 3, 5, 9, 7, 3));
    DateBench d;
    ASSERT_TRUE(d.ok()) << d.error();
    d.put("sHelpString", Variant(std::string(" S")));
    Pulse(d, 1, 0, VALUE_INT);
    Pulse(d, 1, 2, VALUE_INT);
    Pulse(d, 1, COrvBasicOle::FloatBits(1.0f), VALUE_FLOAT);
    EXPECT_TRUE(d.sent(2).empty()) << "only the integer 1 sends";
    d.pushInt(1, 1);  // in edit mode too
    EXPECT_EQ(d.lastFloat(2), 5.0f);
    EXPECT_EQ(d.lastFloat(3), 3.0f);
    EXPECT_EQ(d.lastFloat(5), 2026.0f);
    // On the numeric pin the help text travels in the text that accompanies the number; on the
    // text pins it is appended to the value.
    EXPECT_EQ(d.sent(2).back().text, " S");
    EXPECT_EQ(Texts(d, 4).back(), "Март S");
    EXPECT_EQ(Texts(d, 6).back(), "05.03.2026 S");
    // Pin 7 carries the shifted date, which equals the one on pin 6 while AddMonth and AddYear
    // have not been set.
    EXPECT_EQ(Texts(d, 7).back(), "05.03.2026 S");
    EXPECT_EQ(Texts(d, 8).back(), "09:07:03") << "the time without the help text";
    // Turns the month name from the nominative to the genitive, the form used after a day number.
    d.put("Declination", Variant(true));
    d.pushInt(1, 1);
    EXPECT_EQ(Texts(d, 4).back(), "Марта S");
}

TEST(Date, TheShiftedDateKeepsItsDayWithinTheMonth) {
    if (!filetest::kBuilt) GTEST_SKIP();
    // The shift moves month and year first and then lowers the day to the length of the month
    // reached. 31.12.2026 plus 11 months and 1 year: month 23 is November of the next year, 2027,
    // the added year makes it 2028, and 31 becomes 30.
    const struct {
        int year, month, day;
        int addMonth, addYear;
        const char* shifted;
    } cases[] = {
        {2026, 11, 15, 3, 0, "15.02.2027"},
        {2026, 12, 15, 0, 2, "15.12.2028"},
        {2026, 1, 31, 1, 0, "28.02.2026"},  // not 31.02
        {2028, 1, 31, 1, 0, "29.02.2028"},  // a leap year
        {2026, 8, 31, 1, 0, "30.09.2026"},
        {2026, 12, 31, 11, 1, "30.11.2028"},
        {2026, 6, 1, 6, 0, "01.12.2026"},
    };
    for (const auto& c : cases) {
        // The clock and the bench are made anew for each row, so no shift is carried over from the
        // row before.
        orv::win::ManualClock clock(LocalMs(c.year, c.month, c.day));
        DateBench d;
        ASSERT_TRUE(d.ok()) << d.error();
        d.put("sHelpString", Variant(std::string()));
        d.put("AddMonth", Variant(std::int32_t(c.addMonth)));
        d.put("AddYear", Variant(std::int32_t(c.addYear)));
        d.pushInt(1, 1);
        EXPECT_EQ(Texts(d, 7).back(), c.shifted) << c.day << "." << c.month << "." << c.year << " + " << c.addMonth;
    }
    DateBench d;
    ASSERT_TRUE(d.ok()) << d.error();
    const struct {
        const char* property;
        // Values out of range are pulled to the nearest limit and not refused: months stay within
        // 0 to 11, and years do not go below 0.
        std::int32_t put, held;
    } limits[] = {{"AddMonth", 12, 11}, {"AddMonth", -3, 0}, {"AddYear", -1, 0}, {"AddYear", 5, 5}};
    for (const auto& c : limits) {
        d.put(c.property, Variant(c.put));
        EXPECT_EQ(d.get(c.property).to<std::int32_t>(), c.held) << c.property << " " << c.put;
    }
}

// ---- the page navigator --------------------------------------------------------------

TEST(PageNavigator, TheInteger1AsksForThePageAndAFloatDoesNot) {
    if (!filetest::kBuilt) GTEST_SKIP();
    ComponentBench b("ORVPageNavigator");
    ASSERT_TRUE(b.ok()) << b.error();
    b.feed(1, OUT_BOOL, VALUE_INT);
    // Gathers every page request since the component was made, as nothing clears them. An argument
    // that is not text shows as "?", which keeps it apart from the empty page name expected at the
    // end.
    auto asked = [&] {
        std::vector<std::string> pages;
        for (const auto& e : b.page().eventsWithId(EV_GoToPage)) pages.push_back(e.args.at(0).to<std::string>().value_or("?"));
        return pages;
    };
    b.put("PageNameToGo", Variant(std::string("Пульт")));
    Pulse(b, 1, COrvBasicOle::FloatBits(1.0f), VALUE_FLOAT);
    Pulse(b, 1, 2, VALUE_INT);
    EXPECT_TRUE(asked().empty());
    b.pushInt(1, 1);  // edit mode
    b.run();
    b.pushInt(1, 1);
    b.put("PageNameToGo", Variant(std::string()));
    b.pushInt(1, 1);
    // One request from edit mode, one from the run and one with an empty name, which is passed on
    // like any other.
    EXPECT_EQ(asked(), (std::vector<std::string>{"Пульт", "Пульт", ""}));
}

}  // namespace
