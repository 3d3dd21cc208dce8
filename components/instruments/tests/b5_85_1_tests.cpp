// The B5-85/1 supply driver through its plugin, against the simulator that
// corvane-ptysim plays or against frames the test gives itself: remote
// control in the run switch, the set frame and its checksum, the measurement
// frame found by sliding over what arrives, and two supplies side by side.
#include <cmath>
#include <limits>

#include "components/instruments/tests/supplytest.h"

using namespace supply_test;
using namespace orv::proto;
using orv::serial::testing::Checksum;

namespace {

const std::vector<int> kB5Outputs{3, 4, 5};
// 12 V, 1.5 A, 25 degrees.
constexpr const char* kB5Frame = "V*12000*01500*25*00000E";

// A measurement frame of the supply, its checksum computed.
std::string B5Frame(const std::string& first21) { return first21 + Checksum(first21); }

float B5Float(const Variant& v) { return v.to<float>().value_or(-12345.0f); }

}  // namespace

// "Y*" in the run switch, then the settings, then a frame for every "M*" with
// its three values on pins 3 to 5; "N*" when the run ends.
TEST(B5_85_1Run, RemoteControlTheSettingsThenAFrameForEveryPoll) {
    Supply s("ORVB5_85_1", SimulatorText("b5_85_1.script"), 21, kB5Outputs);
    ASSERT_TRUE(s.ok()) << s.error();
    ASSERT_EQ(s.bench().put("Voltage", Variant(12.0f)), orv::com::S_OK);
    ASSERT_EQ(s.bench().put("Current", Variant(1.5f)), orv::com::S_OK);
    const int threads = ThreadCount();
    // Remote control and the pause after it are the run switch's own.
    EXPECT_GE(s.run(), 200ms);
    ASSERT_TRUE(PumpUntil([&] { return s.sent(5).size() >= 2; })) << s.instrument().ReceivedBytes();
    EXPECT_EQ(s.instrument().SlaveBaudRate(), 9600);
    EXPECT_EQ(s.instrument().ReceivedBytes().substr(0, 22), "Y*s*12000*01500*DAM*M*");
    for (std::size_t i = 0; i < 2; ++i) {
        EXPECT_FLOAT_EQ(s.sent(3).at(i), 12.0f);
        EXPECT_FLOAT_EQ(s.sent(4).at(i), 1.5f);
        EXPECT_FLOAT_EQ(s.sent(5).at(i), 25.0f);
    }
    for (int pin : kB5Outputs) s.expectOwnValues(pin);
    s.expectStop("N*", threads);
}

// Voltage and current go out in thousandths, five digits each, truncated
// toward zero and held within 0 to 99.999; from a property or a pin, while
// running; a pin value that is no number changes nothing.
TEST(B5_85_1Frames, TheSetFrameCarriesEachValueInFiveDigitsAndItsChecksum) {
    Supply s("ORVB5_85_1", SimulatorText("b5_85_1.script"), 22, kB5Outputs);
    ASSERT_TRUE(s.ok()) << s.error();
    s.bench().feed(1);
    s.bench().feed(2);
    s.run();
    ASSERT_TRUE(s.waitReceived("M*"));
    struct Case {
        float voltage, current;
        bool byPin;
        const char* frame;  // without its checksum
        float heldVoltage, heldCurrent;
    };
    const float nan = std::nanf(""), inf = std::numeric_limits<float>::infinity();
    const Case cases[] = {
        {5.0f, 0.25f, false, "s*05000*00250*", 5.0f, 0.25f},
        {1.9999f, 0.0f, false, "s*01999*00000*", 1.9999f, 0.0f},
        {-1.0f, -0.5f, false, "s*00000*00000*", 0.0f, 0.0f},
        {100.0f, 250.0f, false, "s*99999*99999*", 99.999f, 99.999f},
        {2.3f, 0.1f, false, "s*02300*00100*", 2.3f, 0.1f},  // as it reads, not the float just below
        {7.5f, 0.5f, true, "s*07500*00500*", 7.5f, 0.5f},
        {nan, inf, true, nullptr, 7.5f, 0.5f},
        {12.0f, 1.5f, false, "s*12000*01500*", 12.0f, 1.5f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.voltage) + " V, " + std::to_string(c.current) + " A");
        const std::string frame = c.frame ? std::string(c.frame) + Checksum(c.frame) : "";
        const std::size_t before = c.frame ? s.received(frame) : 0;
        if (c.byPin) {
            s.bench().pushFloat(1, c.voltage);
            s.bench().pushFloat(2, c.current);
        } else {
            s.bench().put("Voltage", Variant(c.voltage));
            s.bench().put("Current", Variant(c.current));
        }
        EXPECT_FLOAT_EQ(B5Float(s.bench().get("Voltage")), c.heldVoltage);
        EXPECT_FLOAT_EQ(B5Float(s.bench().get("Current")), c.heldCurrent);
        if (c.frame) {
            EXPECT_TRUE(s.waitReceived(frame, before + 1)) << s.instrument().ReceivedBytes();
        }
    }
    EXPECT_EQ(s.received("s*12000*01500*DA"), 1u);
    EXPECT_EQ(s.received("s*05000*00250*DD"), 1u);
    s.run(false);
}

// A frame with a wrong checksum is not taken, nor is one cut short (the
// watchdog asks again after 5 s); one stray byte or a heap of noise before a
// frame leaves it found.
TEST(B5_85_1Frames, OnlyAFrameWhoseChecksumHoldsIsTaken) {
    Supply s("ORVB5_85_1", "terminator \"*\"\n", 23, kB5Outputs);
    ASSERT_TRUE(s.ok()) << s.error();
    s.holdClock();
    s.run();
    auto polled = [&](std::size_t n) { return [&s, n] { return s.received("M*") >= n; }; };
    s.step(polled(1));
    ASSERT_EQ(s.received("M*"), 1u);

    s.instrument().Send("V*12000*01500*25*00000F");
    s.settle();
    s.step([] { return false; }, 0, 300);
    EXPECT_TRUE(s.sent(3).empty());
    EXPECT_EQ(s.received("M*"), 1u) << "asked again before a frame came";
    s.instrument().Send(std::string("\x13") + kB5Frame);
    ASSERT_TRUE(PumpUntil([&] { return s.sent(3).size() == 1; }));

    s.step(polled(2));
    const std::string other = B5Frame("V*05000*00250*30*0000");
    s.instrument().Send(Noise(4096, 11, "") + other);
    ASSERT_TRUE(PumpUntil([&] { return s.sent(3).size() == 2; }));

    s.step(polled(3));
    s.instrument().Send(std::string(kB5Frame).substr(0, 11));
    s.settle();
    const std::int64_t waited = s.step(polled(4), 4800, 7000);
    EXPECT_GE(waited, 4900);
    s.instrument().Send(kB5Frame);
    ASSERT_TRUE(PumpUntil([&] { return s.sent(3).size() == 3; }));
    s.settle();
    EXPECT_EQ(s.sent(3), (std::vector<float>{12.0f, 5.0f, 12.0f}));
    EXPECT_EQ(s.sent(4), (std::vector<float>{1.5f, 0.25f, 1.5f}));
    EXPECT_EQ(s.sent(5), (std::vector<float>{25.0f, 30.0f, 25.0f}));
    s.run(false);
}

// Two supplies in one program, each on its own port, run side by side and
// each reads its own.
TEST(B5_85_1Run, TwoSuppliesRunSideBySideEachOnItsOwnPort) {
    Supply a("ORVB5_85_1", SimulatorText("b5_85_1.script"), 24, kB5Outputs);
    Supply b("ORVB5_85_1", "terminator \"*\"\non \"*M\" reply \"V*05000*00250*30*0000\" checksum\n", 25, kB5Outputs);
    ASSERT_TRUE(a.ok() && b.ok()) << a.error() << b.error();
    b.bench().put("Voltage", Variant(5.0f));
    a.run();
    b.run();
    ASSERT_TRUE(PumpUntil([&] { return a.sent(3).size() >= 2 && b.sent(3).size() >= 2; }));
    for (float v : a.sent(3)) EXPECT_FLOAT_EQ(v, 12.0f);
    for (float v : b.sent(3)) EXPECT_FLOAT_EQ(v, 5.0f);
    EXPECT_EQ(a.received("s*00000*00000*"), 1u);
    EXPECT_EQ(b.received("s*05000*00000*"), 1u);
    EXPECT_EQ(b.received("s*00000*00000*"), 0u);
    a.run(false);
    b.run(false);
    EXPECT_TRUE(a.waitReceived("N*") && b.waitReceived("N*"));
}
