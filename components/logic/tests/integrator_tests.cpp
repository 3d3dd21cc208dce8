#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "components/logic/common/averaging.h"
#include "components/logic/tests/block_testing.h"
#include "framework/testing/harness.h"
#include "platform/win/clock.h"

using namespace orv::proto;
using logictest::floats;
using orv::com::Variant;
using orv::testing::ComponentBench;

namespace {

// ---- integrator --------------------------------------------------------------------

struct IntegratorBench : ComponentBench {
    IntegratorBench() : ComponentBench("OrvIntegrator") {
        feed(1);
        feed(2, OUT_BOOL, VALUE_INT);
        capture(3);
    }
};

TEST(Integrator, SumsEveryArrivalAndSendsTheTotal) {
    IntegratorBench b;
    ASSERT_TRUE(b.ok()) << b.error();
    for (float v : {1.0f, 2.0f, 3.0f}) b.pushFloat(1, v);
    EXPECT_EQ(floats(b.sent(3)), (std::vector<float>{1, 3, 6}));
    EXPECT_EQ(b.sent(3).back().text, b.component()->sHelpString);
    EXPECT_EQ(b.sent(3).back().valueType, VALUE_FLOAT);
    EXPECT_EQ(b.component()->Caption.rfind("Интегратор_", 0), 0u);
}

TEST(Integrator, ResetOnlyWithExactlyOne) {
    struct Case {
        std::int32_t reset;
        float next;  // what the value 5 then sends after 10 was summed
    };
    for (const Case c : {Case{1, 5.0f}, Case{0, 15.0f}, Case{2, 15.0f}, Case{-1, 15.0f}}) {
        IntegratorBench b;
        b.pushFloat(1, 10.0f);
        b.clearSent();
        b.pushInt(2, c.reset);
        EXPECT_TRUE(b.sent(3).empty()) << "a reset sends nothing";
        b.pushFloat(1, 5.0f);
        EXPECT_EQ(b.lastFloat(3), c.next) << "reset " << c.reset;
    }
}

TEST(Integrator, RunAndEditSwitchesStartTheSumAgain) {
    IntegratorBench b;
    b.pushFloat(1, 7.0f);
    b.run();
    b.pushFloat(1, 1.0f);
    EXPECT_EQ(b.lastFloat(3), 1.0f);
    b.run(false);
    b.pushFloat(1, 2.0f);
    EXPECT_EQ(b.lastFloat(3), 2.0f);
}

TEST(Integrator, AnIntegerArrivesAsItsValue) {
    ComponentBench b("OrvIntegrator");
    b.feed(1, OUT_BOOL, VALUE_INT);
    b.capture(3);
    b.pushInt(1, 4);
    b.pushInt(1, 1);
    EXPECT_EQ(b.lastFloat(3), 5.0f);
}

TEST(Integrator, PinsAndAPullThatGetsNoAnswer) {
    IntegratorBench b;
    const auto& pins = b.component()->m_pins;
    ASSERT_EQ(pins.size(), 3u);  // no property-manager pin
    EXPECT_EQ(pins[1].name, "Сброс");
    EXPECT_EQ(pins[1].pinType, IN_BOOL);
    EXPECT_EQ(pins[2].direction, PIN_OUTPUT);
    EXPECT_FALSE(pins[2].flagB);
    b.pushFloat(1, 3.0f);
    b.clearSent();
    Variant r;
    b.control()->callMethod(DISPID_GetUncertainData, &r, std::int32_t(0), std::int32_t(1), std::int32_t(3));
    EXPECT_TRUE(b.sent(3).empty());
}

// ---- time averaging -------------------------------------------------------------------

// The clock first: the period timer is armed on it at the run start.
struct AverageBench {
    orv::win::ManualClock clock;
    ComponentBench b{"OrvTimeAverage"};
    AverageBench() {
        b.feed(1);
        b.feed(3);
        b.capture(2);
    }
};

TEST(TimeAverage, SendsTheMeanOfEachPeriodAndNothingForAnEmptyOne) {
    AverageBench a;
    auto& b = a.b;
    ASSERT_TRUE(b.ok()) << b.error();
    b.run();
    for (float v : {1.0f, 2.0f, 3.0f}) b.pushFloat(1, v);
    a.clock.advance(999);
    EXPECT_TRUE(b.sent(2).empty());
    a.clock.advance(1);
    EXPECT_EQ(floats(b.sent(2)), (std::vector<float>{2.0f}));
    EXPECT_EQ(b.sent(2).back().text, b.component()->sHelpString);
    a.clock.advance(1000);  // a period without values
    EXPECT_EQ(b.sent(2).size(), 1u);
    b.pushFloat(1, 10.0f);  // the next period starts empty
    a.clock.advance(1000);
    EXPECT_EQ(b.lastFloat(2), 10.0f);
}

TEST(TimeAverage, TypeTextsAndResults) {
    struct Case {
        const char* put;
        const char* reads;
        std::vector<float> values;
        float expected;
    };
    // A text that names no type is refused and the type stays the mean.
    const Case cases[] = {
        {"САЗ", "САЗ", {3, 4}, 3.5f},
        {"СКЗ", "СКЗ", {3, 4}, std::sqrt(12.5f)},
        {"скз", "САЗ", {3, 4}, 3.5f},
        {"саз", "САЗ", {-2, 2}, 0.0f},
        {"", "САЗ", {1}, 1.0f},
    };
    for (const auto& c : cases) {
        AverageBench a;
        auto& b = a.b;
        const bool known = c.put == std::string(c.reads);
        EXPECT_EQ(b.put("AverageType", std::string(c.put)) == orv::com::S_OK, known) << c.put;
        EXPECT_EQ(b.get("AverageType"), Variant(std::string(c.reads))) << c.put;
        b.run();
        for (float v : c.values) b.pushFloat(1, v);
        a.clock.advance(1000);
        EXPECT_EQ(b.lastFloat(2), c.expected) << c.put;
    }
}

TEST(TimeAverage, ATimeOnItsPinRestartsThePeriod) {
    AverageBench a;
    auto& b = a.b;
    b.run();
    b.pushFloat(1, 4.0f);
    a.clock.advance(600);
    b.pushFloat(3, 2.5f);
    EXPECT_EQ(b.get("AverageTime"), Variant(2.5f));
    a.clock.advance(2499);
    EXPECT_TRUE(b.sent(2).empty());
    a.clock.advance(1);
    EXPECT_EQ(b.lastFloat(2), 4.0f);  // values of the interrupted period are kept
}

TEST(TimeAverage, NonPositiveOrUnusableTimesAreRefused) {
    const float refused[] = {0.0f, -1.0f, 0.0004f, std::numeric_limits<float>::quiet_NaN(),
                             std::numeric_limits<float>::infinity(), 3.0e6f};
    for (float t : refused) {
        AverageBench a;
        auto& b = a.b;
        b.put("AverageTime", 0.5f);
        EXPECT_LT(b.put("AverageTime", t), 0) << t;
        b.run();
        b.pushFloat(3, t);
        EXPECT_EQ(b.get("AverageTime"), Variant(0.5f)) << t;
        b.pushFloat(1, 8.0f);
        a.clock.advance(500);
        EXPECT_EQ(b.lastFloat(2), 8.0f) << "the period goes on with the time it had: " << t;
    }
}

TEST(TimeAverage, WritingTheTimeWhileStoppedArmsNothing) {
    AverageBench a;
    auto& b = a.b;
    b.put("AverageTime", 0.25f);
    b.pushFloat(1, 1.0f);
    a.clock.advance(1000);
    EXPECT_TRUE(b.sent(2).empty());
    b.run();
    b.pushFloat(1, 6.0f);
    a.clock.advance(250);
    EXPECT_EQ(b.lastFloat(2), 6.0f);
}

TEST(TimeAverage, RunAndEditSwitchesDiscardTheCollectedValues) {
    AverageBench a;
    auto& b = a.b;
    b.run();
    b.pushFloat(1, 100.0f);
    b.run(false);
    a.clock.advance(5000);
    EXPECT_TRUE(b.sent(2).empty()) << "no period runs in edit mode";
    b.run();
    b.pushFloat(1, 1.0f);
    a.clock.advance(1000);
    EXPECT_EQ(floats(b.sent(2)), (std::vector<float>{1.0f}));
}

TEST(TimeAverage, ManyValuesInOnePeriod) {
    AverageBench a;
    auto& b = a.b;
    b.run();
    for (int i = 0; i < 20000; ++i) b.pushFloat(1, (i % 2) ? 3.0f : 1.0f);
    a.clock.advance(1000);
    EXPECT_EQ(b.lastFloat(2), 2.0f);
}

TEST(TimeAverage, PinsPersistenceAndStoredData) {
    AverageBench a;
    auto& b = a.b;
    const auto& pins = b.component()->m_pins;
    ASSERT_EQ(pins.size(), 4u);
    EXPECT_EQ(pins[2].name, "Время");
    EXPECT_FALSE(pins[2].flagA);
    EXPECT_EQ(pins[3].pinType, IN_MANAGE);

    b.put("AverageTime", 2.0f);
    b.put("AverageType", std::string("СКЗ"));
    CPropertyBag bag;
    b.control()->Save(bag);
    ASSERT_NE(bag.find("Время усреднения"), nullptr);
    EXPECT_EQ(bag.find("Время усреднения")->value, Variant(2.0f));
    EXPECT_EQ(bag.find("Тип усреднения")->value, Variant(std::int32_t(1)));

    // Stored data from elsewhere: a time that gives no period, a type 2.
    CPropertyBag stored;
    stored.add("Время усреднения", Variant(-3.0f));
    stored.add("Тип усреднения", Variant(std::int32_t(2)));
    b.control()->Load(stored);
    EXPECT_EQ(b.get("AverageTime"), Variant(1.0f));
    EXPECT_EQ(b.get("AverageType"), Variant(std::string("СКЗ")));
    b.run();
    for (float v : {3.0f, 4.0f}) b.pushFloat(1, v);
    a.clock.advance(1000);
    EXPECT_EQ(b.lastFloat(2), std::sqrt(12.5f)) << "a type shown as СКЗ computes the root mean square";
}

TEST(PeriodValues, GivesWhatTheListOfValuesGives) {
    const std::vector<std::vector<float>> lists = {{1, 2, 3}, {0.1f, 0.2f, 0.7f, 1e7f, -1e7f}, {-5}, {1e-3f, 2e-3f}};
    for (const auto& list : lists) {
        orv::logic::PeriodValues p;
        float sum = 0, squares = 0;
        for (float x : list) {
            p.add(x);
            sum += x;
            squares += x * x;
        }
        const float n = static_cast<float>(list.size());
        EXPECT_EQ(p.result(false), sum / n);
        EXPECT_EQ(p.result(true), std::sqrt(squares / n));
    }
    EXPECT_EQ(orv::logic::PeriodValues().result(false), 0.0f);
}

TEST(PeriodValues, PeriodsOfTimes) {
    using orv::logic::PeriodMs;
    EXPECT_EQ(PeriodMs(1.0f), 1000u);
    EXPECT_EQ(PeriodMs(2.5f), 2500u);
    EXPECT_EQ(PeriodMs(0.0015f), 1u);  // truncated
    EXPECT_EQ(PeriodMs(2000000.0f), 2000000000u);
    EXPECT_FALSE(PeriodMs(0.0009f));
    EXPECT_FALSE(PeriodMs(2147484.0f));
    EXPECT_FALSE(PeriodMs(-0.0f));
}

}  // namespace
