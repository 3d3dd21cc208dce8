// The signal kinds on the generator frame: each kind's set, its departures,
// its sweep time, and what the program puts on the stand for it.
#include <cstdio>
#include <cstdlib>

#include "components/generators/tests/gentest.h"

using namespace gentest;
using namespace orv::proto;

namespace {

// A double as the Unit control's log writes it: the shortest text that reads back as it.
std::string Logged(double v) {
    char buffer[40];
    // Seventeen significant digits are enough to bring back any double, so the loop ends with an
    // exact text at the latest on its last pass. 20.0 already matches at precision 6 and gives
    // "20", while a float widened to double can need many more digits.
    for (int precision = 6; precision <= 17; ++precision) {
        std::snprintf(buffer, sizeof buffer, "%.*g", precision, v);
        if (std::strtod(buffer, nullptr) == v) break;
    }
    return buffer;
}

// The whole log is compared, so an extra call or a changed order fails as well as a wrong value.
// Each pass builds a new generator, which keeps the run with the signal on from affecting the run
// with it off.
TEST_F(GenTest, EachKindSendsItsIndicesBetweenItsCodeAndTheStart) {
    struct Case {
        const char* library;
        int code;
        std::vector<std::pair<int, const char*>> fields;
    };
    // The values are the defaults, since no property but Activate is put. The linear sweep's last
    // value follows from the others: from 0 to 1000 at speed 1 takes 1000. The fields stand in
    // sending order, not index order; index 6 goes before 2.
    const Case cases[] = {
        {"OrvGeneratorRadioImp", 2, {{8, "100"}, {9, "1"}, {10, "1"}, {11, "1"}}},
        {"OrvGeneratorLinCHM", 4, {{1, "0"}, {6, "1000"}, {2, "1"}, {3, "1"}, {4, "1"}, {7, "1000"}}},
        // From 0 Hz a logarithmic sweep has no finite sweep time: no index 7.
        {"OrvGeneratorLogCHM", 5, {{1, "0"}, {6, "1000"}, {2, "1"}, {3, "1"}, {4, "1"}}},
        {"OrvGeneratorImp", 6, {{16, "100"}, {17, "1"}, {18, "0"}, {19, "0.5"}}},
        {"OrvGeneratorAM", 9, {{23, "1000"}, {25, "1"}, {24, "1"}, {26, "0"}}},
        {"OrvGeneratorCHM", 10, {{27, "1000"}, {29, "1"}, {28, "1"}, {30, "0"}}},
        {"OrvGeneratorSaw", 11, {{31, "100"}, {32, "1"}, {33, "0"}, {34, "0"}, {35, "1"}}},
    };
    for (const auto& c : cases) {
        for (const bool on : {true, false}) {
            SCOPED_TRACE(std::string(c.library) + (on ? " on" : " off"));
            Gen g(&host, c.library);
            ASSERT_TRUE(g.bench.ok()) << g.bench.error();
            // The off pass puts nothing and so relies on a new generator starting switched off.
            if (on) g.bench.put("Activate", kOn);
            g.bench.run();
            std::vector<std::string> expected = {"7 DAC_OCX", "8 126 0"};
            if (on) {
                expected.push_back("8 0 " + std::to_string(c.code));
                for (const auto& [i, v] : c.fields) expected.push_back("8 " + std::to_string(i) + " " + v);
                expected.push_back("8 256 0");
                expected.push_back("8 255 0");
            } else {
                // Switched off, these kinds send neither their code nor their values, unlike
                // OrvGenerator, which sends its whole set in both states.
                expected.push_back("8 128 0");
                expected.push_back("8 127 0");
            }
            expected.push_back("12 0");
            EXPECT_EQ(g.log(), expected);
        }
    }
}

TEST_F(GenTest, TheRadioPulsesCyclicFlagIsNeverSent) {
    Gen g(&host, "OrvGeneratorRadioImp");
    g.bench.put("Activate", kOn);
    g.bench.run();
    g.clearLog();
    g.bench.put("Cyclic", Variant(orv::com::VariantBool::False));
    // The change does send the set again, but no line in it carries the flag.
    EXPECT_EQ(g.params(), P({{126, "0"}, {0, "2"}, {8, "100"}, {9, "1"}, {10, "1"}, {11, "1"}, {256, "0"}, {255, "0"}}));
    // A slave forwards it.
    auto master = orv::com::makeRef<Master>();
    const int m = g.bench.page().add(orv::com::Ref<COleControl>(master.get()));
    g.bench.page().link(g.bench.index(), 1, m, 3);
    g.changeGenParam(100, 1.0f);
    // The handshake has just forwarded all the values, code 8 among them, so the record is emptied
    // to leave only what the next put causes.
    master->got.clear();
    g.bench.put("Cyclic", kOn);
    ASSERT_EQ(master->codes(), std::vector<int>{8});
    EXPECT_EQ(master->got[0].value, 1.0f);
}

// Both times are worked out from the three properties. The linear one is the span over the speed,
// (1100 - 100) / 50 = 20. The logarithmic one is the number of octaves over the speed, times 60:
// 1000 / 10 is about 6.644 octaves, which at speed 2 gives about 199.3.
TEST_F(GenTest, SweepTimeIsWorkedOutInSinglePrecision) {
    struct Case {
        const char* library;
        float start, end, speed;
        float time;  // the sweep time as the program is to get it
    };
    // These steps stay in float and in this order because Logged writes enough digits to show a
    // difference in the last bit. Working in double, or regrouping the divisions, could change the
    // expected text.
    const float ratio = 1000.0f / 10.0f;
    const float octaves = std::log10(ratio), two = std::log10(2.0f);
    const Case cases[] = {
        {"OrvGeneratorLinCHM", 100, 1100, 50, 20.0f},
        {"OrvGeneratorLogCHM", 10, 1000, 2, octaves / two / 2.0f * 60.0f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.library);
        Gen g(&host, c.library);
        g.bench.put("StartFrequency", Variant(c.start));
        g.bench.put("EndFrequency", Variant(c.end));
        g.bench.put("Speed", Variant(c.speed));
        // The signal must be on, because the set sent when off has no sweep time in it.
        g.bench.put("Activate", kOn);
        g.bench.run();
        const auto params = g.params();
        // The size is unsigned, so with fewer than three lines the subtraction below would wrap
        // around. The sweep time is third from the end, just before the closing 256 and 255.
        ASSERT_GE(params.size(), 3u);
        EXPECT_EQ(params[params.size() - 3], "8 7 " + Logged(static_cast<double>(c.time)));
        EXPECT_EQ(g.lastError(), "");
    }
}

TEST_F(GenTest, ASweepWithoutAFiniteTimeLeavesTheOutputSilent) {
    struct Case {
        const char* library;
        float start, speed;
    };
    // A start of 0 makes the frequency ratio infinite, and a speed of 0 divides by zero; the
    // linear sweep meets only the second, as its start of 0 still gives a finite span.
    for (const Case c : {Case{"OrvGeneratorLogCHM", 0, 2}, Case{"OrvGeneratorLogCHM", 10, 0},
                         Case{"OrvGeneratorLinCHM", 10, 0}}) {
        SCOPED_TRACE(std::string(c.library) + " " + std::to_string(c.start) + " " + std::to_string(c.speed));
        Gen g(&host, c.library);
        g.bench.put("StartFrequency", Variant(c.start));
        g.bench.put("Speed", Variant(c.speed));
        g.bench.put("Activate", kOn);
        g.bench.run();
        for (const auto& l : g.params()) EXPECT_NE(l.rfind("8 7 ", 0), 0u) << l;
        EXPECT_NE(g.lastError().find("sweep"), std::string::npos) << g.lastError();
        host.advance(200);
        const auto samples = readBack(host, "Генератор 1", 1000);
        ASSERT_EQ(samples.size(), 1000u);
        // The channel's own signal in the stand is a constant 7, so zeros show that the program
        // holds the output and keeps it silent, not that it left the output alone.
        for (float v : samples) ASSERT_EQ(v, 0.0f);
        g.bench.run(false);
    }
}

TEST_F(GenTest, SawTypesFromTextAndFromThePin) {
    Gen g(&host, "OrvGeneratorSaw");
    g.bench.feed(6);
    // The pin's value is cut to a whole number, not rounded: 2.9 selects type 2.
    g.bench.pushFloat(6, 2.9f);
    EXPECT_EQ(asInt(g.saved("Тип пилы")), 2);
    EXPECT_EQ(asText(g.bench.get("PilaType")), "Треугольный");
    struct Case {
        const char* text;
        std::int32_t stored;
    };
    // Unknown text falls to type 2. It comes last, after type 1 was stored, so the 2 cannot be
    // left over from an earlier step.
    for (const Case c : {Case{"Нарастающий", 0}, Case{"Ниспадающий", 1}, Case{"x", 2}}) {
        g.bench.put("PilaType", Variant(std::string(c.text)));
        EXPECT_EQ(asInt(g.saved("Тип пилы")), c.stored) << c.text;
    }
    // The number of a slave is its master's business.
    g.changeGenParam(100, 1.0f);
    g.bench.put("Number", Variant(std::int32_t(1)));
    EXPECT_EQ(asInt(g.bench.get("Number")), 0);
}

TEST_F(GenTest, APulseOnGenerator1ReadsItsFrequencyOnTheMeter) {
    Gen g(&host, "OrvGeneratorImp");
    g.bench.put("Frequency", Variant(100.0f));
    g.bench.put("Porosity", Variant(0.5f));
    g.bench.put("Activate", kOn);
    ComponentBench meter("OrvFreqmetr");
    host.serve(meter);
    meter.feed(1, OUT_POLYSIGNAL, VALUE_TEXT);
    meter.pushText(1, "Генератор 1;");
    meter.capture(3);
    g.bench.run();
    meter.run();
    host.advance(1000);
    ASSERT_FALSE(meter.sent(3).empty());
    EXPECT_NEAR(meter.sent(3).back().asFloat(), 100.0f, 0.5f);
    // At 25000 samples a second, 100 Hz has a period of 250 samples. The block is exactly one
    // period, so the count of high samples does not depend on where in the pulse it starts.
    const auto samples = readBack(host, "Генератор 1", 250);
    ASSERT_EQ(samples.size(), 250u);
    int high = 0;
    for (float v : samples) {
        // The default level of 1 makes each sample exactly 1 or -1; with Porosity 0.5, half of the
        // 250 are high, which gives 125.
        ASSERT_EQ(std::fabs(v), 1.0f);
        high += v > 0;
    }
    EXPECT_EQ(high, 125);
}

// A generator made again from a bag whose version is put back to `version`.
COleControl* Reload(orv::testing::TestContainer& page, const std::string& library, const CPropertyBag& saved,
                    std::int32_t version) {
    // Only the version entry is replaced, so the control reads complete data as if an older
    // version had written it. What it then ignores is decided by the version, not by missing
    // entries.
    CPropertyBag bag;
    for (const auto& e : saved.entries())
        bag.add(e.name, e.name == kVersionProperty ? Variant(version) : e.value);
    const std::string clsid = orv::testing::registerComponentLibrary(library, {}, nullptr);
    auto control = ::createControl(clsid, nullptr);
    // The pointer comes from the page, so it must not be used after the page is gone. It is null
    // when the control could not be created, which callers have to check.
    return control ? page.control(page.add(control, bag)) : nullptr;
}

// A reloaded control has no ComponentBench around it, so the property is read from the control
// itself, by way of its id.
Variant Get(COleControl* c, const char* name) {
    Variant v;
    c->getProperty(c->idOfName(name), v);
    return v;
}

// The number 1 and the level 3 both differ from the defaults 0 and 1, so each expected value tells
// whether the property was loaded or skipped.
TEST_F(GenTest, OwnPropertiesComeBackFromTheirVersionOn) {
    struct Case {
        const char* library;
        std::int32_t version;
        std::int32_t number;  // as loaded
        float level;          // as loaded
    };
    // AM and FM keep their own properties from 0x30000 on; the noise its
    // number from above 0x10000, the rest from 0x10000; older data keeps the defaults.
    const Case cases[] = {
        {"OrvGeneratorAM", 0x30000, 1, 3.0f}, {"OrvGeneratorAM", 0x10000, 0, 1.0f},
        {"OrvGeneratorCHM", 0x10000, 0, 1.0f}, {"OrvGeneratorNoise", 0x30000, 1, 3.0f},
        {"OrvGeneratorNoise", 0x10000, 0, 3.0f}, {"OrvGeneratorNoise", 0x100, 0, 1.0f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.library) + " " + std::to_string(c.version));
        // The bag is declared outside the inner block because it has to outlive the generator that
        // fills it, which is gone before the copy is made.
        CPropertyBag bag;
        {
            Gen g(&host, c.library);
            g.bench.put("Number", Variant(std::int32_t(1)));
            g.bench.put("Level", Variant(3.0f));
            g.control()->Save(bag);
        }
        orv::testing::TestContainer page;
        COleControl* again = Reload(page, c.library, bag, c.version);
        ASSERT_TRUE(again);
        EXPECT_EQ(asInt(Get(again, "Number")), c.number);
        EXPECT_EQ(Get(again, "Level").to<float>().value_or(-1), c.level);
    }
    // The logarithmic sweep and the input-fed generator never store their number.
    for (const char* library : {"OrvGeneratorLogCHM", "ORVGeneratorInput"}) {
        Gen g(&host, library);
        // The put comes before the save, so the entry is shown to be absent even after a number
        // other than the default was asked for.
        g.bench.put("Number", Variant(std::int32_t(1)));
        EXPECT_FALSE(g.has("Номер генератора")) << library;
    }
    Gen input(&host, "ORVGeneratorInput");
    EXPECT_FALSE(input.has("Включен ли сигнал"));
}

}  // namespace
