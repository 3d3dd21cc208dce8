// Service mode: the codes typed on a page view, the right of the logged-in
// user, and what a switch tells the components and the Unit controls.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QKeyEvent>
#include <QWidget>

#include <filesystem>
#include <memory>

#include <unistd.h>

#include "host/service/servicemode.h"
#include "platform/win/clock.h"
#include "platform/win/window.h"
#include "servicetest.h"

using namespace orv::service;

namespace {

constexpr int VK_SHIFT = 0x10;
constexpr int VK_CAPITAL = 0x14;
constexpr int VK_SPACE = 0x20;
constexpr int VK_NUMPAD7 = 0x67;

// Takes the place of the users and the log. A test flips right and then reads log, where an entry
// is the level and the text, as in "2 text".
class Access : public ServiceAccess {
public:
    bool currentUserHasServiceRight() override { return right; }
    void LogMessage(int level, std::uint32_t eventId, const std::string& text) override {
        EXPECT_EQ(eventId, kServiceLogEventId);
        log.push_back(std::to_string(level) + " " + text);
    }
    bool right = true;
    std::vector<std::string> log;
};

// Gives a test its own settings store and service on top of the model and views of
// servicetest::Fixture. Members are destroyed before that base, so the service goes before the
// model it was given.
class ServiceMode : public ::testing::Test, public servicetest::Fixture {
protected:
    ServiceMode() {
        static int n = 0;
        // The process id and a counter make the name unique, so test processes running side by
        // side do not share settings; the removal clears a file left under the same name.
        file = std::filesystem::path(::testing::TempDir()) /
               ("service-" + std::to_string(getpid()) + "-" + std::to_string(++n) + ".reg");
        std::filesystem::remove(file);
        store = std::make_unique<orv::registry::Store>(file);
        service = std::make_unique<CServiceMode>(model, access, *store);
    }
    ~ServiceMode() override {
        service.reset();
        std::filesystem::remove(file);
    }

    // Key-ups of a view as virtual-key codes, each character its own key.
    void type(const std::string& keys, const void* view = nullptr) {
        // The cast keeps a character above 0x7F from turning into a negative key code. Letters are
        // typed in upper case because a letter's virtual-key code is its upper-case ASCII value.
        for (char c : keys) service->OnKeyUp(view ? view : &design, static_cast<unsigned char>(c));
    }

    // Releases one key on widget as the keyboard gives it.
    static void release(QWidget& widget, int key, Qt::KeyboardModifiers mods = Qt::NoModifier, bool repeat = false,
                        const QString& text = {}) {
        QKeyEvent event(QEvent::KeyRelease, key, mods, text, repeat);
        QCoreApplication::sendEvent(&widget, &event);
    }

    orv::win::ManualClock clock{1000};
    std::filesystem::path file;
    std::unique_ptr<orv::registry::Store> store;
    Access access;
    std::unique_ptr<CServiceMode> service;
};

// Runs each case on a service of its own, so the keys of one case cannot complete a code for the
// next. A code counts when the last three released keys spell it, whatever came earlier.
TEST_F(ServiceMode, OnlyTheLastThreeKeysReleasedOnAViewCompleteACode) {
    struct Case {
        const char* name;
        std::vector<int> keys;
        int broadcasts;
    };
    // After Q, Shift, X, 7 the last three keys are Shift, X, 7, hence no switch. The key 0x1051
    // has 'Q' (0x51) as its low byte: cut down to a byte, the keys would read Q, Q, X, 7 and
    // switch once, so the expected 0 proves that it is not cut down.
    const std::vector<Case> cases = {
        {"the on code", {'Q', 'X', '7'}, 1},
        {"the off code", {'Q', 'X', '6'}, 1},
        {"keys before the code do not matter", {'Z', 'Q', 'Q', 'X', '7'}, 1},
        {"the code twice switches twice", {'Q', 'X', '7', 'Q', 'X', '7'}, 2},
        {"Caps Lock released before the code", {VK_CAPITAL, 'Q', 'X', '7'}, 1},
        {"a Shift release in between breaks it", {'Q', VK_SHIFT, 'X', '7'}, 0},
        {"any key in between breaks it", {'Q', VK_SPACE, 'X', '7'}, 0},
        {"the keypad seven is no seven", {'Q', 'X', VK_NUMPAD7}, 0},
        {"the code's keys in another order", {'X', 'Q', '7'}, 0},
        {"two keys of the code", {'Q', 'X'}, 0},
        {"a key code above a byte breaks it", {'Q', 0x1051, 'X', '7'}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        servicetest::Fixture fresh;  // a buffer that has seen nothing
        CServiceMode mode(fresh.model, access, *store);
        for (int key : c.keys) mode.OnKeyUp(&fresh, key);
        EXPECT_EQ(mode.broadcasts(), c.broadcasts);
    }
}

// Shows the two routes of one switch: the run modes reach the Unit controls during the last
// key-up, while the components get posted messages that wait for processPostedMessages.
TEST_F(ServiceMode, ASwitchPostsToEveryComponentOnBothPagesAndSetsTheRunModeOfTheFiveUnitControls) {
    attachUnits();
    const int a = place("A");
    const int b = place("B", true);
    type("QX7");
    // Posted: nobody has it before the message loop runs.
    EXPECT_TRUE(part(a)->serviceModes.empty());
    EXPECT_TRUE(part(b)->serviceModes.empty());
    for (int u = 0; u < 5; ++u) EXPECT_EQ(unitRunModes(u), std::vector<std::string>{"12 1"}) << "unit " << u;
    orv::win::processPostedMessages();
    EXPECT_EQ(part(a)->serviceModes, std::vector<int>{1});
    EXPECT_EQ(part(b)->serviceModes, std::vector<int>{1});

    type("QX6");
    orv::win::processPostedMessages();
    EXPECT_EQ(part(a)->serviceModes, (std::vector<int>{1, 0}));
    for (int u = 0; u < 5; ++u) EXPECT_EQ(unitRunModes(u), (std::vector<std::string>{"12 1", "12 0"}));
}

TEST_F(ServiceMode, AUserWithoutTheServiceRightCannotSwitch) {
    attachUnits();
    const int a = place("A");
    access.right = false;
    type("QX7");
    orv::win::processPostedMessages();
    EXPECT_TRUE(part(a)->serviceModes.empty());
    for (int u = 0; u < 5; ++u) EXPECT_TRUE(unitRunModes(u).empty());
    EXPECT_EQ(service->refusedSwitches(), 1);
    EXPECT_EQ(access.log, std::vector<std::string>{std::string("2 ") + kServiceRefusedText});

    // The seam's default: nobody holds the right until the users say so.
    ServiceAccess nobody;
    CServiceMode closed(model, nobody, *store);
    for (int key : {'Q', 'X', '7'}) closed.OnKeyUp(this, key);
    EXPECT_EQ(closed.broadcasts(), 0);
    EXPECT_EQ(closed.refusedSwitches(), 1);
}

// The codes are written after the service was made and still take effect, so they are not fixed at
// construction. "Mk2" answers to the keys M, K, 2: upper and lower case count as the same.
TEST_F(ServiceMode, TheCodesAreSettingsOfTheProfileWithTheOldCodesAsDefaults) {
    EXPECT_EQ(ReadServiceCodes(*store).on, "qx7");
    EXPECT_EQ(ReadServiceCodes(*store).off, "qx6");

    ASSERT_TRUE(WriteServiceCodes(*store, {"Mk2", "mk1"}));
    type("QX7QX6");
    EXPECT_EQ(service->broadcasts(), 0);
    type("MK2");
    EXPECT_EQ(service->broadcasts(), 1);
    type("MK1");
    EXPECT_EQ(service->broadcasts(), 2);
    EXPECT_TRUE(access.log.empty());
}

TEST_F(ServiceMode, AProfileValueThatIsNotThreeCharactersIsNoCodeAndIsReportedOnce) {
    ASSERT_TRUE(store->setString(orv::registry::kProfileKey, kServiceOnCodeValue, "qx77"));
    // The typed keys end in Q, X, 7, the default on code, so the 0 shows that a bad value leaves
    // no on code at all instead of bringing the default back.
    type("QX77QX7");
    EXPECT_EQ(service->broadcasts(), 0);
    type("QX6");
    EXPECT_EQ(service->broadcasts(), 1);  // the off code still stands
    // Ten keys were released under the bad value, yet it was logged once.
    ASSERT_EQ(access.log.size(), 1u);
    EXPECT_EQ(access.log[0], std::string("2 ") + kServiceBadCodeText + "ServiceModeOnCode = \"qx77\"");

    // An empty value is no code either.
    ASSERT_TRUE(store->setString(orv::registry::kProfileKey, kServiceOffCodeValue, ""));
    type("QX6");
    EXPECT_EQ(service->broadcasts(), 1);
    ASSERT_EQ(access.log.size(), 2u);
    EXPECT_NE(access.log[1].find("ServiceModeOffCode = \"\""), std::string::npos);
}

TEST_F(ServiceMode, EachViewHasItsOwnBufferAndTimeBetweenKeysDoesNotMatter) {
    type("QX", &design);
    type("7", &oper);
    EXPECT_EQ(service->broadcasts(), 0);
    // The operator view has seen 7 already, so its keys now read 7, Q, X; the next 7 makes the
    // last three Q, X, 7.
    type("QX", &oper);
    // Ten minutes (600000 ms) pass in the middle of the code without breaking it.
    clock.advance(10 * 60 * 1000);
    type("7", &oper);
    EXPECT_EQ(service->broadcasts(), 1);
    service->ForgetView(&oper);
    EXPECT_EQ(service->buffer(&oper), nullptr);
    EXPECT_EQ(service->buffer(&design)->text(), "QX");
}

TEST_F(ServiceMode, KeyReleasesOfAWatchedWidgetAreItsViewsKeys) {
    struct Case {
        const char* name;
        std::vector<std::pair<int, Qt::KeyboardModifiers>> keys;
        int broadcasts;
    };
    const auto none = Qt::NoModifier;
    const auto shift = Qt::ShiftModifier;
    const auto keypad = Qt::KeypadModifier;
    // Shift+7 arrives as Key_Ampersand on layouts such as the US one and must still count as the
    // seven key. The keypad seven has the same Key_7 and differs by its modifier alone. A key
    // without a code still takes a place, so Q, unknown, X, 7 does not match.
    const std::vector<Case> cases = {
        {"plain", {{Qt::Key_Q, none}, {Qt::Key_X, none}, {Qt::Key_7, none}}, 1},
        {"Shift held throughout", {{Qt::Key_Q, shift}, {Qt::Key_X, shift}, {Qt::Key_Ampersand, shift}}, 1},
        {"Shift released in between",
         {{Qt::Key_Q, shift}, {Qt::Key_Shift, none}, {Qt::Key_X, none}, {Qt::Key_7, none}},
         0},
        {"the keypad seven", {{Qt::Key_Q, none}, {Qt::Key_X, none}, {Qt::Key_7, keypad}}, 0},
        {"a key without a code of its own in between",
         {{Qt::Key_Q, none}, {Qt::Key_unknown, none}, {Qt::Key_X, none}, {Qt::Key_7, none}},
         0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QWidget widget;
        CServiceMode mode(model, access, *store);
        mode.WatchWidget(&widget, &widget);
        for (const auto& [key, mods] : c.keys) release(widget, key, mods);
        EXPECT_EQ(mode.broadcasts(), c.broadcasts);
    }

    // Auto-repeats are no releases; a widget that goes takes its buffer with it.
    auto widget = std::make_unique<QWidget>();
    service->WatchWidget(widget.get(), widget.get());
    release(*widget, Qt::Key_Q);
    release(*widget, Qt::Key_X);
    // If the repeat counted, the last three keys would be X, X, 7 and nothing would switch.
    release(*widget, Qt::Key_X, Qt::NoModifier, true);
    release(*widget, Qt::Key_7);
    EXPECT_EQ(service->broadcasts(), 1);
    // Watched again (a page made anew on the same widget): each key counts once.
    service->WatchWidget(widget.get(), widget.get());
    // Counted twice, the keys would read Q, Q, X, X, 7, 7 and end in X, 7, 7, so the second
    // broadcast proves that watching again adds no second count.
    for (int key : {Qt::Key_Q, Qt::Key_X, Qt::Key_7}) release(*widget, key);
    EXPECT_EQ(service->broadcasts(), 2);
    const void* view = widget.get();
    ASSERT_NE(service->buffer(view), nullptr);
    widget.reset();
    EXPECT_EQ(service->buffer(view), nullptr);
}

// The service is destroyed while the widget lives on; the test passes if the release that follows
// is delivered without reaching it.
TEST_F(ServiceMode, AWatchOutlivedByItsWidgetStopsWithTheServiceMode) {
    QWidget widget;
    {
        CServiceMode mode(model, access, *store);
        mode.WatchWidget(&widget, &widget);
    }
    release(widget, Qt::Key_Q);  // no watch left to call into a gone object
    SUCCEED();
}

}  // namespace
