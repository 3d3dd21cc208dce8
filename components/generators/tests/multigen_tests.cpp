// The multichannel generator through its plugin: its channel count, its
// channel table as text, its per-channel properties, the set it sends and
// the channels its program reports, and what "ManyChanDac" puts on the stand.
#include "components/generators/tests/gentest.h"

using namespace gentest;
using namespace orv::proto;

namespace {

TEST_F(GenTest, TheChannelCountFollowsTheDacOutputsOrTenWithoutAServer) {
    {
        Gen g(&host, "OrvMultiGen");  // the stand has two DAC outputs
        g.bench.put(kQuantity, Variant(std::int32_t(7)));
        EXPECT_EQ(asInt(g.bench.get(kQuantity)), 2);
    }
    Gen g(nullptr, "OrvMultiGen");
    struct Case {
        std::int32_t put, count;
    };
    for (const Case c : {Case{7, 7}, Case{12, 10}, Case{-3, 0}, Case{3, 3}}) {
        g.bench.put(kQuantity, Variant(c.put));
        EXPECT_EQ(asInt(g.bench.get(kQuantity)), c.count) << c.put;
        EXPECT_EQ(g.bench.component()->m_pins.size(), static_cast<std::size_t>(c.count + 1)) << c.put;
    }
    // Shrinking from 3 to 1 withdraws pins 3 and 4.
    g.bench.page().clearEvents();
    g.bench.put(kQuantity, Variant(std::int32_t(1)));
    std::vector<int> withdrawn;
    for (const auto& e : g.bench.page().eventsWithId(EV_ContactPinInformation))
        if (e.args.size() > 2 && asText(e.args[2]).empty()) withdrawn.push_back(asInt(e.args[1]));
    EXPECT_EQ(withdrawn, (std::vector<int>{3, 4}));
    EXPECT_EQ(g.bench.component()->m_standardHeight, 40);
}

TEST_F(GenTest, TheChannelTableAsTextStopsAtAShortLine) {
    Gen g(nullptr, "OrvMultiGen");
    EXPECT_EQ(g.bench.put(kGenList, Variant(std::string("1\t0\t0\t1.5\t0\t0\t0\t0\n2\t1\n"))), orv::com::E_INVALIDARG);
    const std::string text = asText(g.bench.get(kGenList));
    EXPECT_EQ(text.substr(0, text.find('\n', text.find('\n') + 1) + 1),
              "1\t0\t0\t1.500000\t0.000000\t0.000000\t0.000000\t0.000000\n"
              "2\t1\t0\t0.000000\t0.000000\t0.000000\t0.000000\t0.000000\n");
    // Its own text reads back the same; a remainder after the last line feed is not used.
    Gen other(nullptr, "OrvMultiGen");
    EXPECT_EQ(other.bench.put(kGenList, Variant(text + "5\t1")), orv::com::S_OK);
    EXPECT_EQ(asText(other.bench.get(kGenList)), text);
}

TEST_F(GenTest, ChannelPropertiesClampTheirChannelAndSendTheirIndexWhileRunning) {
    Gen g(&host, "OrvMultiGen");
    auto getAt = [&](const char* name, std::int32_t i) { return g.bench.call(name, {Variant(i)}); };
    auto putAt = [&](const char* name, std::int32_t i, Variant v) {
        g.control()->invoke(g.control()->idOfName(name), orv::com::DISPATCH_PROPERTYPUT,
                            std::vector<Variant>{Variant(i), v});
    };
    g.bench.run();
    g.clearLog();
    putAt("Уровень канала генератора", 0, Variant(2.0f));
    putAt("Уровень канала генератора", 12, Variant(3.0f));
    putAt("Уровень 2 канала генератора", 2, Variant(0.5f));
    putAt("Фаза 2 канала генератора", 2, Variant(45.0f));
    putAt("Заполнение канала генератора", 1, Variant(std::int32_t(5)));
    EXPECT_EQ(g.params(), P({{13, "2"}, {103, "3"}, {26, "0.5"}, {27, "45"}, {12, "2"}}));
    EXPECT_EQ(getAt("Уровень канала генератора", -2).to<float>(), 2.0f);
    EXPECT_EQ(getAt("Уровень канала генератора", 10).to<float>(), 3.0f);
    EXPECT_EQ(asInt(getAt("Заполнение канала генератора", 1)), 2);
}

// Channel 0, a 1 V sine at 200 Hz on the first output: the program reports
// its channel, pin 2 announces it, the stand carries the sine.
TEST_F(GenTest, TheProgramGeneratesAndReportsItsChannels) {
    Gen g(&host, "OrvMultiGen");
    g.bench.capture(2, IN_POLYSIGNAL, VALUE_TEXT2);
    g.bench.put("Частота сигнала", Variant(200.0f));
    g.bench.put(kGenList, Variant(std::string("0\t0\t0\t1\t0\t0\t0\t0\n")));
    ComponentBench meter("OrvFreqmetr");
    host.serve(meter);
    meter.feed(1, OUT_POLYSIGNAL, VALUE_TEXT);
    meter.pushText(1, "Генератор 1;");
    meter.capture(3);
    g.bench.run();
    meter.run();
    EXPECT_EQ(g.params(), P({{0, "1"}, {1, "200"}, {10, "0"}, {11, "0"}, {12, "0"}, {13, "1"}, {14, "0"}, {15, "0"},
                             {16, "0"}, {17, "0"}, {18, "0"}}));
    host.advance(1000);
    ASSERT_FALSE(g.bench.sent(2).empty());
    EXPECT_EQ(g.bench.sent(2).back().text, "Генератор 1;");
    EXPECT_EQ(g.bench.sent(2).back().value, host.id("Генератор 1"));
    ASSERT_FALSE(meter.sent(3).empty());
    EXPECT_NEAR(meter.sent(3).back().asFloat(), 200.0f, 1.0f);
    const auto samples = readBack(host, "Генератор 1", 2500);
    ASSERT_EQ(samples.size(), 2500u);
    EXPECT_NEAR(*std::max_element(samples.begin(), samples.end()), 1.0f, 1e-3f);
    // A second run start sends no index 18.
    g.bench.run(false);
    g.clearLog();
    g.bench.run();
    for (const auto& l : g.params()) EXPECT_NE(l, "8 18 0");
    g.bench.run(false);
    meter.run(false);
}

}  // namespace
