// The MCA 750-3000 supply driver through its plugin, against the simulator
// that corvane-ptysim plays or against answers the test gives itself: the
// start sequence in the run switch, the passes that select and ask in turn
// whether answers come or not, each answer by its marker, and the limits and
// the output switch during a run and before it.
#include <cmath>
#include <limits>

#include "components/instruments/tests/supplytest.h"

using namespace supply_test;
using namespace orv::proto;

namespace {

const std::vector<int> kMcaOutputs{4, 5};

}  // namespace

TEST(Mca750Run, TheStartSequenceThenPassesThatSelectAndAskInTurn) {
    Supply s("OrvPwrSupply", SimulatorText("mca750.script"), 31, kMcaOutputs);
    ASSERT_TRUE(s.ok()) << s.error();
    ASSERT_EQ(s.bench().put("Volt", Variant(27.5f)), orv::com::S_OK);
    ASSERT_EQ(s.bench().put("Curr", Variant(1500.0f)), orv::com::S_OK);
    const int threads = ThreadCount();
    // The identity and both limits, with their pauses, are the run switch's own.
    EXPECT_GE(s.run(), 500ms);
    ASSERT_TRUE(PumpUntil([&] { return s.sent(4).size() >= 2 && s.sent(5).size() >= 2; })) << s.driver.shown();
    EXPECT_EQ(s.instrument().SlaveBaudRate(), 9600);
    const auto requests = s.driver.requests();
    ASSERT_GE(requests.size(), 11u);
    EXPECT_EQ(std::vector<std::string>(requests.begin(), requests.begin() + 11),
              (std::vector<std::string>{"*IDN?\n", "u27.500000\n", "i1.500000\n", "N0\n", "?\n", "N1\n", "?\n", "N0\n",
                                        "?\n", "N1\n", "?\n"}));
    EXPECT_FLOAT_EQ(s.sent(4).at(0), 12.5f);
    EXPECT_FLOAT_EQ(s.sent(5).at(0), 0.75f);
    for (int pin : kMcaOutputs) s.expectOwnValues(pin);
    s.expectStop("=\n", threads);
}

// During a run each change goes out in place of a pass: the current limit in
// A from mA, from a property or a pin; a change of the output and one of a
// limit made together both go out.
TEST(Mca750Run, ChangesDuringARunGoOutBetweenThePasses) {
    Supply s("OrvPwrSupply", SimulatorText("mca750.script"), 32, kMcaOutputs);
    ASSERT_TRUE(s.ok()) << s.error();
    s.bench().feed(1, OUT_BOOL, VALUE_INT);
    s.bench().feed(2);
    s.bench().feed(3);
    s.run();
    ASSERT_TRUE(s.driver.waitFor("?\n"));
    struct Change {
        std::function<void()> make;
        std::vector<std::string> commands;
    };
    const Change changes[] = {
        {[&] { s.bench().put("Curr", Variant(1500.0f)); }, {"i1.500000\n"}},
        {[&] { s.bench().put("Volt", Variant(27.5f)); }, {"u27.500000\n"}},
        {[&] { s.bench().pushFloat(2, 5.5f); }, {"u5.500000\n"}},
        {[&] { s.bench().pushFloat(3, 100.0f); }, {"i0.100000\n"}},
        {[&] {
             s.bench().put("Power", Variant(orv::com::VariantBool::True));
             s.bench().put("Volt", Variant(4.0f));
         },
         {"f1\n", "u4.000000\n"}},
        {[&] { s.bench().pushInt(1, 0); }, {"f0\n"}},
        {[&] { s.bench().pushFloat(2, std::nanf("")); }, {}},
        {[&] { s.bench().put("Curr", Variant(std::numeric_limits<float>::infinity())); }, {}},
        {[&] { s.bench().pushInt(1, 1); }, {"f1\n"}},
    };
    for (const Change& c : changes) {
        SCOPED_TRACE(c.commands.empty() ? "nothing" : c.commands.front());
        std::vector<std::size_t> before;
        for (const std::string& command : c.commands) before.push_back(s.driver.count(command));
        c.make();
        for (std::size_t i = 0; i < c.commands.size(); ++i)
            ASSERT_TRUE(s.driver.waitFor(c.commands[i], before[i] + 1)) << s.driver.shown();
    }
    EXPECT_EQ(s.bench().get("Volt").to<float>(), 4.0f);
    EXPECT_EQ(s.bench().get("Curr").to<float>(), 100.0f);
    EXPECT_EQ(s.bench().get("Power").to<bool>(), true);
    s.run(false);
    for (const std::string& r : s.driver.requests()) {
        EXPECT_EQ(r.find("nan"), std::string::npos) << r;
        EXPECT_EQ(r.find("inf"), std::string::npos) << r;
    }
}

// The output switched while stopped goes out right after the next start
// sequence, so that the supply's output is the project's; values on the pins
// while stopped change nothing.
TEST(Mca750Run, AnOutputSwitchedWhileStoppedGoesOutAtTheNextStart) {
    Supply s("OrvPwrSupply", SimulatorText("mca750.script"), 33, kMcaOutputs);
    ASSERT_TRUE(s.ok()) << s.error();
    s.bench().feed(1, OUT_BOOL, VALUE_INT);
    s.bench().feed(2);
    s.bench().feed(3);
    s.bench().pushFloat(2, 30.0f);
    s.bench().pushFloat(3, 900.0f);
    s.bench().pushInt(1, 1);
    EXPECT_EQ(s.bench().get("Volt").to<float>(), 0.0f);
    EXPECT_EQ(s.bench().get("Curr").to<float>(), 0.0f);
    EXPECT_EQ(s.bench().get("Power").to<bool>(), false);
    ASSERT_EQ(s.bench().put("Power", Variant(orv::com::VariantBool::True)), orv::com::S_OK);
    EXPECT_EQ(s.bench().get("Power").to<bool>(), true);
    s.settle();
    EXPECT_TRUE(s.instrument().ReceivedBytes().empty());
    s.run();
    ASSERT_TRUE(s.driver.waitFor("N0\n"));
    const auto requests = s.driver.requests();
    EXPECT_EQ(std::vector<std::string>(requests.begin(), requests.begin() + 5),
              (std::vector<std::string>{"*IDN?\n", "u0.000000\n", "i0.000000\n", "f1\n", "N0\n"}));
    s.run(false);
    EXPECT_EQ(s.driver.count("f1\n"), 1u);
}

// Each block that comes while a question waits is one whole answer: the
// voltage after "VN" (even as the answer to the current's question), the
// current after "AN"; one without its marker or its number, or with a number
// no float holds, sends nothing. The passes go on whether answers come or not.
TEST(Mca750Answers, EachAnswerByItsMarkerAndNothingForOneWithoutMarkerOrNumber) {
    Supply s("OrvPwrSupply", "terminator \"\\n\"\n", 34, kMcaOutputs);
    ASSERT_TRUE(s.ok()) << s.error();
    s.holdClock();
    s.run();
    struct Case {
        std::optional<std::string> answer;  // none: no answer at all
        std::optional<float> voltage, current;
    };
    const Case cases[] = {
        {"VN12.5\r\n", 12.5f, {}},          // the voltage's question
        {"VN7.25\r\n", 7.25f, {}},          // the current's question
        {"AN0.75\r\n", {}, 0.75f},
        {std::nullopt, {}, {}},
        {"xyz\r\n", {}, {}},
        {"VN\r\n", {}, {}},
        {"ANabc", {}, {}},
        {"VN" + std::string(10000, '7'), {}, {}},
        {"AN1e39\r\n", {}, {}},
        {"VNnan", {}, {}},
        {"\r\nVN -2.5\r\n", -2.5f, {}},
        {"AN+0.125", {}, 0.125f},
    };
    std::size_t voltages = 0, currents = 0, questions = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.answer ? c.answer->substr(0, 20) : "no answer");
        ++questions;
        const std::int64_t moved = s.step([&] { return s.driver.count("?\n") >= questions; });
        ASSERT_EQ(s.driver.count("?\n"), questions) << s.driver.shown();
        if (questions > 1) {
            EXPECT_LT(moved, 1000) << "the pass waited for an answer";
        }
        if (c.answer) {
            const std::size_t sentBytes = s.instrument().SentBytes();
            s.instrument().Send(*c.answer);
            ASSERT_TRUE(PumpUntil([&] { return s.instrument().SentBytes() >= sentBytes + c.answer->size(); }));
        }
        s.settle();
        voltages += c.voltage ? 1 : 0;
        currents += c.current ? 1 : 0;
        ASSERT_EQ(s.sent(4).size(), voltages);
        ASSERT_EQ(s.sent(5).size(), currents);
        if (c.voltage) {
            EXPECT_FLOAT_EQ(s.sent(4).back(), *c.voltage);
        }
        if (c.current) {
            EXPECT_FLOAT_EQ(s.sent(5).back(), *c.current);
        }
    }
    s.run(false);
}

// Every setting changed marks the component changed, so that the project
// asks to be saved.
TEST(Mca750Settings, EverySettingChangedMarksTheComponentChanged) {
    ComponentBench bench("OrvPwrSupply");
    ASSERT_TRUE(bench.ok()) << bench.error();
    const std::pair<const char*, Variant> settings[] = {{"Power", Variant(orv::com::VariantBool::True)},
                                                        {"Volt", Variant(12.0f)},
                                                        {"Curr", Variant(250.0f)},
                                                        {"PortNumber", Variant(std::int32_t(3))}};
    for (const auto& [name, value] : settings) {
        bench.control()->SetModifiedFlag(false);
        ASSERT_EQ(bench.put(name, value), orv::com::S_OK) << name;
        EXPECT_TRUE(bench.control()->IsModified()) << name;
        EXPECT_EQ(bench.get(name), value) << name;
    }
}
