// The event log and the extended log, through their plugins: the rows their
// tables show on the operator page, the event log's file, and the extended
// log's settings by the version they were stored with.
#include <gtest/gtest.h>

#include <QHeaderView>
#include <QTableView>

#include <cstdlib>

#include "components/io/tests/files_testing.h"

namespace {

namespace fs = std::filesystem;
using namespace orv::proto;
using filetest::Bytes;
using filetest::kMark;
using orv::com::Variant;

// A log on a page, fed on its pins (1 the lines, 2 the clear pulse, 3 the event log's file name).
struct Log : orv::testing::ComponentBench {
    // When the bench fails to load the plugin, the body returns early and view stays null, which
    // is why each test asserts ok() before it touches the log.
    Log(const std::string& deliverable, bool operatorView, int pins) : ComponentBench(deliverable, operatorView) {
        if (!ok()) return;
        feed(1, OUT_STRING, VALUE_TEXT);
        feed(2, OUT_BOOL, VALUE_INT);
        // The extended log is made with pins == 2 and has no file name pin to feed, so this link
        // is made for the event log alone.
        if (pins == 3) feed(3, OUT_STRING, VALUE_TEXT);
        view = filetest::Shown<QTableView>(*control());
    }
    // The readers from here to colour() go through view without a null check. The design copies
    // have no table, so their tests must not call them.
    int rows() const { return view->model()->rowCount(); }
    int columns() const { return view->model()->columnCount(); }
    QString cell(int row, int column) const { return view->model()->index(row, column).data().toString(); }
    // The result holds one string per column of the table, so comparing a whole row also checks
    // the column count, and a line with too few parts shows up as trailing empty strings.
    std::vector<QString> row(int r) const {
        std::vector<QString> cells;
        for (int c = 0; c < columns(); ++c) cells.push_back(cell(r, c));
        return cells;
    }
    QString header(int column) const { return view->model()->headerData(column, Qt::Horizontal).toString(); }
    // Column 0 stands in for the whole row; the role chooses between the background and the text
    // colour.
    QColor colour(int row, Qt::ItemDataRole role) const {
        return view->model()->index(row, 0).data(role).value<QColor>();
    }
    QTableView* view = nullptr;
};

struct EventLog : Log {
    // The file name is put before the caller starts a run, because run() is the moment the log
    // reads its rows back from that file.
    explicit EventLog(const std::string& file) : Log("OrvTextLog", true, 3) {
        if (ok()) put("m_sFileName", file);
    }
};

TEST(EventLog, EachTextIsARowCutAtTabsAndALineOfTheFile) {
    if (!filetest::kBuilt) GTEST_SKIP();
    filetest::Folder dir;
    // The folder "logs" does not exist yet, so the comparison at the end also proves that the log
    // creates it.
    EventLog log(dir / "logs/run.txt");
    ASSERT_TRUE(log.ok()) << log.error();
    ASSERT_NE(log.view, nullptr);
    EXPECT_EQ(log.header(0), "#");
    EXPECT_EQ(log.header(2), "Время");
    EXPECT_EQ(log.view->columnWidth(0), 20);
    EXPECT_EQ(log.view->columnWidth(2), 150);
    log.run();
    // Three columns are shown. "2\tСтоп\t12:01\tлишнее" has a fourth part that finds no column,
    // and "a\t\tc" shows as a, c and an empty cell, because the empty part between two tabs is
    // dropped and c moves left. "100% %s" must come through literally, not as a format.
    const struct {
        std::string text;
        std::vector<QString> shown;
    } cases[] = {
        {"1\tПуск\t12:00", {"1", "Пуск", "12:00"}},
        {"2\tСтоп\t12:01\tлишнее", {"2", "Стоп", "12:01"}},
        {"a\t\tc", {"a", "c", ""}},
        {"без столбцов", {"без столбцов", "", ""}},
        {"100% %s", {"100% %s", "", ""}},
    };
    for (const auto& c : cases) log.pushText(1, c.text);
    ASSERT_EQ(log.rows(), 5);
    for (int i = 0; i < 5; ++i) EXPECT_EQ(log.row(i), cases[i].shown) << cases[i].text;
    // The expected bytes hold the mark once, then each text as it was sent with CR LF behind it,
    // so the dropped fourth part and the doubled tab must both be in the file.
    std::string file = kMark;
    for (const auto& c : cases) file += c.text + "\r\n";
    EXPECT_EQ(Bytes(dir / "logs/run.txt"), file) << "the folder is made; every part is written";
}

TEST(EventLog, ClearEmptiesTheTableAndTheNextRunFillsItFromTheFile) {
    if (!filetest::kBuilt) GTEST_SKIP();
    filetest::Folder dir;
    // The file holds one line with text and one empty line, and the first run must turn that into
    // one row.
    filetest::Put(dir / "run.txt", kMark + "old\tline\r\n\r\n");
    EventLog log("run.txt");
    ASSERT_TRUE(log.ok());
    log.run();
    EXPECT_EQ(log.rows(), 1) << "empty lines are no rows";
    log.pushText(1, "new\tline");
    log.pushInt(2, 1);
    EXPECT_EQ(log.rows(), 0);
    EXPECT_TRUE(Bytes(dir / "run.txt").ends_with("new\tline\r\n")) << "the file is not touched";
    // The clear emptied the table but not the file, so leaving the run and starting it again
    // brings back both lines: "old" as row 0 and "new" as row 1.
    log.run(false);
    log.run(true);
    ASSERT_EQ(log.rows(), 2);
    EXPECT_EQ(log.row(1), (std::vector<QString>{"new", "line", ""}));

    // A name without ".txt" is written but never read back.
    log.pushText(3, "plain.log");
    log.pushText(1, "kept");
    EXPECT_EQ(Bytes(dir / "plain.log"), kMark + "kept\r\n");
    // The table is emptied before the restart, so a row seen afterwards could only have been read
    // from a file.
    log.pushInt(2, 1);
    log.run(false);
    log.run(true);
    EXPECT_EQ(log.rows(), 0);
}

TEST(EventLog, NewTitlesKeepTheRowsAndDraggedWidthsAreKept) {
    if (!filetest::kBuilt) GTEST_SKIP();
    filetest::Folder dir;
    EventLog log("run.txt");
    ASSERT_TRUE(log.ok());
    log.run();
    log.pushText(1, "1\ta\tb\tc");
    // The empty title between the two semicolons is skipped, so five parts make four columns. The
    // row sent earlier now shows its fourth part "c", which means the log keeps parts that had no
    // column when they arrived.
    log.put("CollumnHeaders", std::string("N;;Что;Когда;Ещё"));
    ASSERT_EQ(log.columns(), 4);
    EXPECT_EQ(log.header(1), "Что");
    EXPECT_EQ(log.row(0), (std::vector<QString>{"1", "a", "b", "c"}));
    log.view->horizontalHeader()->resizeSection(1, 77);  // the operator drags
    // The property reads back with a tab after each width: 20 and 150 as they began, 77 from the
    // drag, and 100 for the column the new titles added.
    EXPECT_EQ(log.get("CollumnWidth"), Variant(std::string("20\t77\t150\t100\t")));
    // Two widths are given for four columns: "30" sets the first, "x" counts as 0, and the columns
    // beyond the list keep what they had, so the last is still 100.
    log.put("CollumnWidth", std::string("30\tx\t"));
    EXPECT_EQ(log.view->columnWidth(0), 30);
    EXPECT_EQ(log.view->columnWidth(1), 0) << "a width that is no number";
    EXPECT_EQ(log.view->columnWidth(3), 100);
}

TEST(EventLog, TheTableKeepsTheNewestRowsAndTheFileKeepsAll) {
    if (!filetest::kBuilt) GTEST_SKIP();
    filetest::Folder dir;
    EventLog log("many.txt");
    ASSERT_TRUE(log.ok());
    log.run();
    // The table holds at most 100000 rows. After 100005 texts, "0" to "4" have been dropped from
    // the top, so row 0 is "5" and the last row is "100004".
    for (int i = 0; i < 100005; ++i) log.pushText(1, std::to_string(i));
    ASSERT_EQ(log.rows(), 100000);
    EXPECT_EQ(log.cell(0, 0), "5");
    EXPECT_EQ(log.cell(99999, 0), "100004");
    log.run(false);
    log.run(true);
    EXPECT_EQ(log.rows(), 100000);
    EXPECT_EQ(log.cell(0, 0), "5") << "the newest lines of the file";
}

// The name it is made with, "C:\TextLog.txt", names no folder here: the
// rows show, nothing is written anywhere, and the event log says so once.
TEST(EventLog, ADrivePathIsNotWrittenAndSaidOnce) {
    if (!filetest::kBuilt) GTEST_SKIP();
    filetest::Folder dir;
    // The catcher is set up before the log is made, so a message sent as early as construction
    // would be counted too.
    filetest::CaughtLog caught;
    // A plain Log is used in place of EventLog, which would overwrite the name the component is
    // made with.
    Log log("OrvTextLog", true, 3);
    ASSERT_TRUE(log.ok());
    EXPECT_EQ(log.get("m_sFileName"), Variant(std::string("C:\\TextLog.txt")));
    log.run();
    log.pushText(1, "a");
    log.pushText(1, "b");
    EXPECT_EQ(log.rows(), 2);
    EXPECT_TRUE(fs::is_empty(dir.path())) << "no file, no folder \"C:\"";
    const std::string said = caught.all();
    const std::size_t first = said.find("путь с буквой диска");
    EXPECT_NE(first, std::string::npos) << said;
    // The second search starts one past the first match, so two failed writes must have left a
    // single message.
    EXPECT_EQ(said.find("путь с буквой диска", first + 1), std::string::npos) << said;
}

TEST(EventLog, TheDesignCopyShowsNothingAndWritesNothing) {
    if (!filetest::kBuilt) GTEST_SKIP();
    filetest::Folder dir;
    Log log("OrvTextLog", false, 3);
    ASSERT_TRUE(log.ok());
    EXPECT_EQ(log.view, nullptr);
    // A usable relative name is given here, so the missing file is due to the design mode and not
    // to the name.
    log.put("m_sFileName", std::string("design.txt"));
    log.run();
    log.pushText(1, "x");
    EXPECT_FALSE(fs::exists(dir / "design.txt"));
}

struct ExtendedLog : Log {
    ExtendedLog() : Log("ORVTextLogEx", true, 2) {}
};

TEST(ExtendedLog, CellsAtTheDelimiterWithNumbersAndTimes) {
    if (!filetest::kBuilt) GTEST_SKIP();
    ::setenv("TZ", "UTC", 1);
    ::tzset();
    // The zone was set to UTC just above, so that the text expected for 1700000000, 2023-11-14
    // 22:13:20, does not depend on the machine.
    ExtendedLog log;
    ASSERT_TRUE(log.ok()) << log.error();
    log.put("Delimiter", std::string(";"));
    log.put("Columns", std::string("N;Время;Слово"));
    // Numbering puts a cell of its own in front, so a line of two parts fills all three columns.
    log.put("Автоинкремент первого столбца", std::string("Да"));
    log.run();
    ASSERT_EQ(log.columns(), 3);
    // Ten digits turn into a time; nine digits, or ten with a letter behind, stay as text. Nothing
    // behind a line feed is shown, not even later cells: "17000\n00000;z" leaves the third column
    // empty.
    const struct {
        std::string line;
        std::vector<QString> shown;
    } cases[] = {
        {"1700000000;слово", {"1", "2023-11-14 22:13:20", "слово"}},
        {"999999999;x", {"2", "999999999", "x"}},
        {"1700000000x;y", {"3", "1700000000x", "y"}},
        {"a;b\nc;d", {"4", "a", "b"}},
        {"17000\n00000;z", {"5", "17000", ""}},  // the cell keeps its length for the time test
    };
    for (const auto& c : cases) log.pushText(1, c.line);
    log.pushText(1, "");
    ASSERT_EQ(log.rows(), 5) << "an empty line adds nothing";
    for (int i = 0; i < 5; ++i) EXPECT_EQ(log.row(i), cases[i].shown) << cases[i].line;

    log.pushInt(2, 1);
    EXPECT_EQ(log.rows(), 0);
    log.pushText(1, "again");
    EXPECT_EQ(log.cell(0, 0), "1") << "the clear starts the numbers at 1";
}

TEST(ExtendedLog, DelimitersOfSeveralCharactersCutExactly) {
    if (!filetest::kBuilt) GTEST_SKIP();
    ExtendedLog log;
    ASSERT_TRUE(log.ok());
    log.put("Delimiter", std::string("::"));
    log.put("Columns", std::string("a::b::c"));
    // The several-character delimiter also cuts the titles and the widths. Had the two widths been
    // applied, column 0 would be 40 wide.
    log.put("Widths", std::string("40::60"));
    log.run();
    ASSERT_EQ(log.columns(), 3);
    EXPECT_EQ(log.header(1), "b");
    EXPECT_EQ(log.view->columnWidth(0), log.view->columnWidth(2)) << "two widths for three titles: equal widths";
    log.pushText(1, "x::y::z");
    EXPECT_EQ(log.row(0), (std::vector<QString>{"x", "y", "z"}));
}

TEST(ExtendedLog, NoDelimiterNoColumnsAndNoRows) {
    if (!filetest::kBuilt) GTEST_SKIP();
    ExtendedLog log;
    ASSERT_TRUE(log.ok());
    // Titles are given but no delimiter, and without one the log makes no columns, so the pushed
    // line has nowhere to go.
    log.put("Columns", std::string("a;b"));
    log.run();
    log.pushText(1, "a;b");
    EXPECT_EQ(log.columns(), 0);
    EXPECT_EQ(log.rows(), 0);
}

TEST(ExtendedLog, KeywordsColourTheirRows) {
    if (!filetest::kBuilt) GTEST_SKIP();
    // A keyword is looked for inside the line with its case respected, so "ALARM" misses "alarm
    // here". "alarm;" also holds an empty keyword behind the delimiter, and that one matches
    // "2;calm" as well, while an empty list marks nothing.
    const struct {
        const char* keywords;
        std::vector<bool> marked;
    } cases[] = {{"alarm", {true, false}}, {"alarm;", {true, true}}, {"", {false, false}}, {"ALARM", {false, false}}};
    for (const auto& c : cases) {
        ExtendedLog log;
        ASSERT_TRUE(log.ok());
        log.put("Delimiter", std::string(";"));
        log.put("Columns", std::string("a;b"));
        log.put("Ключевые слова для выделения цветом", std::string(c.keywords));
        log.put("Цвет выделения ключевых слов", std::int32_t(0x0000FF));  // red, as the system stores colours
        log.run();
        log.pushText(1, "1;alarm here");
        log.pushText(1, "2;calm");
        for (int row = 0; row < 2; ++row) {
            if (c.marked[static_cast<std::size_t>(row)]) {
                EXPECT_EQ(log.colour(row, Qt::BackgroundRole), QColor(255, 0, 0)) << c.keywords << row;
                // The text takes the complement of the background: 255 minus each of (255, 0, 0)
                // gives (0, 255, 255).
                EXPECT_EQ(log.colour(row, Qt::ForegroundRole), QColor(0, 255, 255)) << c.keywords << row;
            } else {
                // Rows without a keyword alternate by their index, white for row 0 and light grey
                // for row 1.
                EXPECT_EQ(log.colour(row, Qt::BackgroundRole), row % 2 ? QColor(0xF8, 0xF8, 0xF8) : QColor(Qt::white))
                    << c.keywords << row;
            }
        }
    }
}

TEST(ExtendedLog, TheDesignCopyIgnoresValues) {
    if (!filetest::kBuilt) GTEST_SKIP();
    Log log("ORVTextLogEx", false, 2);
    ASSERT_TRUE(log.ok());
    EXPECT_EQ(log.view, nullptr);
    log.put("Delimiter", std::string(";"));
    log.run();
    log.pushText(1, "a");
    log.pushInt(2, 1);
    // The table is searched for again, because view was taken at construction and would not show
    // one that the run or the values had created.
    EXPECT_EQ(filetest::Shown<QTableView>(*log.control()), nullptr);
}

// What an earlier version stored: no pins before 3.2, no numbering and no keywords before 3.4.
TEST(ExtendedLog, SettingsAndPinsByTheStoredVersion) {
    if (!filetest::kBuilt) GTEST_SKIP();
    std::string why;
    // The class is registered by hand because the controls below are created from its id and
    // loaded from a bag, not through a bench.
    const std::string clsid = orv::testing::registerComponentLibrary("ORVTextLogEx", {}, &why);
    ASSERT_FALSE(clsid.empty()) << why;
    CPropertyBag stored;
    {
        ExtendedLog log;
        ASSERT_TRUE(log.ok());
        log.put("Delimiter", std::string(";"));
        log.put("Widths", std::string("10;20"));
        log.put("Автоинкремент первого столбца", std::string("Да"));
        log.put("Ключевые слова для выделения цветом", std::string("w"));
        log.control()->Save(stored);
    }
    // The upper half of the number is the major version and the lower half the minor, so 0x30003
    // is 3.3. Widths are read from 3.3 on, numbering and keywords from 3.4; an older number leaves
    // those settings at their defaults even though the bag holds them.
    const struct {
        std::uint32_t version;
        std::size_t pins;  // the property-manager pin included
        const char* widths;
        const char* autoincrement;
        const char* keywords;
    } cases[] = {
        {0x30001, 1, "", "Нет", ""},
        {0x30002, 3, "", "Нет", ""},
        {0x30003, 3, "10;20", "Нет", ""},
        {0x30004, 3, "10;20", "Да", "w"},
    };
    for (const auto& c : cases) {
        CPropertyBag bag;
        // Each entry is copied and only the version is replaced, so the four bags differ in
        // nothing else and the version alone decides what is read.
        for (const auto& e : stored.entries())
            bag.add(e.name, e.name == kVersionProperty ? Variant(static_cast<std::int32_t>(c.version)) : e.value, false);
        orv::testing::TestContainer page(true);
        std::string error;
        auto control = ::createControl(clsid, &error);
        ASSERT_TRUE(control) << error;
        const int index = page.add(control, bag);
        ASSERT_GE(index, 0);
        auto* component = page.component(index);
        EXPECT_EQ(component->m_pins.size(), c.pins) << std::hex << c.version;
        Variant v;
        auto* ctl = page.control(index);
        ctl->getProperty(ctl->idOfName("Widths"), v);
        EXPECT_EQ(v, Variant(std::string(c.widths))) << std::hex << c.version;
        ctl->getProperty(ctl->idOfName("Автоинкремент первого столбца"), v);
        EXPECT_EQ(v, Variant(std::string(c.autoincrement))) << std::hex << c.version;
        ctl->getProperty(ctl->idOfName("Ключевые слова для выделения цветом"), v);
        EXPECT_EQ(v, Variant(std::string(c.keywords))) << std::hex << c.version;
    }
}

}  // namespace
