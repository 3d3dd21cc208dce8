// The measuring channel chooser: the host's channel list in its menu, the
// channel it sends, and its box's colour as the list changes.
#include <gtest/gtest.h>

#include <QFont>
#include <QFontMetrics>

#include "components/controls/common/channelmenu.h"
#include "components/controls/tests/channels_testing.h"
#include "components/controls/tests/controls_testing.h"

using namespace orv::win;
using namespace orv::proto;
using channeltest::Channel;
using channeltest::Menus;
using orv::com::Variant;
using orv::testing::ComponentBench;

namespace {

// The chooser on the operator page (140 by 25), its pin captured.
struct Chooser : ComponentBench {
    ManualClock clock{1'000'000};
    explicit Chooser(bool operatorView = true) : ComponentBench("OrvChannelList", operatorView) {
        if (!ok()) return;
        capture(1, IN_POLYSIGNAL, VALUE_TEXT2);
        EXPECT_EQ(out(), std::vector<std::string>{"вх.канал;|0"});  // the new link got the choice
        clearSent();
    }
    void push(const std::vector<Channel>& list) { channeltest::PushChannels(*control(), clock, list); }
    // What went out: "text|value" each.
    std::vector<std::string> out() const {
        std::vector<std::string> o;
        for (const auto& c : sent(1)) o.push_back(c.text + "|" + std::to_string(c.value));
        return o;
    }
    LRESULT message(UINT m) { return SendMessage(component()->handle(), m, 0, 0); }
    bool active() { return get("IsActive").to<bool>().value_or(false); }
    // The colour at the bottom of the box (the classic look's gradient ends in it).
    QColor colour() { return orv::testing::Render(*control()).pixelColor(70, 24); }
};

using Sends = std::vector<std::string>;
const QColor kActive(160, 225, 160), kInactive(225, 160, 160);

TEST(ChannelChooser, HiddenKindsAreNeitherListedNorFound) {
    Chooser c;
    ASSERT_TRUE(c.ok()) << c.error();
    c.push({{"A", 1, 0}, {"B", 2, 4}, {"C", 3, 5}, {"D", 4, 7}, {"E", 5, 10}, {"F", 6, 3}});
    Menus menus;
    menus.run([&] { c.message(WM_ORV_EDIT_SETTINGS); });
    ASSERT_EQ(menus.shown.size(), 1u);
    EXPECT_EQ(menus.shown[0], (std::vector<std::string>{"A", "F"}));
    for (const char* hidden : {"B", "C", "D", "E"}) {
        c.clearSent();
        c.put("Channel", Variant(std::string(hidden)));
        EXPECT_EQ(c.out(), Sends{";|0"}) << hidden;
        EXPECT_FALSE(c.active());
        // Written back as the host does, it stays what the chooser found.
        EXPECT_GE(c.put("IsActive", Variant(true)), 0);
        EXPECT_FALSE(c.active());
    }
}

TEST(ChannelChooser, TheLastEntryOfTheNameGivesTheIdAndAnOfferedOneMakesItFound) {
    Chooser c;
    ASSERT_TRUE(c.ok()) << c.error();
    c.push({{"X", 1, 0}, {"X", 2, 7}});
    c.put("Channel", Variant(std::string("X")));
    EXPECT_EQ(c.out(), Sends{"X;|2"});
    EXPECT_TRUE(c.active());
    // The same check again sends nothing more: nothing is due.
    c.push({{"X", 1, 0}, {"X", 2, 7}});
    EXPECT_EQ(c.out(), Sends{"X;|2"});
}

TEST(ChannelChooser, AFractionalIdIsSentTruncatedAndMarksItsEntry) {
    CPropertyBag bag;
    {
        Chooser c;
        ASSERT_TRUE(c.ok()) << c.error();
        c.control()->Save(bag);
    }
    // The stored choice: a channel "Q" of id 3.9 the list does not hold.
    CPropertyBag edited;
    for (const auto& e : bag.entries()) {
        if (e.name == "Название канала")
            edited.add(e.name, Variant(std::string("Q")));
        else if (e.name == "ID канала")
            edited.add(e.name, Variant(3.9));
        else
            edited.add(e.name, e.value);
    }
    ManualClock clock(1'000'000);
    orv::testing::TestContainer page(true);
    std::string error;
    const std::string clsid = orv::testing::registerComponentLibrary("OrvChannelList", {}, &error);
    auto control = ::createControl(clsid, &error);
    ASSERT_TRUE(control) << error;
    const int i = page.add(control, edited);
    ASSERT_GE(i, 0);
    auto probe = orv::com::makeRef<orv::testing::Probe>(
        std::vector<orv::testing::Probe::PinSpec>{{PIN_INPUT, IN_POLYSIGNAL, VALUE_TEXT2}});
    const int p = page.add(orv::com::Ref<COleControl>(probe.get()));
    page.link(i, 1, p, 1);
    ASSERT_FALSE(probe->received.empty());
    EXPECT_EQ(probe->received.back().text, "Q;");
    EXPECT_EQ(probe->received.back().value, 3);
    page.setRunMode(true);
    EXPECT_EQ(probe->received.back().text, "Q;");
    EXPECT_EQ(probe->received.back().value, 3);

    channeltest::PushChannels(*page.control(i), clock, {{"Z", 3, 0}, {"W", 4, 0}});
    Menus menus;
    menus.run([&] { SendMessage(page.control(i)->handle(), WM_RBUTTONUP, 0, 0); });
    ASSERT_EQ(menus.shown.size(), 1u);
    EXPECT_EQ(menus.shown[0], (std::vector<std::string>{"*Z", "W"}));
}

TEST(ChannelChooser, WithoutAChoiceTheRunSwitchSendsThePlaceholder) {
    Chooser c;
    ASSERT_TRUE(c.ok()) << c.error();
    c.push({{"A", 1, 0}});
    EXPECT_TRUE(c.out().empty());  // the placeholder is checked against nothing
    c.run();
    c.run(false);
    EXPECT_EQ(c.out(), (Sends{"вх.канал;|0", "вх.канал;|0"}));
}

TEST(ChannelChooser, AVanishingChannelSendsTheEmptyChoiceAndTurnsTheBoxInactiveUntilItReturns) {
    Chooser c;
    ASSERT_TRUE(c.ok()) << c.error();
    ASSERT_EQ(c.component()->rect().width(), 140);
    c.push({{"A", 11, 0}, {"B", 12, 0}});
    Menus menus;
    menus.run([&] { c.message(WM_LBUTTONUP); }, "A");
    EXPECT_EQ(c.out(), Sends{"A;|11"});
    EXPECT_TRUE(orv::testing::Near(c.colour(), kActive, 6)) << c.colour().name().toStdString();
    c.run();
    c.clearSent();
    c.push({{"B", 12, 0}});
    EXPECT_EQ(c.out(), Sends{";|0"});
    EXPECT_FALSE(c.active());
    EXPECT_TRUE(orv::testing::Near(c.colour(), kInactive, 6)) << c.colour().name().toStdString();
    c.push({{"B", 12, 0}, {"A", 11, 0}});
    EXPECT_EQ(c.out(), (Sends{";|0", "A;|11"}));
    EXPECT_TRUE(orv::testing::Near(c.colour(), kActive, 6));
    // A peer linked now gets the choice at once.
    c.capture(1, IN_POLYSIGNAL, VALUE_TEXT2);
    ASSERT_EQ(c.sent(1).size(), 1u);
    EXPECT_EQ(c.sent(1)[0].text, "A;");
    EXPECT_EQ(c.sent(1)[0].value, 11);
}

TEST(ChannelChooser, EveryChannelOfALongListCanBeChosen) {
    Chooser c;
    ASSERT_TRUE(c.ok()) << c.error();
    std::vector<Channel> list;
    for (int i = 1; i <= 400; ++i) list.push_back({"К" + std::to_string(i), 1000 + i, 0});
    c.push(list);
    Menus menus;
    menus.run([&] { c.message(WM_ORV_EDIT_SETTINGS); }, "К400");
    ASSERT_EQ(menus.shown.size(), 1u);
    EXPECT_EQ(menus.shown[0].size(), 400u);
    EXPECT_EQ(c.out(), Sends{"К400;|1400"});
    menus.run([&] { c.message(WM_ORV_EDIT_SETTINGS); }, "К302");
    EXPECT_EQ(c.out(), (Sends{"К400;|1400", "К302;|1302"}));
}

TEST(ChannelChooser, TheShowListTextDecidesWhatOpensTheMenu) {
    struct Case {
        const char* showList;
        bool run;
        int opened;  // of the left button, the right button and the settings request
    };
    for (const Case k : {Case{"Нет", true, 0}, Case{"Нет", false, 2}, Case{"Да", true, 3}, Case{"да", false, 2},
                         Case{"Да", false, 3}}) {
        Chooser c;
        ASSERT_TRUE(c.ok()) << c.error();
        c.push({{"A", 1, 0}});
        c.put("ShowList", Variant(std::string(k.showList)));
        c.run(k.run);
        Menus menus;
        menus.run([&] {
            c.message(WM_LBUTTONUP);
            c.message(WM_RBUTTONUP);
            c.message(WM_ORV_EDIT_SETTINGS);
        });
        EXPECT_EQ(int(menus.shown.size()), k.opened) << k.showList << " " << k.run;
    }
}

TEST(ChannelChooser, ANameTooWideIsShortenedInItsMiddle) {
    const QFont font("Arial", 9);
    const QFontMetrics m(font);
    const QString name = QStringLiteral("Вибрация подшипника опоры номер 4");
    EXPECT_EQ(orv::controls::ShortenInMiddle(name, m, 1000), name);
    const QString shown = orv::controls::ShortenInMiddle(name, m, 80);
    EXPECT_LE(m.horizontalAdvance(shown), 80);
    ASSERT_TRUE(shown.contains(".."));
    const auto parts = shown.split("..");
    ASSERT_EQ(parts.size(), 2);
    EXPECT_TRUE(name.startsWith(parts[0]));
    EXPECT_TRUE(name.endsWith(parts[1]) || name.mid(name.size() / 2).contains(parts[1]));
    EXPECT_EQ(parts[0].size(), parts[1].size());
    EXPECT_EQ(orv::controls::ShortenInMiddle(name, m, 3), "..");
}

TEST(ChannelChooser, TheNewLookShowsTheShortenedNameAndTheMark) {
    Chooser c;
    ASSERT_TRUE(c.ok()) << c.error();
    c.push({{"Вибрация подшипника опоры номер 4", 1, 0}});
    c.put("Channel", Variant(std::string("Вибрация подшипника опоры номер 4")));
    c.put("NewStyle", Variant(true));
    const QImage image = orv::testing::Render(*c.control());
    // The mark: dark pixels in the triangle right of the text.
    const int x0 = 140 - 7 * 2 - 2;
    EXPECT_GT(controlstest::count(image, QRect(x0 + 2, 9, 4, 4), [](const QColor& k) { return k.lightness() < 90; }),
              0);
    // The box's colour in its lower half, the page's at its very edge.
    EXPECT_TRUE(orv::testing::Near(image.pixelColor(70, 20), kActive, 8)) << image.pixelColor(70, 20).name().toStdString();
}

}  // namespace

namespace {

// A channel name of a megabyte: kept and sent whole, laid out from its start
// in the box and in the menu, in both looks.
TEST(ChannelChooser, AMegabyteNameIsSentWholeAndShownFromItsStart) {
    const std::string name = "Канал " + std::string(1 << 20, 'x');
    for (bool newStyle : {false, true}) {
        Chooser c;
        ASSERT_TRUE(c.ok()) << c.error();
        c.put("NewStyle", Variant(newStyle));
        c.push({{name, 7, 0}, {"B", 8, 0}});
        c.put("Channel", Variant(name));
        EXPECT_EQ(c.out(), Sends{name + ";|7"});
        EXPECT_EQ(c.get("Channel"), Variant(name));
        EXPECT_FALSE(orv::testing::Render(*c.control()).isNull());
        Menus menus;
        menus.run([&] { c.message(WM_ORV_EDIT_SETTINGS); });
        ASSERT_EQ(menus.shown.size(), 1u);
        ASSERT_EQ(menus.shown[0].size(), 2u);
        EXPECT_LE(QString::fromStdString(menus.shown[0][0]).size(), 300);
        EXPECT_TRUE(menus.shown[0][0].starts_with("*Канал xxx"));
    }
}

}  // namespace
