/*
 * Drives two PID regulators, one with a fixed set point and one that takes its set point from a
 * table of values over time. A test sets the properties, pushes pulses and measurements into fed
 * pins, and compares the complete list of floats captured at the output, so a missing or extra
 * message fails as well as a wrong number. Order matters in both: a start pulse must come before
 * measurements are answered, and the table must arrive before the start pulse. Tests that need
 * time to pass create a ManualClock ahead of the bench and advance it by hand. The plot is checked
 * by counting pixels of an image painted in memory.
 */
#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "components/logic/tests/block_testing.h"
#include "framework/testing/harness.h"
#include "platform/win/clock.h"
#include "platform/win/window.h"

using namespace orv::proto;
using logictest::floats;
using orv::com::Variant;
using orv::testing::ComponentBench;

namespace {

// One arrival: a pulse (pin 1 start, the reset pin) as an integer, a measurement as a float.
struct Arrival {
    int pin;
    float value;
};

// With these defaults the output is simply the set point minus the measured value, so a case names
// only what it changes. Both limits at 0 mean no limiting.
struct Gains {
    float kp = 1, ki = 0, kd = 0, setPoint = 0, maximum = 0, minimum = 0;
};

// The PID regulator with its inputs fed and its output captured.
struct PidBench : ComponentBench {
    // Pin 1 starts or stops, pin 2 takes the measurement, pin 4 resets and pin 3 is the output.
    // The gains are written before a test sends its first arrival, so the first step already uses
    // them.
    explicit PidBench(const Gains& g) : ComponentBench("ORVPIDregulator") {
        feed(1, OUT_BOOL, VALUE_INT);
        feed(2);
        feed(4, OUT_BOOL, VALUE_INT);
        capture(3);
        put("PropKoef", g.kp);
        put("IntegrKoef", g.ki);
        put("DiffKoef", g.kd);
        put("Value", g.setPoint);
        put("MaxCurrentValue", g.maximum);
        put("MinCurrentValue", g.minimum);
    }
    // An arrival holds its value as a float; for the pulse pins it is cast back to an integer. The
    // pulse 65536 survives this exactly.
    void arrive(const Arrival& a) {
        if (a.pin == 2)
            pushFloat(2, a.value);
        else
            pushInt(a.pin, static_cast<std::int32_t>(a.value));
    }
};

TEST(PidRegulator, StepsOnStartPulsesAndMeasurements) {
    struct Case {
        const char* what;
        Gains gains;
        std::vector<Arrival> arrivals;
        std::vector<float> sent;
    };
    // The output is the proportional gain times the error, plus the integral gain times the sum of
    // errors, plus the derivative gain times the change of the error. First case: 2 * (10 - 0) =
    // 20, then 2 * (10 - 4) = 12. Derivative case: the errors 0, 5 and 3 give 0, 5 and -2.
    const Case cases[] = {
        {"the start pulse steps with the measured value held, then each measurement",
         {.kp = 2, .setPoint = 10}, {{1, 1}, {2, 4}}, {20, 12}},
        {"a measurement while stopped is kept, the integral sums per step",
         {.kp = 0, .ki = 1, .setPoint = 10}, {{2, 9}, {1, 1}, {2, 9}, {2, 9}}, {1, 2, 3}},
        {"the derivative is the difference of successive errors",
         {.kp = 0, .kd = 1, .setPoint = 10}, {{2, 10}, {1, 1}, {2, 5}, {2, 7}}, {0, 5, -2}},
        {"limits 5 and 0 cut 12 and -3", {.setPoint = 12, .maximum = 5, .minimum = 0}, {{1, 1}, {2, 15}}, {5, 0}},
        {"limits 0 and 0 leave the output free", {.setPoint = 12}, {{1, 1}, {2, 15}}, {12, -3}},
        {"a maximum below the minimum gives the minimum", {.setPoint = 12, .maximum = 1, .minimum = 5}, {{1, 1}}, {5}},
        {"only a minimum set still limits", {.setPoint = -7, .minimum = -2}, {{1, 1}}, {-2}},
        {"a start pulse of 65536 has 0 in its low 16 bits", {.setPoint = 3}, {{1, 65536}, {2, 1}}, {}},
        {"a start pulse of 0 stops the regulator", {.setPoint = 3}, {{1, 1}, {1, 0}, {2, 1}}, {3}},
        {"a reset clears the integral", {.kp = 0, .ki = 1, .setPoint = 10},
         {{2, 9}, {1, 1}, {2, 9}, {4, 1}, {2, 9}}, {1, 2, 1}},
        {"a reset of 0 does nothing", {.kp = 0, .ki = 1, .setPoint = 10},
         {{2, 9}, {1, 1}, {4, 0}, {2, 9}}, {1, 2}},
        // The integral sum is kept within ±1e10 on both sides: a sum that
        // reached the limit starts again from 0.
        {"windup is limited from below", {.kp = 0, .ki = 1, .setPoint = 0},
         {{2, 6e9f}, {1, 1}, {2, 6e9f}, {2, 6e9f}, {2, 6e9f}}, {-6e9f, -1.2e10f, 0, -6e9f}},
        {"windup is limited from above", {.kp = 0, .ki = 1, .setPoint = 0},
         {{2, -6e9f}, {1, 1}, {2, -6e9f}, {2, -6e9f}}, {6e9f, 1.2e10f, 0}},
    };
    // In the windup cases the sum that crosses the limit is still sent, and the step after it
    // gives 0 without adding its own error. From below: -6e9, -1.2e10, 0, then -6e9 as summing
    // begins again.
    for (const auto& c : cases) {
        PidBench b(c.gains);
        ASSERT_TRUE(b.ok()) << b.error();
        for (const auto& a : c.arrivals) b.arrive(a);
        // The whole list is compared, so arrivals that must stay silent, such as a measurement
        // before the start or a reset pulse, are checked too.
        EXPECT_EQ(floats(b.sent(3)), c.sent) << c.what;
        for (const auto& s : b.sent(3)) {
            EXPECT_EQ(s.valueType, VALUE_FLOAT) << c.what;
            EXPECT_EQ(s.text, b.component()->sHelpString) << c.what;
        }
    }
}

// The error is 1 per step, so the sum shows what was taken in. The last value must be 2: 3 would
// mean that the measurement was summed while disabled, and no value would mean that the stop pulse
// was obeyed.
TEST(PidRegulator, DisabledIgnoresArrivalsAndResumesFromTheStoredIntegral) {
    PidBench b({.kp = 0, .ki = 1, .setPoint = 10});
    b.arrive({2, 9});
    b.arrive({1, 1});  // integral 1
    b.put("Enabled", orv::com::toVariantBool(false));
    b.arrive({2, 9});
    b.arrive({1, 0});  // ignored: the regulator keeps running
    EXPECT_EQ(floats(b.sent(3)), (std::vector<float>{1}));
    b.put("Enabled", orv::com::toVariantBool(true));
    b.arrive({2, 9});
    EXPECT_EQ(floats(b.sent(3)), (std::vector<float>{1, 2}));
}

TEST(PidRegulator, ResetIntegrAnswersTheChannelPushId) {
    for (const char* lib : {"ORVPIDregulator", "ORVPIDRegulatorFromTable"}) {
        ComponentBench b(lib);
        ASSERT_TRUE(b.ok()) << b.error();
        // The method shares its dispatch id with the channel push, so calls made by that id reach
        // the reset. Both regulators must keep this mapping.
        EXPECT_EQ(b.control()->idOfName("ResetIntegr"), DISPID_fillChannels) << lib;
    }
    PidBench b({.kp = 0, .ki = 1, .setPoint = 10});
    b.arrive({2, 9});
    b.arrive({1, 1});
    Variant r;
    // An argument of 2 must leave the sum alone, so the next step sends 2. The argument 1 further
    // down clears it, and the step after that sends 1 again.
    b.control()->callMethod(DISPID_fillChannels, &r, std::int32_t(2));
    b.arrive({2, 9});
    b.control()->callMethod(DISPID_fillChannels, &r, std::int32_t(1));
    b.arrive({2, 9});
    EXPECT_EQ(floats(b.sent(3)), (std::vector<float>{1, 2, 1}));
}

TEST(PidRegulator, PinsAndProperties) {
    ComponentBench b("ORVPIDregulator");
    // The list counts from 0 while pin ids count from 1, so entry 2 is the output, pin 3, and
    // entry 3 the reset, pin 4.
    const auto& pins = b.component()->m_pins;
    ASSERT_EQ(pins.size(), 5u);  // with the property manager
    EXPECT_EQ(pins[0].name, "Импульс");
    EXPECT_EQ(pins[2].name, "ПИД сигнал");
    EXPECT_EQ(pins[2].pinType, OUT_SIGNAL);
    EXPECT_EQ(pins[3].comment, "Сброс интегральной составляющей");
    EXPECT_EQ(pins[3].y, 0.75f);
    EXPECT_EQ(b.get("PropKoef"), Variant(1.0f));
    EXPECT_EQ(b.get("Enabled"), Variant(orv::com::toVariantBool(true)));
    EXPECT_EQ(b.component()->sHelpString.rfind("ПИД-регулятор_", 0), 0u);
}

// ---- the regulator from a table ------------------------------------------------------

// The table regulator on the operator page, its inputs fed and its output captured.
struct TableBench : ComponentBench {
    // Pin 1 starts, pins 2 and 3 take the values and the times, pin 4 the measurement and pin 6
    // the reset; pin 5 is the output. Passing false places the component on the design page
    // instead.
    explicit TableBench(bool operatorView = true) : ComponentBench("ORVPIDRegulatorFromTable", operatorView) {
        feed(1, OUT_BOOL, VALUE_INT);
        feed(2, OUT_SIGNAL, VALUE_FLOAT_ARRAY);
        feed(3, OUT_SIGNAL, VALUE_FLOAT_ARRAY);
        feed(4);
        feed(6, OUT_BOOL, VALUE_INT);
        capture(5);
    }
    // The two arrays are separate arrivals, values first, so the regulator holds half a table in
    // between.
    void table(const std::vector<float>& values, const std::vector<float>& times) {
        pushArray(2, values);
        pushArray(3, times);
    }
    std::vector<float> out() const { return floats(sent(5)); }
    QImage paint() {
        const auto r = control()->rect();
        QImage image(r.width(), r.height(), QImage::Format_ARGB32);
        // Magenta is not a colour the plot tests expect, so pixels the control leaves unpainted
        // show up as wrong.
        image.fill(Qt::magenta);
        QPainter p(&image);
        control()->paintInto(p, {0, 0, r.width(), r.height()});
        return image;
    }
};

// The profile climbs from 0 to 100 in the first 10 seconds and falls back to 0 by second 20, so
// the set point changes by 10 per second.
const std::vector<float> kValues{0, 100, 0};
const std::vector<float> kTimes{0, 10, 20};

TEST(PidRegulatorFromTable, FollowsTheProfileByTheClock) {
    // The clock starts at 1000, not 0, so a regulator that measured from zero instead of from its
    // start pulse would be a second off.
    orv::win::ManualClock clock(1000);
    TableBench b;
    ASSERT_TRUE(b.ok()) << b.error();
    b.table(kValues, kTimes);
    b.pushInt(1, 1);
    EXPECT_EQ(b.out(), (std::vector<float>{0})) << "the first step sends the first value";

    // Kp 1, measured 0: the output is the set point.
    struct Point {
        std::int64_t atMs;
        std::vector<float> sent;
    };
    // Times are cut to whole seconds before the set point is interpolated: 9999 ms counts as 9 s
    // and gives 90, and 12 s lies on the falling part, 100 - 2 * 10 = 80. The cut also stretches
    // the end: 20999 ms is still second 20.
    const Point points[] = {
        {5000, {50}},
        {9999, {90}},    // whole seconds: 9
        {12000, {80}},   // the set point of the segment just entered
        {15000, {50}},
        {20999, {0}},    // 20 s is still on the profile
        {21000, {}},     // past the last time the run ends unanswered
        {25000, {}},
    };
    for (const auto& p : points) {
        // The points are measured from the start pulse at 1000, so the step is the target minus
        // the present time. For the second point that is 1000 + 9999 - 6000 = 4999.
        clock.advance(1000 + p.atMs - clock.nowMs());
        b.clearSent();
        b.pushFloat(4, 0.0f);
        EXPECT_EQ(b.out(), p.sent) << "at " << p.atMs << " ms";
    }
}

// With only the integral gain set, the output shows both the profile time and the sum. At 5 s the
// set point 50 is summed and sent. The second pulse comes at 12 s and sends 0, and 5 s later the
// output is 50 again; a sum that had been kept would give 100.
TEST(PidRegulatorFromTable, AStartPulseRestartsTheProfileWithTheIntegralCleared) {
    orv::win::ManualClock clock;
    TableBench b;
    b.put("PropKoef", 0.0f);
    b.put("IntegrKoef", 1.0f);
    b.table(kValues, kTimes);
    b.pushInt(1, 1);
    clock.advance(5000);
    b.pushFloat(4, 0.0f);
    clock.advance(7000);
    b.pushInt(1, 1);
    clock.advance(5000);
    b.pushFloat(4, 0.0f);
    EXPECT_EQ(b.out(), (std::vector<float>{0, 50, 0, 50}));
}

TEST(PidRegulatorFromTable, TheWorkerTickEndsAProfilePastItsLastTime) {
    orv::win::ManualClock clock;
    TableBench b;
    b.table(kValues, kTimes);
    b.pushInt(1, 1);
    clock.advance(20999);
    // At 20999 ms the whole seconds equal the last time of the table, so this tick must leave the
    // run alive, and the measurement after it is answered with 0.
    orv::win::SendMessage(b.component()->handle(), WM_ORV_THREAD_TICK, b.component()->handle(), 0);
    b.pushFloat(4, 0.0f);
    EXPECT_EQ(b.out(), (std::vector<float>{0, 0}));
    // One more millisecond makes it 21 whole seconds, which is past the end at 20.
    clock.advance(1);
    orv::win::SendMessage(b.component()->handle(), WM_ORV_THREAD_TICK, b.component()->handle(), 0);
    b.clearSent();
    b.pushFloat(4, 0.0f);
    EXPECT_TRUE(b.out().empty());
}

// Times must rise strictly from a start that is not negative, all numbers must be real numbers,
// and at least two points are needed. For unequal lengths the surplus is dropped: the values 0,
// 100 with the times 0, 10, 20 make a table of two points.
TEST(PidRegulatorFromTable, StartsOnlyOnATableItCanFollow) {
    struct Case {
        const char* what;
        std::vector<float> values, times;
        bool runs;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const Case cases[] = {
        {"a valid table", {0, 100, 0}, {0, 10, 20}, true},
        {"arrays of different lengths use the shorter", {0, 100}, {0, 10, 20}, true},
        {"a repeated time", {0, 100, 0}, {0, 10, 10}, false},
        {"times out of order", {0, 100, 0}, {0, 20, 10}, false},
        {"a negative time", {0, 100}, {-5, 10}, false},
        {"a time that is not a number", {0, 100}, {0, nan}, false},
        {"a value that is not a number", {0, nan}, {0, 10}, false},
        {"one point is no segment", {7}, {0}, false},
    };
    for (const auto& c : cases) {
        orv::win::ManualClock clock;
        TableBench b;
        b.table(c.values, c.times);
        b.pushInt(1, 1);
        clock.advance(5000);
        b.pushFloat(4, 0.0f);
        // A usable table gives two messages, one for the start pulse and one for the measurement
        // at 5 s. A refused table gives none, as the start pulse is not taken.
        EXPECT_EQ(b.out().size(), c.runs ? 2u : 0u) << c.what;
    }
}

// An early start pulse is not remembered: the table that arrives later does not begin a run, and a
// new pulse is needed.
TEST(PidRegulatorFromTable, AStartPulseBeforeTheTableStartsNothing) {
    orv::win::ManualClock clock;
    TableBench b;
    b.pushInt(1, 1);
    b.pushFloat(4, 0.0f);
    b.table(kValues, kTimes);
    clock.advance(5000);
    b.pushFloat(4, 0.0f);
    EXPECT_TRUE(b.out().empty());
    b.pushInt(1, 1);
    EXPECT_EQ(b.out(), (std::vector<float>{0}));
}

TEST(PidRegulatorFromTable, EmptyArraysKeepTheTable) {
    orv::win::ManualClock clock;
    TableBench b;
    b.table(kValues, kTimes);
    // Empty arrays do not clear what was loaded, so the run still reaches the set point 50 at 5 s.
    b.table({}, {});
    b.pushInt(1, 1);
    clock.advance(5000);
    b.pushFloat(4, 0.0f);
    EXPECT_EQ(b.out(), (std::vector<float>{0, 50}));
}

// The same table, pulse and measurement that give output on the operator page must stay silent
// here.
TEST(PidRegulatorFromTable, TheDesignPageTwinNeverSends) {
    TableBench b(false);
    b.table(kValues, kTimes);
    b.pushInt(1, 1);
    b.pushFloat(4, 0.0f);
    EXPECT_TRUE(b.out().empty());
}

TEST(PidRegulatorFromTable, IntegralLimitsAndReset) {
    orv::win::ManualClock clock;
    TableBench b;
    b.put("PropKoef", 0.0f);
    b.put("IntegrKoef", 1.0f);
    b.put("MaxCurrentValue", 5.0f);
    // The minimum lies far below the sums reached here, about -1.2e8, so the restart from 0 at the
    // end comes from the limit on the sum and not from the output limit.
    b.put("MinCurrentValue", -1e9f);
    // Both values are 20, so the set point stays the same throughout and the outputs depend on the
    // measurements alone.
    b.table({20, 20}, {0, 100});
    b.pushInt(1, 1);  // 20, limited to 5
    b.pushFloat(4, 0.0f);  // sum 20 -> 5
    b.pushInt(6, 1);
    b.call("ResetIntegr", {std::int32_t(0)});
    b.pushFloat(4, 30.0f);  // sum -10
    b.call("ResetIntegr", {std::int32_t(1)});
    b.pushFloat(4, 30.0f);  // sum -10
    b.pushFloat(4, 6e7f);   // error 20 - 6e7
    b.pushFloat(4, 6e7f);   // the sum passes -1e8
    b.pushFloat(4, 6e7f);   // and starts again from 0
    // The expected sums are formed in double and rounded to float once. Floats of this size are 4
    // apart, so -10 + e = -59999990 cannot be held exactly.
    const double e = 20.0 - 6e7;
    EXPECT_EQ(b.out(), (std::vector<float>{5, 5, -10, -10, static_cast<float>(-10 + e),
                                           static_cast<float>(-10 + 2 * e), 0}));
}

TEST(PidRegulatorFromTable, PlotRendersTheProfileProgressAndMeasurement) {
    orv::win::ManualClock clock;
    TableBench b;
    b.table(kValues, kTimes);
    const auto size = b.control()->rect();
    ASSERT_GT(size.width(), 0);

    // Hidden: nothing but the background colour.
    QImage hidden = b.paint();
    const QColor back(0xC0, 0xC0, 0xC0);
    int other = 0;
    for (int y = 0; y < hidden.height(); ++y)
        for (int x = 0; x < hidden.width(); ++x) other += hidden.pixelColor(x, y) != back;
    // A single differing pixel fails the test, including one left magenta because the background
    // was not painted fully.
    EXPECT_EQ(other, 0);

    b.put("ProcessVisible", orv::com::toVariantBool(true));
    b.pushInt(1, 1);
    clock.advance(10000);
    b.pushFloat(4, 100.0f);
    const QImage shown = b.paint();
    int green = 0, red = 0, black = 0;
    for (int y = 0; y < shown.height(); ++y)
        for (int x = 0; x < shown.width(); ++x) {
            const QColor c = shown.pixelColor(x, y);
            green += c == QColor(0, 255, 0);
            // Red is matched by a range, green and black exactly.
            red += c.red() > 200 && c.green() < 40 && c.blue() < 40;
            black += c == QColor(0, 0, 0);
        }
    EXPECT_GT(green, 20) << "the profile line";
    EXPECT_GT(red, 0) << "the measured value";
    EXPECT_GT(black, shown.width() * shown.height() / 3) << "the panel";
    // The measured value 100 sits at the top of the profile, halfway along.
    const int m = std::min(size.width(), size.height()) / 5;
    const QColor dot = shown.pixelColor(m + (size.width() - 2 * m) / 2, m);
    EXPECT_GT(dot.red(), 200);
}

// Equal values leave a profile with no height, so scaling by the difference of maximum and minimum
// would divide by zero. The line is expected on the middle row, and the table can still be
// started.
TEST(PidRegulatorFromTable, PlotOfAFlatProfile) {
    TableBench b;
    b.table({5, 5, 5}, {0, 1, 2});
    b.put("ProcessVisible", orv::com::toVariantBool(true));
    const QImage shown = b.paint();
    int green = 0;
    for (int x = 0; x < shown.width(); ++x) green += shown.pixelColor(x, shown.height() / 2) == QColor(0, 255, 0);
    EXPECT_GT(green, 10) << "a flat line across the middle";
    b.pushInt(1, 1);
    EXPECT_EQ(b.out(), (std::vector<float>{5}));
}

}  // namespace
