// The generator program's own rules: what it accepts, what it refuses and
// why, and the sum it renders.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

#include "platform/unit/programs/dacgenerator.h"

using orv::unit::dac::Output;
using orv::unit::dac::ParseSampleText;

namespace {

// Sets parameters in order; the first refusal's reason, or "".
std::string Set(Output& o, std::initializer_list<std::pair<int, double>> params) {
    std::string error;
    // Pairs after the first refusal are not sent, so a case's order decides which reason is
    // reported.
    for (const auto& [i, v] : params)
        if (!o.SetParameter(i, v, error)) return error;
    return {};
}

std::vector<float> Render(Output& o, int count, double fs = 1000) {
    // The 99 marks samples that Render leaves unwritten: they would fail the silence checks
    // instead of passing as zeros.
    std::vector<float> out(static_cast<std::size_t>(count), 99.0f);
    // Each call starts at sample 0, so the phase does not depend on earlier renders.
    o.Render(0, count, fs, out.data(), {});
    return out;
}

TEST(DacProgram, AFileIsNumbersOneALine) {
    struct Case {
        const char* text;
        std::vector<float> samples;  // empty: refused
        const char* reason;
    };
    const Case cases[] = {
        {"1\n2.5\n-3\n", {1, 2.5f, -3}, ""},
        {"1\r\n 2 \r\n\r\n\n", {1, 2}, ""},
        {"1\n\n2\n", {}, "line 2 is empty"},
        {"1\nabc\n", {}, "line 2 is not a number"},
        {"1 2\n", {}, "line 1 is not a number"},
        {"1e400\n", {}, "line 1 holds a number out of range"},
        {"nan\n", {}, "line 1 holds a number out of range"},
        {"", {}, "the file holds no numbers"},
        {"\n\n", {}, "the file holds no numbers"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        // The 42 shows two things: a refused text leaves the vector alone, and an accepted one
        // replaces its contents instead of appending.
        std::vector<float> samples = {42};
        const std::string why = ParseSampleText(c.text, samples);
        // Only as many characters as the expected reason has are compared. An empty reason would
        // match any message, so the next check is the one that proves an accepted text gives none.
        EXPECT_EQ(why.substr(0, std::string(c.reason).size()), c.reason);
        EXPECT_EQ(why.empty(), c.samples.size() > 0);
        if (c.samples.empty())
            EXPECT_EQ(samples, std::vector<float>{42});  // left as it was
        else
            EXPECT_EQ(samples, c.samples);
    }
}

TEST(DacProgram, RefusesWhatCannotPlayWithTheReason) {
    struct Case {
        std::initializer_list<std::pair<int, double>> params;
        const char* reason;
    };
    // In these lists 0 chooses the kind that the following parameters belong to, and 256 applies
    // it. The linear sweep case divides 1100 - 100 by a speed of 0, which gives no finite time.
    const Case cases[] = {
        {{{1, 100}}, "no signal kind chosen"},
        {{{0, 14}}, "no signal kind 14"},
        {{{0, 1}, {20, 5}}, "signal kind 1 has no parameter 20"},
        // The input-fed kind takes its channel and coefficient at 43 and 44 only.
        {{{0, 12}, {35, 1}}, "signal kind 12 has no parameter 35"},
        {{{0, 12}, {36, 0.5}}, "signal kind 12 has no parameter 36"},
        {{{0, 1}, {1, INFINITY}}, "parameter 1 is not a finite number"},
        {{{0, 5}, {1, 0}, {6, 1000}, {4, 2}, {256, 0}}, "a logarithmic sweep needs start and end"},
        {{{0, 4}, {1, 100}, {6, 1100}, {4, 0}, {256, 0}}, "the sweep's start, end and speed give no finite"},
        {{{0, 7}, {256, 0}}, "no file to play"},
        {{{0, 13}, {38, 6}, {256, 0}}, "a Barker code is 2, 3, 4, 5, 7, 11 or 13 chips long"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.reason);
        Output o;
        const std::string why = Set(o, c.params);
        EXPECT_EQ(why.substr(0, std::string(c.reason).size()), c.reason) << why;
        // Nothing refused is played.
        o.SetStarted(true);
        // The output has been started by now, so the zeros cannot be put down to its being
        // stopped.
        for (float v : Render(o, 100)) ASSERT_EQ(v, 0.0f);
    }
}

TEST(DacProgram, TheOutputIsTheSumOfTheAppliedKindsWhileStarted) {
    Output o;
    // Kind 1 is a 50 Hz sine of level 1 with offset 0.5, kind 8 a 120 Hz sine of level 2. Each
    // list of values ends with its own 256, since the next 0 moves on to another kind.
    ASSERT_EQ(Set(o, {{0, 1}, {1, 50}, {2, 1}, {5, 0.5}, {256, 0}, {0, 8}, {20, 120}, {21, 2}, {22, 0}, {256, 0}}), "");
    // Applied but not started: silence.
    for (float v : Render(o, 10)) ASSERT_EQ(v, 0.0f);
    // 255 starts the output, as 127 stops it further down.
    ASSERT_EQ(Set(o, {{255, 0}}), "");
    const auto both = Render(o, 1000);
    for (int n = 0; n < 1000; ++n) {
        const double t = n / 1000.0;
        // At n = 5, t is 0.005: the first sine is at its peak of 1, the offset adds 0.5 and the
        // second gives 2 * sin(1.2 * pi) = -1.176, so about 0.324 is expected.
        const double expected = std::sin(2 * std::numbers::pi * 50 * t) + 0.5 + 2 * std::sin(2 * std::numbers::pi * 120 * t);
        ASSERT_NEAR(both[static_cast<std::size_t>(n)], expected, 1e-4) << n;
    }
    // One kind taken off: the other goes on; stopped: silence.
    ASSERT_EQ(Set(o, {{0, 8}, {128, 0}}), "");
    // Kind 8 was chosen again before 128, so the removal touches that kind alone.
    EXPECT_FALSE(o.Applied(8));
    EXPECT_TRUE(o.Applied(1));
    ASSERT_EQ(Set(o, {{127, 0}}), "");
    for (float v : Render(o, 10)) ASSERT_EQ(v, 0.0f);
}

TEST(DacProgram, ASweepThatCanNoLongerPlayIsTakenOffTheOutput) {
    Output o;
    // A logarithmic sweep from 10 to 1000 is playable, so it is applied and started in one go.
    ASSERT_EQ(Set(o, {{0, 5}, {1, 10}, {6, 1000}, {2, 1}, {3, 1}, {4, 2}, {256, 0}, {255, 0}}), "");
    EXPECT_TRUE(o.Applied(5));
    // Kind 5 is still the chosen one, so a bare index 1 reaches its start frequency. A start of 0
    // leaves end / start without a finite value.
    EXPECT_NE(Set(o, {{1, 0}}), "");
    EXPECT_FALSE(o.Applied(5));
    for (float v : Render(o, 100)) ASSERT_EQ(v, 0.0f);
}

TEST(DacProgram, EveryKindRendersFiniteSamplesWithinItsLevel) {
    // Each kind with level 1 (and no offset) alone on the output.
    struct Case {
        int kind;
        std::initializer_list<std::pair<int, double>> params;
        // Upper bound for the absolute value of a sample.
        double peak;
    };
    const Case cases[] = {
        {2, {{8, 100}, {9, 1}, {10, 10}, {11, 3}}, 1},
        {3, {{12, 1}, {13, 0}, {14, 1000}, {15, 0}}, 1},
        {3, {{12, 1}, {13, 100}, {14, 1000}, {15, 1}}, 1},
        {3, {{12, 1}, {13, 100}, {14, 1000}, {15, 2}}, 1},
        {3, {{12, 1}, {13, 100}, {14, 1000}, {15, 3}}, 1},
        {4, {{1, 10}, {6, 1000}, {2, 1}, {3, 1}, {4, 500}}, 1},
        {5, {{1, 10}, {6, 1000}, {2, 1}, {3, 0}, {4, 600}}, 1},
        {6, {{16, 100}, {17, 1}, {18, 0}, {19, 0.3}}, 1},
        {9, {{23, 1000}, {24, 1}, {25, 10}, {26, 0}}, 1},
        {10, {{27, 1000}, {28, 1}, {29, 10}, {30, 100}}, 1},
        {11, {{31, 100}, {32, 1}, {33, 0}, {34, 2}, {35, 1}}, 1},
        {13, {{37, 1}, {38, 13}, {39, 2000}, {40, 500}, {41, 1}, {42, 3}}, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.kind);
        Output o;
        std::string error;
        ASSERT_TRUE(o.SetParameter(0, c.kind, error));
        for (const auto& [i, v] : c.params) ASSERT_TRUE(o.SetParameter(i, v, error)) << error;
        ASSERT_TRUE(o.SetParameter(256, 0, error)) << error;
        o.SetStarted(true);
        // One second at 20000 samples a second. By the formulas in sweep.cpp the linear sweep
        // lasts 990 / 500 = 1.98 s and is cut off midway, while the logarithmic one takes about
        // 0.66 s and runs out within the render.
        const auto out = Render(o, 20000, 20000);
        double peak = 0;
        for (float v : out) {
            ASSERT_TRUE(std::isfinite(v));
            peak = std::max(peak, std::fabs(static_cast<double>(v)));
        }
        // The factor leaves room for float rounding. The lower bound below catches a silent kind,
        // which would otherwise pass as finite and within its level.
        EXPECT_LE(peak, c.peak * 1.0001);
        EXPECT_GT(peak, 0.05);
    }
}

}  // namespace
