// The PPE-3323 supply driver through its plugin, against the simulator that
// corvane-ptysim plays or against answers the test gives itself: the one
// line that starts a run, the five queries in turn and their answers on pins
// 6 to 9, settings and their limits during a run, replies that end only at a
// carriage return, a missing answer, and garbage.
#include <algorithm>
#include <cmath>
#include <limits>

#include "components/instruments/tests/supplytest.h"

using namespace supply_test;
using namespace orv::proto;

namespace {

const std::vector<int> kPpeOutputs{6, 7, 8, 9};
const std::vector<std::string> kPpeQueries{"VOUT1?\n", "IOUT1?\n", "VOUT2?\n", "IOUT2?\n", "STATUS?\n"};

float PpeFloat(const Variant& v) { return v.to<float>().value_or(-12345.0f); }

}  // namespace

// A run with the settings as made and with every one changed: one write sets
// the supply, then the queries take turns and their answers go out on pins
// 6 to 9 (the status on none); the run ends with the output switched off.
TEST(Ppe3323Run, OneLineSetsTheSupplyThenTheQueriesTakeTurns) {
    struct Case {
        std::vector<std::pair<const char*, Variant>> settings;
        const char* start;
    } cases[] = {
        {{}, "OVPSET1 34.00;OVPSET2 34.00;OCP0;VSET1 0.00;VSET2 0.00;ISET1 0.000;ISET2 0.000;OUT0;VDD3.3\n"},
        {{{"OVPValue1", Variant(20.0f)},
          {"OVPValue2", Variant(12.5f)},
          {"Voltage1", Variant(15.25f)},
          {"Voltage2", Variant(5.0f)},
          {"Current1", Variant(1.5f)},
          {"Current2", Variant(0.125f)},
          {"OCPStatus", Variant(orv::com::VariantBool::True)},
          {"OutputStatus", Variant(orv::com::VariantBool::True)},
          {"DigitalVoltage", Variant("5 В")}},
         "OVPSET1 20.00;OVPSET2 12.50;OCP1;VSET1 15.25;VSET2 5.00;ISET1 1.500;ISET2 0.125;OUT1;VDD5\n"},
    };
    int com = 10;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.start);
        Supply s("OrvPPE3323", SimulatorText("ppe3323.script"), ++com, kPpeOutputs);
        ASSERT_TRUE(s.ok()) << s.error();
        for (const auto& [name, value] : c.settings) ASSERT_EQ(s.bench().put(name, value), orv::com::S_OK) << name;
        const int threads = ThreadCount();
        s.run();
        ASSERT_TRUE(PumpUntil([&] { return s.driver.count("VOUT1?\n") >= 2 && !s.sent(9).empty(); }))
            << s.driver.shown();
        EXPECT_EQ(s.instrument().SlaveBaudRate(), 2400);
        const auto requests = s.driver.requests();
        ASSERT_GE(requests.size(), 7u);
        EXPECT_EQ(requests[0], c.start);
        EXPECT_EQ(std::vector<std::string>(requests.begin() + 1, requests.begin() + 7),
                  (std::vector<std::string>{"VOUT1?\n", "IOUT1?\n", "VOUT2?\n", "IOUT2?\n", "STATUS?\n", "VOUT1?\n"}));
        EXPECT_FLOAT_EQ(s.sent(6).at(0), 12.0f);
        EXPECT_FLOAT_EQ(s.sent(7).at(0), 0.5f);
        EXPECT_FLOAT_EQ(s.sent(8).at(0), 5.0f);
        EXPECT_FLOAT_EQ(s.sent(9).at(0), 0.25f);
        for (int pin : kPpeOutputs) s.expectOwnValues(pin);
        s.expectStop("OUT0\n", threads);
    }
}

TEST(Ppe3323Settings, HeldWithinTheirLimitsAndTheProtectionLevelTakesTheVoltageDown) {
    for (const char* channel : {"1", "2"}) {
        SCOPED_TRACE(std::string("channel ") + channel);
        ComponentBench bench("OrvPPE3323");
        ASSERT_TRUE(bench.ok()) << bench.error();
        auto name = [&](const char* stem) { return std::string(stem) + channel; };
        // Each case puts one property and reads the voltage, the level and the current.
        struct Case {
            const char* property;
            float put;
            float voltage, ovp, current;
        };
        const float nan = std::nanf(""), inf = std::numeric_limits<float>::infinity();
        const Case cases[] = {
            {"Voltage", 40, 33, 34, 0},   // a volt below the protection level
            {"Voltage", 15, 15, 34, 0},
            {"OVPValue", 10, 9, 10, 0},   // the voltage follows the level down
            {"OVPValue", 20, 9, 20, 0},   // and stays where it was on the way up
            {"OVPValue", 0.5f, 0, 1, 0},
            {"OVPValue", 99, 0, 34, 0},
            {"Voltage", -2, 0, 34, 0},
            {"Current", 5, 0, 34, 3},
            {"Current", -1, 0, 34, 0},
            {"Current", 2.5f, 0, 34, 2.5f},
            {"Current", nan, 0, 34, 2.5f},  // no number: kept
            {"Voltage", inf, 0, 34, 2.5f},
            {"OVPValue", -inf, 0, 34, 2.5f},
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.property) + " " + std::to_string(c.put));
            ASSERT_EQ(bench.put(name(c.property), Variant(c.put)), orv::com::S_OK);
            EXPECT_FLOAT_EQ(PpeFloat(bench.get(name("Voltage"))), c.voltage);
            EXPECT_FLOAT_EQ(PpeFloat(bench.get(name("OVPValue"))), c.ovp);
            EXPECT_FLOAT_EQ(PpeFloat(bench.get(name("Current"))), c.current);
        }
    }
}

// The logic supply: either text reads back; any other is refused and the
// choice stays as it was (3.3 V on a new component).
TEST(Ppe3323Settings, TheLogicSupplyIsOneOfItsTwoTexts) {
    ComponentBench bench("OrvPPE3323");
    ASSERT_TRUE(bench.ok()) << bench.error();
    EXPECT_EQ(bench.get("DigitalVoltage"), Variant("3.3 В"));
    struct Case {
        const char* put;
        bool taken;
        const char* reads;
    } cases[] = {
        {"5", false, "3.3 В"},    {"5 В", true, "5 В"},     {"3.3 B", false, "5 В"},  {"", false, "5 В"},
        {"3.3 В", true, "3.3 В"}, {"5 V", false, "3.3 В"},  {"\xff\xfe", false, "3.3 В"}, {"5 В", true, "5 В"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(bench.put("DigitalVoltage", Variant(c.put)) == orv::com::S_OK, c.taken) << c.put;
        EXPECT_EQ(bench.get("DigitalVoltage"), Variant(c.reads)) << c.put;
    }
}

// During a run each change goes out between the queries, from a property or
// a pin, held within its limits; a pin value that is no number sends nothing.
TEST(Ppe3323Run, ChangesDuringARunGoOutBetweenTheQueries) {
    Supply s("OrvPPE3323", SimulatorText("ppe3323.script"), 13, kPpeOutputs);
    ASSERT_TRUE(s.ok()) << s.error();
    for (int pin : {1, 2, 3, 4}) s.bench().feed(pin);
    s.bench().feed(5, OUT_BOOL, VALUE_INT);
    s.run();
    ASSERT_TRUE(s.driver.waitFor("STATUS?\n"));
    struct Change {
        std::function<void()> make;
        const char* command;
    };
    auto put = [&](const char* property, Variant v) { return [&s, property, v] { s.bench().put(property, v); }; };
    auto push = [&](int pin, float v) { return [&s, pin, v] { s.bench().pushFloat(pin, v); }; };
    const Change changes[] = {
        {put("Voltage1", Variant(15.0f)), "VSET1 15.00\n"},
        {put("OVPValue1", Variant(10.0f)), "VSET1 9.00;OVPSET1 10.00\n"},
        {put("OVPValue1", Variant(20.0f)), "OVPSET1 20.00\n"},
        {put("Current2", Variant(5.0f)), "ISET2 3.000\n"},
        {push(1, std::nanf("")), nullptr},
        {push(1, 7.5f), "VSET1 7.50\n"},
        {push(2, 1.25f), "ISET1 1.250\n"},
        {push(3, std::numeric_limits<float>::infinity()), nullptr},
        {push(3, 40.0f), "VSET2 33.00\n"},
        {push(4, -1.0f), "ISET2 0.000\n"},
        {[&] { s.bench().pushInt(5, 1); }, "OUT1\n"},
        {put("OCPStatus", Variant(orv::com::VariantBool::True)), "OCP1\n"},
        {put("DigitalVoltage", Variant("5 В")), "VDD5\n"},
        {put("DigitalVoltage", Variant("12 В")), nullptr},
        {put("OutputStatus", Variant(orv::com::VariantBool::False)), "OUT0\n"},
    };
    for (const Change& c : changes) {
        SCOPED_TRACE(c.command ? c.command : "nothing");
        const std::size_t before = s.driver.requests().size();
        c.make();
        if (!c.command) continue;
        ASSERT_TRUE(s.driver.waitFor(c.command)) << s.driver.shown();
        // In place of a query, not inside one's answer.
        const auto requests = s.driver.requests();
        for (std::size_t i = before; i < requests.size(); ++i) {
            const bool query = std::find(kPpeQueries.begin(), kPpeQueries.end(), requests[i]) != kPpeQueries.end();
            EXPECT_TRUE(query || requests[i] == c.command) << requests[i];
        }
    }
    EXPECT_FLOAT_EQ(PpeFloat(s.bench().get("Voltage1")), 7.5f);
    EXPECT_FLOAT_EQ(PpeFloat(s.bench().get("Voltage2")), 33.0f);
    EXPECT_EQ(s.driver.count("VDD5\n"), 1u);
    s.run(false);
}

// An answer is taken at its carriage return, not at a line feed; an answer
// that does not come holds the queries until the watchdog gives up on it
// after 5 s and asks again from the first query.
TEST(Ppe3323Replies, AnAnswerEndsAtACarriageReturnAndAMissingOneStartsTheQueriesAgain) {
    Supply s("OrvPPE3323", "terminator \"\\n\"\n", 14, kPpeOutputs);
    ASSERT_TRUE(s.ok()) << s.error();
    s.holdClock();
    s.run();
    s.step([&] { return s.driver.count("VOUT1?\n") == 1; });
    ASSERT_EQ(s.driver.count("VOUT1?\n"), 1u) << s.driver.shown();

    s.instrument().Send("12.00\n");
    s.settle();
    s.step([] { return false; }, 0, 300);
    EXPECT_TRUE(s.sent(6).empty());
    EXPECT_EQ(s.driver.count("IOUT1?\n"), 0u) << "asked on before the answer ended";
    s.instrument().Send("\r");
    ASSERT_TRUE(PumpUntil([&] { return !s.sent(6).empty(); }));
    EXPECT_EQ(s.sent(6), std::vector<float>{12.0f});
    s.step([&] { return s.driver.count("IOUT1?\n") == 1; });
    ASSERT_EQ(s.driver.count("IOUT1?\n"), 1u);

    // No answer to IOUT1?: nothing more until the watchdog, then VOUT1? again.
    const std::size_t asked = s.driver.requests().size();
    const std::int64_t waited = s.step([&] { return s.driver.requests().size() > asked; }, 4800, 7000);
    ASSERT_GT(s.driver.requests().size(), asked) << "not asked again within 7 s";
    EXPECT_GE(waited, 4900);
    EXPECT_EQ(s.driver.requests()[asked], "VOUT1?\n");
    EXPECT_EQ(s.driver.count("IOUT1?\n"), 1u);
    s.run(false);
}

// Random bytes with carriage returns among them, zeros, and a megabyte
// without one: nothing goes out for them, and the next good answer is taken.
TEST(Ppe3323Replies, NothingIsSentForGarbageAndTheNextGoodAnswerIsTaken) {
    Supply s("OrvPPE3323", "terminator \"\\n\"\n", 15, kPpeOutputs);
    ASSERT_TRUE(s.ok()) << s.error();
    s.holdClock();
    s.run();
    // Answers VOUT1? (the first query, or the first again after the watchdog) and waits for IOUT1?.
    auto answerTheFirst = [&](std::size_t times) {
        s.step([&] { return s.driver.count("VOUT1?\n") >= times; }, 4800, 7000);
        ASSERT_EQ(s.driver.count("VOUT1?\n"), times) << s.driver.shown();
        s.instrument().Send("12.5\r");
        ASSERT_TRUE(PumpUntil([&] { return s.sent(6).size() == times; }));
        s.step([&] { return s.driver.count("IOUT1?\n") >= times; });
        ASSERT_EQ(s.driver.count("IOUT1?\n"), times);
    };
    answerTheFirst(1);
    const std::string garbage[] = {
        Noise(4096, 7, "\r") + "\r",
        std::string(300, '\0') + "\r",
        "nan\r",
        "1e39\r",
        Noise(1 << 20, 9, "\r"),
    };
    std::size_t times = 1;
    for (const std::string& g : garbage) {
        SCOPED_TRACE(std::to_string(&g - garbage) + ": " + std::to_string(g.size()) + " bytes");
        const std::size_t sentBytes = s.instrument().SentBytes();
        s.instrument().Send(g);
        ASSERT_TRUE(PumpUntil([&] { return s.instrument().SentBytes() >= sentBytes + g.size(); }, 60s));
        s.settle();
        for (int pin : {7, 8, 9}) EXPECT_TRUE(s.sent(pin).empty()) << pin;
        ASSERT_NO_FATAL_FAILURE(answerTheFirst(++times));
    }
    for (float v : s.sent(6)) EXPECT_FLOAT_EQ(v, 12.5f);
    s.run(false);
}
