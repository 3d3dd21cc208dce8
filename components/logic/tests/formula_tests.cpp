// The formula component and the formula program it drives: the table is sent
// row by row, rows naming channels the server does not list are held back,
// the program is started again when it has gone, and its virtual channels
// carry the formulas' samples. Runs against the process's simulated data
// server and the Unit control, on the window layer's manual clock.
#include <gtest/gtest.h>

#include <dlfcn.h>

#include <QApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QHeaderView>
#include <QPushButton>
#include <QTableWidget>
#include <QTimer>

#include <functional>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "components/logic/tests/block_testing.h"
#include "framework/dsrv.h"
#include "platform/com/class_registry.h"
#include "platform/win/clock.h"
#include "platform/win/window.h"

using namespace orv::proto;
using logictest::Reloaded;
using logictest::saved;
using orv::com::Variant;
using orv::testing::ComponentBench;

namespace {

using RegisterFn = orv::com::HRESULT (*)();

// Registers a library of the build tree: an outside control's beside the
// components, the formula program's among them.
bool registerOutside(const char* file, const char* folder = "../lib") {
    // The environment variable gives the directory of the components, and the current directory
    // stands in when it is unset. The folder is taken relative to it: the default leads to a
    // sibling lib directory, "." to the components' own directory.
    const char* dir = std::getenv("CORVANE_COMPONENT_DIR");
    const auto path = std::filesystem::path(dir ? dir : ".") / folder / file;
    // The handle is never closed, so the library stays mapped for the life of the process and
    // whatever DllRegisterServer registered keeps its code. Loading it again for the next test
    // only raises the loader's reference count.
    void* library = dlopen(path.c_str(), RTLD_NOW);
    if (!library) return false;
    auto fn = reinterpret_cast<RegisterFn>(dlsym(library, "DllRegisterServer"));
    // A library without the export gives a null pointer and counts as a failure, like a
    // registration that returns anything but S_OK.
    return fn && fn() == orv::com::S_OK;
}

// Splits at newlines. A trailing newline adds no empty entry and an empty text gives an empty
// vector, which is what the tests' log().empty() checks rest on.
std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string l; std::getline(in, l);) out.push_back(l);
    return out;
}

// Gives each test a connected data server under a parent window, a manual clock, and a formula
// program object of its own through which it reads what the programs were told.
class FormulaTest : public ::testing::Test {
protected:
    // The order matters: the classes must be registered before anything creates them, and the
    // parent window must exist before the server control is made its child. The log is cleared
    // last, so a test starts with none of the earlier calls in it.
    void SetUp() override {
        ASSERT_TRUE(registerOutside("libSRV.so")) << "libSRV.so not found beside the components";
        ASSERT_TRUE(registerOutside("libUnit.so")) << "libUnit.so not found beside the components";
        ASSERT_TRUE(registerOutside("libOrvFormula.so", ".")) << "the formula program is not built";
        ASSERT_TRUE(parent.create(0, {0, 0, 10, 10}, 0));
        ASSERT_TRUE(server.Create("", CDSRV::WS_CHILD, {0, 0, 0, 0}, &parent, 1));
        ASSERT_EQ(server.Connect(), CDSRV::kConnected);
        clock.advance(1000);
        ASSERT_TRUE(orv::com::succeeded(orv::com::createInstance("OrvFormula.Application", programs)));
        clearLog();
    }
    // Undone from the inside out: the program object is released first, and the child control is
    // disconnected and destroyed while its parent window still exists.
    void TearDown() override {
        programs.reset();
        server.Disconnect();
        server.DestroyWindow();
        parent.destroy();
    }

    // The calls every formula program has received since the last clear.
    std::vector<std::string> log() {
        // The log comes as one text with a call on each line. A value that cannot be read as text
        // gives an empty list, just as no calls would.
        Variant v;
        programs->getProperty(900, v);
        return lines(v.to<std::string>().value_or(""));
    }
    void clearLog() {
        Variant r;
        programs->callMethod(901, &r);
    }
    // The test's own object is not counted: it exists throughout, yet 1 is expected with one
    // component open and 0 once that is closed. The -1 tells an unreadable count from a true 0.
    int runningPrograms() {
        Variant v;
        programs->getProperty(903, v);
        return v.to<std::int32_t>().value_or(-1);
    }
    // The host's push of the server's channel list to the component.
    void pushChannels(ComponentBench& b, bool apply = false) {
        // The old list is removed first, so a second push does not add to it. The component
        // receives numbers from 1 while the server counts its channels from 0. Only with apply set
        // is the list also confirmed by applyChannels.
        Variant r;
        b.control()->callMethod(DISPID_removeAllChannels, &r);
        for (int i = 0; i < server.QuanChannel(); ++i)
            b.control()->callMethod(DISPID_fillChannels, &r, std::int32_t(i + 1), server.ChannelName(i),
                                    std::string(), 0.0f, 0.0f, std::int32_t(0));
        if (apply) b.control()->callMethod(DISPID_applyChannels, &r);
    }
    // Gives the server's index, counted from 0, of the first channel with this name, or -1 when
    // none has it; channel 0 is therefore a valid answer.
    int channelNamed(const std::string& name) {
        for (int i = 0; i < server.QuanChannel(); ++i)
            if (server.ChannelName(i) == name) return i;
        return -1;
    }

    // Declared ahead of the windows, so it is built before them and destroyed after them. Time
    // moves only by advance(), which lets the tests check delays to the millisecond.
    orv::win::ManualClock clock{orv::win::Clock::nowMs()};
    class Parent : public orv::win::Window {};
    Parent parent;
    CDSRV server;
    orv::com::Ref<orv::com::Dispatch> programs;  // a program object of the test's own, for its test members
};

// Creating the component starts the program at once, but the table follows only after 1000 ms. The
// steps of 999 and 1 pin that limit from both sides.
TEST_F(FormulaTest, StartsTheProgramAndSendsTheTableAfterASecond) {
    ComponentBench b("OrvUnitWork");
    ASSERT_TRUE(b.ok()) << b.error();
    EXPECT_EQ(b.component()->m_pins.size(), 0u);
    EXPECT_EQ(b.component()->queue, 1);
    EXPECT_EQ(b.component()->Caption.rfind("Formula_", 0), 0u);
    // These calls come from starting the program; no Row or SetChannel is among them, because the
    // table has not been sent yet.
    EXPECT_EQ(log(), (std::vector<std::string>{"Window", "Count=1", "Visible=0"}));
    EXPECT_EQ(runningPrograms(), 1);
    clearLog();
    clock.advance(999);
    EXPECT_TRUE(log().empty());
    clock.advance(1);
    EXPECT_EQ(log(), (std::vector<std::string>{"Row=0", "SetChannel 0: Канал 1 | SinGen(10) | мВ | 1000 | 0.001",
                                               "Count=1"}))
        << "the default table: a row without channel names";
}

TEST_F(FormulaTest, RowsNamingUnknownChannelsAreHeldBack) {
    ComponentBench b("OrvUnitWork");
    ASSERT_TRUE(b.ok()) << b.error();
    const std::string one = server.ChannelName(0), two = server.ChannelName(1);
    struct Case {
        std::string table;
        std::vector<std::string> calls;
    };
    // A held row takes no index: B names an unknown channel, so C, third in the table, goes out as
    // row 1 and the count is 2. In the second case "2,5" arrives as 2, since the number ends at
    // the comma, while 1e-3 is read in full. In the third, the blank line and F, which has no
    // formula, are left out of the count.
    const Case cases[] = {
        {"A\t<" + one + ">*2\tм\t100\t0.001\t\nB\t<Нет такого>+1\tм\t1\t1\t\nC\t<" + two + ">\tВ\t5\t1\t\n",
         {"Row=0", "SetChannel 0: A | <" + one + ">*2 | м | 100 | 0.001", "Row=1",
          "SetChannel 1: C | <" + two + "> | В | 5 | 1", "Count=2"}},
        // A last row and cell without their separators still count; missing cells go out empty.
        {"D\t<" + one + "> + <" + two + ">\tм\t2,5\t1e-3",
         {"Row=0", "SetChannel 0: D | <" + one + "> + <" + two + "> | м | 2 | 0.001", "Count=1"}},
        {"E\t7\n\nF\n", {"Row=0", "SetChannel 0: E | 7 |  | 0 | 0", "Count=1"}},
        // A "<" without its ">": the names before it count.
        {"G\t<" + one + "> + <" + two + "\tм\t1\t1\t\n", {"Row=0", "SetChannel 0: G | <" + one + "> + <" + two +
                                                               " | м | 1 | 1", "Count=1"}},
        {"H\t<" + one + "> + <Нет>\tм\t1\t1\t\n", {"Count=0"}},
    };
    b.page().clearEvents();
    // The names must be known before the tables are put, or rows naming existing channels would be
    // held back as well.
    pushChannels(b);
    for (const auto& k : cases) {
        clearLog();
        // Putting the property sends the table within the call, so the log is compared without
        // moving the clock.
        b.put("FormulaList", k.table);
        EXPECT_EQ(log(), k.calls) << k.table;
    }
    // An empty table is stored and sends nothing; the next send puts 0.
    clearLog();
    b.put("FormulaList", std::string());
    EXPECT_TRUE(log().empty());
    b.run();
    EXPECT_EQ(log(), (std::vector<std::string>{"Count=0"}));
}

TEST_F(FormulaTest, TheFirstChannelListOfARunSendsTheHeldRows) {
    ComponentBench b("OrvUnitWork");
    ASSERT_TRUE(b.ok()) << b.error();
    clock.advance(1000);  // the first send
    const std::string table = "A\t<" + server.ChannelName(0) + ">\tм\t1\t1\t\n";
    // No channel list has been pushed yet, so this row is held back although the server does have
    // the channel.
    b.put("FormulaList", table);
    b.run();
    // Drops the calls caused by the put and by the start of the run, leaving only what the channel
    // list brings about.
    clearLog();
    pushChannels(b, true);
    clock.advance(1000);  // the framework compares the lists a second after the push
    EXPECT_EQ(log(), (std::vector<std::string>{"Row=0", "SetChannel 0: A | <" + server.ChannelName(0) + "> | м | 1 | 1",
                                               "Count=1"}));
}

TEST_F(FormulaTest, AGoneProgramIsStartedAgainWithin20Seconds) {
    ComponentBench b("OrvUnitWork");
    ASSERT_TRUE(b.ok()) << b.error();
    clock.advance(1000);
    Variant r;
    programs->callMethod(902, &r);  // the program ends
    EXPECT_EQ(runningPrograms(), 0);
    clearLog();
    // The second that passed before the program ended counts towards the period: 1000 + 18999 =
    // 19999 ms since creation, so the check falls due on the next millisecond.
    clock.advance(18999);
    EXPECT_TRUE(log().empty()) << "nothing is sent to a program that has gone";
    clock.advance(1);
    EXPECT_EQ(runningPrograms(), 1);
    // A restart sends the start-up calls and the table together, without the one-second wait that
    // follows creation.
    EXPECT_EQ(log(), (std::vector<std::string>{"Window", "Count=1", "Row=0",
                                               "SetChannel 0: Канал 1 | SinGen(10) | мВ | 1000 | 0.001", "Count=1"}));
    clearLog();
    // One more full period, so that the check comes round again and finds the program running.
    clock.advance(20000);
    EXPECT_TRUE(log().empty()) << "a running program is left alone";

    b.page().close(b.index());
    EXPECT_EQ(runningPrograms(), 0) << "closing the component ends its program";
}

TEST_F(FormulaTest, TheVirtualChannelCarriesTheFormulasSamples) {
    ComponentBench b("OrvUnitWork");
    ASSERT_TRUE(b.ok()) << b.error();
    // Needed before the put: the formula names a server channel and its row would otherwise be
    // held back.
    pushChannels(b);
    const std::string source = server.ChannelName(0);
    b.put("FormulaList", "Удвоение\t<" + source + "> * 2\tм/с²\t100\t0.001\t\n");
    // Half a second passes in steps of 50 ms, in which the virtual channel appears on the server
    // and gathers the samples read below.
    for (int i = 0; i < 10; ++i) clock.advance(50);
    const int out = channelNamed("Удвоение");
    ASSERT_GE(out, 0) << "the formula's channel is on the server";
    EXPECT_EQ(server.ChannelUnits(out), "м/с²");
    // The time is taken from the virtual channel and used for both reads, so sample i of one
    // series belongs to the same instant as sample i of the other. With separate times the
    // doubling could not be compared sample by sample.
    const double t = server.CurrentTime(out);
    const int n = 200;
    std::vector<float> doubled(n), original(n);
    ASSERT_EQ(server.GetData(out, 0, t, n, doubled.data()), 0);
    ASSERT_EQ(server.GetData(0, 0, t, n, original.data()), 0);
    for (int i = 0; i < n; ++i)
        ASSERT_NEAR(doubled[static_cast<std::size_t>(i)], 2 * original[static_cast<std::size_t>(i)], 1e-4) << i;

    b.page().close(b.index());
    EXPECT_EQ(channelNamed("Удвоение"), -1) << "the channel goes with the program";
}

TEST_F(FormulaTest, PersistsTheTableAndSendsItWhenLoaded) {
    ComponentBench b("OrvUnitWork");
    ASSERT_TRUE(b.ok()) << b.error();
    b.put("FormulaList", std::string("X\t3\tВ\t10\t1\t\n"));
    // Saved while the component is still open; the bag then outlives it and feeds the reload.
    auto bag = saved(b);
    EXPECT_NE(bag.find("Ширина пятого столбца"), nullptr);
    EXPECT_EQ(bag.find("Название первого столбца")->value, Variant(std::string("Канал")));
    b.page().close(b.index());
    // The put above has already logged the same SetChannel line, so without this the search at the
    // end could find the first component's call instead of the reloaded one's.
    clearLog();
    Reloaded r("OrvUnitWork", bag);
    ASSERT_GE(r.index, 0) << r.error;
    EXPECT_EQ(r.get("FormulaList"), Variant(std::string("X\t3\tВ\t10\t1\t\n")));
    clock.advance(1000);
    const auto calls = log();
    ASSERT_FALSE(calls.empty());
    EXPECT_EQ(calls.back(), "Count=1");
    // Searched for rather than compared as a whole list, because the log also holds the calls of
    // the program's start.
    EXPECT_NE(std::find(calls.begin(), calls.end(), "SetChannel 0: X | 3 | В | 10 | 1"), calls.end());
}

// Opens the component's settings sheet and, inside its modal loop, lets the
// test act on the sheet's grid and buttons.
void editSettings(ComponentBench& b, std::function<void(QDialog&, QTableWidget&)> act) {
    bool ran = false;
    // Queued before the message is sent, because SendMessage does not return while the sheet is
    // open. The zero timer fires inside the sheet's own event loop, when the sheet is already the
    // active modal widget.
    QTimer::singleShot(0, [&] {
        auto* sheet = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        ASSERT_NE(sheet, nullptr) << "the sheet is modal";
        EXPECT_EQ(sheet->windowTitle(), "Работа с юнитом");
        auto* grid = sheet->findChild<QTableWidget*>();
        ASSERT_NE(grid, nullptr);
        ran = true;
        act(*sheet, *grid);
        // Closes a sheet that the action left open; otherwise the modal loop, and SendMessage with
        // it, would not end.
        if (sheet->isVisible()) sheet->reject();
    });
    orv::win::SendMessage(b.component()->handle(), WM_ORV_EDIT_SETTINGS, 1, 0);
    // A failed ASSERT in the lambda leaves only the lambda, so this flag also reports an action
    // that was never reached.
    EXPECT_TRUE(ran);
}

// The caption must match exactly. The result is null when no button carries it.
QPushButton* button(QDialog& sheet, const QString& text) {
    for (auto* b : sheet.findChildren<QPushButton*>())
        if (b->text() == text) return b;
    return nullptr;
}

TEST_F(FormulaTest, TheSettingsSheetEditsTheTable) {
    ComponentBench b("OrvUnitWork");
    ASSERT_TRUE(b.ok()) << b.error();
    clock.advance(1000);
    b.put("FormulaList", std::string("A\t1\tм\t1\t1\t\n"));

    // Cancel changes nothing.
    editSettings(b, [](QDialog& sheet, QTableWidget& grid) {
        EXPECT_EQ(grid.horizontalHeaderItem(0)->text(), "Канал");
        EXPECT_EQ(grid.horizontalHeaderItem(4)->text(), "Опора");
        ASSERT_EQ(grid.rowCount(), 1);
        EXPECT_EQ(grid.item(0, 1)->text(), "1");
        // The record is added and then the sheet is rejected, so the unchanged table below shows
        // that edits stay in the grid until OK.
        button(sheet, "Добавить запись")->click();
        sheet.reject();
    });
    EXPECT_EQ(b.get("FormulaList"), Variant(std::string("A\t1\tм\t1\t1\t\n")));

    // A new record, an edited cell, OK: the table is written back and sent.
    clearLog();
    editSettings(b, [](QDialog& sheet, QTableWidget& grid) {
        // A new record comes filled with the default formula, and its name takes the number of its
        // row, hence "Канал 2" in the table below.
        button(sheet, "Добавить запись")->click();
        ASSERT_EQ(grid.rowCount(), 2);
        grid.item(0, 1)->setText("2");
        sheet.accept();
    });
    EXPECT_EQ(b.get("FormulaList"),
              Variant(std::string("A\t2\tм\t1\t1\t\nКанал 2\tSinGen(10)\tмВ\t1000\t0.001\t\n")));
    EXPECT_EQ(log().back(), "Count=2");
    const auto bag = saved(b);
    const auto first = bag.find("Ширина первого столбца")->value.to<std::int32_t>().value_or(0);
    const auto second = bag.find("Ширина второго столбца")->value.to<std::int32_t>().value_or(0);
    const auto third = bag.find("Ширина третьего столбца")->value.to<std::int32_t>().value_or(0);
    EXPECT_GT(first, 0) << "the widths are kept from now on";
    // The columns share the width in fixed proportions, with 15 allowed for rounding and the like:
    // a first column of 100 would want a second of 425 to 455 and a third of 45 to 75.
    EXPECT_NEAR(second, first * 4.4, 15);
    EXPECT_NEAR(third, first * 0.6, 15);

    // Records are added while the grid holds at most 50 rows, the title row
    // counted: 50 records at most. Removing the current row.
    editSettings(b, [](QDialog& sheet, QTableWidget& grid) {
        // The grid opens with two records, so the first 48 clicks fill it to 50 and the other 12
        // add nothing.
        for (int i = 0; i < 60; ++i) button(sheet, "Добавить запись")->click();
        EXPECT_EQ(grid.rowCount(), 50);
        EXPECT_EQ(grid.item(49, 0)->text(), "Канал 50");
        // Removal acts on the current row, so it is chosen explicitly. The remaining names are not
        // renumbered: "Канал 2" moves up to row 0 under its old name.
        grid.setCurrentCell(0, 0);
        button(sheet, "Удалить")->click();
        EXPECT_EQ(grid.rowCount(), 49);
        EXPECT_EQ(grid.item(0, 0)->text(), "Канал 2");
        sheet.accept();
    });
    const auto table = b.get("FormulaList").to<std::string>().value_or("");
    EXPECT_EQ(table.rfind("Канал 2\t", 0), 0u);
    // Each record ends with one newline, so counting newlines counts the records written back.
    EXPECT_EQ(std::count(table.begin(), table.end(), '\n'), 49);
}

}  // namespace
