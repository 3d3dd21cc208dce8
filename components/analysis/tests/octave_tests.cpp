// The fractional-octave spectra and the harmonic distortion analysis through
// their plugins: start sets, settings, the blocks of a result on their pins,
// what is kept with the project, and the distortion channel's announcement.
#include <QFileDialog>

#include "components/analysis/tests/analysistest.h"
#include "framework/testing/dialogs.h"

using namespace analysistest;
using namespace orv::proto;

namespace {

// Runs the spectrum and distortion controls on a simulated host and checks both ends: the text log
// of commands sent to the measuring program, and the arrays, values and texts that leave the
// output pins. A Front holds a live control; links and captures are set up before the run starts,
// and results are read once the host has been advanced. Settings go in through properties and come
// back as text. For persistence, the saved bag of one control, at times with an entry altered, is
// loaded into a second one through Reloaded.
TEST_F(AnalysisTest, OctaveSpectrumStartsDspectrWithItsSetAndClampsItsSettings) {
    Front f(host, "OrvSpectr");
    f.bench.run();
    EXPECT_EQ(f.log(), (std::vector<std::string>{"7 dspectr", "8 0 0", "8 1 1", "8 7 1", "8 9 0", "8 8 1", "8 10 0",
                                                  "8 11 0", "8 12 0", "8 2 100", "8 4 0", "8 14 2", "8 255 0", "12 0"}));
    struct Case {
        const char* property;
        Variant value;
        int param;
        // Compared exactly, so a fractional setting has to be written as a float literal: 0.1f
        // widened to double is not the same number as 0.1.
        double sent;
        const char* reads;
    };
    // Out-of-range numbers move to the nearest limit: 200 becomes 100, 0 becomes 0.1. An unknown
    // text falls to a fixed choice, "1/24-октавный" (3) for Type and the peak value (1) for
    // CalcType. A true flag goes out as 1 but reads back as -1, the variant form of true.
    const Case cases[] = {
        {"Type", Variant(std::string("1/12-октавный")), 8, 2, "1/12-октавный"},
        {"Type", Variant(std::string("x")), 8, 3, "1/24-октавный"},
        {"AverageTime", Variant(200.0f), 1, 100, "100"},
        {"AverageTime", Variant(0.0f), 1, 0.1f, "0.1"},
        {"CalcTime", Variant(1.0f), 2, 10, "10"},
        {"CalcType", Variant(std::string("x")), 9, 1, "Пиковое значение"},
        {"SpectrView", Variant(std::string("Линейное")), 7, 0, "Линейное"},
        {"IntDiff", Variant(std::string("Интегрирование")), 14, 3, "Интегрирование"},
        {"CalcMin", Variant(orv::com::toVariantBool(true)), 11, 1, "-1"},
    };
    // The cases share one control, and what they leave behind is what gets saved below: Type ends
    // at its second case, 3, and CalcType at 1.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.property);
        // Without this the start set, or the previous case's parameter, would still be in the log
        // and the comparison with a single pair would fail.
        StandHost::clearUnitLog(f.control());
        EXPECT_EQ(f.bench.put(c.property, c.value), orv::com::S_OK);
        EXPECT_EQ(f.params(), (std::vector<std::pair<int, double>>{{c.param, c.sent}}));
        EXPECT_EQ(show(f.bench.get(c.property)), c.reads);
    }
    // "Тип представления" is kept from 1.0.1 on: data of 1.0.0 loads its default.
    f.bench.run(false);
    const CPropertyBag bag = savedBag(f.control());
    Reloaded now(host, "OrvSpectr", bag);
    EXPECT_EQ(show(now.get("CalcType")), "Пиковое значение");
    EXPECT_EQ(show(now.get("Type")), "1/24-октавный");
    // Same bag with the version lowered to 1.0.0. CalcType falls back to its default while Type
    // still loads, so the version gates single entries and not the whole bag.
    Reloaded old(host, "OrvSpectr", withEntry(bag, "_Version", Variant(std::int32_t(0x10000))));
    EXPECT_EQ(show(old.get("CalcType")), "СКЗ");
    EXPECT_EQ(show(old.get("Type")), "1/24-октавный");
}

// Runs the control twice, with the three optional curves off and then on. Pins 4 and 5 deliver in
// both runs; pins 6 to 8 must stay silent until their flags are set.
TEST_F(AnalysisTest, OctaveSpectrumPushesTheBlocksOfAResultOnTheirPins) {
    struct Case {
        bool flags;
        std::vector<int> pins;
    } cases[] = {{false, {4, 5}}, {true, {4, 5, 6, 7, 8}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.flags);
        Front f(host, "OrvSpectr");
        f.bench.feed(1, OUT_POLYSIGNAL, VALUE_TEXT);
        f.bench.pushText(1, "Быстрый;");
        for (int pin = 4; pin <= 8; ++pin) f.bench.capture(pin, IN_PARRAY, VALUE_FLOAT_ARRAY);
        f.bench.put("sHelpString", Variant(std::string("a;b;c;d")));
        f.bench.put("AverageTime", Variant(0.5f));
        for (const char* flag : {"CalcMax", "CalcMin", "CalcSred"})
            f.bench.put(flag, Variant(orv::com::toVariantBool(c.flags)));
        f.bench.run();
        host.advance(2000);
        // The help string is split at the semicolons: the curves on pins 4, 6, 7 and 8 take one
        // part each, while the band series on pin 5 carries the string whole.
        const std::map<int, const char*> names = {{4, "a"}, {5, "a;b;c;d"}, {6, "b"}, {7, "c"}, {8, "d"}};
        for (int pin = 4; pin <= 8; ++pin) {
            const bool wanted = std::find(c.pins.begin(), c.pins.end(), pin) != c.pins.end();
            const auto& sent = f.bench.sent(pin);
            EXPECT_EQ(!sent.empty(), wanted) << pin;
            // A failed EXPECT does not leave the loop, and back() on an empty list is undefined,
            // so silent pins are skipped here.
            if (sent.empty()) continue;
            EXPECT_EQ(sent.back().array.size(), 31u) << pin;  // a third-octave result at 50 kHz: 155 values
            EXPECT_EQ(sent.back().text, names.at(pin)) << pin;
        }
        // The band series: base-10 centres from 20 Hz to 20 kHz; the 1 kHz line in its band.
        const auto& series = f.bench.sent(5).back().array;
        // 10 to the power 1.3 is 19.95. Steps of 0.1 in the exponent up to 4.3 give the 31 bands
        // counted above.
        EXPECT_NEAR(series.front(), 19.95f, 0.01f);
        const auto& spectrum = f.bench.sent(4).back().array;
        const auto top = std::max_element(spectrum.begin(), spectrum.end()) - spectrum.begin();
        // The neighbouring centres are about 794 and 1259, so a tolerance of 1 accepts the 1 kHz
        // band alone.
        EXPECT_NEAR(series[std::size_t(top)], 1000.0f, 1.0f);
    }
}

// Follows one cross-spectrum control through its whole life: measuring two channels, switching off
// in edit mode, saving and reloading, then asking for a file name. The steps build on each other,
// since the values checked after the reload were set at different points along the way.
TEST_F(AnalysisTest, CrossOctaveSpectrumPushesItsBlocksKeepsItsSettingsAndOffersItsOwnFile) {
    Front f(host, "ORVDVSpectr");
    f.bench.feed(1, OUT_POLYSIGNAL, VALUE_TEXT);
    f.bench.feed(2, OUT_POLYSIGNAL, VALUE_TEXT);
    f.bench.pushText(1, "Быстрый;");
    f.bench.pushText(2, "Быстрый 30;");
    for (int pin = 5; pin <= 10; ++pin) f.bench.capture(pin, IN_PARRAY, VALUE_FLOAT_ARRAY);
    f.bench.put("AverageTime", Variant(0.5f));
    // This one switch shows up twice below: as parameter 5 sent with 0 right after the program's
    // name, and as silence on pin 6 while the other five pins deliver.
    f.bench.put("CalcRe", Variant(orv::com::toVariantBool(false)));
    f.bench.run();
    const auto log = f.log();
    EXPECT_EQ(std::vector<std::string>(log.begin(), log.begin() + 2), (std::vector<std::string>{"7 dvspectr", "8 5 0"}));
    host.advance(2000);
    for (int pin = 5; pin <= 10; ++pin) {
        const auto& sent = f.bench.sent(pin);
        EXPECT_EQ(sent.empty(), pin == 6) << pin;
        if (!sent.empty()) {
            EXPECT_EQ(sent.back().array.size(), 31u) << pin;  // 186 values in six blocks
        }
    }
    const auto& series = f.bench.sent(10).back().array;
    // Centres are computed floats, so the 1 kHz band is found by tolerance and not by equality. If
    // none matches, the result equals the series size, and the assertion stops the test before it
    // is used as an index.
    const auto band = std::find_if(series.begin(), series.end(), [](float c) { return std::abs(c - 1000.0f) < 1; }) -
                      series.begin();
    ASSERT_LT(std::size_t(band), series.size());
    // The second channel's name carries the figure 30, and pin 8 has to return it in the band of
    // the tone.
    EXPECT_NEAR(f.bench.sent(8).back().array[std::size_t(band)], 30.0f, 0.5f);
    EXPECT_NEAR(f.bench.sent(9).back().array[std::size_t(band)], 1.0f, 0.01f);

    // Activate reaches the control also in edit mode.
    f.bench.run(false);
    StandHost::clearUnitLog(f.control());
    f.bench.put("Activate", Variant(orv::com::toVariantBool(false)));
    EXPECT_EQ(f.params(), (std::vector<std::pair<int, double>>{{127, 0}}));

    // Its own settings are kept with the project.
    f.bench.put("Type", Variant(std::string("1/12-октавный")));
    f.bench.put("SpectrView", Variant(std::string("x")));
    // Held to 100 at the put, so the bag already contains the limited value.
    f.bench.put("AverageTime", Variant(300.0f));
    Reloaded r(host, "ORVDVSpectr", savedBag(f.control()));
    EXPECT_EQ(show(r.get("Type")), "1/12-октавный");
    EXPECT_EQ(show(r.get("SpectrView")), "Логарифмическое (дБ)");
    EXPECT_EQ(show(r.get("AverageTime")), "100");
    EXPECT_EQ(show(r.get("CalcRe")), "0");
    EXPECT_EQ(show(r.get("Activate")), "0");

    // Without a file name the save dialog offers "dvspectr.dtu".
    f.bench.feed(4, OUT_SIGNAL, VALUE_INT);
    f.bench.run();
    std::string offered;
    // Has to be armed before the pulse on pin 4, because the modal dialog opens inside that push.
    // Rejecting it lets the push return without a file being chosen.
    orv::testing::WhenModalShows<QFileDialog>([&](QFileDialog& d) {
        offered = d.selectedFiles().isEmpty() ? std::string() : d.selectedFiles().front().toStdString();
        d.reject();
    });
    f.bench.pushInt(4, 1);
    // Compares the bare name, whatever folder the dialog proposes. Without a slash, npos + 1 wraps
    // to 0 and the whole text is compared.
    EXPECT_EQ(offered.substr(offered.find_last_of('/') + 1), "dvspectr.dtu");
}

// A project whose settings lie outside what the setters allow (written by
// hand, or by an earlier version that held nothing) loads them held within
// those limits, as a put would have.
TEST_F(AnalysisTest, SpectraLoadSettingsOutsideTheirLimitsHeldWithinThem) {
    struct Case {
        const char* library;
        const char* persisted;
        Variant stored;
        const char* property;
        const char* reads;
    };
    // The limits differ by control: AverageTime stops at 100 for the octave spectra but at 1000
    // for ORVVSpectr, whose FreqResolution is held between 50 and 12500.
    const Case cases[] = {
        {"OrvSpectr", "Усреднение", Variant(500.0f), "AverageTime", "100"},
        {"OrvSpectr", "Усреднение", Variant(0.01f), "AverageTime", "0.1"},
        {"ORVDVSpectr", "Усреднение", Variant(-3.0f), "AverageTime", "0.1"},
        {"ORVVSpectr", "Усреднение", Variant(5000.0f), "AverageTime", "1000"},
        {"ORVVSpectr", "Частотное разрешение", Variant(std::int32_t(20)), "FreqResolution", "50"},
        {"ORVVSpectr", "Частотное разрешение", Variant(std::int32_t(20000)), "FreqResolution", "12500"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.library) + " " + c.persisted);
        Front f(host, c.library);
        // Starts from the bag of a fresh control and replaces one entry, so the remaining settings
        // are those the control itself writes.
        Reloaded r(host, c.library, withEntry(savedBag(f.control()), c.persisted, c.stored));
        ASSERT_TRUE(r.control());
        EXPECT_EQ(show(r.get(c.property)), c.reads);
    }
}

// Checks the start set, then the moment of the announcement, then the measured values, and last a
// change of FreqRange during the run. The host's clock moves on between these steps, so their
// order matters.
TEST_F(AnalysisTest, HarmonicDistortionMeasuresAndAnnouncesItsChannel) {
    Front f(host, "OrvHarmDist");
    f.bench.feed(1, OUT_POLYSIGNAL, VALUE_TEXT);
    f.bench.pushText(1, "Гармоники;");
    for (int pin : {3, 4}) f.bench.capture(pin, IN_SIGNAL, VALUE_FLOAT);
    f.bench.capture(5, IN_POLYSIGNAL, VALUE_INT);
    f.bench.put("sHelpString", Variant(std::string("kni")));
    f.bench.put("AverageTime", Variant(0.3f));
    f.bench.run();
    EXPECT_EQ(f.log().front(), "7 harmdist");
    EXPECT_EQ(f.log().back(), "12 0");
    EXPECT_EQ(f.params(), (std::vector<std::pair<int, double>>{{0, 4}, {1, 0}, {2, 0}, {3, 0.3f}}));
    // Brackets the announcement: none by 450, exactly one by 550.
    host.advance(450);
    EXPECT_TRUE(f.bench.sent(5).empty());
    host.advance(100);
    ASSERT_EQ(f.bench.sent(5).size(), 1u);
    EXPECT_EQ(f.bench.sent(5)[0].text, "КНИ Гармоники;");
    EXPECT_EQ(f.bench.sent(5)[0].value, host.id("КНИ Гармоники"));
    // Rules out the comparison above passing because both sides are zero.
    EXPECT_NE(f.bench.sent(5)[0].value, 0);
    host.advance(1000);
    ASSERT_FALSE(f.bench.sent(4).empty());
    EXPECT_NEAR(*f.bench.lastFloat(4), 10.0f, 0.5f);
    // 0.2 / sqrt(2) is about 0.141, the RMS value of a sine with amplitude 0.2.
    EXPECT_NEAR(*f.bench.lastFloat(3), 0.2f / std::sqrt(2.0f), 0.01f);
    EXPECT_EQ(f.bench.sent(4).back().text, "kni");
    // FreqRange divides the first channel's rate by powers of ten.
    f.bench.put("FreqRange", Variant(std::string("500.000")));
    EXPECT_EQ(show(f.bench.get("FreqRange")), "500.000");
    // The parameter is the power of ten: 50000 / 10^2 = 500, so choice 2 is sent.
    EXPECT_EQ(f.params().back(), (std::pair<int, double>{2, 2}));
}

// Compares a run with pin 2 left alone to one where it receives 0 before the start. The 0 holds
// back the values on pin 3, yet the channel is still announced on pin 5 and no parameter above 3
// reaches the program.
TEST_F(AnalysisTest, HarmonicDistortionStartsOnAndPinTwoOnlyGatesTheResults) {
    // With the value output linked nothing turns it on at the start: it is on from the outset.
    struct Case {
        bool switchOff;
        bool results;
    } cases[] = {{false, true}, {true, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.switchOff);
        Front f(host, "OrvHarmDist");
        f.bench.feed(1, OUT_POLYSIGNAL, VALUE_TEXT);
        f.bench.feed(2, OUT_SIGNAL, VALUE_INT);
        f.bench.pushText(1, "Гармоники;");
        f.bench.capture(3, IN_SIGNAL, VALUE_FLOAT);
        f.bench.capture(5, IN_POLYSIGNAL, VALUE_INT);
        f.bench.put("AverageTime", Variant(0.3f));
        if (c.switchOff) f.bench.pushInt(2, 0);
        f.bench.run();
        host.advance(1500);
        EXPECT_EQ(!f.bench.sent(3).empty(), c.results);
        EXPECT_FALSE(f.bench.sent(5).empty());  // announced either way
        // Pin 2 sends nothing to the program.
        for (const auto& [index, value] : f.params()) EXPECT_LE(index, 3);
    }
}

TEST_F(AnalysisTest, HarmonicDistortionResetsAPositionPastTheListAndAnnouncesNothingWithoutAChannel) {
    Front f(host, "OrvHarmDist");
    const auto count = static_cast<std::int32_t>(host.stand().channels().size());
    // Positions count from 0, so the channel count itself is the first position past the end.
    Reloaded r(host, "OrvHarmDist", withEntry(savedBag(f.control()), "Канал", Variant(count)));
    ASSERT_TRUE(r.control());
    r.page.setRunMode(true);
    const auto log = StandHost::unitLog(r.control());
    ASSERT_GE(log.size(), 2u);
    // The entry after the program's name is parameter 0, which must be back at the first position.
    EXPECT_EQ(log[1], "8 0 0");
    r.page.setRunMode(false);

    // No channel name and an empty channel list: the timer announces nothing.
    Front empty(host, "OrvHarmDist");
    empty.bench.capture(5, IN_POLYSIGNAL, VALUE_INT);
    Variant v;
    empty.control()->callMethod(DISPID_removeAllChannels, &v);
    empty.control()->callMethod(DISPID_applyChannels, &v);
    empty.bench.run();
    // 700 is well past the 550 by which the measuring test has its announcement.
    host.advance(700);
    EXPECT_TRUE(empty.bench.sent(5).empty());
}

}  // namespace

// The choices follow the channel's rate: 25000 divided by 10^i for i from 0 to 4, down to 2.5.
// Each one must read back as it was put and leave the saved channel position at 0.
TEST_F(AnalysisAt25kHz, HarmonicDistortionOffersTheRateAndItsTenths) {
    Front f(host, "OrvHarmDist");
    const char* choices[] = {"25000.000", "2500.000", "250.000", "25.000", "2.500"};
    for (int i = 0; i < 5; ++i) {
        f.bench.put("FreqRange", Variant(std::string(choices[i])));
        EXPECT_EQ(show(f.bench.get("FreqRange")), choices[i]);
        EXPECT_EQ(asInt(f.saved("Канал")), 0);
    }
}
