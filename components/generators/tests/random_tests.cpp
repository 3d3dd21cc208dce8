// The random number source: its draws from an engine of the test's own, and
// the component through its plugin on the system's random source.
#include <QCoreApplication>

#include <chrono>
#include <thread>

#include "components/generators/common/randomsource.h"
#include "components/generators/tests/gentest.h"
#include "platform/win/clock.h"

using namespace gentest;
using namespace orv::proto;
using orv::gen::RandomSource;

namespace {

TEST(RandomSource, EveryDrawLiesInTheRangeWhateverTheEngineGives) {
    struct Case {
        float a, b;
    };
    const std::uint32_t numbers[] = {0u, 1u, 0x80000000u, 0xFFFFFFFEu, 0xFFFFFFFFu};
    for (const Case c : {Case{-1, 1}, Case{5, 5.5f}, Case{0, 1e-30f}, Case{1e6f, 1e6f + 0.125f}}) {
        for (std::uint32_t r : numbers) {
            SCOPED_TRACE(std::to_string(c.a) + " " + std::to_string(c.b) + " " + std::to_string(r));
            RandomSource source([r] { return r; }, c.a, c.b);
            const float v = source.Draw();
            EXPECT_GE(v, c.a);
            EXPECT_LT(v, c.b);
        }
    }
    RandomSource zero([] { return 0u; }, 5, 5.5f);
    EXPECT_EQ(zero.Draw(), 5.0f);
}

TEST(RandomSource, ARangeThatIsNoRangeIsRefusedAndTheOldOneKept) {
    RandomSource source([] { return 0x80000000u; }, -1, 1);
    struct Case {
        float a, b;
    };
    for (const Case c : {Case{2, 1}, Case{1, 1}, Case{NAN, 1}, Case{0, INFINITY}}) {
        EXPECT_FALSE(source.SetRange(c.a, c.b));
        EXPECT_EQ(source.Minimum(), -1.0f);
        EXPECT_EQ(source.Maximum(), 1.0f);
    }
    EXPECT_TRUE(source.SetRange(2, 4));
    EXPECT_EQ(source.Draw(), 3.0f);
}

// Values sent by the component while the clock is moved by hand, with the clock's time of each.
struct Timed {
    std::int64_t at;
    float value;
};

class RandomTest : public ::testing::Test {
protected:
    orv::win::ManualClock clock{1000};
    ComponentBench bench{"ORVRandomFloat"};
    void SetUp() override {
        ASSERT_TRUE(bench.ok()) << bench.error();
        bench.feed(1, OUT_BOOL, VALUE_INT);
        bench.capture(2);
    }
    // Moves the clock on by ms in steps, giving the worker time to look at it.
    std::vector<Timed> advance(std::int64_t ms, std::int64_t step = 100) {
        std::vector<Timed> got;
        for (std::int64_t t = 0; t < ms; t += step) {
            clock.advance(step);
            for (int i = 0; i < 4; ++i) {
                std::this_thread::sleep_for(std::chrono::milliseconds(3));
                QCoreApplication::processEvents();
            }
            for (std::size_t k = seen; k < bench.sent(2).size(); ++k)
                got.push_back({clock.nowMs(), bench.sent(2)[k].asFloat()});
            seen = bench.sent(2).size();
        }
        return got;
    }
    std::size_t seen = 0;
};

TEST_F(RandomTest, OutsideARunAValueOnTheSwitchSendsOneValueInTheRange) {
    bench.put("MaximumOfDistribution", Variant(5.5f));
    bench.put("MinimumOfDistribution", Variant(5.0f));
    for (int i = 0; i < 200; ++i) bench.pushInt(1, i % 2);
    ASSERT_EQ(bench.sent(2).size(), 200u);
    for (const auto& s : bench.sent(2)) {
        ASSERT_GE(s.asFloat(), 5.0f);
        ASSERT_LT(s.asFloat(), 5.5f);
        ASSERT_EQ(s.valueType, VALUE_FLOAT);
    }
}

TEST_F(RandomTest, InARunValuesComeAtMostTenSecondsApart) {
    bench.put("Activate", Variant(orv::com::VariantBool::True));
    EXPECT_TRUE(advance(1000).empty());  // switched on outside a run: nothing yet
    bench.run();
    const auto got = advance(40000);
    ASSERT_GE(got.size(), 4u);
    std::int64_t previous = 1000 + 1000;  // the run started here
    for (const auto& g : got) {
        EXPECT_GE(g.value, -1.0f);
        EXPECT_LT(g.value, 1.0f);
        EXPECT_LE(g.at - previous, 10000 + 200);
        previous = g.at;
    }
    // The edit switch stops it.
    bench.run(false);
    EXPECT_TRUE(advance(12000, 1000).empty());
}

// Draws keep the last range whose minimum lies below its maximum; either end may be set first.
TEST_F(RandomTest, ARangeWithTheMinimumNotBelowTheMaximumIsNotDrawnFrom) {
    struct Case {
        float minimum, maximum;  // put in this order
        float from, to;          // what the draws then lie in
    };
    for (const Case c : {Case{2, 1, -1, 1}, Case{2, 3, 2, 3}, Case{4, 4, 2, 4}, Case{3.5f, 4, 3.5f, 4}}) {
        SCOPED_TRACE(std::to_string(c.minimum) + " " + std::to_string(c.maximum));
        bench.put("MinimumOfDistribution", Variant(c.minimum));
        bench.put("MaximumOfDistribution", Variant(c.maximum));
        EXPECT_EQ(bench.get("MinimumOfDistribution").to<float>(), c.minimum);
        bench.clearSent();
        for (int i = 0; i < 50; ++i) bench.pushInt(1, 0);
        ASSERT_EQ(bench.sent(2).size(), 50u);
        for (const auto& s : bench.sent(2)) {
            ASSERT_GE(s.asFloat(), c.from);
            ASSERT_LT(s.asFloat(), c.to);
        }
    }
}

}  // namespace
