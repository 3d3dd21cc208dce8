// The PSH-3610 supply driver through its plugin, against the simulator that
// corvane-ptysim plays or against answers the test gives itself: its settings
// and their limits, the lines of a run, the seven answers of a poll and what
// goes out on pins 4 and 5, and answers cut short or unreadable.
#include <cmath>
#include <cstring>
#include <limits>

#include "components/instruments/tests/linedrivertest.h"

using namespace linedriver_test;
using namespace orv::proto;

namespace {

constexpr const char* kPshStart =
    "*rst;*cls;:chan1:prot:volt 38.00;:chan1:prot:curr 0;:chan1:volt 0.00;:chan1:curr 0.00;:outp:stat 0\n";
constexpr const char* kPshQuery =
    ":chan1:meas:volt?;:chan1:meas:curr?;:chan1:curr?;:chan1:volt?;:chan1:prot:curr?;:chan1:prot:volt?;:outp:stat?\n";

float PshFloat(const Variant& v) { return v.to<float>().value_or(-12345.0f); }

// A supply on COM n with a clock the test moves, its outputs captured.
struct PshOnClock {
    explicit PshOnClock(const std::string& script, int com) : driver("OrvPSH3610", script, com) {
        if (driver.bench.ok()) {
            driver.bench.capture(4);
            driver.bench.capture(5);
        }
    }
    void at(std::int64_t t) { clock.advance(t - clock.nowMs()); }
    // Moves the clock a period at a time until the instrument received the
    // request for the n-th time.
    bool stepUntil(const std::string& request, std::size_t n) {
        for (int i = 0; i < 100 && driver.count(request) < n; ++i) {
            clock.advance(100);
            PumpUntil([&] { return driver.count(request) >= n; }, 200ms);
        }
        return driver.count(request) >= n;
    }
    std::vector<float> sent(int pin) const {
        std::vector<float> out;
        for (const auto& c : driver.bench.sent(pin)) out.push_back(c.asFloat());
        return out;
    }
    orv::win::ManualClock clock{0};
    DriverBench driver;
};

}  // namespace

TEST(Psh3610, SettingsAsMadeAndHeldWithinTheirLimits) {
    DriverBench d("OrvPSH3610", "", 51);
    ASSERT_TRUE(d.bench.ok()) << d.bench.error();
    EXPECT_EQ(d.bench.get("BaudRate").to<std::int32_t>(), 9600);
    EXPECT_EQ(PshFloat(d.bench.get("OVPValue")), 38.0f);
    EXPECT_EQ(PshFloat(d.bench.get("Voltage")), 0.0f);
    EXPECT_EQ(PshFloat(d.bench.get("Current")), 0.0f);
    EXPECT_EQ(d.bench.get("OCPStatus").to<bool>(), false);
    EXPECT_EQ(d.bench.get("OutputStatus").to<bool>(), false);

    // Each case puts one property and reads the voltage, the level and the current.
    struct Case {
        const char* property;
        float put;
        float voltage, ovp, current;
    };
    const float nan = std::nanf("");
    const Case cases[] = {
        {"Voltage", 40, 37, 38, 0},      // below the protection level by 1 V
        {"Voltage", -2, 0, 38, 0},
        {"Voltage", 12, 12, 38, 0},
        {"OVPValue", 5, 4, 5, 0},        // the voltage follows the level down
        {"OVPValue", 0.5f, 0, 1, 0},
        {"OVPValue", 50, 0, 38, 0},      // and stays where it was on the way up
        {"Current", 12, 0, 38, 10},
        {"Current", -1, 0, 38, 0},
        {"Current", nan, 0, 38, 0},      // no number: kept
        {"OVPValue", nan, 0, 38, 0},
        {"Voltage", std::numeric_limits<float>::infinity(), 0, 38, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.property) + " " + std::to_string(c.put));
        ASSERT_EQ(d.bench.put(c.property, Variant(c.put)), orv::com::S_OK);
        EXPECT_FLOAT_EQ(PshFloat(d.bench.get("Voltage")), c.voltage);
        EXPECT_FLOAT_EQ(PshFloat(d.bench.get("OVPValue")), c.ovp);
        EXPECT_FLOAT_EQ(PshFloat(d.bench.get("Current")), c.current);
    }
}

// The run against the simulator: the start line, the poll query as the
// supply reads it, settings between the polls (the lowered protection level
// with the voltage it pulls down), the measured values on pins 4 and 5 from
// the window's thread with the component's help text, and the stop line.
TEST(Psh3610, ARunSetsTheSupplyAndReadsItBack) {
    DriverBench d("OrvPSH3610", SimulatorText("psh3610.script"), 52);
    ASSERT_TRUE(d.bench.ok()) << d.bench.error();
    d.bench.feed(1);
    d.bench.feed(3, OUT_BOOL, VALUE_INT);
    d.bench.capture(4);
    d.bench.capture(5);
    d.bench.run();
    // The reply is read on the port's thread; its values go out on the
    // window's, whose queue runs only from here on.
    ASSERT_TRUE(WaitOnly([&] { return d.count(kPshQuery) >= 2; }));
    EXPECT_EQ(d.requests()[0], kPshStart);
    EXPECT_TRUE(d.bench.sent(4).empty()) << "sent off the window's thread";
    ASSERT_TRUE(PumpUntil([&] { return !d.bench.sent(4).empty() && !d.bench.sent(5).empty(); }));
    EXPECT_FLOAT_EQ(d.bench.sent(4)[0].asFloat(), 12.5f);
    EXPECT_FLOAT_EQ(d.bench.sent(5)[0].asFloat(), 0.8f);
    const std::string help = d.bench.get("sHelpString").to<std::string>().value_or("?");
    EXPECT_EQ(d.bench.sent(4)[0].text, help);
    EXPECT_EQ(d.bench.sent(4)[0].valueType, VALUE_FLOAT);

    d.bench.pushFloat(1, 12.0f);
    ASSERT_TRUE(d.waitFor(":chan1:volt 12.00\n"));
    d.bench.put("OVPValue", Variant(5.0f));
    ASSERT_TRUE(d.waitFor(":chan1:volt 4.00;:chan1:prot:volt 5.00\n"));
    d.bench.put("OVPValue", Variant(20.0f));
    ASSERT_TRUE(d.waitFor(":chan1:prot:volt 20.00\n"));
    d.bench.pushInt(3, 1);
    ASSERT_TRUE(d.waitFor(":outp:stat 1\n"));
    d.bench.put("OCPStatus", Variant(orv::com::VariantBool::True));
    ASSERT_TRUE(d.waitFor(":chan1:prot:curr 1\n"));
    d.bench.put("Current", Variant(2.5f));
    ASSERT_TRUE(d.waitFor(":chan1:curr 2.50\n"));

    d.bench.run(false);
    ASSERT_TRUE(d.waitFor(":outp:stat 0\n"));
    EXPECT_EQ(d.requests().back(), ":outp:stat 0\n");
}

// A reply of six answers and then silence: the watchdog gives up, and the
// next reply's first answer is the voltage again (not the missing seventh).
// Answers that are no numbers send nothing but still count.
TEST(Psh3610, AReplyCutShortNeverShiftsTheNextOne) {
    PshOnClock s("terminator \"\\n\"\n", 53);
    ASSERT_TRUE(s.driver.bench.ok()) << s.driver.bench.error();
    s.driver.bench.run();
    ASSERT_TRUE(s.driver.waitOpen(9600));
    s.at(100);
    ASSERT_TRUE(s.driver.waitForRequests(1));
    s.at(200);
    ASSERT_TRUE(s.driver.waitFor(kPshQuery));

    s.driver.instrument.Send("1.5\n0.25\n0\n1.5\n0\n38\n");  // six of seven
    ASSERT_TRUE(PumpUntil([&] { return s.sent(5).size() == 1; }));
    EXPECT_EQ(s.sent(4), std::vector<float>{1.5f});
    s.at(300);
    EXPECT_FALSE(PumpUntil([&] { return s.driver.count(kPshQuery) > 1; }, 100ms)) << "asked before the reply ended";
    s.at(5300);
    ASSERT_TRUE(s.driver.waitFor(kPshQuery, 2));

    s.driver.instrument.Send("12.5\n0.8\n1.00\n12.50\n0\n38.00\n1\n");
    ASSERT_TRUE(PumpUntil([&] { return s.sent(5).size() == 2; }));
    EXPECT_EQ(s.sent(4), (std::vector<float>{1.5f, 12.5f}));
    EXPECT_EQ(s.sent(5), (std::vector<float>{0.25f, 0.8f}));
    // The seventh answer ended the reply: a poll asks again.
    ASSERT_TRUE(s.stepUntil(kPshQuery, 3));
    EXPECT_LT(s.clock.nowMs(), 10300) << "asked only after the watchdog";

    s.driver.instrument.Send("volt\nOFF\nx\ny\nz\nw\nv\n");
    const std::int64_t asked = s.clock.nowMs();
    ASSERT_TRUE(s.stepUntil(kPshQuery, 4));
    EXPECT_LT(s.clock.nowMs(), asked + 5000) << "letters end a reply as well";
    PumpUntil([] { return false; }, 50ms);
    EXPECT_EQ(s.sent(4).size(), 2u);
    EXPECT_EQ(s.sent(5).size(), 2u);
    s.driver.bench.run(false);
    ASSERT_TRUE(s.driver.waitFor(":outp:stat 0\n"));
    s.at(s.clock.nowMs() + 200);
}

// A supply that answers with noise and never a line end: nothing goes out on
// the pins, one query per 5 s.
TEST(Psh3610, NoiseSendsNothingAndTheQueryComesEveryFiveSeconds) {
    const std::string query(kPshQuery, std::strlen(kPshQuery) - 1);
    PshOnClock s("terminator \"\\n\"\non \"" + query + "\" flood 1048576\n", 54);
    ASSERT_TRUE(s.driver.bench.ok()) << s.driver.bench.error();
    s.driver.bench.run();
    ASSERT_TRUE(s.driver.waitOpen(9600));
    s.at(100);
    ASSERT_TRUE(s.driver.waitForRequests(1));
    s.at(200);
    ASSERT_TRUE(s.driver.waitFor(kPshQuery));
    ASSERT_TRUE(s.driver.instrument.WaitFor([&] { return s.driver.instrument.SentBytes() >= 1048576; }));
    s.at(5200);
    EXPECT_FALSE(PumpUntil([&] { return s.driver.count(kPshQuery) > 1; }, 100ms));
    s.at(5300);
    ASSERT_TRUE(s.driver.waitFor(kPshQuery, 2));
    EXPECT_TRUE(s.sent(4).empty());
    EXPECT_TRUE(s.sent(5).empty());
    s.driver.bench.run(false);
    ASSERT_TRUE(s.driver.waitFor(":outp:stat 0\n"));
    s.at(5500);
}
