/*
 * Drives the signal-making and measuring programs through the control's dispatch methods and
 * compares what they produce with values worked out from the stand's known signals. A test starts
 * a program, sets numbered parameters and texts, then moves the clocks so that the step timer lets
 * the program act. Channel-making programs are checked by reading their virtual channel back from
 * the stand in sessions of the test's own. Meters are checked by emptying the control's result
 * queue. Settings therefore have to come before the clock moves, and a step has to pass before
 * output is looked for.
 */
#include <algorithm>
#include <cmath>
#include <numbers>

#include "platform/unit/tests/fixture.h"

using namespace orv;
using namespace orv::unit;
using namespace orv::unit::testing;
using com::Variant;

namespace {

class ProgramsTest : public UnitFixture {
protected:
    // A failed ASSERT leaves just this helper, so the calling test goes on without a running
    // program.
    void start(const char* program) { ASSERT_EQ(call(DISPID_StartProgram, {Variant(program)}), 0); }
    std::int32_t param(int index, double value) {
        return call(DISPID_SetParameter, {Variant(std::int32_t(index)), Variant(value)});
    }
    std::int32_t text(int index, const std::string& t) {
        return call(DISPID_SetParameterText, {Variant(std::int32_t(index)), Variant(t), Variant(0.0)});
    }

    // The newest count samples of a channel, and the time of the last one.
    std::vector<float> newest(int position, int count, double* time = nullptr) {
        // The helper returns a value, which rules out ASSERT here; a failed call is reported and
        // the block stays at zeros.
        auto session = stand->openSession();
        EXPECT_EQ(session->connect(), 0);
        const double t = session->currentTime(position);
        if (time) *time = t;
        std::vector<float> out(static_cast<std::size_t>(count));
        EXPECT_EQ(session->getData(position, 0, t, count, out.data()), 0);
        return out;
    }
    // Given the time that newest reports, this reads the block of another channel that ends at the
    // same moment, so samples pair up by position when both channels run at one frequency.
    std::vector<float> at(int position, double time, int count) {
        auto session = stand->openSession();
        EXPECT_EQ(session->connect(), 0);
        std::vector<float> out(static_cast<std::size_t>(count));
        EXPECT_EQ(session->getData(position, 0, time, count, out.data()), 0);
        return out;
    }
    int virtualChannels() const {
        int n = 0;
        for (const auto& c : stand->channels()) n += c.kind == dataserver::kKindVirtual;
        return n;
    }

    // One GetResult reply. There is room for three values because the Vibrometer reports three at
    // once.
    struct Got {
        std::int32_t code = 0, index = 0, count = 0;
        std::array<float, 3> values{};
    };
    // Takes results oldest first until GetResult answers index -1, its sign for an empty queue.
    // The array goes over as an address, so the capacity of 3 is what keeps the copy inside it.
    std::vector<Got> drain() {
        std::vector<Got> out;
        for (;;) {
            Got g;
            Variant r;
            control->callMethod(DISPID_GetResult, &r, &g.code, com::toIntPtr(g.values.data()), &g.index,
                                std::int32_t(3));
            if (g.index < 0) return out;
            g.count = r.i4();
            out.push_back(g);
        }
    }
};

TEST_F(ProgramsTest, FormulaChannelIsExactlyTheFormulaOfTheStandChannelsSamples) {
    start("ORVFormula");
    param(0, 1);
    EXPECT_EQ(text(10, "Двойной синус"), 0);
    EXPECT_EQ(text(14, "2*sin(x)"), 0);
    advance(50);   // the channel is made and starts following x
    advance(1000);
    const int out = channelPosition("Двойной синус");
    ASSERT_GE(out, 0);
    double t = 0;
    // 800 samples at 1000 Hz span 0.8 s, which fits into the second just advanced, so the block
    // holds nothing from before the channel existed.
    const auto y = newest(out, 800, &t);
    const auto x = at(channelPosition("x"), t, 800);
    for (std::size_t i = 0; i < x.size(); ++i)
        ASSERT_EQ(y[i], static_cast<float>(2.0 * std::sin(static_cast<double>(x[i])))) << i;
    EXPECT_EQ(stand->channels()[static_cast<std::size_t>(out)].frequency, 1000.0);

    // Channels with other characters in their names are named with '_'.
    EXPECT_EQ(text(14, "Вибрация_1/10 + 1"), 0);
    // The source now runs at 5000 Hz, so the 100 samples compared below cover 20 ms of the 200 ms
    // that follow.
    advance(50);
    advance(200);
    // A position is just an index into the stand's current list, so it is looked up afresh after
    // the formula has changed.
    const int again = channelPosition("Двойной синус");
    ASSERT_GE(again, 0);
    const auto z = newest(again, 100, &t);
    const auto v = at(channelPosition("Вибрация 1"), t, 100);
    for (std::size_t i = 0; i < v.size(); ++i)
        ASSERT_EQ(z[i], static_cast<float>(static_cast<double>(v[i]) / 10 + 1)) << i;

    // Fewer channels drop theirs.
    param(0, 0);
    // No clock moves between the call and this check: the channel has to go within SetParameter
    // itself.
    EXPECT_EQ(virtualChannels(), 0);
}

TEST_F(ProgramsTest, AnInvalidFormulaFailsWithAClearErrorAndLeavesNoVirtualChannel) {
    start("ORVFormula");
    param(0, 1);
    text(10, "Плохой");
    EXPECT_EQ(text(14, "x*3"), 0);
    // A valid formula comes first, so that the first bad one has a living channel to take away.
    advance(50);
    ASSERT_EQ(virtualChannels(), 1);

    struct Case {
        const char* formula;
        const char* says;
    } cases[] = {{"2*sin(", "2*sin("}, {"2*y", "y"}, {"x + fast", "different sampling frequencies"}};
    for (const auto& c : cases) {
        EXPECT_EQ(text(14, c.formula), kRefused) << c.formula;
        // Read before the clock moves, since a step may put another message in its place. The text
        // has to name the formula, the offending part and the channel.
        const std::string error = control->GetLastError();
        EXPECT_NE(error.find("formula"), std::string::npos) << error;
        EXPECT_NE(error.find(c.says), std::string::npos) << error;
        EXPECT_NE(error.find("Плохой"), std::string::npos) << error;
        advance(200);
        EXPECT_EQ(virtualChannels(), 0) << c.formula;
    }
}

TEST_F(ProgramsTest, TheProgramAndItsChannelsGoWithTheControlsWindow) {
    start("ORVFormula");
    // Records lie ten apart: 10 and 14 are the first channel's name and formula, 20 is the second
    // one's name. The second gets no formula here and is still expected to exist.
    param(0, 2);
    text(14, "x");
    text(20, "второй");
    advance(50);
    EXPECT_EQ(virtualChannels(), 2);
    // TearDown closes the control once more, so Close has to bear a second call.
    control->Close();
    EXPECT_FALSE(control->running());
    EXPECT_EQ(virtualChannels(), 0);
}

TEST_F(ProgramsTest, AFormulaChannelTakesItsLevelsAndAFormulaWithoutChannelsRunsAt1000Hz) {
    start("ORVFormula");
    param(0, 1);
    EXPECT_EQ(param(12, 250), 0);   // the maximum level
    EXPECT_EQ(param(13, 0.5), 0);   // the reference level, not a sample period
    text(14, "4/2");
    advance(50);
    advance(500);
    // No name was set, so the channel is found under its default one.
    const int out = channelPosition("Канал");
    ASSERT_GE(out, 0);
    const auto channel = stand->channels()[static_cast<std::size_t>(out)];
    EXPECT_EQ(channel.frequency, 1000.0);
    EXPECT_EQ(channel.maxLevel, 250.0);
    // The minimum is not set by a parameter of its own: it mirrors the maximum, 250 giving -250.
    EXPECT_EQ(channel.minLevel, -250.0);
    EXPECT_EQ(channel.reference, 0.5);
    EXPECT_EQ(newest(out, 400), std::vector<float>(400, 2.f));
    EXPECT_EQ(param(13, std::nan("")), kRefused);
}

// The largest magnitude of a block of samples.
float peakOf(const std::vector<float>& v) {
    float m = 0;
    for (float s : v) m = std::max(m, std::fabs(s));
    return m;
}

TEST_F(ProgramsTest, FilterChannelGivesEachResponseAndFilterOfItsSource) {
    // x is a 7 Hz sine of amplitude 2 sampled at 1000 Hz; dc a constant 1.5.
    constexpr double w = 2 * 3.14159265358979 * 7;
    // Offsets count from parameter 10. Offset 1 picks the derivative or integral, 2 and 3 switch
    // on and tune the high-pass, 4 and 5 the low-pass, 6 is the envelope and 7 the integration
    // time.
    struct Case {
        const char* what;
        const char* source;
        std::vector<std::pair<int, double>> settings;  // offset from the base, value
        // With w about 43.98, the derivative of 2*sin(wt) peaks at 2w, about 87.96, and the
        // integral at 2/w, about 0.0455. The filters fall with the square of the frequency ratio:
        // 7 Hz through a 1 Hz low-pass leaves 2/49. The constant 1.5 integrated with a time of 0.5
        // s settles at 0.75.
        double peak;
        double tolerance;     // relative
        // Used for the envelope, which must stay near the peak instead of swinging through zero as
        // the derivative does.
        double least = -1e9;  // no sample of the last half second lies below this
    } cases[] = {
        {"the signal itself", "x", {}, 2.0, 0.01},
        {"first derivative", "x", {{1, 1}}, 2 * w, 0.02},
        {"second derivative", "x", {{1, 2}}, 2 * w * w, 0.02},
        {"first integral", "x", {{1, 3}, {7, 0.5}}, 2 / w, 0.02},
        {"second integral", "x", {{1, 4}, {7, 0.5}}, 2 / (w * w), 0.05},
        {"low-pass at 1 Hz", "x", {{4, 1}, {5, 1}}, 2.0 / 49, 0.05},
        {"high-pass at 50 Hz", "x", {{2, 1}, {3, 50}}, 2.0 * 49 / 2500, 0.05},
        {"envelope of the derivative", "x", {{1, 1}, {6, 1}}, 2 * w, 0.02, 0.9 * 2 * w},
        {"high-pass takes away a constant", "dc", {{2, 1}, {3, 5}}, 0.0, 0.0},
        {"an integral forgets with its time", "dc", {{1, 3}, {7, 0.5}}, 0.75, 0.01},
    };
    start("filtrdiff");
    for (const auto& c : cases) {
        param(0, 1);  // a fresh record with the defaults
        param(10, channelPosition(c.source));
        for (const auto& [offset, value] : c.settings) EXPECT_EQ(param(10 + offset, value), 0) << c.what;
        text(19, "Фильтр");
        advance(50);
        // Eight seconds are sixteen integration times of 0.5 s.
        advance(8000);  // long enough for filters and integrals to settle
        const int out = channelPosition("Фильтр");
        ASSERT_GE(out, 0) << c.what;
        // 500 samples are half a second, or 3.5 periods of x, so the block holds both extremes of
        // the sine.
        const auto y = newest(out, 500);
        // The absolute 1e-3 carries the case whose expected peak is 0, where a relative tolerance
        // would allow nothing.
        EXPECT_NEAR(peakOf(y), c.peak, c.peak * c.tolerance + 1e-3) << c.what;
        EXPECT_GE(*std::min_element(y.begin(), y.end()), c.least) << c.what;
        EXPECT_EQ(stand->channels()[static_cast<std::size_t>(out)].frequency, 1000.0) << c.what;
        // Removes the channel, so the next case cannot find this one under the same name.
        param(0, 0);
    }
}

TEST_F(ProgramsTest, FilterSettingsThatCannotWorkAreRefusedOrSaidAndMakeNoChannel) {
    start("filtrdiff");
    param(0, 1);
    param(10, channelPosition("x"));
    text(19, "Фильтр");
    // Operations run from 0 to 4, so 5 and -1 fall just outside. The others are a zero high-pass
    // cut-off, a negative low-pass cut-off and a negative integration time.
    for (const auto& [index, value] : {std::pair{11, 5.0}, {11, -1.0}, {13, 0.0}, {15, -2.0}, {17, -1.0}}) {
        EXPECT_EQ(param(index, value), kRefused) << index << " " << value;
        EXPECT_NE(control->GetLastError().find("Фильтр"), std::string::npos);
    }
    // A cut-off at or above half the sampling frequency makes no channel.
    param(14, 1);
    // x is sampled at 1000 Hz, so the limit is 500 and 600 lies above it. The message is looked
    // for after a step, not in the call's result.
    param(15, 600);
    advance(50);
    EXPECT_EQ(channelPosition("Фильтр"), -1);
    EXPECT_NE(control->GetLastError().find("half the channel's sampling frequency"), std::string::npos);

    // A source that does not exist makes no channel and says so.
    param(15, 100);
    // The cut-off is back in range, which leaves the source as the one thing wrong.
    param(10, 99);
    advance(50);
    EXPECT_EQ(channelPosition("Фильтр"), -1);
    EXPECT_NE(control->GetLastError().find("99"), std::string::npos);
}

TEST_F(ProgramsTest, VoltMeterDCMeasuresTheMeanOfEachRow) {
    start("VoltMeterDC");
    // Parameter -1 sets the number of rows and -2 selects the row that the following settings go
    // to, so the selection has to come first.
    param(-1, 3);
    param(-2, 0);
    param(0, channelPosition("dc"));
    param(-2, 1);
    param(0, channelPosition("x"));
    param(1, 1);  // 1 s: seven whole periods
    // Row 2 has no channel and measures nothing.
    advance(250);
    // The stand's clock starts at 5 s, so a full second of signal lies behind the measurement
    // although just 250 ms pass here.
    const auto got = drain();
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0].index, 0);
    EXPECT_FLOAT_EQ(got[0].values[0], 1.5f);
    EXPECT_EQ(got[1].index, 1);
    EXPECT_NEAR(got[1].values[0], 0.0, 1e-3);
    EXPECT_EQ(got[0].count, 1);

    // A row outside the list is refused.
    EXPECT_EQ(param(-2, 3), kRefused);
    // A refused selection does not fall back to row 1: the setting after it is refused too.
    EXPECT_LT(param(0, 1), 0);
}

TEST_F(ProgramsTest, VoltMeterGivesRmsPeakAmplitudeAndDecibels) {
    start("VoltMeter");
    const int x = channelPosition("x");
    // For an amplitude of 2 the RMS is 2/sqrt(2), about 1.414. On scale 1 the same RMS reads
    // 20*log10(1.414), about 3.01 dB, which is relative to a level of 1.
    struct Case {
        int measure, scale;
        double expected;
    } cases[] = {{0, 0, 2 / std::numbers::sqrt2}, {1, 0, 2.0}, {2, 0, 2.0}, {0, 1, 20 * std::log10(std::numbers::sqrt2)}};
    param(-1, 4);
    for (int row = 0; row < 4; ++row) {
        param(-2, row);
        param(0, x);
        param(1, 1);
        param(2, cases[row].measure);
        param(3, cases[row].scale);
    }
    advance(250);
    const auto got = drain();
    ASSERT_EQ(got.size(), 4u);
    for (int row = 0; row < 4; ++row) EXPECT_NEAR(got[static_cast<std::size_t>(row)].values[0], cases[row].expected, 5e-3) << row;
}

TEST_F(ProgramsTest, VibrometerGivesAccelerationVelocityAndDisplacement) {
    start("Vibrometer");
    param(-1, 1);
    param(-2, 0);
    param(0, channelPosition("Вибрация 1"));
    param(1, 1);
    param(2, 0);  // peak
    param(7, 0);  // 2 - 200 Hz
    advance(250);
    const auto got = drain();
    ASSERT_EQ(got.size(), 1u);
    // At 50 Hz w is about 314.16. An acceleration of 10 m/s² then gives a velocity of 10/w, about
    // 31.8 mm/s, and a displacement of 10/w², about 101.3 µm, hence the factors 1e3 and 1e6. The
    // tolerance is 6 percent for the three values.
    const double w = 2 * std::numbers::pi * 50;
    EXPECT_NEAR(got[0].values[0], 10.0, 0.6);
    EXPECT_NEAR(got[0].values[1], 10.0 / w * 1e3, 0.06 * 10.0 / w * 1e3);
    EXPECT_NEAR(got[0].values[2], 10.0 / (w * w) * 1e6, 0.06 * 10.0 / (w * w) * 1e6);
    EXPECT_EQ(got[0].count, 3);
}

}  // namespace
