// The channel list filter: its rule, the editing sheet a pulse or the
// settings request opens, and the sheet's channel menu.
#include <gtest/gtest.h>

#include <QDialog>
#include <QPlainTextEdit>

#include "components/controls/common/chanfilter.h"
#include "components/controls/tests/channels_testing.h"
#include "components/controls/tests/controls_testing.h"
#include "framework/testing/dialogs.h"

using namespace orv::win;
using namespace orv::proto;
using channeltest::Channel;
using channeltest::Menus;
using orv::com::Variant;
using orv::controls::ChannelFilter;
using orv::testing::ComponentBench;

namespace {

chanInfoS Ch(const std::string& name, const std::string& unit) {
    chanInfoS c;
    c.name = name;
    c.text2 = unit;
    return c;
}

TEST(ChannelFilter, KeepsTheNamesThatPassInListOrder) {
    const std::vector<chanInfoS> server = {Ch("Сигнал 1", "мВ"), Ch("Ток", "мВ"), Ch("Сигнал 2", "МВ"),
                                           Ch("Сигнал 3", "В"), Ch("Сигнал 3", "мВ"), Ch("Сигнал 4", "мВ"),
                                           Ch("Сигнал 4", "В")};
    struct Case {
        std::string list;
        ChannelFilter filter;
        std::string out;
    };
    const Case cases[] = {
        // Neither filter: exactly as stored, an unclosed last name too.
        {"Ток;Сигнал 1", {false, "", false, ""}, "Ток;Сигнал 1"},
        {"Сигнал 1;Ток;Сигнал 2;Напряжение;Сигнал", {true, "Сигнал", false, ""}, "Сигнал 1;Сигнал 2;"},
        {"Ток;;Сигнал 1;Хвост", {true, "", false, ""}, "Ток;Сигнал 1;"},
        {"сигнал 9;", {true, "Сигнал", false, ""}, ""},
        // By unit: names missing from the server's list and units differing in case are dropped;
        // the last channel of a name decides.
        {"Сигнал 1;Ток;Нет такого;Сигнал 2;Сигнал 3;Сигнал 4;", {false, "", true, "мВ"},
         "Сигнал 1;Ток;Сигнал 3;"},
        {"Сигнал 1;Ток;Сигнал 3;", {true, "Сигнал", true, "мВ"},
         "Сигнал 1;Сигнал 3;"},
    };
    for (const Case& c : cases) EXPECT_EQ(orv::controls::FilterChannelList(c.list, c.filter, server), c.out) << c.list;
}

// The filter on a design page, its pulse fed, its list captured; the host's channel list pushed.
struct Filter : ComponentBench {
    ManualClock clock{1'000'000};
    Filter() : ComponentBench("OrvChanField") {
        if (!ok()) return;
        feed(1, OUT_BOOL, VALUE_INT);
        capture(2, IN_POLYSIGNAL, VALUE_TEXT2);
        channeltest::PushChannels(*control(), clock, {{"Сигнал 1", 1, 0, "мВ"}, {"Ток", 2, 0, "А"}});
    }
    orv::testing::Probe& pulser() { return dynamic_cast<orv::testing::Probe&>(*page().control(1)); }
    std::vector<std::string> lists() const {
        std::vector<std::string> out;
        for (const auto& c : sent(2)) out.push_back(c.text);
        return out;
    }
};

// The sheets that opened while the action ran, each answered: its text
// replaced by `text` and accepted, or cancelled when accept is false.
struct Sheets {
    std::vector<std::string> shown;  // the text each sheet opened with
    void run(const std::function<void()>& action, const QString& text = {}, bool accept = true) {
        QTimer timer;
        QObject::connect(&timer, &QTimer::timeout, [&] {
            auto* sheet = qobject_cast<QDialog*>(QApplication::activeModalWidget());
            if (!sheet || !sheet->isVisible()) return;
            auto* editor = sheet->findChild<QPlainTextEdit*>();
            shown.push_back(editor ? editor->toPlainText().toStdString() : "?");
            if (editor && accept) editor->setPlainText(text);
            accept ? sheet->accept() : sheet->reject();
        });
        timer.start(5);
        action();
        timer.stop();
    }
};

TEST(ChannelListFilter, APulseInARunOpensTheSheetAndOkSendsTheList) {
    Filter f;
    ASSERT_TRUE(f.ok()) << f.error();
    f.put("Channel", Variant(std::string("Ток;")));
    f.put("SortName", Variant(std::int32_t(1)));
    f.run();
    EXPECT_EQ(f.lists(), std::vector<std::string>{""});  // the run start filtered "Ток;" by "Сигнал"
    f.clearSent();
    Sheets sheets;
    sheets.run([&] { f.pushInt(1, 1); }, "Сигнал 1;Ток;Сигнал 7;");
    EXPECT_EQ(sheets.shown, std::vector<std::string>{"Ток;"});
    EXPECT_EQ(f.lists(), std::vector<std::string>{"Сигнал 1;Сигнал 7;"});
    EXPECT_EQ(f.get("Channel").to<std::string>(), "Сигнал 1;Ток;Сигнал 7;");
    ASSERT_FALSE(f.pulser().received.empty());
    EXPECT_EQ(f.pulser().received.back().text, "setStatus");
    EXPECT_EQ(f.pulser().received.back().value, 0);

    // Cancelled: nothing sent, nothing changed, and the button is still released.
    f.clearSent();
    f.pulser().received.clear();
    sheets.run([&] { f.pushInt(1, 1); }, "Другое;", false);
    EXPECT_TRUE(f.lists().empty());
    EXPECT_EQ(f.get("Channel").to<std::string>(), "Сигнал 1;Ток;Сигнал 7;");
    ASSERT_EQ(f.pulser().received.size(), 1u);
    EXPECT_EQ(f.pulser().received[0].text, "setStatus");
}

// A list of a megabyte opens at once, shown from its start and read-only; OK
// keeps it whole.
TEST(ChannelListFilter, AHugeListIsShownFromItsStartAndKeptWhole) {
    Filter f;
    ASSERT_TRUE(f.ok()) << f.error();
    std::string huge;
    while (huge.size() < (1u << 20)) huge += "Сигнал " + std::to_string(huge.size()) + ";";
    f.put("Channel", Variant(huge));
    f.run();
    f.clearSent();
    Sheets sheets;
    sheets.run([&] { f.pushInt(1, 1); }, "Другое;");
    ASSERT_EQ(sheets.shown.size(), 1u);
    EXPECT_LT(sheets.shown[0].size(), 65536u * 4);
    EXPECT_EQ(huge.rfind(sheets.shown[0].substr(0, 1000), 0), 0u);
    EXPECT_EQ(f.get("Channel").to<std::string>(), huge);
    EXPECT_TRUE(f.lists().empty());
}

TEST(ChannelListFilter, OnlyAPulseOfOneInARunOpensTheSheet) {
    struct Case {
        bool run;
        std::int32_t value;
    };
    for (const Case c : {Case{true, 2}, Case{true, 0}, Case{false, 1}}) {
        Filter f;
        ASSERT_TRUE(f.ok()) << f.error();
        f.run(c.run);
        f.clearSent();
        Sheets sheets;
        sheets.run([&] { f.pushInt(1, c.value); }, "A;");
        EXPECT_TRUE(sheets.shown.empty()) << c.run << " " << c.value;
        EXPECT_TRUE(f.lists().empty());
    }
    // The settings request opens it in edit mode, and OK sends the list there too.
    Filter f;
    ASSERT_TRUE(f.ok()) << f.error();
    Sheets sheets;
    sheets.run([&] { SendMessage(f.component()->handle(), WM_ORV_EDIT_SETTINGS, 0, 0); }, "A;B");
    EXPECT_EQ(sheets.shown.size(), 1u);
    EXPECT_EQ(f.lists(), std::vector<std::string>{"A;B"});
}

// The sheet's channel menu offers every channel of a long list by its
// position, and "Все каналы" after them.
TEST(ChannelListFilter, TheSheetsMenuInsertsAnyChannelOrAllOfThem) {
    Filter f;
    ASSERT_TRUE(f.ok()) << f.error();
    std::vector<Channel> list;
    for (int i = 1; i <= 61; ++i) list.push_back({"К" + std::to_string(i), i, 0});
    channeltest::PushChannels(*f.control(), f.clock, list);
    Menus menus;
    std::string result;
    auto edit = [&](const QString& choice) {
        QTimer timer;
        QObject::connect(&timer, &QTimer::timeout, [&] {
            auto* sheet = qobject_cast<QDialog*>(QApplication::activeModalWidget());
            if (!sheet || !sheet->isVisible()) return;
            timer.stop();
            auto* editor = sheet->findChild<QPlainTextEdit*>();
            editor->clear();
            menus.run([&] { emit editor->customContextMenuRequested(QPoint(1, 1)); }, choice);
            result = editor->toPlainText().toStdString();
            sheet->reject();
        });
        timer.start(5);
        SendMessage(f.component()->handle(), WM_ORV_EDIT_SETTINGS, 0, 0);
    };
    edit("К61");
    EXPECT_EQ(result, "К61;");
    ASSERT_EQ(menus.shown.size(), 1u);
    EXPECT_EQ(menus.shown[0].size(), 62u);
    EXPECT_EQ(menus.shown[0].back(), "Все каналы");
    edit("Все каналы");
    std::string all;
    for (int i = 1; i <= 61; ++i) all += "К" + std::to_string(i) + ";";
    EXPECT_EQ(result, all);
}

}  // namespace
