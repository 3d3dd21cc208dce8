// The Unit control wrapper and parameter sets, against the Unit control
// stand-in (libUnit.so, registered into the test's settings store).

#include <gtest/gtest.h>

#include <sstream>

#include "framework/unit.h"
#include "framework/tests/outside_controls.h"
#include "platform/win/clock.h"
#include "platform/win/window.h"

namespace {

using orv::com::Variant;

// Splits text at newlines. A final newline adds no empty element and an empty text gives an empty
// vector, so back() on the result is the last line written.
std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) out.push_back(line);
    return out;
}

class UnitWrapperTest : public orv::testing::UnitControlTest {
protected:
    // Property 900 holds the control's call log as text, one line per call: the number of the
    // call, then its arguments. Without a control the result is empty, so a test may ask before
    // any start.
    static std::vector<std::string> callsOf(CUnit& unit) {
        if (!unit.Control()) return {};
        Variant log;
        EXPECT_EQ(unit.Control()->getProperty(900, log), orv::com::S_OK);
        return lines(log.str());
    }
    // Needs an existing control, since the pointer is used unchecked; callers start the program
    // first.
    static void clearCalls(CUnit& unit) {
        Variant r;
        unit.Control()->callMethod(901, &r);
    }
};

TEST_F(UnitWrapperTest, StartingTwiceCreatesOneControlAndCallsStartTwice) {
    CUnit unit;
    unit.m_pParent = &parent;
    unit.m_programName = "VoltMeterDC";
    EXPECT_TRUE(unit.StartProgram());
    const int id = unit.m_controlId;
    EXPECT_TRUE(unit.StartProgram());
    EXPECT_EQ(parent.children().size(), 1u);
    EXPECT_EQ(unit.m_controlId, id);
    EXPECT_EQ(static_cast<orv::win::Window*>(unit.Control())->controlId(), id);
    EXPECT_EQ(orv::win::GetDlgItem(parent.handle(), id), unit.Control()->handle());
    EXPECT_TRUE(unit.Control()->isVisible());
    // Both starts reach the one control, each logged as call 7 with the program name.
    EXPECT_EQ(callsOf(unit), (std::vector<std::string>{"7 VoltMeterDC", "7 VoltMeterDC"}));
    EXPECT_EQ(unit.m_clsid.toString(), kUnitControlClsid);

    // A stop keeps the control.
    EXPECT_FALSE(unit.StopProgram());
    EXPECT_TRUE(unit.HasControl());
    EXPECT_EQ(callsOf(unit).back(), "1");
}

TEST_F(UnitWrapperTest, WithoutAStartNothingIsCalledAndNothingCreated) {
    CUnit unit;
    unit.m_pParent = &parent;
    unit.m_programName = "VoltMeter";
    EXPECT_FALSE(unit.StopProgram());
    EXPECT_EQ(unit.SetParameter(0, 1.0), 0);
    EXPECT_EQ(unit.SetParameterText(14, "x"), 0);
    EXPECT_EQ(unit.SetRunMode(0), 0);
    // The 5s and the 2 are marker values that show what GetResult writes when there is no control:
    // index becomes -1, value stays untouched.
    std::int32_t code = 5, index = 5;
    float value = 2.f;
    EXPECT_EQ(unit.GetResult(&code, &value, &index), 0);
    EXPECT_EQ(index, -1);
    EXPECT_EQ(value, 2.f);
    EXPECT_FALSE(unit.HasControl());
    EXPECT_TRUE(parent.children().empty());
}

TEST_F(UnitWrapperTest, TheRunFlagStartsStopsOrDoesNothing) {
    CUnit unit;
    unit.m_pParent = &parent;
    unit.m_programName = "Vibrometer";
    for (int flag : {2, -1, 255}) EXPECT_FALSE(unit.StartStopProgram(flag)) << flag;
    EXPECT_FALSE(unit.HasControl());
    EXPECT_TRUE(unit.StartStopProgram(1));
    EXPECT_FALSE(unit.StartStopProgram(0));
    EXPECT_FALSE(unit.StartStopProgram(7));
    // Three flags were passed but only two calls are logged: 1 gave the start, 0 the stop, and 7
    // left no trace even with a control present.
    EXPECT_EQ(callsOf(unit), (std::vector<std::string>{"7 Vibrometer", "1"}));
}

TEST_F(UnitWrapperTest, ControlIdsCountEveryCreationOfTheLibraryFailedOnesToo) {
    CUnit orphan;  // no parent window: creation fails, the count goes on
    orphan.m_programName = "VoltMeter";
    EXPECT_FALSE(orphan.StartProgram());
    EXPECT_FALSE(orphan.HasControl());
    const int first = orphan.m_controlId;
    // Only a lower bound, because the counter belongs to the library and may already have moved on
    // in earlier tests. The later checks are therefore relative to this id.
    EXPECT_GE(first, 1001);
    CUnit a, b;
    a.m_pParent = b.m_pParent = &parent;
    EXPECT_TRUE(a.CreateUnitControl());
    EXPECT_TRUE(b.CreateUnitControl());
    EXPECT_EQ(a.m_controlId, first + 1);
    EXPECT_EQ(b.m_controlId, first + 2);
    // An existing control is not made again and takes no new id.
    EXPECT_TRUE(a.CreateUnitControl());
    EXPECT_EQ(a.m_controlId, first + 1);
}

// A generator's parameter set: output channel, two parameters, on/off.
struct GeneratorParams : CsetParamS {
    double channel = 2;
    bool on = false;
    double frequency = 1000;
    double amplitude = 0.5;
    // The lambda is run by SendOutput only when on is true, between the channel and the closing
    // calls.
    void SendFields() override {
        SendOutput(channel, on, [this] {
            Send(0, frequency);
            Send(1, amplitude);
        });
    }
};

TEST_F(UnitWrapperTest, GeneratorSendsOutputChannelThenDeleteAndStopWhenOff) {
    GeneratorParams set;
    set.m_pParent = &parent;
    set.m_programName = "DAC_OCX";
    set.SendParams();  // no control yet: nothing, and none made
    EXPECT_FALSE(set.HasControl());

    ASSERT_TRUE(set.StartProgram());
    clearCalls(set);
    set.SendParams();
    // While off, the channel is still sent (126 with value 2), then 128 and 127. There are no
    // lines for parameters 0 and 1, so the lambda was skipped.
    EXPECT_EQ(callsOf(set), (std::vector<std::string>{"8 126 2", "8 128 0", "8 127 0"}));

    clearCalls(set);
    set.on = true;
    set.SendParams();
    // While on, frequency and amplitude follow the channel as parameters 0 and 1, and 256 and 255
    // close the sequence in place of 128 and 127.
    EXPECT_EQ(callsOf(set), (std::vector<std::string>{"8 126 2", "8 0 1000", "8 1 0.5", "8 256 0", "8 255 0"}));
}

TEST_F(UnitWrapperTest, BufferWaitsAHundredAndFiftyMillisecondsOfTheClock) {
    // Turns the wait into an advance of the fixture's clock, so it shows up in the nowMs()
    // differences below. The hook is set on the class, not on one unit.
    CUnit::SetWaitHook([this](std::int64_t ms) { clock.advance(ms); });
    CUnit unit;
    unit.m_pParent = &parent;
    unit.m_programName = "GeneratorAll";
    // Also without the control.
    std::int64_t before = orv::win::Clock::nowMs();
    unit.SetParameterBuffer(72, "1;2");
    EXPECT_GE(orv::win::Clock::nowMs() - before, 150);

    unit.StartProgram();
    before = orv::win::Clock::nowMs();
    unit.SetParameterBuffer(72, "0.5;1000");
    EXPECT_GE(orv::win::Clock::nowMs() - before, 150);
    EXPECT_EQ(callsOf(unit).back(), "23 72 0.5;1000");
    unit.SetParameterBuffer(6, nullptr);  // a null buffer goes as an empty text
    // The space after the 6 separates the empty text, so it belongs to the expected line.
    EXPECT_EQ(callsOf(unit).back(), "23 6 ");
}

TEST_F(UnitWrapperTest, AReadyResultReachesTheHandlerWhichFetchesIt) {
    CUnit unit;
    unit.m_pParent = &parent;
    unit.m_programName = "VoltMeterDC";
    std::vector<int> ids;
    std::vector<std::int32_t> rows;
    unit.SetResultHandler([&](int controlId) {
        ids.push_back(controlId);
        std::int32_t code = 0, index = 0;
        // The second element is a guard: it must still be -1 after the fetch, which proves that
        // GetResult writes a single float.
        float value[2] = {0, -1};
        unit.GetResult(&code, value, &index);
        rows.push_back(index);
        EXPECT_EQ(value[1], -1.f);
    });
    ASSERT_TRUE(unit.StartProgram());
    unit.SetParameter(-1, 1);
    unit.SetParameter(-2, 0);
    unit.SetParameter(0, 0);  // the stand's first channel
    clock.advance(250);
    // The handler is reached through posted messages, so the queue has to be processed after the
    // clock has moved on.
    orv::win::processPostedMessages();
    // Stops the test here if no result came, as front() on an empty vector is undefined.
    ASSERT_FALSE(ids.empty());
    EXPECT_EQ(ids.front(), unit.m_controlId);
    EXPECT_EQ(rows.front(), 0);
}

}  // namespace
