// The waveform generators through their plugins: the set each sends at run
// start and on a change, read off the Unit control's call log; the slave
// handshake; the number menu; the channel announce; and what the generator
// program puts on the stand's DAC output.
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "components/generators/tests/gentest.h"
#include "framework/unit.h"

using namespace gentest;
using namespace orv::proto;

namespace {

TEST_F(GenTest, SineRunStartSendsItsSetAndAChangeOnlyItsIndex) {
    for (const bool on : {true, false}) {
        SCOPED_TRACE(on);
        Gen g(&host, "OrvGenerator");
        ASSERT_TRUE(g.bench.ok()) << g.bench.error();
        g.bench.feed(2);
        g.bench.feed(5, OUT_BOOL, VALUE_INT);
        g.bench.put("Number", Variant(std::int32_t(1)));
        g.bench.put("Activate", on ? kOn : kOff);
        g.bench.run();
        std::vector<std::string> expected = {"7 DAC_OCX"};
        for (const auto& l : P({{126, "1"}, {0, "8"}, {128, "0"}, {0, "1"}, {256, "0"}, {1, "100"}, {2, "1"}, {5, "0"},
                                {on ? 255 : 127, "0"}}))
            expected.push_back(l);
        expected.push_back("12 0");
        EXPECT_EQ(g.log(), expected);
        // While running a frequency on its pin goes alone, so does the switch.
        g.clearLog();
        g.bench.pushFloat(2, 250.0f);
        EXPECT_EQ(g.params(), P({{1, "250"}}));
        g.clearLog();
        g.bench.pushInt(5, on ? 0 : 1);
        EXPECT_EQ(g.params(), P({{on ? 127 : 255, "0"}}));
        // A put of the value held sends nothing; a new number goes alone.
        g.clearLog();
        g.bench.put("Frequency", Variant(250.0f));
        g.bench.put("Number", Variant(std::int32_t(1)));
        EXPECT_TRUE(g.params().empty());
        g.bench.put("Number", Variant(std::int32_t(0)));
        EXPECT_EQ(g.params(), P({{126, "0"}}));
        g.clearLog();
        g.bench.run(false);
        EXPECT_EQ(g.log(), std::vector<std::string>{"1"});
    }
}

TEST_F(GenTest, AnySineVariantTextButOneSelectsTheSecondSine) {
    struct Case {
        const char* text;
        const char* reads;
        bool second;
    };
    for (const Case c : {Case{"2", "2", true}, Case{"8", "2", true}, Case{"", "2", true}, Case{"1", "1", false}}) {
        SCOPED_TRACE(c.text);
        Gen g(&host, "OrvGenerator");
        g.bench.put("SinusNumber", Variant(std::string(c.text)));
        EXPECT_EQ(asText(g.bench.get("SinusNumber")), c.reads);
        EXPECT_EQ(asInt(g.saved("Сигнал")), c.second ? 8 : 1);
        g.bench.run();
        const auto params = g.params();
        const auto expected =
            c.second ? P({{126, "0"}, {0, "1"}, {128, "0"}, {0, "8"}, {256, "0"}, {20, "100"}, {21, "1"}, {22, "0"}, {127, "0"}})
                     : P({{126, "0"}, {0, "8"}, {128, "0"}, {0, "1"}, {256, "0"}, {1, "100"}, {2, "1"}, {5, "0"}, {127, "0"}});
        EXPECT_EQ(params, expected);
        // A change of variant while running sends the set again.
        g.clearLog();
        g.bench.put("SinusNumber", Variant(std::string(c.second ? "1" : "2")));
        ASSERT_GE(g.params().size(), 2u);
        EXPECT_EQ(g.params()[1], c.second ? "8 0 8" : "8 0 1");
    }
}

// Generator 1 at 100 Hz: the stand's first DAC output carries the sine, the
// frequency meter reads it, and pin 1 announces the output's channel.
TEST_F(GenTest, TheSineReachesTheStandsOutputAndTheFrequencyMeter) {
    Gen g(&host, "OrvGenerator");
    g.bench.capture(1, IN_POLYSIGNAL, VALUE_TEXT2);
    g.bench.put("Activate", kOn);
    ComponentBench meter("OrvFreqmetr");
    ASSERT_TRUE(meter.ok()) << meter.error();
    host.serve(meter);
    meter.feed(1, OUT_POLYSIGNAL, VALUE_TEXT);
    meter.pushText(1, "Генератор 1;");
    meter.capture(3);
    g.bench.run();
    meter.run();
    host.advance(1000);
    const auto samples = readBack(host, "Генератор 1", 25000);
    ASSERT_EQ(samples.size(), 25000u);
    EXPECT_NEAR(crossingFrequency(samples, 25000), 100.0, 0.01);
    EXPECT_NEAR(*std::max_element(samples.begin(), samples.end()), 1.0f, 1e-3f);
    ASSERT_FALSE(meter.sent(3).empty());
    EXPECT_NEAR(meter.sent(3).back().asFloat(), 100.0f, 0.5f);
    ASSERT_EQ(g.bench.sent(1).size(), 1u);
    EXPECT_EQ(g.bench.sent(1)[0].text, "Генератор 1;");
    EXPECT_EQ(g.bench.sent(1)[0].value, host.id("Генератор 1"));
    EXPECT_EQ(g.bench.sent(1)[0].valueType, VALUE_TEXT2);
    // Off: silence; the program stopped: the output's own signal is back.
    g.bench.put("Activate", kOff);
    host.advance(300);
    for (float v : readBack(host, "Генератор 1", 1000)) ASSERT_EQ(v, 0.0f);
    g.bench.run(false);
    host.advance(100);
    for (float v : readBack(host, "Генератор 1", 100)) ASSERT_EQ(v, 7.0f);
}

TEST_F(GenTest, NoiseTypesAndItsSetThatNeverDeletes) {
    Gen g(&host, "OrvGeneratorNoise");
    struct Case {
        const char* text;
        std::int32_t stored;
        const char* reads;
    };
    for (const Case c : {Case{"Белый", 0, "Белый"}, Case{"Розовый", 2, "Розовый"}, Case{"foo", 3, "Детерминированный"}}) {
        SCOPED_TRACE(c.text);
        g.bench.put("Type", Variant(std::string(c.text)));
        EXPECT_EQ(asInt(g.saved("Скорость изменения сигнала")), c.stored);
        EXPECT_EQ(asText(g.bench.get("Type")), c.reads);
    }
    g.bench.feed(4);
    g.bench.feed(5, OUT_STRING, VALUE_TEXT);
    g.bench.run();
    EXPECT_EQ(g.params(), P({{126, "0"}, {0, "3"}, {256, "0"}, {13, "0"}, {14, "1000"}, {12, "1"}, {15, "3"}, {127, "0"}}));
    // The level put sends the set, its pin only its index; a type text on its pin its index.
    g.clearLog();
    g.bench.put("Level", Variant(2.0f));
    EXPECT_EQ(g.params(), P({{126, "0"}, {0, "3"}, {256, "0"}, {13, "0"}, {14, "1000"}, {12, "2"}, {15, "3"}, {127, "0"}}));
    g.clearLog();
    g.bench.pushFloat(4, 0.5f);
    g.bench.pushText(5, "Полосовой");
    EXPECT_EQ(g.params(), P({{12, "0.5"}, {15, "1"}}));
    g.clearLog();
    g.bench.put("Activate", kOn);
    EXPECT_EQ(g.params(), P({{255, "0"}}));
}

// The file's path, made absolute, reaches the program in the 8-bit code
// page; the program plays the file's numbers, or says why it cannot.
class FileGenTest : public GenTest {
protected:
    void SetUp() override {
        GenTest::SetUp();
        dir = std::filesystem::temp_directory_path() / ("gen-file-" + std::to_string(::getpid()));
        std::filesystem::create_directories(dir);
        previous = std::filesystem::current_path();
        std::filesystem::current_path(dir);
        std::ofstream("sig.txt") << "0.5\n-0.25\n1\n0\n\n";
        std::ofstream("bad.txt") << "0.5\nabc\n";
    }
    void TearDown() override {
        std::filesystem::current_path(previous);
        std::filesystem::remove_all(dir);
    }
    std::filesystem::path dir, previous;
};

TEST_F(FileGenTest, PlaysTheNumbersOfItsFileAndRefusesOtherText) {
    Gen g(&host, "OrvGeneratorFile");
    g.bench.put("FileName", Variant(std::string("sig.txt")));
    g.bench.put("Amplify", Variant(2.0f));
    g.bench.put("Activate", kOn);
    g.bench.run();
    const std::string absolute = (dir / "sig.txt").string();
    EXPECT_EQ(g.params(), (std::vector<std::string>{"8 126 0", "8 0 7", "8 70 2", "8 71 1", "23 72 " + absolute,
                                                    "8 256 0", "8 255 0"}));
    EXPECT_EQ(g.lastError(), "");
    host.advance(300);
    const auto samples = readBack(host, "Генератор 1", 8);
    ASSERT_EQ(samples.size(), 8u);
    const std::vector<float> pattern = {1.0f, -0.5f, 2.0f, 0.0f};
    const auto start = std::find(pattern.begin(), pattern.end(), samples[0]);
    ASSERT_NE(start, pattern.end());
    for (std::size_t i = 0; i < samples.size(); ++i)
        EXPECT_EQ(samples[i], pattern[(static_cast<std::size_t>(start - pattern.begin()) + i) % 4]) << i;
    // The stored text again: nothing is sent.
    g.clearLog();
    g.bench.put("FileName", Variant(std::string("sig.txt")));
    EXPECT_TRUE(g.log().empty());
    // A file that is not numbers one a line is refused with the reason.
    g.bench.put("FileName", Variant(std::string("bad.txt")));
    EXPECT_NE(g.lastError().find("line 2 is not a number"), std::string::npos) << g.lastError();
    g.bench.put("FileName", Variant(std::string("none.txt")));
    EXPECT_NE(g.lastError().find("none.txt"), std::string::npos) << g.lastError();
}

// A signal on the gain input sends the gain alone: the program does not read
// its file again (and wait for it) for each value, nor play it from the start.
TEST_F(FileGenTest, AValueOnAnotherInputDoesNotSendTheFileAgain) {
    Gen g(&host, "OrvGeneratorFile");
    g.bench.feed(2, OUT_STRING, VALUE_TEXT);
    g.bench.feed(3);
    g.bench.put("FileName", Variant(std::string("sig.txt")));
    g.bench.put("Activate", kOn);
    g.bench.run();
    const std::string file = "23 72 " + (dir / "sig.txt").string();
    const auto fileSends = [&] {
        const auto p = g.params();
        return std::count_if(p.begin(), p.end(), [](const std::string& l) { return l.rfind("23 ", 0) == 0; });
    };
    g.clearLog();
    for (float gain : {3.0f, 4.0f, 5.0f}) g.bench.pushFloat(3, gain);
    EXPECT_EQ(fileSends(), 0);
    const auto p = g.params();
    EXPECT_NE(std::find(p.begin(), p.end(), "8 70 5"), p.end());
    // A new name is sent; the same name on the input again is not.
    g.clearLog();
    g.bench.pushText(2, "bad.txt");
    g.bench.pushText(2, "bad.txt");
    EXPECT_EQ(fileSends(), 1);
    // SetSignal starts the file again, the same path too; so does a new run.
    g.bench.pushText(2, "sig.txt");
    g.clearLog();
    g.bench.call("SetSignal", {Variant(std::string("sig.txt")), Variant(1.0f), kOn});
    const auto q = g.params();
    EXPECT_EQ(std::count(q.begin(), q.end(), file), 1);
    g.bench.run(false);
    g.clearLog();
    g.bench.run();
    EXPECT_EQ(fileSends(), 1);
}

TEST_F(GenTest, TheInputFedGeneratorPutsTheScaledChannelOnItsOutput) {
    Gen g(&host, "ORVGeneratorInput");
    g.bench.feed(2, OUT_POLYSIGNAL, VALUE_TEXT);
    g.bench.put("Coefficient", Variant(0.5f));
    g.bench.put("Activate", kOn);
    g.bench.pushText(2, "Вибрация 1;");
    g.bench.run();
    const std::string position = std::to_string(host.position("Вибрация 1"));
    EXPECT_EQ(g.params(), (std::vector<std::string>{"8 126 0", "8 0 12", "8 43 " + position, "8 44 0.5", "8 256 0",
                                                    "8 255 0"}));
    host.advance(400);
    auto session = host.stand().openSession();
    ASSERT_EQ(session->connect(), 0);
    const int out = host.position("Генератор 1"), in = host.position("Вибрация 1");
    const double t = session->currentTime(out);
    std::vector<float> a(500), b(500);
    ASSERT_EQ(session->getData(out, 0, t, 500, a.data()), 0);
    ASSERT_EQ(session->getData(in, 0, t, 500, b.data()), 0);
    for (std::size_t i = 0; i < a.size(); ++i) ASSERT_NEAR(a[i], 0.5f * b[i], 1e-6f) << i;
    // A name the list does not hold changes nothing.
    g.clearLog();
    g.bench.pushText(2, "нет такого;");
    g.bench.pushText(2, "");
    EXPECT_TRUE(g.log().empty());
}

TEST_F(GenTest, TheNumberMenuMarksTheNumberAndItsChoiceWaitsForTheNextSet) {
    struct Case {
        std::int32_t number;
        int marked;  // -1: none
    };
    // Two outputs: a number past them marks the last, the number 2 none.
    for (const Case c : {Case{0, 0}, Case{5, 1}, Case{2, -1}}) {
        SCOPED_TRACE(c.number);
        Gen g(&host, "OrvGenerator");
        g.bench.put("Number", Variant(c.number));
        orv::win::SendMessage(g.control()->handle(), WM_ORV_EDIT_SETTINGS, 0, 0);
        QMenu* menu = shownMenu();
        ASSERT_TRUE(menu);
        ASSERT_EQ(menu->actions().size(), 2);
        for (int i = 0; i < 2; ++i) {
            EXPECT_EQ(menu->actions()[i]->text().toStdString(), "Генератор " + std::to_string(i + 1));
            EXPECT_EQ(menu->actions()[i]->isChecked(), i == c.marked) << i;
        }
        menu->hide();
    }
    Gen g(&host, "OrvGenerator");
    g.bench.run();
    g.clearLog();
    orv::win::SendMessage(g.control()->handle(), WM_ORV_EDIT_SETTINGS, 0, 0);
    ASSERT_TRUE(shownMenu());
    shownMenu()->actions()[1]->trigger();
    shownMenu()->hide();
    host.advance(10);
    EXPECT_EQ(asInt(g.bench.get("Number")), 1);
    EXPECT_TRUE(g.log().empty());
    g.bench.run(false);
    g.bench.run();
    ASSERT_GE(g.params().size(), 1u);
    EXPECT_EQ(g.params()[0], "8 126 1");
    // Without a data server the menu has no items.
    Gen alone(nullptr, "OrvGenerator");
    orv::win::SendMessage(alone.control()->handle(), WM_ORV_EDIT_SETTINGS, 0, 0);
    EXPECT_EQ(shownMenu(), nullptr);
}

// A slave answers code 100 by forwarding its values to each superposition
// input it is wired to, in its handshake order, and then forwards its changes.
TEST_F(GenTest, ASlaveForwardsItsValuesInHandshakeOrder) {
    struct Case {
        const char* library;
        std::vector<int> inputs;
        std::vector<int> codes;
    };
    const Case cases[] = {
        {"OrvGenerator", {2, 9}, {0, 1, 2, 3, 36, 37, 38, 39}},
        {"OrvGeneratorNoise", {4}, {12, 13, 10, 11, 14}},
        {"OrvGeneratorFile", {8}, {34, 32, 33, 35}},
        {"ORVGeneratorInput", {13}, {56, 57, 58}},
        {"OrvGeneratorRadioImp", {3}, {4, 5, 6, 7, 8, 9}},
        {"OrvGeneratorLinCHM", {5}, {17, 18, 15, 19, 16, 20}},
        {"OrvGeneratorLogCHM", {6}, {23, 24, 21, 25, 22, 26}},
        {"OrvGeneratorImp", {7}, {27, 28, 29, 30, 31}},
        {"OrvGeneratorAM", {10}, {41, 42, 40, 43, 44}},
        {"OrvGeneratorCHM", {11}, {46, 47, 45, 48, 49}},
        {"OrvGeneratorSaw", {12}, {51, 50, 52, 54, 53, 55}},
        // A link to another input makes no handshake.
        {"OrvGeneratorNoise", {3}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.library);
        Gen g(&host, c.library);
        auto master = orv::com::makeRef<Master>();
        const int m = g.bench.page().add(orv::com::Ref<COleControl>(master.get()));
        for (int input : c.inputs) g.bench.page().link(g.bench.index(), 1, m, input);
        g.changeGenParam(100, 1.0f);
        EXPECT_EQ(master->codes(), c.codes);
        // A slave starts no program of its own.
        g.bench.run();
        EXPECT_EQ(StandHost::unitOf(g.control()), nullptr);
        g.bench.run(false);
    }
}

TEST_F(GenTest, ASlavesChangesGoToTheMasterUnderTheVariantsCodes) {
    Gen g(&host, "OrvGenerator");
    g.bench.feed(5, OUT_BOOL, VALUE_INT);
    auto master = orv::com::makeRef<Master>();
    const int m = g.bench.page().add(orv::com::Ref<COleControl>(master.get()));
    g.bench.page().link(g.bench.index(), 1, m, 9);
    g.bench.put("Frequency", Variant(250.0f));
    g.changeGenParam(100, 1.0f);
    g.changeGenParam(101, 2.0f);
    master->got.clear();
    g.bench.pushInt(5, 1);
    g.bench.put("Level", Variant(3.0f));
    ASSERT_EQ(master->codes(), (std::vector<int>{39, 37}));
    EXPECT_EQ(master->got[0].value, 1.0f);
    EXPECT_EQ(master->got[1].value, 3.0f);
    // A slave's variant and number are its master's business.
    g.bench.put("SinusNumber", Variant(std::string("1")));
    g.bench.put("Number", Variant(std::int32_t(1)));
    EXPECT_EQ(asText(g.bench.get("SinusNumber")), "2");
    EXPECT_EQ(asInt(g.bench.get("Number")), 0);
    // Released, it runs its own program again.
    g.changeGenParam(100, 0.0f);
    g.bench.run();
    EXPECT_NE(StandHost::unitOf(g.control()), nullptr);
}

TEST_F(GenTest, DeleteSignalStopsAloneAndSetSignalSendsTheSet) {
    Gen g(&host, "OrvGenerator");
    // Outside a run both are ignored.
    g.bench.call("SetSignal", {Variant(50.0f), Variant(2.0f), Variant(0.0f)});
    EXPECT_EQ(g.bench.get("Frequency").to<float>(), 100.0f);
    g.bench.run();
    g.clearLog();
    g.bench.call("DeleteSignal");
    EXPECT_EQ(g.params(), P({{127, "0"}}));
    g.clearLog();
    g.bench.call("SetSignal", {Variant(50.0f), Variant(2.0f), Variant(0.5f)});
    EXPECT_EQ(g.params(), P({{126, "0"}, {0, "8"}, {128, "0"}, {0, "1"}, {256, "0"}, {1, "50"}, {2, "2"}, {5, "0.5"},
                             {255, "0"}}));
}

TEST_F(GenTest, WithoutAUnitControlNothingIsSentAndNothingAnnounced) {
    ASSERT_TRUE(StandHost::registerUnit(false));
    {
        Gen g(&host, "OrvGenerator");
        g.bench.capture(1, IN_POLYSIGNAL, VALUE_TEXT2);
        g.bench.run();
        host.advance(1200);
        EXPECT_EQ(StandHost::unitOf(g.control()), nullptr);
        EXPECT_TRUE(g.bench.sent(1).empty());
    }
    ASSERT_TRUE(StandHost::registerUnit(true));
}

}  // namespace
