// The superposition of generators: slaves made by wiring, the kind blocks
// they fill through the host, what run start and a slave's change send, and
// the sum the generator program puts on the stand.
#include <numbers>

#include "components/generators/tests/gentest.h"

using namespace gentest;
using namespace orv::proto;

namespace {

// The superposition on a page the host serves, and generators placed beside it.
struct Superposition : Gen {
    explicit Superposition(StandHost& host) : Gen(&host, "OrvGeneratorAll") {}
    orv::testing::TestContainer& page() { return bench.page(); }
    // A generator of the library placed on the page (not yet wired).
    int place(const std::string& library, const std::string& dir = {}) {
        std::string error;
        const std::string clsid = orv::testing::registerComponentLibrary(library, dir, &error);
        EXPECT_FALSE(clsid.empty()) << error;
        return page().add(clsid);
    }
    void wire(int generator, int input) { page().link(generator, 1, bench.index(), input); }
    void unwire(int generator, int input) { page().removeLink(generator, 1, bench.index(), input); }
    // The run switch of one generator alone.
    void run(int index) { orv::win::SendMessage(at(index)->handle(), WM_ORV_RUN_MODE, 1, 0); }
    COleControl* at(int index) { return page().control(index); }
    Variant get(int index, const char* name) {
        Variant v;
        at(index)->getProperty(at(index)->idOfName(name), v);
        return v;
    }
    void put(int index, const char* name, const Variant& v) { at(index)->putProperty(at(index)->idOfName(name), v); }
};

// The log lines of one kind's block in a run start: from its 0 ← type to the next 0 ← type.
std::vector<std::string> Block(const std::vector<std::string>& params, int type) {
    std::vector<std::string> out;
    bool in = false;
    for (const auto& l : params) {
        if (l.rfind("8 0 ", 0) == 0) in = l == "8 0 " + std::to_string(type);
        if (in && l != "8 255 0") out.push_back(l);
    }
    return out;
}

TEST_F(GenTest, ASineOnInput9BecomesTheSecondSine) {
    Superposition all(host);
    const int sine = all.place("OrvGenerator");
    all.put(sine, "Frequency", Variant(250.0f));
    all.put(sine, "Level", Variant(2.0f));
    all.put(sine, "Activate", kOn);
    all.wire(sine, 9);
    // 100 and then 101 ← 2.0 made it the second sine; its values came under 36 to 39.
    EXPECT_EQ(asText(all.get(sine, "SinusNumber")), "2");
    all.bench.run();
    EXPECT_EQ(Block(all.params(), 8), P({{0, "8"}, {20, "250"}, {21, "2"}, {22, "0"}, {256, "0"}}));
    EXPECT_EQ(Block(all.params(), 1), P({{0, "1"}, {1, "0"}, {2, "0"}, {5, "0"}}));
    // A slave starts no program of its own.
    EXPECT_EQ(StandHost::unitOf(all.at(sine)), nullptr);
    // Its changes go straight to the superposition's program.
    all.clearLog();
    all.put(sine, "Frequency", Variant(300.0f));
    EXPECT_EQ(all.params(), P({{0, "8"}, {20, "300"}}));
}

TEST_F(GenTest, AGeneratorOfAnotherKindMakesNoSlave) {
    Superposition all(host);
    const int noise = all.place("OrvGeneratorNoise");
    all.wire(noise, 2);
    all.bench.run();
    EXPECT_EQ(Block(all.params(), 3), P({{0, "3"}, {12, "0"}, {13, "0"}, {14, "0"}, {15, "0"}}));
    // The noise runs its own program.
    all.run(noise);
    EXPECT_NE(StandHost::unitOf(all.at(noise)), nullptr);
}

TEST_F(GenTest, RunStartSendsEveryKindInOrderAndAppliesTheOnesThatAreOn) {
    Superposition all(host);
    all.changeGenParam(3, 1.0f);   // the first sine on
    all.changeGenParam(58, 1.0f);  // the input-fed kind on
    all.changeGenParam(57, 0.5f);
    all.bench.run();
    const auto expected = P({{126, "0"},
                             {0, "1"}, {1, "0"}, {2, "0"}, {5, "0"}, {256, "0"},
                             {0, "2"}, {8, "0"}, {9, "0"}, {10, "0"}, {11, "0"},
                             {0, "3"}, {12, "0"}, {13, "0"}, {14, "0"}, {15, "0"},
                             {0, "4"}, {1, "0"}, {6, "0"}, {2, "0"}, {3, "0"}, {4, "0"},
                             {0, "5"}, {1, "0"}, {6, "0"}, {2, "0"}, {3, "0"}, {4, "0"},
                             {0, "6"}, {16, "0"}, {17, "0"}, {18, "0"}, {19, "0"},
                             {0, "7"}, {70, "0"}, {71, "0"},
                             {0, "8"}, {20, "0"}, {21, "0"}, {22, "0"},
                             {0, "9"}, {23, "0"}, {25, "0"}, {24, "0"}, {26, "0"},
                             {0, "10"}, {27, "0"}, {29, "0"}, {28, "0"}, {30, "0"},
                             {0, "11"}, {31, "0"}, {32, "0"}, {33, "0"}, {34, "0"}, {35, "0"},
                             {0, "12"}, {43, "0"}, {44, "0.5"}, {256, "0"},
                             {0, "13"}, {37, "0"}, {38, "0"}, {39, "0"}, {40, "0"}, {41, "0"}, {42, "0"},
                             {255, "0"}});
    EXPECT_EQ(all.params(), expected);
}

TEST_F(GenTest, AReceivedParameterIsSentOnlyWhenItChanged) {
    Superposition all(host);
    all.bench.run();
    struct Case {
        int code;
        float value;
        std::vector<std::string> sent;
    };
    const Case cases[] = {
        {14, 1.0f, P({{0, "3"}, {256, "0"}})},
        {14, 1.0f, {}},  // the same again
        {14, 0.0f, P({{0, "3"}, {128, "0"}})},
        {0, 120.0f, P({{0, "1"}, {1, "120"}})},
        {0, 120.0f, {}},
        {8, 0.0f, {}},   // the radio pulse's cyclic flag is only kept
        {8, 1.0f, {}},
        {11, 2.7f, P({{0, "3"}, {15, "2"}})},
        {11, 2.2f, {}},  // the same integer
        {17, 100.0f, P({{0, "4"}, {1, "100"}})},
        {18, 1100.0f, P({{0, "4"}, {6, "1100"}})},
        {19, 50.0f, P({{0, "4"}, {4, "50"}, {7, "20"}})},
        {25, 0.0f, {}},  // the log sweep's speed is 0 already
        {25, 2.0f, P({{0, "5"}, {4, "2"}})},  // from 0 Hz: no finite sweep time, no 7
        {56, 3.0f, P({{0, "12"}, {43, "3"}})},
        {57, 0.25f, P({{0, "12"}, {44, "0.25"}})},
        {59, 500.0f, P({{0, "13"}, {39, "500"}})},
        {66, 1.0f, {}},  // no such code
        {100, 1.0f, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.code) + " " + std::to_string(c.value));
        all.clearLog();
        all.changeGenParam(c.code, c.value);
        EXPECT_EQ(all.params(), c.sent);
    }
    // The file's path comes as text and goes as 8-bit text.
    all.clearLog();
    all.changeGenParam(34, 0.0f, "/tmp/signal.txt");
    EXPECT_EQ(all.params(), (std::vector<std::string>{"8 0 7", "23 72 /tmp/signal.txt"}));
    all.clearLog();
    all.changeGenParam(34, 0.0f, "/tmp/signal.txt");
    EXPECT_TRUE(all.params().empty());
}

TEST_F(GenTest, TheNewestOfTwoGeneratorsOnOneInputIsTheSlaveAndAWireRemovedLetsItGo) {
    Superposition all(host);
    const int older = all.place("OrvGenerator");
    const int newer = all.place("OrvGenerator");
    all.put(older, "Frequency", Variant(111.0f));
    all.put(newer, "Frequency", Variant(222.0f));
    all.wire(older, 2);
    all.wire(newer, 2);
    all.bench.run();
    EXPECT_EQ(Block(all.params(), 1)[1], "8 1 222");
    // The newer one's wire goes: it is let go, and the older one on the input drives the kind.
    all.unwire(newer, 2);
    host.advance(20);
    all.run(newer);
    EXPECT_NE(StandHost::unitOf(all.at(newer)), nullptr);
    all.clearLog();
    all.put(older, "Frequency", Variant(112.0f));
    EXPECT_EQ(all.params(), P({{0, "1"}, {1, "112"}}));
    // The last wire goes: the older one runs its own program again.
    all.unwire(older, 2);
    host.advance(20);
    all.run(older);
    EXPECT_NE(StandHost::unitOf(all.at(older)), nullptr);
}

TEST_F(GenTest, ClosingTheSuperpositionReleasesEverySlave) {
    Superposition all(host);
    const int sine = all.place("OrvGenerator");
    const int barker = all.place("GenFakeBarker", GENERATOR_FAKES_DIR);
    all.wire(sine, 2);
    all.wire(barker, 14);
    all.page().close(all.bench.index());
    for (int g : {sine, barker}) {
        all.run(g);
        EXPECT_NE(StandHost::unitOf(all.at(g)), nullptr) << g;
    }
}

TEST_F(GenTest, TheBarkerKindArrivesUnderItsCodes) {
    Superposition all(host);
    const int barker = all.place("GenFakeBarker", GENERATOR_FAKES_DIR);
    all.put(barker, "First", Variant(0.75f));
    all.put(barker, "Activate", kOn);
    all.wire(barker, 14);
    all.bench.run();
    EXPECT_EQ(Block(all.params(), 13),
              P({{0, "13"}, {37, "0.75"}, {38, "13"}, {39, "2000"}, {40, "500"}, {41, "1"}, {42, "3"}, {256, "0"}}));
}

// Two sines on one output: the stand's "Генератор 1" carries both lines, of equal height.
TEST_F(GenTest, TwoSinesOnOneOutputAreSummedByTheProgram) {
    Superposition all(host);
    const int first = all.place("OrvGenerator");
    const int second = all.place("OrvGenerator");
    all.put(first, "Frequency", Variant(100.0f));
    all.put(second, "Frequency", Variant(300.0f));
    for (int g : {first, second}) all.put(g, "Activate", kOn);
    all.wire(first, 2);
    all.wire(second, 9);
    all.bench.run();
    host.advance(1200);
    const auto x = readBack(host, "Генератор 1", 25000);
    ASSERT_EQ(x.size(), 25000u);
    auto line = [&](double f) {
        double re = 0, im = 0;
        for (std::size_t n = 0; n < x.size(); ++n) {
            const double w = 2 * std::numbers::pi * f * static_cast<double>(n) / 25000.0;
            re += x[n] * std::cos(w);
            im += x[n] * std::sin(w);
        }
        return 2 * std::hypot(re, im) / static_cast<double>(x.size());
    };
    const double a100 = line(100), a300 = line(300);
    EXPECT_NEAR(a100, 1.0, 0.01);
    EXPECT_NEAR(a300 / a100, 1.0, 0.01);
    EXPECT_LT(line(200), 0.01);
}

// A project loaded again makes its links again: the blocks fill anew.
TEST_F(GenTest, LinksMadeAgainRefillTheBlocks) {
    Superposition all(host);
    const int noise = all.place("OrvGeneratorNoise");
    all.put(noise, "Level", Variant(0.5f));
    all.wire(noise, 4);
    Superposition again(host);
    const int reloaded = again.place("OrvGeneratorNoise");
    again.put(reloaded, "Level", Variant(0.5f));
    again.wire(reloaded, 4);
    again.bench.run();
    EXPECT_EQ(Block(again.params(), 3), P({{0, "3"}, {12, "0.5"}, {13, "0"}, {14, "1000"}, {15, "0"}}));
}

}  // namespace
