// The lists on the operator page: the string table over string arrays and the
// list box, built, filled and selected through their widgets.
#include <gtest/gtest.h>

#include <QHeaderView>
#include <QListWidget>
#include <QTableView>
#include <QTest>

#include <string>
#include <vector>

#include "components/indicators/tests/indicator_testing.h"
#include "platform/win/window.h"

using namespace orv::proto;
using orv::com::Variant;

namespace {

using indtest::HostedWidget;

// A string table on the operator page with a string array feeder on pin 1
// and a pulse feeder on pin 2.
struct Table : orv::testing::ComponentBench {
    Table() : ComponentBench("OrvStrViewer", true) {
        if (!ok()) return;
        feed(1, OUT_PARRAY, VALUE_TEXT_ARRAY);
        // Taken between the two feeds, while the feeder of pin 1 is still the last component on
        // the page; after the next feed the last one is the pulse feeder.
        feeder_ = page().count() - 1;
        feed(2, OUT_BOOL, VALUE_INT);
        // Fetching the widget also handles the messages posted at creation. It may give null, so
        // the tests check the view before using it.
        view = HostedWidget<QTableView>(*this);
    }
    void column(const std::string& name, std::vector<std::string> strings) {
        // The feeder sends through its output 1, so the array reaches the table over the link,
        // with its name as the column's title.
        page().component(feeder_)->SendArrayToLinks(1, name, strings.data(), static_cast<std::int32_t>(strings.size()),
                                                    VALUE_TEXT_ARRAY);
    }
    QString cell(int row, int column) const { return view->model()->index(row, column).data().toString(); }
    QString header(int column) const { return view->model()->headerData(column, Qt::Horizontal).toString(); }
    int rows() const { return view->model()->rowCount(); }
    int columns() const { return view->model()->columnCount(); }
    QTableView* view = nullptr;

private:
    int feeder_ = -1;
};

TEST(StringTable, ArraysNameTheirColumns) {
    Table t;
    ASSERT_TRUE(t.ok()) << t.error();
    ASSERT_NE(t.view, nullptr);
    EXPECT_FALSE(t.view->isEnabled());
    t.run();
    EXPECT_TRUE(t.view->isEnabled());
    t.column("A", {"a0", "a1", "a2"});
    t.column("B", {"b0", "b1", "b2", "b3", "b4"});
    ASSERT_EQ(t.columns(), 2);
    // The longest array sets the row count: B has five strings, and A, with three, reads as empty
    // from row 3 on.
    EXPECT_EQ(t.rows(), 5);
    EXPECT_EQ(t.header(0), "A");
    EXPECT_EQ(t.header(1), "B");
    EXPECT_EQ(t.cell(2, 0), "a2");
    EXPECT_EQ(t.cell(3, 0), "");
    EXPECT_EQ(t.cell(4, 1), "b4");

    // A name already shown replaces its column instead of adding one. The old "a1" must go
    // although B still holds the table at five rows.
    t.column("A", {"new"});
    EXPECT_EQ(t.columns(), 2);
    EXPECT_EQ(t.rows(), 5);
    EXPECT_EQ(t.cell(0, 0), "new");
    EXPECT_EQ(t.cell(1, 0), "");

    // An array without a name, or one that is no string array, changes nothing.
    t.column("", {"x"});
    const std::vector<float> numbers{1, 2};
    // Two places from the end is the feeder of pin 1, as the pulse feeder was added after it. The
    // floats thus come over the same link as the strings, and only the value type differs.
    t.page().component(t.page().count() - 2)->SendArrayToLinks(1, "C", numbers.data(), 2, VALUE_FLOAT_ARRAY);
    EXPECT_EQ(t.columns(), 2);

    // A and B plus K2 to K100 make 101 names. K2 takes index 2, so K99 takes the last index, 99,
    // and K100 is the one dropped.
    for (int i = 2; i < 101; ++i) t.column("K" + std::to_string(i), {"k"});
    EXPECT_EQ(t.columns(), 100) << "a 101st column is dropped";
    EXPECT_EQ(t.header(99), "K99");
}

TEST(StringTable, APulseEmptiesItAndTheDraggedWidthsStay) {
    Table t;
    ASSERT_TRUE(t.ok()) << t.error();
    t.run();
    t.column("A", {"1", "2"});
    t.column("B", {"3"});
    t.view->horizontalHeader()->resizeSection(0, 170);  // the operator drags
    // The text lists a width for each column shown, in order, each closed by a semicolon; B was
    // not resized and has the default of 100.
    EXPECT_EQ(t.get("CollumnWidth"), Variant(std::string("170;100;")));
    t.pushInt(2, 1);
    EXPECT_EQ(t.columns(), 0);
    EXPECT_EQ(t.rows(), 0);
    // With no columns the property reads as empty, but the widths are remembered apart from it, as
    // the next array shows.
    EXPECT_EQ(t.get("CollumnWidth"), Variant(std::string()));
    t.column("C", {"5"});
    // A width belongs to the position, not to the name: C takes the 170 that was set while A stood
    // first.
    EXPECT_EQ(t.view->columnWidth(0), 170);
    t.pushInt(2, 0);
    EXPECT_EQ(t.columns(), 1) << "a value of 0 is no pulse";
}

TEST(StringTable, WidthTextAppliesToColumnsNotShownAndSurvivesAReload) {
    Table t;
    ASSERT_TRUE(t.ok()) << t.error();
    // This is put before the run, when there are no columns to resize, so the widths must wait for
    // the arrays.
    t.put("CollumnWidth", std::string("50;200;"));
    EXPECT_EQ(t.get("CollumnWidth"), Variant(std::string())) << "no column is shown";
    t.run();
    for (const char* name : {"A", "B", "C"}) t.column(name, {"x"});
    EXPECT_EQ(t.view->columnWidth(0), 50);
    EXPECT_EQ(t.view->columnWidth(1), 200);
    EXPECT_EQ(t.view->columnWidth(2), 100);

    // The switch to edit keeps the widths as text; the columns belong to the
    // run: the table still shows them, the next array of the next run
    // rebuilds it with one column.
    t.run(false);
    EXPECT_EQ(t.columns(), 3);
    // The bag is taken before the next run rebuilds the table, so it holds the widths of A, B and
    // C and nothing of D.
    CPropertyBag bag = indtest::saved(t);
    t.run(true);
    t.column("D", {"y", "z"});
    EXPECT_EQ(t.columns(), 1);
    EXPECT_EQ(t.header(0), "D");

    indtest::Reloaded again("OrvStrViewer", bag);
    ASSERT_GE(again.index, 0) << again.error;
    CPropertyBag resaved;
    again.control()->Save(resaved);
    // The two fallback texts tell the failures apart: "none" if no entry without a name was
    // stored, "not a text" if its value does not convert to a string.
    std::string kept = "none";
    for (const auto& e : resaved.entries())
        if (e.name.empty()) kept = e.value.to<std::string>().value_or("not a text");
    // The reloaded table has shown no column yet, so these widths come from the loaded bag. The
    // third, 100, was never put: it is the default that C had when the first table was saved.
    EXPECT_EQ(kept, "50;200;100;");
    // The stored widths serve the columns of the reloaded table.
    again.page->setRunMode(true);
    // The call below passes the address of this vector's data as an integer, so the vector has to
    // outlive the calls. They go straight to the control because the reloaded page has no feeder.
    std::vector<std::string> one{"x"};
    Variant r;
    for (const char* name : {"A", "B", "C"})
        again.control()->callMethod(DISPID_RefreshData2, &r, std::int32_t(0), std::int32_t(1), std::string(name),
                                    orv::com::toIntPtr(one.data()), std::int32_t(1), std::int32_t(VALUE_TEXT_ARRAY));
    auto* view = HostedWidget<QTableView>(*again.control());
    ASSERT_NE(view, nullptr);
    ASSERT_EQ(view->model()->columnCount(), 3);
    EXPECT_EQ(view->columnWidth(1), 200);
}

// A list box on the operator page with a text feeder on pin 1 and a capture on pin 2.
struct List : orv::testing::ComponentBench {
    List() : ComponentBench("ORVListBox", true) {
        if (!ok()) return;
        feed(1, OUT_STRING, VALUE_TEXT);
        capture(2, IN_ALL, VALUE_INT);
        // The list works in edit mode, so unlike the table's tests these never switch to run.
        list = HostedWidget<QListWidget>(*this);
    }
    std::vector<std::string> lines() const {
        std::vector<std::string> out;
        for (int i = 0; i < list->count(); ++i) out.push_back(list->item(i)->text().toStdString());
        return out;
    }
    // The operator clicks a line.
    void click(int row) {
        QListWidgetItem* item = list->item(row);
        // The item's rectangle is in viewport coordinates, so the click goes to the viewport and
        // passes through the widget's own selection handling.
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(item).center());
    }
    QListWidget* list = nullptr;
};

TEST(ListBox, LinesFromTheDataOrAText) {
    List l;
    ASSERT_TRUE(l.ok()) << l.error();
    ASSERT_NE(l.list, nullptr);
    // Each semicolon separates, so a trailing one leaves an empty last line and an empty text is
    // one empty line. Line breaks do not separate: they are dropped and "b\r\nc" joins to "bc".
    const struct {
        const char* text;
        std::vector<std::string> lines;
    } cases[] = {{"red;green;blue", {"red", "green", "blue"}},
                 {"red;green;", {"red", "green", ""}},
                 {"", {""}},
                 {"a;b\r\nc", {"a", "bc"}}};
    for (const auto& c : cases) {
        l.put("Data", std::string(c.text));
        EXPECT_EQ(l.lines(), c.lines) << c.text;
        // Data gets another value in between, so that the lines checked next can only come from
        // the pin and a change of Data by the pin would show.
        l.put("Data", std::string("x"));
        l.pushText(1, c.text);
        EXPECT_EQ(l.lines(), c.lines) << c.text;
        EXPECT_EQ(l.get("Data"), Variant(std::string("x"))) << "a text on the pin leaves Data as it is";
    }
}

TEST(ListBox, ASelectionSendsTheLineItsNumberOrItsIndex) {
    List l;
    ASSERT_TRUE(l.ok()) << l.error();
    l.put("Data", std::string("red;12.7;abc;green"));
    EXPECT_TRUE(l.list->isEnabled()) << "the operator may select in edit mode too";
    const struct {
        const char* type;
        int row;
        int valueType;
        std::string text;
        float number;
    } cases[] = {
        {"Строки", 3, VALUE_TEXT, "green", 0},
        {"Численные значения", 1, VALUE_FLOAT, "", 12.7f},
        {"Численные значения", 2, VALUE_FLOAT, "", 0},
        {"Индексы", 2, VALUE_FLOAT, "", 2},
    };
    for (const auto& c : cases) {
        l.put("Type", std::string(c.type));
        // The last two cases click the same row, so the selection is dropped first to make each
        // click a change. Clearing the capture after that leaves only what the click sends.
        l.list->setCurrentRow(-1);
        l.clearSent();
        l.click(c.row);
        ASSERT_EQ(l.sent(2).size(), 1u) << c.type << " " << c.row;
        EXPECT_EQ(l.sent(2)[0].valueType, c.valueType) << c.type;
        if (c.valueType == VALUE_TEXT)
            EXPECT_EQ(l.sent(2)[0].text, c.text);
        else
            EXPECT_EQ(l.sent(2)[0].asFloat(), c.number) << c.type << " " << c.row;
    }
}

TEST(ListBox, OneStoredBeforeItsPinsHasTheManagerPinAlone) {
    // The pins of a list box loaded from the bag; the bag becomes what it stores then.
    const auto pins = [](CPropertyBag& bag) {
        indtest::Reloaded r("ORVListBox", bag);
        EXPECT_GE(r.index, 0) << r.error;
        std::vector<int> types;
        for (const auto& p : r.page->component(r.index)->m_pins) types.push_back(p.pinType);
        CPropertyBag again;
        r.control()->Save(again);
        bag = again;
        return types;
    };
    List l;
    ASSERT_TRUE(l.ok()) << l.error();
    l.put("Data", std::string("a;b"));
    CPropertyBag bag = indtest::saved(l);
    // Only the version entry differs from the bag just saved, so the version alone decides which
    // pins the list box gets.
    CPropertyBag old = indtest::withVersion(bag, 0x30001);
    // The order of these two checks matters: the first call overwrites the bag with what the
    // loaded list box saves, and the second loads that result.
    EXPECT_EQ(pins(old), (std::vector<int>{IN_MANAGE}));
    EXPECT_EQ(pins(old), (std::vector<int>{IN_STRING, OUT_ALL, IN_MANAGE})) << "stored again, it has its pins";
}

}  // namespace
