// The database table through its plugin on an operator page, on SQLite and
// on the test MariaDB: texts written as rows, the newest rows in the list,
// the poll and what one costs (the driver manager's trace), the search
// language, the date pickers and the search line, the keyword colours, the
// selected row and the column values on the pins, a server that goes away.
#include <gtest/gtest.h>

#include <QDate>
#include <QDateTime>
#include <QImage>

#include <cstdlib>
#include <ctime>

#include "components/io/tests/dbtable/dbtable_testing.h"
#include "framework/testing/render.h"

namespace dbtabletest {

std::filesystem::path& TraceFile() {
    static std::filesystem::path file;
    return file;
}

std::vector<std::string> Trace::Statements() const {
    std::vector<std::string> out;
    const std::string text = Text();
    const std::string open = "SQL = [", close = "][length";
    for (std::size_t at = text.find(open); at != std::string::npos; at = text.find(open, at)) {
        at += open.size();
        const std::size_t end = text.find(close, at);
        if (end == std::string::npos) break;
        out.push_back(text.substr(at, end - at));
        at = end;
    }
    return out;
}

namespace {

// The trace goes on before the program's first ODBC call: the driver
// manager reads whether to trace once in a process.
class TraceEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        { orv::io::testing::OdbcSandbox sandbox{std::string(orv::io::kSqliteDriver)}; }
        const std::filesystem::path folder = std::getenv("ODBCSYSINI");
        TraceFile() = folder / "trace.log";
        std::ofstream(folder / "odbcinst.ini", std::ios::app)
            << "\n[ODBC]\nTrace=Yes\nTraceFile=" << TraceFile().string() << "\n";
    }
};
[[maybe_unused]] auto* const traceEnvironment = ::testing::AddGlobalTestEnvironment(new TraceEnvironment);

std::size_t Count(const std::vector<std::string>& statements, const std::string& part) {
    std::size_t n = 0;
    for (const auto& s : statements) n += s.find(part) != std::string::npos ? 1 : 0;
    return n;
}

std::string Joined(const std::vector<std::string>& v) { return ::testing::PrintToString(v); }

INSTANTIATE_TEST_SUITE_P(Drivers, TableTest,
                         ::testing::Values(std::string(orv::io::kSqliteDriver), std::string(orv::io::kMariaDbDriver)),
                         DriverCaseName);

TEST_P(TableTest, TextsBecomeRowsAndTheNewestHundredShowOldestFirst) {
    for (int i = 1; i <= 105; ++i) Add({"r" + std::to_string(i), "v"});
    SwitchOn();
    auto shown = c().firstCells();
    ASSERT_EQ(shown.size(), 100u);
    EXPECT_EQ(shown.front(), "r6");
    EXPECT_EQ(shown.back(), "r105") << "the newest row is the last item";
    EXPECT_EQ(c().items().back(), (std::vector<std::string>{"r105", "v"})) << "`#` is not shown";

    const struct {
        const char* text;
        bool written;
        const char* a;
        const char* b;
    } cases[] = {{"x|y", true, "x", "y"}, {"x|y|z", false, "", ""},  {"", false, "", ""},
                 {"only", false, "", ""}, {"|", true, "", ""},       {"ш|щ", true, "ш", "щ"}};
    std::size_t rows = Stored().size();
    for (const auto& k : cases) {
        c().pushText(kInsert, k.text);
        const auto stored = Stored();
        ASSERT_EQ(stored.size(), rows + (k.written ? 1 : 0)) << k.text;
        rows = stored.size();
        if (k.written) {
            EXPECT_EQ(stored.back()[1], k.a) << k.text;
            EXPECT_EQ(stored.back()[2], k.b) << k.text;
        }
    }

    // Two rows between polls come in at the end, oldest first; the list keeps the newest hundred.
    Add({"n1", "1"});
    Add({"n2", "2"});
    c().clearSent();
    Poll();
    shown = c().firstCells();
    ASSERT_EQ(shown.size(), 100u);
    const std::vector<std::string> tail(shown.end() - 5, shown.end());
    EXPECT_EQ(tail, (std::vector<std::string>{"x", "", "ш", "n1", "n2"}));
}

TEST_P(TableTest, ALimitOfThreeKeepsThreeItemsEachNewRowDroppingTheFirst) {
    c().put("Limit", Variant(std::int32_t(3)));
    for (const char* a : {"1", "2", "3", "4", "5"}) Add({a, "-"});
    SwitchOn();
    EXPECT_EQ(c().firstCells(), (std::vector<std::string>{"3", "4", "5"}));
    for (const char* a : {"6", "7"}) {
        c().pushText(kInsert, std::string(a) + "|-");
        Poll();
    }
    EXPECT_EQ(c().firstCells(), (std::vector<std::string>{"5", "6", "7"}));

    // Pin 8 names another table: its rows come in place of these.
    const std::string other = table_ + "_2";
    MakeTable(other, "`z` VARCHAR(20)");
    ASSERT_TRUE(db().Execute("INSERT INTO " + QuoteIdentifier(other) + " (`z`) VALUES ('zz')"));
    c().pushText(kTableIn, other);
    EXPECT_EQ(c().items(), (std::vector<std::vector<std::string>>{{"zz"}}));
    EXPECT_EQ(c().get("Table"), Variant(other));
    c().pushText(kInsert, "w");
    EXPECT_EQ(Rows("SELECT `z` FROM " + QuoteIdentifier(other) + " ORDER BY `#`").size(), 2u);
    db().Execute("DROP TABLE " + QuoteIdentifier(other));
}

TEST_P(TableTest, APollSendsTheStateAndCostsOneOneRowQuery) {
    EXPECT_EQ(Poll(), 0) << "not connected yet";
    Add({"a", "b"});
    SwitchOn();
    Trace trace;
    EXPECT_EQ(Poll(), 1);
    EXPECT_EQ(Poll(), 1);
    const auto statements = trace.Statements();
    const std::string key = "SELECT `#` FROM " + QuoteIdentifier(table_) + " ORDER BY `#` DESC LIMIT 1";
    EXPECT_EQ(statements, (std::vector<std::string>{key, key})) << "nothing new: one one-row query a poll";

    // A new row: the key changed, so the newest rows are read once.
    Add({"c", "d"});
    trace.Mark();
    Poll();
    EXPECT_EQ(Count(trace.Statements(), "SELECT * FROM"), 1u) << Joined(trace.Statements());
    EXPECT_EQ(c().firstCells(), (std::vector<std::string>{"a", "c"}));

    // Switched off: the list empties, the state goes to 0, nothing is asked of the database.
    c().pushInt(kSwitch, 0);
    EXPECT_TRUE(c().items().empty());
    trace.Mark();
    EXPECT_EQ(Poll(), 0);
    EXPECT_TRUE(trace.Statements().empty()) << Joined(trace.Statements());
}

// The search language. The trace keeps the first 128 characters of a
// statement: the table's name is short.
class SearchTest : public TableTest {
protected:
    std::string TableName() const override { return "s"; }
};
INSTANTIATE_TEST_SUITE_P(Drivers, SearchTest,
                         ::testing::Values(std::string(orv::io::kSqliteDriver), std::string(orv::io::kMariaDbDriver)),
                         DriverCaseName);

TEST_P(SearchTest, TheSearchLanguageBindsEveryBoundAndPattern) {
    // Newest first in the results; the list shows them oldest first.
    Add({"abc", "x"});
    Add({"x", "abc"});
    Add({"2012-05-01 10:00:00", "q"});
    Add({"q", "2012-05-02 23:00:00"});
    Add({"2012-05-03 00:00:01", "q"});
    Add({"it's \"`q`\"", "-"});
    SwitchOn();
    c().put("SearchLimit", Variant(std::int32_t(4)));
    const std::string hostile = "'\"`%;DROP TABLE x;--" + std::string(100 * 1024, 'q');
    const struct {
        std::string search;
        std::vector<std::string> found;  // first shown cells
        std::vector<std::string> conditions;
        std::vector<std::string> unbound;  // texts that must not stand in the statement
    } cases[] = {
        {"[a]*abc*", {"abc"}, {"`a` LIKE ?"}, {"abc", "`b`"}},
        {"*abc*", {"abc", "x"}, {"(`a` LIKE ? OR `b` LIKE ?)"}, {"abc"}},
        {"{2012-05-01}{2012-05-02 23:59:59}",
         {"2012-05-01 10:00:00", "q"},
         {"(`a` BETWEEN ? AND ? OR `b` BETWEEN ? AND ?)"},
         {"2012"}},
        {"[b]{2012-05-01}{2012-05-03}*23*", {"q"}, {"`b` BETWEEN ? AND ?) AND (`b` LIKE ?)"}, {"2012", "23"}},
        {"", {"2012-05-01 10:00:00", "q", "2012-05-03 00:00:01", "it's \"`q`\""}, {"(`a` LIKE ? OR `b` LIKE ?)"}, {}},
        {"*'s \"`q*", {"it's \"`q`\""}, {"LIKE ?"}, {"'s"}},
        {hostile, {}, {"LIKE ?"}, {"DROP", "qqqq"}},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.search.substr(0, 40));
        Trace trace;
        c().clearSent();
        c().pushText(kSearch, k.search);
        EXPECT_EQ(c().firstCells(), k.found);
        const auto statements = trace.Statements();
        ASSERT_EQ(statements.size(), 1u) << Joined(statements);
        const std::string& s = statements[0];
        EXPECT_EQ(s.rfind("SELECT * FROM " + QuoteIdentifier(table_) + " ", 0), 0u) << s;
        EXPECT_NE(s.find(" ORDER BY `#` DESC LIMIT 4"), std::string::npos) << s;
        for (const auto& condition : k.conditions) EXPECT_NE(s.find(condition), std::string::npos) << s;
        for (const auto& text : k.unbound) EXPECT_EQ(s.find(text), std::string::npos) << s;
    }
    EXPECT_EQ(Stored().size(), 6u) << "the table is as it was";

    // A column the table does not have: nothing found, and the log says why.
    LogLines log;
    c().pushText(kSearch, "[nope]*x*");
    EXPECT_TRUE(c().items().empty());
    EXPECT_EQ(log.with("the rows of the table \"s\" were not read").size(), 1u) << log.all();

    // Disconnected, a search changes nothing.
    c().pushInt(kSwitch, 0);
    Trace trace;
    c().pushText(kSearch, "*abc*");
    EXPECT_TRUE(trace.Statements().empty());
}

// The date pickers and the search line: the range is the start day to the
// day after the end day (across a month's end as the calendar goes, which a
// date column of the server needs), an end before the start searches the
// start day, Enter searches only a new text.
class PickersTest : public TableTest {
protected:
    std::string Columns() const override { return "`a` DATETIME, `b` VARCHAR(200)"; }
};
INSTANTIATE_TEST_SUITE_P(Drivers, PickersTest,
                         ::testing::Values(std::string(orv::io::kSqliteDriver), std::string(orv::io::kMariaDbDriver)),
                         DriverCaseName);

TEST_P(PickersTest, ThePickersFindTheirDaysAndEnterSearchesOnlyANewText) {
    const QDateTime now = QDateTime::currentDateTime();
    const std::string today = now.toString("yyyy-MM-dd hh:mm:ss").toStdString();
    const std::string yesterday = now.addDays(-1).toString("yyyy-MM-dd hh:mm:ss").toStdString();
    Add({today, "сегодня"});
    Add({yesterday, "вчера"});
    Add({"2012-05-31 22:00:00", "31 мая"});
    Add({"2012-05-30 22:00:00", "30 мая"});
    Add({"2012-06-01 10:00:00", "1 июня"});
    Add({"2012-12-31 10:00:00", "31 декабря"});
    Add({"2013-01-01 10:00:00", "1 января"});
    SwitchOn();

    auto secondCells = [&] {
        std::vector<std::string> out;
        for (const auto& item : c().items()) out.push_back(item.size() > 1 ? item[1] : "");
        return out;
    };
    c().searchButton()->click();
    EXPECT_EQ(secondCells(), (std::vector<std::string>{"сегодня"})) << "the pickers start at today";

    const struct {
        QDate start, end;
        std::vector<std::string> found;
    } days[] = {
        {{2012, 5, 31}, {2012, 5, 31}, {"31 мая"}},
        {{2012, 5, 30}, {2012, 5, 31}, {"31 мая", "30 мая"}},
        {{2012, 5, 31}, {2012, 5, 1}, {"31 мая"}},  // an end before the start: the start day
        {{2012, 12, 31}, {2012, 12, 31}, {"31 декабря"}},
    };
    for (const auto& d : days) {
        c().picker(0)->setDate(d.start);
        c().picker(1)->setDate(d.end);
        c().searchButton()->click();
        auto found = secondCells();
        std::sort(found.begin(), found.end());
        auto expected = d.found;
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(found, expected) << d.start.toString().toStdString() << " - " << d.end.toString().toStdString();
    }

    // Enter with a new text searches; the same text again does not; the button always does.
    c().picker(0)->setDate({2012, 5, 30});
    c().picker(1)->setDate({2012, 6, 1});
    c().enter("мая");
    EXPECT_EQ(secondCells(), (std::vector<std::string>{"31 мая", "30 мая"}));
    Add({"2012-05-31 23:00:00", "ещё 31 мая"});
    c().enter("мая");
    EXPECT_EQ(secondCells().size(), 2u) << "an unchanged text is not searched again";
    c().searchButton()->click();
    EXPECT_EQ(secondCells().size(), 3u);
    c().enter("июня");
    EXPECT_EQ(secondCells(), (std::vector<std::string>{"1 июня"}));
}

TEST_P(TableTest, ASelectedRowGoesOutAsItsTextAndItsKey) {
    Add({"17", "a", "b"}, "`#`, `a`, `b`");
    Add({"18", "c", "d"}, "`#`, `a`, `b`");
    SwitchOn();
    c().select(0);
    EXPECT_EQ(c().texts(kRowText), (std::vector<std::string>{"a|b|"}));
    ASSERT_EQ(c().sent(kRowNumber).size(), 1u);
    EXPECT_EQ(c().sent(kRowNumber)[0].asFloat(), 17.0f);
    EXPECT_EQ(c().sent(kRowNumber)[0].valueType, orv::proto::VALUE_FLOAT);
    EXPECT_EQ(c().sent(kRowNumber)[0].text, c().get("sHelpString").to<std::string>().value_or("?"));
    c().put("Delimiter", Variant(std::string("; ")));
    c().select(1);
    EXPECT_EQ(c().texts(kRowText).back(), "c; d; ");
    EXPECT_EQ(c().sent(kRowNumber).back().asFloat(), 18.0f);
}

// The column values: "Данные" 1, then every row's cell of the column, oldest
// first; the timestamps as whole seconds (value type 0); a timestamp of
// another form sends nothing; without the column nothing at all.
class ColumnValuesTest : public TableTest {
protected:
    std::string Columns() const override { return "`v` VARCHAR(20), `t` DATETIME, `s` VARCHAR(40)"; }
};
INSTANTIATE_TEST_SUITE_P(Drivers, ColumnValuesTest,
                         ::testing::Values(std::string(orv::io::kSqliteDriver), std::string(orv::io::kMariaDbDriver)),
                         DriverCaseName);

TEST_P(ColumnValuesTest, TheColumnsCellsAndTimestampsGoOutOldestFirst) {
    Add({"1.5", "2012-05-03 07:08:09", "2012-05-03 07:08:09"}, "`v`, `t`, `s`");
    Add({"2.5", "2024-02-29 23:59:59", "29.02.2024"}, "`v`, `t`, `s`");
    auto seconds = [](int y, int mo, int d, int h, int mi, int s) {
        std::tm tm{};
        tm.tm_year = y - 1900;
        tm.tm_mon = mo - 1;
        tm.tm_mday = d;
        tm.tm_hour = h;
        tm.tm_min = mi;
        tm.tm_sec = s;
        tm.tm_isdst = -1;
        return static_cast<std::int32_t>(std::mktime(&tm));
    };
    const struct {
        const char* column;
        const char* timestamp;
        std::vector<std::string> values;
        std::vector<std::int32_t> times;
    } cases[] = {
        {"v", "t", {"1.5", "2.5"}, {seconds(2012, 5, 3, 7, 8, 9), seconds(2024, 2, 29, 23, 59, 59)}},
        {"v", "s", {"1.5", "2.5"}, {seconds(2012, 5, 3, 7, 8, 9)}},  // "29.02.2024" is no timestamp
        {"s", "", {"2012-05-03 07:08:09", "29.02.2024"}, {}},
        {"V", "t", {}, {}},  // names are exact
        {"", "t", {}, {}},
    };
    c().pushInt(kSwitch, 1);
    for (const auto& k : cases) {
        SCOPED_TRACE(k.column);
        c().put("Column", Variant(std::string(k.column)));
        c().put("Timestamp", Variant(std::string(k.timestamp)));
        c().clearSent();
        c().pushText(kSearch, "");
        EXPECT_EQ(c().texts(kColumnOut), k.values);
        EXPECT_EQ(c().sent(kNewData).size(), k.values.empty() ? 0u : 1u);
        if (!c().sent(kNewData).empty()) EXPECT_EQ(c().sent(kNewData)[0].value, 1);
        std::vector<std::int32_t> times;
        for (const auto& t : c().sent(kTimes)) {
            EXPECT_EQ(t.valueType, orv::proto::VALUE_INT);
            EXPECT_EQ(t.text, "");
            times.push_back(t.value);
        }
        EXPECT_EQ(times, k.times);
    }

    // A poll that finds a new row sends them all again.
    c().put("Column", Variant(std::string("v")));
    Add({"3.5", "2012-05-04 00:00:00", ""}, "`v`, `t`, `s`");
    c().clearSent();
    Poll();
    EXPECT_EQ(c().texts(kColumnOut), (std::vector<std::string>{"1.5", "2.5", "3.5"}));
}

// The keyword colours: warning rules before error rules in a cell, an
// earlier cell before a later one, "alarm;" (an empty keyword) everything;
// rows without a match alternate white and light grey. The list draws them.
// The keywords are those of the settings outside a run (so the rows read at
// a run's start, before this component's run switch, have their colours) and
// those the run switch found during a run.
class ColoursTest : public TableTest {};
INSTANTIATE_TEST_SUITE_P(Drivers, ColoursTest, ::testing::Values(std::string(orv::io::kSqliteDriver)),
                         DriverCaseName);

TEST_P(ColoursTest, KeywordsColourRowsAndTheListDrawsThem) {
    Add({"ok", "fine"});
    Add({"err and warn", "-"});
    Add({"fault", "hot"});
    Add({"ok", "ok"});
    Add({"ok", "Warn"});  // case counts
    const QColor white(255, 255, 255), grey(0xF8, 0xF8, 0xF8), red(255, 0, 0), yellow(255, 255, 0);
    const QColor blue(0, 0, 255), green(0, 255, 0);
    const struct {
        const char* property;
        const char* value;
    } settings[] = {{"WarningKey1", "warn"}, {"ErrorKey1", "err"},     {"ErrorKey2", "x;fault"},
                    {"WarningKey3", "hot"},  {"ErrorKey2Color", "16711680"}, {"WarningKey3Color", "65280"}};
    for (const auto& s : settings) {
        if (std::string(s.property).ends_with("Color"))
            c().put(s.property, Variant(std::int32_t(std::atoi(s.value))));
        else
            c().put(s.property, Variant(std::string(s.value)));
    }
    SwitchOn();
    const std::vector<QColor> expected = {white, yellow, blue, grey, white};
    auto colours = [&] {
        std::vector<QColor> out;
        for (std::size_t i = 0; i < c().items().size(); ++i) out.push_back(c().background(int(i)));
        return out;
    };
    EXPECT_EQ(colours(), expected) << "outside a run";
    c().run();
    c().put("WarningKey1", Variant(std::string("nothing")));  // during a run: the list of the run switch
    c().pushInt(kSwitch, 1);
    EXPECT_EQ(colours(), expected) << "during a run";
    // The text is in the complement of the background.
    EXPECT_EQ(c().list()->model()->index(1, 0).data(Qt::ForegroundRole).value<QColor>(), QColor(0, 0, 255));

    // Drawn: the middle of each row's first cell is its colour.
    c().list()->clearSelection();
    const QImage picture = c().list()->viewport()->grab().toImage();
    for (std::size_t i = 0; i < expected.size(); ++i) {
        const QRect cell = c().list()->visualRect(c().list()->model()->index(int(i), 0));
        if (!picture.rect().contains(cell)) continue;  // scrolled away
        EXPECT_TRUE(orv::testing::PixelIs(picture, QPoint(cell.right() - 3, cell.center().y()), expected[i])) << i;
    }

    // "alarm;" has an empty keyword: every row takes that rule's colour.
    c().put("ErrorKey3", Variant(std::string("alarm;")));
    c().put("ErrorKey3Color", Variant(std::int32_t(0x00FF00)));
    c().put("WarningKey1", Variant(std::string()));
    c().put("WarningKey3", Variant(std::string()));
    c().run(false);
    c().run(true);
    c().pushInt(kSwitch, 1);
    EXPECT_EQ(colours(), (std::vector<QColor>{green, red, blue, green, green}));
}

// The connection settings are the component's; the design page's twin does nothing.
class TwinTest : public DbWorld, public ::testing::Test {
protected:
    void SetUp() override { Prepare(std::string(orv::io::kSqliteDriver)); }
};

TEST_F(TwinTest, TheDesignPagesTwinWritesNothingAndShowsNothing) {
    MakeTable("twin", "`a` VARCHAR(20), `b` VARCHAR(20)");
    TableComponent design(false);
    ASSERT_TRUE(design.ok()) << design.error();
    EXPECT_EQ(design.panel, nullptr);
    Configure(design, "twin");
    design.pushInt(kSwitch, 1);
    design.pushText(kInsert, "x|y");
    design.pushText(kSearch, "");
    EXPECT_TRUE(Rows("SELECT * FROM `twin`").empty());
    EXPECT_TRUE(design.sent(kState).empty()) << "no poll thread";
    EXPECT_TRUE(design.sent(kNewData).empty());
}

TEST_F(TwinTest, PanelVisibleHandsTheWholeAreaToTheList) {
    TableComponent table;
    ASSERT_TRUE(table.ok()) << table.error();
    const QRect whole = table.panel->rect();
    EXPECT_EQ(table.list()->geometry(), QRect(0, 41, whole.width(), whole.height() - 41));
    EXPECT_TRUE(table.picker(0)->isVisibleTo(table.panel));
    table.put("PanelVisible", Variant(orv::com::toVariantBool(false)));
    EXPECT_EQ(table.get("PanelVisible"), Variant(orv::com::toVariantBool(false)));
    EXPECT_EQ(table.list()->geometry(), whole);
    for (QWidget* w : {static_cast<QWidget*>(table.picker(0)), static_cast<QWidget*>(table.picker(1)),
                       static_cast<QWidget*>(table.searchLine()), static_cast<QWidget*>(table.searchButton())})
        EXPECT_FALSE(w->isVisibleTo(table.panel));
    table.put("PanelVisible", Variant(orv::com::toVariantBool(true)));
    EXPECT_EQ(table.list()->geometry(), QRect(0, 41, whole.width(), whole.height() - 41));
    EXPECT_TRUE(table.searchButton()->isVisibleTo(table.panel));
    // The panel's own colour shows behind its widgets.
    EXPECT_TRUE(orv::testing::PixelIs(orv::testing::Render(*table.control()), QPoint(2, 2), QColor(255, 251, 240)));
}

}  // namespace
}  // namespace dbtabletest

namespace dbtabletest {
namespace {

// The test MariaDB killed while the project runs: the next poll finds the
// connection gone, rows meanwhile are counted (no statement is tried for
// them), the connection is made again once the server is back.
class VanishingServerTest : public TableTest {};
INSTANTIATE_TEST_SUITE_P(Drivers, VanishingServerTest, ::testing::Values(std::string(orv::io::kMariaDbDriver)),
                         DriverCaseName);

TEST_P(VanishingServerTest, AKilledServerIsConnectedAgainAndTheRowsMeanwhileAreCounted) {
    LogLines log;
    std::string why;
    c().run();
    SwitchOn();
    c().pushText(kInsert, "before|1");
    server()->Kill();
    EXPECT_EQ(Poll(), 0) << "the next poll finds it gone";
    EXPECT_EQ(log.with("the connection to the database was lost").size(), 1u) << log.all();
    Trace trace;
    c().pushText(kInsert, "lost|1");
    c().pushText(kInsert, "lost|2");
    EXPECT_EQ(Count(trace.Statements(), "INSERT"), 0u) << "nothing is tried without a connection";
    EXPECT_EQ(Poll(), 0) << "still away";
    ASSERT_TRUE(server()->Start(&why)) << why;
    EXPECT_EQ(Poll(), 1) << "connected again";
    EXPECT_EQ(log.with("2 rows were not written while the database could not be reached").size(), 1u) << log.all();
    c().pushText(kInsert, "after|1");
    Poll();
    EXPECT_EQ(c().firstCells(), (std::vector<std::string>{"before", "after"}));
    ASSERT_TRUE(Connect(db())) << db().LastError();
    EXPECT_EQ(Stored().size(), 2u);

    // Switched off by the project, it is not made again.
    c().pushInt(kSwitch, 0);
    EXPECT_EQ(Poll(), 0);
    EXPECT_EQ(Poll(), 0);
}

TEST_P(VanishingServerTest, CloseWaitsForAPollCaughtInAQueryOfAFrozenServer) {
    SwitchOn();
    struct Thaw {
        MariaDbServer* s;
        ~Thaw() { s->Resume(); }
    } thaw{server()};
    server()->Pause();
    Trace trace;
    clock_->advance(2500);
    ASSERT_TRUE(PumpUntil([&] { return Count(trace.Statements(), "SELECT `#`") > 0; }));
    // The poll waits for the server (at most the query timeout); the close waits for the poll.
    component_.reset();
    server()->Resume();
    ASSERT_TRUE(Connect(db())) << db().LastError();
    TableComponent again;
    ASSERT_TRUE(again.ok()) << again.error();
}

}  // namespace
}  // namespace dbtabletest
