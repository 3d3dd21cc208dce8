// The operator message: the alarm's blinking and tones on the settable clock,
// the acknowledgement, the time stamp, and the button on a page on screen.
#include <gtest/gtest.h>

#include <QDateTime>
#include <QPushButton>
#include <QWidget>

#include "components/controls/common/stamp.h"
#include "components/controls/tests/controls_testing.h"
#include "platform/sound/tone.h"
#include "platform/win/clock.h"

using namespace orv::win;
using namespace orv::proto;
using orv::com::Variant;
using orv::sound::Tone;
using orv::testing::ComponentBench;

namespace {

const QColor kPage(192, 192, 192), kAlarm(255, 0, 0);

// The message on the operator page (150 by 50), pulsed on pin 1, its pin 2
// captured, its tones recorded, on a clock that stands still.
struct Message : ComponentBench {
    ManualClock clock{1'000'000};
    std::shared_ptr<orv::sound::RecordingToneSink> tones = std::make_shared<orv::sound::RecordingToneSink>();
    orv::sound::ScopedToneSink sink{tones};
    explicit Message(bool operatorView = true) : ComponentBench("ORVMessage", operatorView) {
        if (!ok()) return;
        feed(1, OUT_BOOL, VALUE_INT);
        capture(2, IN_STRING, VALUE_TEXT);
    }
    bool shown() { return component()->isVisible(); }
    // The colour of the strip under the button.
    QColor colour() { return orv::testing::Render(*control()).pixelColor(4, 47); }
    std::vector<std::string> texts() {
        std::vector<std::string> out;
        for (const auto& c : sent(2)) out.push_back(c.text);
        return out;
    }
};

std::vector<Tone> Beeps() {
    std::vector<Tone> out;
    for (int i = 0; i < 5; ++i) out.insert(out.end(), {Tone{500, 250}, Tone{800, 250}});
    return out;
}

TEST(OperatorMessage, APulseShowsItBlinkingAndBeepingThenItStaysInTheAlarmColour) {
    Message m;
    ASSERT_TRUE(m.ok()) << m.error();
    ASSERT_EQ(m.component()->rect().width(), 150);
    m.run();
    EXPECT_FALSE(m.shown());
    m.pushInt(1, 1);
    m.clock.advance(249);
    EXPECT_FALSE(m.shown());
    m.clock.advance(1);
    EXPECT_TRUE(m.shown());
    EXPECT_EQ(m.tones->tones(), Beeps());
    // Six ticks alternate page and alarm colour; the seventh and later stay in the alarm colour.
    std::vector<bool> alarm;
    for (int tick = 0; tick < 9; ++tick) {
        if (tick) m.clock.advance(250);
        const QColor c = m.colour();
        EXPECT_TRUE(orv::testing::Near(c, kAlarm) || orv::testing::Near(c, kPage)) << tick;
        alarm.push_back(orv::testing::Near(c, kAlarm));
    }
    EXPECT_EQ(alarm, (std::vector<bool>{false, true, false, true, false, true, true, true, true}));
    EXPECT_EQ(m.tones->tones(), Beeps());  // the tones once per alarm
    EXPECT_TRUE(m.sent(2).empty());
}

TEST(OperatorMessage, ACautionTimeBelowOneTickStopsInTheAlarmColourAtOnce) {
    Message m;
    ASSERT_TRUE(m.ok()) << m.error();
    m.put("CautionTime", Variant(std::uint32_t(100)));
    m.put("AllowSound", Variant(false));
    m.run();
    m.pushInt(1, 1);
    m.clock.advance(250);
    EXPECT_TRUE(m.shown());
    EXPECT_TRUE(orv::testing::Near(m.colour(), kAlarm));
    m.clock.advance(250);
    EXPECT_TRUE(orv::testing::Near(m.colour(), kAlarm));
    EXPECT_TRUE(m.tones->tones().empty());  // sound not allowed
}

TEST(OperatorMessage, OnlyAPulseOfOneInARunStartsTheAlarm) {
    struct Case {
        bool run;
        float value;
        bool asFloat;
        bool alarm;
    };
    for (const Case c : {Case{true, 2, false, false}, Case{true, 0, false, false}, Case{false, 1, false, false},
                         Case{true, 1, true, true}, Case{true, 2, true, false}}) {
        Message m;
        ASSERT_TRUE(m.ok()) << m.error();
        m.run(c.run);
        if (c.asFloat)
            m.pushFloat(1, c.value);
        else
            m.pushInt(1, static_cast<std::int32_t>(c.value));
        m.clock.advance(1000);
        EXPECT_EQ(m.shown(), !c.run || c.alarm) << c.run << " " << c.value;
        EXPECT_EQ(m.tones->tones().empty(), !c.alarm) << c.run << " " << c.value;
    }
    // On the design page a pulse starts nothing either.
    Message design(false);
    ASSERT_TRUE(design.ok()) << design.error();
    design.run();
    design.pushInt(1, 1);
    design.clock.advance(1000);
    EXPECT_TRUE(design.tones->tones().empty());
}

TEST(OperatorMessage, AcknowledgingHidesItAndSendsTheTextIfThereIsOne) {
    for (const std::string text : {"Давление выше нормы", ""}) {
        Message m;
        ASSERT_TRUE(m.ok()) << m.error();
        m.put("String", Variant(text));
        m.run();
        m.pushInt(1, 1);
        m.clock.advance(500);
        ASSERT_TRUE(m.shown());
        m.call("hideAlarm");
        EXPECT_FALSE(m.shown());
        EXPECT_EQ(m.texts(), text.empty() ? std::vector<std::string>{} : std::vector<std::string>{text});
        // The blinking stopped with it.
        m.clock.advance(1000);
        EXPECT_FALSE(m.shown());
        // Back in edit mode it is visible again.
        m.run(false);
        EXPECT_TRUE(m.shown());
    }
}

TEST(OperatorMessage, TheTimeStampReadsDayMonthYearAndTime) {
    const QDateTime at(QDate(2024, 3, 5), QTime(7, 8, 9));
    EXPECT_EQ(orv::controls::AlarmStamp(at.toMSecsSinceEpoch()), "05.03.2024 - 07:08:09");
    const QDateTime late(QDate(1999, 12, 31), QTime(23, 59, 58));
    EXPECT_EQ(orv::controls::AlarmStamp(late.toMSecsSinceEpoch() + 999), "31.12.1999 - 23:59:58");
}

TEST(OperatorMessage, TheMessageAndItsStampAreDrawnInTheirBoxes) {
    Message m;
    ASSERT_TRUE(m.ok()) << m.error();
    m.put("String", Variant(std::string("ТЕКСТ")));
    const QImage image = orv::testing::Render(*m.control());
    // Header box 0..12, message box 12..20 (rows); black text in each.
    EXPECT_GT(controlstest::count(image, QRect(10, 1, 130, 10), [](const QColor& c) { return c.lightness() < 60; }),
              0);
    EXPECT_GT(controlstest::count(image, QRect(40, 13, 70, 7), [](const QColor& c) { return c.lightness() < 60; }),
              0);
}

// A page shown on screen gives the message its push button; a caption set
// before the window exists is the button's; a click acknowledges.
TEST(OperatorMessage, TheButtonOnAPageOnScreenAcknowledges) {
    ManualClock clock(1'000'000);
    orv::testing::TestContainer page(true);
    FromHandle(page.pageWindow())->attachWidget(new QWidget);
    std::string error;
    const std::string clsid = orv::testing::registerComponentLibrary("ORVMessage", {}, &error);
    ASSERT_FALSE(clsid.empty()) << error;
    auto control = ::createControl(clsid, &error);
    ASSERT_TRUE(control) << error;
    control->putProperty(control->idOfName("ButtonCaption"), Variant(std::string("Принято")));
    const int i = page.add(control);
    ASSERT_GE(i, 0);
    auto probe = orv::com::makeRef<orv::testing::Probe>(
        std::vector<orv::testing::Probe::PinSpec>{{PIN_INPUT, IN_STRING, VALUE_TEXT}});
    const int p = page.add(orv::com::Ref<COleControl>(probe.get()));
    page.link(i, 2, p, 1);
    processPostedMessages();  // the button's widget comes once the message's is there

    auto* button = page.control(i)->widget()->findChild<QPushButton*>();
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button->text(), "Принято");
    EXPECT_EQ(button->geometry(), QRect(2, 50 - 27, 150 - 4, 20));
    page.control(i)->putProperty(page.control(i)->idOfName("ButtonCaption"), Variant(std::string("Квитировать")));
    EXPECT_EQ(button->text(), "Квитировать");

    page.setRunMode(true);
    page.component(i)->ReceiveValue(0, 1, "", 1, VALUE_INT);
    clock.advance(250);
    EXPECT_TRUE(page.control(i)->isVisible());
    button->click();
    EXPECT_FALSE(page.control(i)->isVisible());
    ASSERT_EQ(probe->received.size(), 1u);
    EXPECT_EQ(probe->received[0].text, "-.-");
}

}  // namespace
