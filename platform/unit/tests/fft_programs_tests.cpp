// The spectrum programs against a direct DFT of the stand's samples. The
// fixtures' lines sit on whole bins far enough apart that each line's
// windowed bins do not overlap, so the levels do not depend on where a frame
// starts and any run of the channel's samples is the oracle.
#include <cmath>
#include <complex>
#include <limits>
#include <filesystem>
#include <fstream>
#include <numbers>
#include <sstream>

#include "platform/com/dispatch.h"
#include "platform/dataserver/process_stand.h"
#include "platform/dataserver/stand.h"
#include "platform/dtu/dtu.h"
#include "platform/unit/programs/fftframes.h"
#include "platform/unit/tests/fixture.h"

using namespace orv;
using namespace orv::unit;
using com::Variant;

namespace {

// Lines on bins 2 and 6 of a 16-point frame at 1000 Hz (62.5 Hz apart); b
// the same lines at other amplitudes and phases; fast a 1 kHz line at 25 kHz.
const char* kStand = R"xml(<stand configuration="3" buffer-size="300000">
  <device type="16" number="0" name="OrvM3 1001" serial="0x1001">
    <channel name="a" unit="В" frequency="1000">
      <sum><sine frequency="125" amplitude="2" phase="20"/><sine frequency="375" amplitude="0.5" phase="70"/></sum>
    </channel>
    <channel name="b" unit="В" frequency="1000">
      <sum><sine frequency="125" amplitude="1" phase="80"/><sine frequency="375" amplitude="2" phase="-20"/></sum>
    </channel>
    <channel name="fast" unit="м/с²" frequency="25000"><sine frequency="1000" amplitude="9.81"/></channel>
    <channel name="slow" unit="В" frequency="500"><sine frequency="125" amplitude="1"/></channel>
  </device>
</stand>)xml";

constexpr double kPi = std::numbers::pi;

class SpectraTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string error;
        auto config = dataserver::parseStandConfig(kStand, &error);
        ASSERT_TRUE(config) << error;
        standClock = std::make_shared<dataserver::ManualClock>(5.0);
        stand = dataserver::Stand::create(*config, standClock);
        ASSERT_TRUE(stand);
        dataserver::setProcessStand(stand);
        ASSERT_TRUE(parent.create(0, {0, 0, 300, 200}, 0));
        control = com::Ref<UnitControl>(new UnitControl());
        control->SetClientSite(&sink, 1001);
        ASSERT_TRUE(control->CreateControlWindow(parent.handle(), {0, 0, 0, 0}, 1001));
    }
    void TearDown() override {
        control->Close();
        control.reset();
        parent.destroy();
        dataserver::setProcessStand(nullptr);
    }
    void advance(std::int64_t ms) {
        for (; ms > 0; ms -= 10) {
            standClock->advance(0.01);
            clock.advance(10);
        }
    }
    std::int32_t call(com::DispId id, std::vector<Variant> args) {
        Variant result;
        EXPECT_EQ(control->invoke(id, com::DISPATCH_METHOD, args, &result), com::S_OK);
        return result.to<std::int32_t>().value_or(-999);
    }
    void start(const char* program) { ASSERT_EQ(call(DISPID_StartProgram, {Variant(program)}), 0); }
    std::int32_t param(int index, double value) {
        return call(DISPID_SetParameter, {Variant(std::int32_t(index)), Variant(value)});
    }
    std::int32_t text(int index, const std::string& t) {
        return call(DISPID_SetParameterText, {Variant(std::int32_t(index)), Variant(t), Variant(0.0)});
    }
    int position(const std::string& name) const {
        const auto list = stand->channels();
        for (std::size_t i = 0; i < list.size(); ++i)
            if (list[i].name == name) return static_cast<int>(i);
        return -1;
    }
    std::vector<float> newest(const std::string& name, int count) {
        auto session = stand->openSession();
        EXPECT_EQ(session->connect(), 0);
        const int p = position(name);
        std::vector<float> out(static_cast<std::size_t>(count));
        EXPECT_EQ(session->getData(p, 0, session->currentTime(p), count, out.data()), 0);
        return out;
    }

    struct Got {
        std::int32_t index = -1;
        std::vector<float> values;
    };
    std::vector<Got> drain() {
        std::vector<Got> out;
        std::vector<float> buffer(300000);
        for (;;) {
            std::int32_t code = 0, index = -1;
            Variant r;
            control->callMethod(DISPID_GetResult, &r, &code, com::toIntPtr(buffer.data()), &index,
                                std::int32_t(buffer.size()));
            if (index < 0) return out;
            EXPECT_EQ(code, r.i4());
            out.push_back({index, std::vector<float>(buffer.begin(), buffer.begin() + r.i4())});
        }
    }
    // The last result of each kind.
    std::map<int, std::vector<float>> lastOfEach() {
        std::map<int, std::vector<float>> out;
        for (auto& g : drain()) out[g.index] = std::move(g.values);
        return out;
    }

    win::ManualClock clock{1000};
    std::shared_ptr<dataserver::ManualClock> standClock;
    std::shared_ptr<dataserver::Stand> stand;
    win::Window parent;
    unit::testing::Sink sink;
    com::Ref<UnitControl> control;
};

// The direct DFT of x under the window, bins 0 .. n/2-1.
std::vector<std::complex<double>> Dft(const std::vector<float>& x, int window) {
    const std::size_t n = x.size();
    const auto w = spectra::MakeWindow(window, n);
    std::vector<std::complex<double>> out(n / 2);
    for (std::size_t k = 0; k < n / 2; ++k)
        for (std::size_t i = 0; i < n; ++i)
            out[k] += double(x[i]) * w[i] * std::polar(1.0, -2 * kPi * double(k * i) / double(n));
    return out;
}
// The mean-square power of each line: 2|X|²/(Σw)² (|X|²/(Σw)² at 0 Hz).
std::vector<double> LinePower(const std::vector<std::complex<double>>& x, int window, std::size_t n) {
    const auto w = spectra::MakeWindow(window, n);
    double s = 0;
    for (double v : w) s += v;
    std::vector<double> p(x.size());
    for (std::size_t k = 0; k < x.size(); ++k) p[k] = std::norm(x[k]) * (k ? 2.0 : 1.0) / (s * s);
    return p;
}

TEST_F(SpectraTest, NarrowBandLevelsAreTheDirectDftsInEveryLevelKindWindowAndScale) {
    struct Case {
        int window, calc, scale, intDiff;
    };
    const Case cases[] = {{0, 1, 0, 2}, {1, 1, 0, 2}, {1, 2, 0, 2}, {2, 3, 0, 2}, {3, 0, 0, 2},
                          {5, 2, 1, 2}, {1, 1, 1, 2}, {4, 1, 0, 1}, {1, 2, 0, 4}};
    const auto samples = newest("a", 16);
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "window " << c.window << " calc " << c.calc << " scale " << c.scale
                                          << " intDiff " << c.intDiff);
        start("spectr");
        param(0, position("a"));
        param(1, 0);
        param(3, 0.001);  // one frame a result
        param(4, c.calc);
        param(8, 16);
        param(11, c.window);
        param(13, c.intDiff);
        param(14, c.scale);
        param(255, 0);
        advance(200);
        auto got = lastOfEach();
        ASSERT_EQ(got.count(0), 1u);
        ASSERT_EQ(got.count(1), 1u);
        EXPECT_EQ(got.count(2), 0u);
        const auto& freq = got[0];
        ASSERT_EQ(freq.size(), 8u);
        for (std::size_t k = 0; k < 8; ++k) EXPECT_FLOAT_EQ(freq[k], 62.5f * float(k));
        const auto power = LinePower(Dft(samples, c.window), c.window, 16);
        const auto w = spectra::MakeWindow(c.window, 16);
        double s = 0, s2 = 0;
        for (double v : w) s += v, s2 += v * v;
        // The bins where only one line lands whatever the frame's start: a
        // Blackman line spreads two bins each way, a Bartlett line into odd
        // offsets only.
        const std::vector<std::size_t> bins = c.window == 4                        ? std::vector<std::size_t>{2, 6}
                                              : c.window == 3 || c.window == 5 ? std::vector<std::size_t>{1, 2, 3, 5, 6, 7}
                                                                               : std::vector<std::size_t>{1, 2, 3, 4, 5, 6, 7};
        for (std::size_t k : bins) {
            const double f = 62.5 * double(k), wf = 2 * kPi * f;
            double p = power[k];
            if (c.intDiff == 1) p *= wf * wf;
            if (c.intDiff == 4) p /= wf * wf * wf * wf;
            double v = c.calc == 0 ? p / (1000.0 * s2 / (s * s)) : c.calc == 1 ? p : c.calc == 2 ? std::sqrt(p) : std::sqrt(2 * p);
            if (c.scale == 1) v = c.calc >= 2 ? 20 * std::log10(std::max(v, 1e-15)) : 10 * std::log10(std::max(v, 1e-30));
            const double tolerance = c.scale == 1 ? (v < -100 ? 60 : 1e-3) : 1e-4 * std::max(1.0, std::abs(v));
            EXPECT_NEAR(got[1][k], v, tolerance) << "bin " << k;
        }
    }
}

TEST_F(SpectraTest, NarrowBandLineOfTheStandSitsInItsBinAndTheMeanAndMaximumFollow) {
    start("spectr");
    param(0, position("fast"));
    param(1, 0);
    param(3, 0.1);
    param(4, 2);  // RMS
    param(8, 500);
    param(14, 0);
    param(20, 1);
    param(21, 1);
    param(255, 0);
    advance(500);
    auto got = lastOfEach();
    ASSERT_EQ(got[0].size(), 250u);
    EXPECT_FLOAT_EQ(got[0][1] - got[0][0], 50.0f);
    for (int kind : {1, 2, 3}) {
        ASSERT_EQ(got[kind].size(), 250u) << kind;
        const auto top = std::max_element(got[kind].begin(), got[kind].end()) - got[kind].begin();
        EXPECT_EQ(got[0][std::size_t(top)], 1000.0f) << kind;
        EXPECT_NEAR(got[kind][std::size_t(top)], 9.81 / std::sqrt(2.0), 0.05) << kind;
    }
}

TEST_F(SpectraTest, ARangeIndexDecimatesByItsPowerOfTenKeepingTheLine) {
    // 125 Hz at 500 Hz, range 1: a band of 25 Hz holds no line; at 25 kHz,
    // range 1 (1250 Hz band, 100 lines of 12.5 Hz) keeps 1 kHz at its level.
    start("spectr");
    param(0, position("fast"));
    param(1, 1);
    param(3, 0.01);
    param(4, 3);  // peak
    param(8, 200);
    param(11, 1);
    param(14, 0);
    param(255, 0);
    advance(2500);
    auto got = lastOfEach();
    ASSERT_EQ(got[0].size(), 100u);
    EXPECT_FLOAT_EQ(got[0][1], 12.5f);
    const auto top = std::max_element(got[1].begin(), got[1].end()) - got[1].begin();
    EXPECT_EQ(got[0][std::size_t(top)], 1000.0f);
    EXPECT_NEAR(got[1][std::size_t(top)], 9.81, 0.2);

    start("spectr");
    param(0, position("slow"));
    param(1, 1);
    param(3, 0.01);
    param(4, 3);
    param(8, 20);
    param(14, 0);
    param(255, 0);
    advance(3000);
    got = lastOfEach();
    ASSERT_FALSE(got[1].empty());
    for (float v : got[1]) EXPECT_LT(v, 0.01f);  // 125 Hz lies far outside the 25 Hz band
}

TEST_F(SpectraTest, AveragingTimeSetsHowManyFramesMakeAResult) {
    start("spectr");
    param(0, position("a"));
    param(3, 0.512);  // 32 frames of 16 at 1000 Hz
    param(8, 16);
    param(255, 0);
    advance(2000);
    std::size_t spectra = 0;
    for (const auto& g : drain()) spectra += g.index == 1;
    EXPECT_GE(spectra, 3u);
    EXPECT_LE(spectra, 4u);
    // Stopped, nothing more comes.
    param(127, 0);
    advance(1000);
    EXPECT_TRUE(drain().empty());
}

TEST_F(SpectraTest, RefusedParametersSayWhy) {
    start("spectr");
    struct Case {
        int index;
        double value;
        std::int32_t code;
    } cases[] = {{8, 15, kRefused}, {8, 0, kRefused}, {8, 1 << 20, kRefused}, {1, 5, kRefused},
                 {3, std::nan(""), kRefused}, {30, 1, kUnknownIndex}};
    for (const auto& c : cases) EXPECT_EQ(param(c.index, c.value), c.code) << c.index << " " << c.value;
    EXPECT_EQ(text(24, "x"), kUnknownIndex);
    start("vspectr");
    EXPECT_EQ(param(8, 7), kRefused);
    EXPECT_EQ(param(2, -1), kRefused);
    EXPECT_EQ(text(23, "x"), kUnknownIndex);
}

TEST_F(SpectraTest, CrossSpectrumIsTheDirectDftsCrossPowerWithPhaseCoherenceAndTransfer) {
    const auto a = newest("a", 16), b = newest("b", 16);
    for (int window : {0, 1}) {
        SCOPED_TRACE(window);
        start("vspectr");
        param(0, position("a"));
        param(1, position("b"));
        param(2, 0);
        param(3, 0.1);
        param(5, window);
        param(8, 16);
        for (int flag = 14; flag <= 18; ++flag) param(flag, 1);
        param(255, 0);
        advance(500);
        auto got = lastOfEach();
        for (int kind = 0; kind <= 6; ++kind) ASSERT_EQ(got[kind].size(), 8u) << kind;
        const auto x = Dft(a, window), y = Dft(b, window);
        const auto w = spectra::MakeWindow(window, 16);
        double s = 0;
        for (double v : w) s += v;
        for (std::size_t k = 1; k < 8; ++k) {
            const std::complex<double> xy = std::conj(x[k]) * y[k] * 2.0 / (s * s);
            const double scale = std::max(1e-3, std::abs(xy));
            EXPECT_NEAR(got[1][k], std::abs(xy), 1e-4 * scale) << k;
            EXPECT_NEAR(got[2][k], xy.real(), 1e-4 * scale) << k;
            EXPECT_NEAR(got[3][k], xy.imag(), 1e-4 * scale) << k;
        }
        // The lines: phase b − a, coherence 1, transfer the amplitude ratio.
        EXPECT_NEAR(got[4][2], 60.0, 0.01);
        EXPECT_NEAR(got[4][6], -90.0, 0.01);
        EXPECT_NEAR(got[5][2], 1.0, 1e-4);
        EXPECT_NEAR(got[6][2], 0.5, 1e-4);
        EXPECT_NEAR(got[6][6], 4.0, 1e-3);
    }
    // Without the flags only the series and the spectrum come.
    start("vspectr");
    param(0, position("a"));
    param(1, position("b"));
    param(3, 0.1);
    param(8, 16);
    param(15, 1);  // Im only
    param(255, 0);
    advance(300);
    auto got = lastOfEach();
    EXPECT_EQ(got.size(), 3u);
    EXPECT_EQ(got.count(3), 1u);
}

TEST_F(SpectraTest, EachProgramWritesItsNewestResultFrequencyFirst) {
    const auto dir = std::filesystem::temp_directory_path() / ("corvane-spectra-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    struct Case {
        const char* program;
        int channelParam, lengthParam, textParam;
        std::size_t columns;
    } cases[] = {{"spectr", 0, 8, 23, 3}, {"vspectr", 0, 8, 19, 2}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.program);
        start(c.program);
        param(c.channelParam, position("a"));
        if (std::string(c.program) == "vspectr") {
            param(1, position("a"));
        } else {
            param(14, 0);
            param(20, 1);
        }
        param(3, 0.01);
        param(c.lengthParam, 16);
        param(255, 0);
        const std::string path = (dir / (std::string(c.program) + ".dtu")).string();
        // Asked before any result: written with the first.
        EXPECT_EQ(text(c.textParam, path), 0);
        EXPECT_FALSE(std::filesystem::exists(path));
        advance(100);
        auto got = lastOfEach();
        ASSERT_TRUE(std::filesystem::exists(path));
        std::ifstream in(path, std::ios::binary);
        std::stringstream content;
        content << in.rdbuf();
        const std::string file = content.str();
        const auto xy = dtu::ParseXY(file, 1);
        ASSERT_TRUE(xy);
        ASSERT_EQ(xy->x.size(), 8u);
        EXPECT_DOUBLE_EQ(xy->x[2], 125.0);
        // The first data row holds the frequency and one field a column.
        const auto first = *dtu::FindDataStart(file);
        const std::string row = file.substr(first, file.find('\r', first) - first);
        EXPECT_EQ(std::count(row.begin(), row.end(), '\t'), std::ptrdiff_t(c.columns - 1)) << row;
        EXPECT_NEAR(xy->y[2], got[1][2], 1e-5 * std::max(1.0f, std::abs(got[1][2])));
        // An empty name writes nothing; an unwritable one fails.
        EXPECT_EQ(text(c.textParam, ""), 0);
        EXPECT_LT(text(c.textParam, (dir / "missing" / "x.dtu").string()), 0);
    }
    std::filesystem::remove_all(dir);
}

}  // namespace

namespace {

// A stand of its own: a 1 kHz line with a 10 % second harmonic.
const char* kHarmonicStand = R"xml(<stand configuration="3" buffer-size="300000">
  <device type="16" number="0" name="OrvM3 1001" serial="0x1001">
    <channel name="h" unit="В" frequency="25000">
      <sum><sine frequency="1000" amplitude="2"/><sine frequency="2000" amplitude="0.2" phase="30"/></sum>
    </channel>
    <channel name="fast" unit="м/с²" frequency="50000"><sine frequency="1000" amplitude="1"/></channel>
    <channel name="fast30" unit="м/с²" frequency="50000"><sine frequency="1000" amplitude="3" phase="30"/></channel>
  </device>
</stand>)xml";

class BandsTest : public SpectraTest {
protected:
    void SetUp() override {
        SpectraTest::SetUp();
        std::string error;
        auto config = dataserver::parseStandConfig(kHarmonicStand, &error);
        ASSERT_TRUE(config) << error;
        stand = dataserver::Stand::create(*config, standClock);
        ASSERT_TRUE(stand);
        dataserver::setProcessStand(stand);
    }
};

TEST_F(BandsTest, OctaveBandsHaveBaseTenCentresWithinTheBand) {
    struct Case {
        int kind;
        double top;
        std::size_t count;
        double first, last;
    } cases[] = {{1, 25000, 31, 19.95, 19953}, {0, 25000, 11, 15.85, 15849}, {2, 12500, 0, 19.95, 0}, {3, 100, 0, 19.95, 0}};
    for (const auto& c : cases) {
        const auto bands = spectra::OctaveBands(c.kind, c.top);
        ASSERT_FALSE(bands.empty());
        if (c.count) {
            EXPECT_EQ(bands.size(), c.count) << c.kind;
        }
        EXPECT_NEAR(bands.front().centre, c.first, 0.01) << c.kind;
        if (c.last) {
            EXPECT_NEAR(bands.back().centre, c.last, 1) << c.kind;
        }
        EXPECT_LE(bands.back().high, c.top);
        for (std::size_t i = 1; i < bands.size(); ++i) EXPECT_NEAR(bands[i].low, bands[i - 1].high, 1e-9 * bands[i].low);
    }
}

TEST_F(BandsTest, ThirdOctaveSpectrumPutsTheLineInItsBandFarAboveTheNeighbours) {
    start("dspectr");
    param(0, position("fast"));
    param(1, 0.5);
    param(7, 1);  // dB
    param(8, 1);  // 1/3
    param(255, 0);
    advance(2500);
    const auto got = drain();
    ASSERT_FALSE(got.empty());
    const auto& r = got.back().values;
    ASSERT_EQ(r.size(), 155u);  // 31 bands, five blocks
    const std::size_t n = 31;
    const auto top = std::max_element(r.begin(), r.begin() + n) - r.begin();
    EXPECT_NEAR(r[n + std::size_t(top)], 1000.0, 1.0);  // the band centre of the loudest band
    EXPECT_NEAR(r[std::size_t(top)], 20 * std::log10(1 / std::sqrt(2.0)), 0.2);
    EXPECT_GT(r[std::size_t(top)] - r[std::size_t(top) - 1], 20.0f);
    EXPECT_GT(r[std::size_t(top)] - r[std::size_t(top) + 1], 20.0f);
    // Maximum, minimum and mean of a steady line agree with the spectrum.
    for (std::size_t block = 2; block < 5; ++block) EXPECT_NEAR(r[block * n + std::size_t(top)], r[std::size_t(top)], 0.1);
}

TEST_F(BandsTest, CrossThirdOctaveSpectrumGivesTheLinesCrossPowerPhaseAndCoherence) {
    start("dvspectr");
    param(0, position("fast"));
    param(1, position("fast30"));
    param(2, 0.5);
    param(11, 1);
    param(255, 0);
    advance(2500);
    const auto got = drain();
    ASSERT_FALSE(got.empty());
    const auto& r = got.back().values;
    ASSERT_EQ(r.size(), 186u);
    const std::size_t n = 31;
    const auto band = std::find_if(r.begin(), r.begin() + n, [](float c) { return std::abs(c - 1000.0f) < 1; }) - r.begin();
    ASSERT_LT(std::size_t(band), n);
    const auto at = [&](std::size_t block) { return r[block * n + std::size_t(band)]; };
    EXPECT_NEAR(at(1), 1.0 * 3.0 / 2.0, 0.05);  // the cross power of 1 and 3 peak
    EXPECT_NEAR(at(4), 30.0, 0.5);
    EXPECT_NEAR(at(5), 1.0, 1e-3);
    EXPECT_NEAR(std::hypot(at(2), at(3)), at(1), 1e-3);
}

TEST_F(BandsTest, HarmonicDistortionOfATenPercentSecondHarmonic) {
    for (int db : {0, 1}) {
        start("harmdist");
        param(0, position("h"));
        param(1, db);
        param(2, 0);
        param(3, 0.7);
        advance(1500);
        const auto got = drain();
        ASSERT_FALSE(got.empty());
        const auto& r = got.back();
        ASSERT_EQ(r.values.size(), 2u);
        EXPECT_NEAR(r.values[0], 0.2 / std::sqrt(2.0), 0.005);
        EXPECT_NEAR(r.values[1], db ? -20.0 : 10.0, db ? 0.4 : 0.5);
        // The coefficient goes into the channel "КНИ h".
        bool found = false;
        for (const auto& c : stand->channels()) found |= c.name == "КНИ h";
        EXPECT_TRUE(found);
    }
}

// Levels in dB are 10·lg of the power kinds' values (20·lg of an amplitude)
// to the float's last digit, across the whole range of a double and on both
// sides of the points where the computation changes its exponent.
TEST(SpectraLevels, DecibelsAreTenLog10ToTheLastDigitAndKeepInfinityAndNan) {
    using spectra::Levels;
    std::vector<double> power = {1e-30, 1e-40, 0.0, -1.0, 5e-320, 0.7071067811865475, 0.7071067811865477,
                                 1.4142135623730949, 1.4142135623730951, 0.5, 1.0, 2.0, 3.3e-7, 12345.678,
                                 1e300, std::numeric_limits<double>::max()};
    // And a sweep of mantissas and exponents.
    for (int e = -29; e <= 300; e += 7)
        for (double m = 1.0; m < 10.0; m += 0.37) power.push_back(m * std::pow(10.0, e));
    const struct {
        int calc;
        double factor, noiseBand;
    } kinds[] = {{spectra::kPower, 1, 0}, {spectra::kRms, 1, 0}, {spectra::kPeak, 2, 0}, {spectra::kDensity, 0.25, 4},
                 {spectra::kDensity, 0, 0}};
    for (const auto& kind : kinds) {
        std::vector<float> got;
        Levels(power, kind.calc, true, kind.noiseBand, got);
        ASSERT_EQ(got.size(), power.size());
        for (std::size_t i = 0; i < power.size(); ++i) {
            const double want = 10.0 * std::log10(std::max(power[i] * kind.factor, 1e-30));
            if (std::isinf(want)) {  // twice the largest double
                EXPECT_EQ(got[i], std::numeric_limits<float>::infinity());
                continue;
            }
            const float wantF = static_cast<float>(want);
            const float ulp = std::nextafter(std::abs(wantF), std::numeric_limits<float>::infinity()) - std::abs(wantF);
            EXPECT_LE(std::abs(double(got[i]) - want), ulp) << "calc " << kind.calc << " power " << power[i];
        }
    }
    std::vector<float> got;
    // A NaN keeps its sign bit from the floor: NaN of either sign stays NaN,
    // where -∞ and -0 are below the floor like any negative power.
    const double inf = std::numeric_limits<double>::infinity(), nan = std::numeric_limits<double>::quiet_NaN();
    const std::vector<double> odd = {inf, nan, -nan, -inf, -0.0};
    Levels(odd, spectra::kPower, true, 0, got);
    EXPECT_EQ(got[0], std::numeric_limits<float>::infinity());
    EXPECT_TRUE(std::isnan(got[1]));
    EXPECT_TRUE(std::isnan(got[2]));
    EXPECT_EQ(got[3], -300.0f);
    EXPECT_EQ(got[4], -300.0f);
    // Linear: a density without a noise band is 0, not a division by it.
    Levels(std::vector<double>{4.0, 9.0}, spectra::kDensity, false, 0, got);
    EXPECT_EQ(got, (std::vector<float>{0, 0}));
    Levels(std::vector<double>{4.0, 9.0}, spectra::kDensity, false, 2, got);
    EXPECT_EQ(got, (std::vector<float>{2, 4.5}));
    Levels(std::vector<double>{4.0, 9.0}, spectra::kPeak, false, 0, got);
    EXPECT_FLOAT_EQ(got[1], std::sqrt(18.0f));
}

// Bands summed frame by frame give what the lines' powers summed into bands
// at the end gave: the same lines in each band, the same scale, gain and
// noise band, also when the processing changes between frames.
TEST(SpectraBands, BandPowerSumsFrameByFrameWhatTheLinesSummedIntoBandsGive) {
    const double rate = 2000;
    const std::size_t n = 256;
    // 1/3 octave up to 1.5 kHz: the last bands reach past the 1 kHz of the lines.
    const auto bands = spectra::OctaveBands(1, 1500);
    ASSERT_GT(bands.back().high, rate / 2);
    const auto w = spectra::MakeWindow(1, n);
    double sum = 0, squares = 0;
    for (double v : w) sum += v, squares += v * v;
    const double noiseBins = double(n) * squares / (sum * sum);
    std::vector<std::vector<std::complex<double>>> frames(3, std::vector<std::complex<double>>(n / 2 + 1));
    std::uint32_t seed = 12345;
    auto next = [&] { return ((seed = seed * 1664525u + 1013904223u) >> 8) / double(1u << 24) - 0.5; };
    for (auto& f : frames)
        for (auto& b : f) b = {next() * 10, next() * 10};

    for (int intDiff : {spectra::kNoProcessing, spectra::kIntegrate, spectra::kDoubleDiff}) {
        SCOPED_TRACE(intDiff);
        spectra::BandPower bands2;
        bands2.configure(bands, rate, n, sum, squares, intDiff);
        std::vector<double> lines(n / 2, 0.0);
        for (const auto& f : frames) {
            bands2.add(f.data());
            spectra::AddLinePower(f.data(), sum, lines);
        }
        for (std::size_t k = 0; k < lines.size(); ++k) lines[k] *= spectra::IntDiffGain(intDiff, double(k) * rate / double(n));
        const auto want = spectra::SumBands<double>(bands, lines, rate, n, noiseBins);
        ASSERT_EQ(bands2.sums().size(), want.size());
        for (std::size_t b = 0; b < want.size(); ++b) EXPECT_NEAR(bands2.sums()[b], want[b], 1e-12 * std::abs(want[b])) << b;
        EXPECT_EQ(want.back(), 0.0);  // a band beyond the lines holds nothing
        bands2.clear();
        for (double v : bands2.sums()) EXPECT_EQ(v, 0.0);
    }

    // A change of processing weighs the frames that follow it.
    spectra::BandPower mixed;
    mixed.configure(bands, rate, n, sum, squares, spectra::kNoProcessing);
    mixed.add(frames[0].data());
    mixed.setIntDiff(spectra::kDiff);
    mixed.add(frames[1].data());
    std::vector<double> first(n / 2, 0.0), second(n / 2, 0.0);
    spectra::AddLinePower(frames[0].data(), sum, first);
    spectra::AddLinePower(frames[1].data(), sum, second);
    for (std::size_t k = 0; k < first.size(); ++k)
        first[k] += second[k] * spectra::IntDiffGain(spectra::kDiff, double(k) * rate / double(n));
    const auto want = spectra::SumBands<double>(bands, first, rate, n, noiseBins);
    for (std::size_t b = 0; b < want.size(); ++b) EXPECT_NEAR(mixed.sums()[b], want[b], 1e-12 * std::abs(want[b])) << b;
}

// A frame is windowed through half its window: every window is symmetric to
// the last bit, and windowing a frame in any pieces (across the middle, one
// point at a time) gives the full window's product exactly.
TEST(SpectraFrames, HalfWindowGivesTheFullWindowsProductInAnyPieces) {
    for (std::size_t n : {std::size_t{2}, std::size_t{16}, std::size_t{18}, std::size_t{1001}}) {
        std::vector<double> x(n);
        for (std::size_t i = 0; i < n; ++i) x[i] = std::sin(0.7 * double(i)) + 0.1 * double(i);
        for (int kind = 0; kind <= 5; ++kind) {
            SCOPED_TRACE(::testing::Message() << "n " << n << " window " << kind);
            const auto w = spectra::MakeWindow(kind, n);
            for (std::size_t i = 1; i < n; ++i) ASSERT_EQ(w[n - i], w[i]) << i;
            std::vector<double> want(n);
            spectra::ApplyWindow(x.data(), w.data(), want.data(), n);
            const std::vector<double> half(w.begin(), w.begin() + static_cast<std::ptrdiff_t>(n / 2 + 1));
            const std::vector<std::vector<std::size_t>> pieces = {
                {n}, {n / 2, n - n / 2}, {n / 2 + 1, n - n / 2 - 1}, {1, n - 2, 1}, std::vector<std::size_t>(n, 1)};
            for (const auto& sizes : pieces) {
                std::vector<double> got(n, -1.0);
                std::size_t from = 0;
                for (std::size_t size : sizes) {
                    spectra::ApplyHalfWindow(x.data() + from, half.data(), n, from, size, got.data());
                    from += size;
                }
                ASSERT_EQ(from, n);
                EXPECT_EQ(got, want) << sizes.size() << " pieces";
            }
        }
    }
}

// One frame's levels straight from its bins are, to the bit, the levels of
// the line powers that frame sets, in every level kind and scale, across the
// blocks of lines they go through (more lines than one block, a short last
// one) and for a frame of one line.
TEST(SpectraLevels, OneFramesLevelsAreItsLinePowersLevelsToTheBit) {
    std::uint32_t seed = 777;
    auto next = [&] { return ((seed = seed * 1664525u + 1013904223u) >> 8) / double(1u << 24) - 0.5; };
    std::vector<std::complex<double>> bins(1301);
    for (auto& b : bins) b = {next() * 20, next() * 1e-9};
    bins[5] = {0, 0};  // a silent line: the level's floor
    const double windowSum = 650.5;
    for (std::size_t lines : {std::size_t{1300}, std::size_t{1}}) {
        std::vector<double> power(lines, 123.0), added(lines, 0.0);
        spectra::SetLinePower(bins.data(), windowSum, power);
        spectra::AddLinePower(bins.data(), windowSum, added);
        ASSERT_EQ(power, added) << "setting is adding to nothing";
        for (int calc : {spectra::kDensity, spectra::kPower, spectra::kRms, spectra::kPeak})
            for (bool log : {false, true})
                for (double noiseBand : {0.0, 3.5}) {
                    SCOPED_TRACE(::testing::Message() << lines << " lines, calc " << calc << " log " << log
                                                      << " noise band " << noiseBand);
                    std::vector<float> want, got(7, 1.0f);
                    spectra::Levels(power, calc, log, noiseBand, want);
                    spectra::FrameLevels(bins.data(), windowSum, lines, calc, log, noiseBand, got);
                    EXPECT_EQ(got, want);
                }
    }
    std::vector<float> got(3, 1.0f);
    spectra::FrameLevels(bins.data(), windowSum, 0, spectra::kRms, true, 1.0, got);
    EXPECT_TRUE(got.empty());
}

}  // namespace
