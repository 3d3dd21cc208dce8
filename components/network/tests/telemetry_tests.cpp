// The telemetry sender and receiver: their components driven through their
// plugins with the Unit control's call log as the oracle, their programs on
// pseudo-terminals, and the two joined over a pair of them.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "framework/orvbasicole.h"
#include "framework/testing/standhost.h"
#include "platform/registry/store.h"
#include "platform/serial/testing/ptyinstrument.h"
#include "platform/unit/program.h"

namespace telemetry_test {

using namespace orv::proto;
using orv::com::Variant;
using orv::serial::testing::PtyInstrument;
using orv::testing::ComponentBench;
using orv::testing::StandHost;
namespace fs = std::filesystem;

// The stand the fixture serves to the components. The sender test looks up the second channel by
// its name, so a renamed channel must be changed there too.
const char* const kTelemetryStand = R"xml(<stand configuration="8" buffer-size="1024">
  <device type="16" number="0" name="OrvM3 1001" serial="0x1001">
    <channel name="Вибрация 1" frequency="1000"/>
    <channel name="Удар" frequency="1000"/>
  </device>
</stand>)xml";

// The fallback values here and below are ones no test expects, so a property of the wrong type
// shows up as a mismatch.
std::string TelemetryText(const Variant& v) { return v.to<std::string>().value_or("?"); }
std::int32_t TelemetryInt(const Variant& v) { return v.to<std::int32_t>().value_or(-12345); }

// The calls the component's Unit control got since the log was last cleared.
std::vector<std::string> TelemetryCalls(COleControl* c) { return StandHost::unitLog(c); }

// The run-start block of one serial channel with the defaults and a value.
std::vector<std::string> DefaultBlock(int channel, int value = 0) {
    // Each entry is a logged call: "8 11 7" sets parameter 11 to 7. Parameter 10 picks the
    // channel, 11 to 19 are its settings and "8 8 0" closes the block. DefaultBlock(4, 7) thus
    // begins "8 10 4", "8 11 7" and keeps 2400 for parameter 12.
    return {"8 10 " + std::to_string(channel), "8 11 " + std::to_string(value), "8 12 2400", "8 13 0", "8 14 8",
            "8 15 0", "8 16 0", "8 17 0", "8 18 0", "8 19 0", "8 8 0"};
}

std::vector<std::string> Joined(std::initializer_list<std::vector<std::string>> parts) {
    std::vector<std::string> all;
    for (const auto& p : parts) all.insert(all.end(), p.begin(), p.end());
    return all;
}

// googletest makes a new fixture for each test, so every test has a stand of its own.
class TelemetryComponents : public ::testing::Test {
protected:
    // A fatal failure here keeps the test body from running on a stand that did not come up.
    void SetUp() override { ASSERT_TRUE(host.ok()) << host.error(); }
    StandHost host{kTelemetryStand};
};

// ---- the sender ------------------------------------------------------------------------

const std::string kDefaultLine = "0\t2400\t0\t8\t0\t0\t0.000000\t0.000000\t0\n";

// The log is compared whole, so the order of the calls counts as well as their values: the
// program's name, the settings shared by all channels, then the channel block.
TEST_F(TelemetryComponents, SenderRunStartSendsTheSettingsThenOneBlockPerChannel) {
    ComponentBench b("ORVTelemetrySender");
    ASSERT_TRUE(b.ok()) << b.error();
    // The component has to be served by the stand before it runs, since the log of its Unit
    // control is what the test reads.
    host.serve(b);
    ASSERT_NE(StandHost::unitOf(b.control()), nullptr) << "the Unit control is made with the window";
    b.run();
    // The two spaces in "28 2  0" hold an empty file name. The shared settings end with an "8 8 0"
    // of their own, ahead of the one that closes the channel block.
    const std::vector<std::string> general = {"7 TelemetrySender", "8 0 1", "8 1 1", "28 2  0", "8 3 0", "8 4 0",
                                              "8 5 0", "8 6 0", "8 7 0", "8 8 0"};
    EXPECT_EQ(TelemetryCalls(b.control()), Joined({general, DefaultBlock(0)}));

    // A count above ten goes to the program as it is, with ten blocks.
    StandHost::clearUnitLog(b.control());
    // Set while running, so the new count goes out at once, followed by the blocks for channels 0
    // to 9. The 12 itself is passed on uncut.
    b.put("ChannelQuantity", Variant(std::int32_t(12)));
    std::vector<std::vector<std::string>> blocks;
    std::vector<std::string> expected = {"8 0 12", "8 8 0"};
    for (int i = 0; i < 10; ++i) {
        const auto block = DefaultBlock(i);
        expected.insert(expected.end(), block.begin(), block.end());
    }
    EXPECT_EQ(TelemetryCalls(b.control()), expected);

    StandHost::clearUnitLog(b.control());
    b.run(false);
    // A stop is a single call with no parameters.
    EXPECT_EQ(TelemetryCalls(b.control()), std::vector<std::string>{"1"});
}

TEST_F(TelemetryComponents, SenderParametersTextReadsAndFillsTheChannels) {
    ComponentBench b("ORVTelemetrySender");
    ASSERT_TRUE(b.ok()) << b.error();
    std::string defaults;
    for (int i = 0; i < 10; ++i) defaults += kDefaultLine;
    // All ten lines are given, though the default count of channels in use is one.
    EXPECT_EQ(TelemetryText(b.get("Parameters")), defaults);

    struct Case {
        const char* text;
        const char* line0;
    };
    // The cases share one bench and build on each other. The second gives three fields once the
    // empty one is skipped: 4, 19200 and 1; the 7 and 1 after them are left from the first case.
    // In the third, "x" keeps that 4 and the tenth field is ignored.
    const Case cases[] = {
        // Five fields change channel 0 only.
        {"3\t9600\t2\t7\t1", "3\t9600\t2\t7\t1\t0\t0.000000\t0.000000\t0\n"},
        // Empty fields do not count: the fields after them move one place earlier.
        {"4\t\t19200\t1", "4\t19200\t1\t7\t1\t0\t0.000000\t0.000000\t0\n"},
        // A field that does not scan leaves its setting; all nine fields.
        {"x\t1200\t0\t8\t2\t1\t1.5\t0.25\t3\textra", "4\t1200\t0\t8\t2\t1\t1.500000\t0.250000\t3\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        b.put("Parameters", Variant(std::string(c.text)));
        std::string expected = c.line0;
        // The other nine channels must still show their defaults, which proves that a single line
        // touches channel 0 alone.
        for (int i = 1; i < 10; ++i) expected += kDefaultLine;
        EXPECT_EQ(TelemetryText(b.get("Parameters")), expected);
    }

    // Empty lines take no channel; lines past the tenth are left.
    std::string text = "\n\n";
    // Twelve lines numbered 1 to 12 after two empty ones: 1 must land on channel 0 and 10 on
    // channel 9, while 11 and 12 find no channel.
    for (int i = 0; i < 12; ++i) text += std::to_string(i + 1) + "\n";
    b.put("Parameters", Variant(text));
    const std::string got = TelemetryText(b.get("Parameters"));
    EXPECT_EQ(got.substr(0, 2), "1\t");
    // The line break in front makes sure that 10 is the first field of a line and not part of
    // another value.
    EXPECT_NE(got.find("\n10\t"), std::string::npos);
    EXPECT_EQ(got.find("\n11\t"), std::string::npos);
}

TEST_F(TelemetryComponents, SenderForwardsAChangeOnlyWhileRunning) {
    ComponentBench b("ORVTelemetrySender");
    ASSERT_TRUE(b.ok()) << b.error();
    host.serve(b);
    // Pin 1 takes the synchronisation channel by name, pin 2 the mode as a number and pin 3 the
    // switch for sending.
    b.feed(1, OUT_POLYSIGNAL, VALUE_INT);
    b.feed(2, OUT_SIGNAL, VALUE_FLOAT);
    b.feed(3, OUT_BOOL, VALUE_INT);

    // Stopped: stored, nothing sent.
    b.put("SynchroFront", Variant(std::string("up")));
    b.put("FollowFrequency", Variant(5.0f));
    // Kept while stopped and sent later: the case that sets Parameters expects this 9600 in the
    // block.
    b.call("SetBaudRate", {Variant(std::int32_t(0)), Variant(std::int32_t(9600))});
    b.pushInt(3, 1);
    // The match is exact in case: "up" is not "Up" and gives the other front.
    EXPECT_EQ(TelemetryText(b.get("SynchroFront")), "Down");
    EXPECT_TRUE(TelemetryCalls(b.control()).empty());

    b.run();
    StandHost::clearUnitLog(b.control());
    // Asked of the stand, so the expected call follows the position the channel really has there.
    const int position = host.position("Удар");
    ASSERT_GE(position, 0);
    struct Case {
        const char* what;
        std::function<void()> act;
        std::vector<std::string> calls;
    };
    // The cases run in order on one component and carry their settings along, so moving one can
    // change what a later one sends. A changed setting ends with "8 8 0"; the switch for sending
    // is one call without it. The mode -2.7 goes out as -2, cut towards zero, where rounding would
    // give -3. Channel 4 is sent although only one channel is in use, but Parameters sends the
    // block of channel 0 alone.
    const std::vector<Case> cases = {
        {"front Up", [&] { b.put("SynchroFront", Variant(std::string("Up"))); }, {"8 7 0", "8 8 0"}},
        {"front lower-case up", [&] { b.put("SynchroFront", Variant(std::string("up"))); }, {"8 7 1", "8 8 0"}},
        {"file", [&] { b.put("FileName", Variant(std::string("t.dat"))); }, {"28 2 t.dat 0", "8 8 0"}},
        {"external sync", [&] { b.put("ExternalSynchronization", Variant(true)); }, {"8 4 1", "8 8 0"}},
        {"sending on", [&] { b.pushInt(3, 1); }, {"8 255 0"}},
        {"sending off", [&] { b.pushInt(3, 0); }, {"8 127 0"}},
        {"mode truncated", [&] { b.pushFloat(2, -2.7f); }, {"8 3 -2", "8 8 0"}},
        {"channel name", [&] { b.pushText(1, "Удар;"); },
         {"8 5 " + std::to_string(position), "8 8 0"}},
        {"unknown channel", [&] { b.pushText(1, "Нет такого;"); }, {}},
        {"stop bits of channel 4", [&] { b.call("SetStopBits", {Variant(std::int32_t(4)), Variant(std::int32_t(2))}); },
         {"8 10 4", "8 15 2", "8 8 0"}},
        {"parameters: the block of every channel in use", [&] { b.put("Parameters", Variant(std::string("7"))); },
         {"8 10 0", "8 11 7", "8 12 9600", "8 13 0", "8 14 8", "8 15 0", "8 16 0", "8 17 0", "8 18 0", "8 19 0",
          "8 8 0"}},
        {"channel 10 ignored", [&] { b.call("SetParity", {Variant(std::int32_t(10)), Variant(std::int32_t(1))}); }, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Cleared before each case, so the log holds just the calls of that one change.
        StandHost::clearUnitLog(b.control());
        c.act();
        EXPECT_EQ(TelemetryCalls(b.control()), c.calls);
    }
    // A text that names no channel at all makes it 0 again (an unknown name
    // left it as it was), as the next start shows.
    b.pushText(1, "");
    // The empty text is checked through a new start, because a start sends the stored value
    // whatever happened before.
    b.run(false);
    StandHost::clearUnitLog(b.control());
    b.run();
    const auto calls = TelemetryCalls(b.control());
    ASSERT_GT(calls.size(), 6u);
    // Entry 6 of a start is the synchronisation channel: the name, parameters 0 and 1, the file
    // name, then 3, 4 and 5. The size is asserted first so that the index is valid.
    EXPECT_EQ(calls[6], "8 5 0");
    b.run(false);
}

TEST_F(TelemetryComponents, SenderPassesTheServiceModeToTheProgramsRunMode) {
    ComponentBench b("ORVTelemetrySender");
    ASSERT_TRUE(b.ok()) << b.error();
    host.serve(b);
    b.run();
    StandHost::clearUnitLog(b.control());
    // SendMessage comes back only after the window has handled the message, so the log can be read
    // right away.
    orv::win::SendMessage(b.component()->handle(), WM_ORV_SERVICE_MODE, 1, 0);
    EXPECT_EQ(TelemetryCalls(b.control()), std::vector<std::string>{"12 1"});
    b.run(false);
}

// ---- the receiver ----------------------------------------------------------------------

TEST_F(TelemetryComponents, ReceiverSettingsAreHeldToTheirChoices) {
    ComponentBench b("ORVTelemetryReceiver");
    ASSERT_TRUE(b.ok()) << b.error();
    struct Case {
        const char* property;
        Variant put;
        Variant got;
    };
    // The cases run in order, because a refused text leaves the value before it: "нет" still gives
    // "Чет" and "быстро" still gives 9600. Port numbers are held to 0 to 99, and a speed is read
    // from its leading digits. "com" in small letters is not COM and gives FTDI.
    const Case cases[] = {
        {"PortNumber", Variant(std::int32_t(150)), Variant(std::int32_t(99))},
        {"PortNumber", Variant(std::int32_t(-3)), Variant(std::int32_t(0))},
        {"Parity", Variant(std::string("Нечет")), Variant(std::string("Нечет"))},
        {"Parity", Variant(std::string("Чет")), Variant(std::string("Чет"))},
        {"Parity", Variant(std::string("нет")), Variant(std::string("Чет"))},
        {"StopBits", Variant(std::string("1.5")), Variant(std::string("1.5"))},
        {"StopBits", Variant(std::string("3")), Variant(std::string("2"))},
        {"BaudRate", Variant(std::string("9600 бод")), Variant(std::string("9600"))},
        {"BaudRate", Variant(std::string("быстро")), Variant(std::string("9600"))},
        {"ReceiveType", Variant(std::string("что-то")), Variant(std::string("Без синхронизации"))},
        {"DeviceType", Variant(std::string("COM")), Variant(std::string("COM"))},
        {"DeviceType", Variant(std::string("com")), Variant(std::string("FTDI"))},
    };
    EXPECT_EQ(TelemetryText(b.get("DeviceType")), "COM");
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.property) + " " + TelemetryText(c.put));
        b.put(c.property, c.put);
        // The type of the expected value decides how both are read: as numbers for the port, as
        // text for the rest.
        if (c.got.type() == orv::com::VT_I4)
            EXPECT_EQ(TelemetryInt(b.get(c.property)), TelemetryInt(c.got));
        else
            EXPECT_EQ(TelemetryText(b.get(c.property)), TelemetryText(c.got));
    }
}

// The start list is compared whole and in order; after it each change must bring just its own
// calls.
TEST_F(TelemetryComponents, ReceiverRunStartAndChangesGoToTheProgram) {
    ComponentBench b("ORVTelemetryReceiver");
    ASSERT_TRUE(b.ok()) << b.error();
    host.serve(b);
    b.feed(1, OUT_BOOL, VALUE_INT);
    // The 7 shows up in the start list as "8 0 7".
    b.put("PortNumber", Variant(std::int32_t(7)));  // stopped: nothing to send it to
    b.run();
    // The device type comes before the port settings, and receiving is switched on with 255 last
    // but one, although nothing was pushed into pin 1: it is on by default.
    EXPECT_EQ(TelemetryCalls(b.control()),
              (std::vector<std::string>{"7 TelemetryReceiver", "8 9 0", "8 0 7", "8 1 2400", "8 2 8", "8 3 0", "8 4 0",
                                        "8 6 0", "28 7 00; 0", "8 8 10", "8 255 0", "12 0"}));

    struct Case {
        const char* what;
        std::function<void()> act;
        std::vector<std::string> calls;
    };
    // Order matters here too. The device type case sends all the port settings again, with the
    // parity 2 that the case before it left. The filter makes no call, as the component applies it
    // itself. Any value but 0 on pin 1 switches receiving on, as the 5 shows.
    const std::vector<Case> cases = {
        {"parity", [&] { b.put("Parity", Variant(std::string("Чет"))); }, {"8 3 2"}},
        {"device type", [&] { b.put("DeviceType", Variant(std::string("ftdi"))); },
         {"8 9 1", "8 0 7", "8 1 2400", "8 2 8", "8 3 2", "8 4 0"}},
        {"sync bytes", [&] { b.put("SynchroBytes", Variant(std::string("7E;"))); }, {"28 7 7E; 0"}},
        {"filter: kept only", [&] { b.put("TextFilter", Variant(std::string("A"))); }, {}},
        {"receiving off", [&] { b.pushInt(1, 0); }, {"8 127 0"}},
        {"receiving on", [&] { b.pushInt(1, 5); }, {"8 255 0"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        StandHost::clearUnitLog(b.control());
        c.act();
        EXPECT_EQ(TelemetryCalls(b.control()), c.calls);
    }
    b.run(false);
}

// A program under the receiver's name that hands out the batches a test
// queues, one a step; the stand's program is back once it goes.
std::shared_ptr<std::vector<std::vector<float>>> gTelemetryBatches;

// Stands in for the receiver's program so that a test decides exactly which values arrive, with no
// port involved.
class QueuedBatches : public orv::unit::Program {
public:
    void step(orv::unit::Context& ctx) override {
        // With no queue or an empty one the step does nothing, so a test may advance the stand
        // freely between batches.
        if (!gTelemetryBatches || gTelemetryBatches->empty()) return;
        orv::unit::Result r;
        r.values = std::move(gTelemetryBatches->front());
        // The front was emptied by the move above; erasing it makes the next batch the first.
        gTelemetryBatches->erase(gTelemetryBatches->begin());
        // Counted from the result after the move, since the queue's own copy no longer holds the
        // values.
        r.code = static_cast<std::int32_t>(r.values.size());
        r.codeIsCount = true;
        ctx.emitResult(std::move(r));
    }
};

// Programs of the stand's receiver made once, before the first swap: the
// registry keeps no factory to give back, so the program that returns after a
// swap hands these out (one per start).
std::shared_ptr<std::vector<std::unique_ptr<orv::unit::Program>>> TelemetryReceiverSpares() {
    // Filled once, at the first call. That call must come while the real program is still
    // registered, which the constructor below sees to by asking for the pool before it removes the
    // name.
    static auto spares = [] {
        auto pool = std::make_shared<std::vector<std::unique_ptr<orv::unit::Program>>>();
        // Each start after a swap uses up one spare, so 64 bounds the starts left for the rest of
        // the process.
        for (int i = 0; i < 64; ++i)
            if (auto p = orv::unit::ProgramRegistry::make("TelemetryReceiver")) pool->push_back(std::move(p));
        return pool;
    }();
    return spares;
}

// Swaps the program for the length of a scope. The destructor undoes it even when an assertion
// leaves the test early, so later tests get the stand's own program again.
struct ReceiverProgramSwapped {
    ReceiverProgramSwapped() {
        using orv::unit::ProgramRegistry;
        spare = TelemetryReceiverSpares();
        gTelemetryBatches = std::make_shared<std::vector<std::vector<float>>>();
        // The checks stop at the first that fails, so without spares the real program is not
        // removed. Tests assert swapped before they go on.
        swapped = !spare->empty() && ProgramRegistry::remove("TelemetryReceiver") &&
                  ProgramRegistry::add("TelemetryReceiver", [] { return std::make_unique<QueuedBatches>(); });
    }
    ~ReceiverProgramSwapped() {
        using orv::unit::ProgramRegistry;
        // The test's program has to leave the name first, so that the factory below can take it.
        ProgramRegistry::remove("TelemetryReceiver");
        // The factory holds its own share of the pool, because it stays registered after this
        // object has gone.
        ProgramRegistry::add("TelemetryReceiver", [pool = spare]() -> std::unique_ptr<orv::unit::Program> {
            // Once the spares are used up the factory gives no program.
            if (pool->empty()) return nullptr;
            auto p = std::move(pool->back());
            pool->pop_back();
            return p;
        });
        // Batches nobody took are dropped here, so they cannot leak into the next test.
        gTelemetryBatches.reset();
    }
    std::shared_ptr<std::vector<std::unique_ptr<orv::unit::Program>>> spare;
    bool swapped = false;
};

TEST_F(TelemetryComponents, ReceiverPutsEachBatchOutAsNumbersAndCharacters) {
    ReceiverProgramSwapped program;
    ASSERT_TRUE(program.swapped);
    ComponentBench b("ORVTelemetryReceiver");
    ASSERT_TRUE(b.ok()) << b.error();
    host.serve(b);
    b.feed(1, OUT_BOOL, VALUE_INT);
    b.capture(2, IN_PARRAY, VALUE_FLOAT_ARRAY);
    b.capture(3, IN_PARRAY_STRING, VALUE_TEXT_ARRAY);
    b.run();
    // The help text is read up front because the array on pin 2 must carry it along as its text.
    const std::string hint = TelemetryText(b.get("sHelpString"));

    // The numbers go out unchanged, while the characters use the whole part: 72.9 is cut to 72,
    // "H", and 105 is "i".
    gTelemetryBatches->push_back({72.9f, 105.0f});
    // Moves the stand's time on, so that the program takes a step and its result reaches the
    // component.
    host.advance(300);
    ASSERT_EQ(b.sent(2).size(), 1u);
    ASSERT_EQ(b.sent(3).size(), 1u);
    EXPECT_EQ(b.sent(2)[0].array, (std::vector<float>{72.9f, 105.0f}));
    EXPECT_EQ(b.sent(3)[0].strings, (std::vector<std::string>{"H", "i"}));
    EXPECT_EQ(b.sent(2)[0].text, hint);

    // A filter the batch lacks holds it back; one it holds lets it through.
    b.clearSent();
    // The batch holds both characters but in the order "Hi", so this shows that the filter is
    // matched as a sequence and not as a set.
    b.put("TextFilter", Variant(std::string("iH")));
    gTelemetryBatches->push_back({72.0f, 105.0f});
    host.advance(300);
    EXPECT_TRUE(b.sent(2).empty());
    EXPECT_TRUE(b.sent(3).empty());
    // "Hi" is found within "Hi!", and the whole batch goes out, not just the part that matched.
    b.put("TextFilter", Variant(std::string("Hi")));
    gTelemetryBatches->push_back({72.0f, 105.0f, 33.0f});
    host.advance(300);
    ASSERT_EQ(b.sent(3).size(), 1u);
    EXPECT_EQ(b.sent(3)[0].strings, (std::vector<std::string>{"H", "i", "!"}));

    // Receiving off: the event brings nothing out.
    b.clearSent();
    // Receiving is switched off in the component while the program still hands out the batch, so
    // it is the component that must hold it back.
    b.pushInt(1, 0);
    gTelemetryBatches->push_back({65.0f});
    host.advance(300);
    EXPECT_TRUE(b.sent(2).empty());
    EXPECT_TRUE(b.sent(3).empty());
    b.run(false);
}

// A batch of 600000 values must be cut to the first 500000 on both pins, without an overrun.
TEST_F(TelemetryComponents, ReceiverTakesNoMoreOfABatchThanItsBufferHolds) {
    ReceiverProgramSwapped program;
    ASSERT_TRUE(program.swapped);
    ComponentBench b("ORVTelemetryReceiver");
    ASSERT_TRUE(b.ok()) << b.error();
    host.serve(b);
    b.capture(2, IN_PARRAY, VALUE_FLOAT_ARRAY);
    b.capture(3, IN_PARRAY_STRING, VALUE_TEXT_ARRAY);
    b.run();
    // Bytes above 127 come from the 8-bit code page: 0xC0 is "А".
    gTelemetryBatches->push_back(std::vector<float>(600000, 192.0f));
    host.advance(300);
    ASSERT_EQ(b.sent(2).size(), 1u);
    const auto& values = b.sent(2)[0].array;
    ASSERT_EQ(values.size(), 500000u);
    // Counting the value shows that all the places were filled, not merely that the size is right.
    EXPECT_EQ(std::count(values.begin(), values.end(), 192.0f), 500000);
    ASSERT_EQ(b.sent(3).size(), 1u);
    ASSERT_EQ(b.sent(3)[0].strings.size(), 500000u);
    // The last element is the one a wrong limit would spoil first.
    EXPECT_EQ(b.sent(3)[0].strings.back(), "А");
    b.run(false);
}

// Without the control there is nothing to send calls to, so a run, a property change and a stop
// must all get by without it.
TEST_F(TelemetryComponents, BothRunAndCloseWithoutTheUnitControl) {
    ASSERT_TRUE(StandHost::registerUnit(false));
    // Registers the control again on every way out, including a failed assertion; without it the
    // tests that follow would find no Unit control.
    struct Back {
        ~Back() { StandHost::registerUnit(true); }
    } back;
    for (const char* library : {"ORVTelemetrySender", "ORVTelemetryReceiver"}) {
        SCOPED_TRACE(library);
        ComponentBench b(library);
        ASSERT_TRUE(b.ok()) << b.error();
        host.serve(b);
        b.run();
        // Each library gets a property it knows, changed while running, the moment at which a call
        // would normally go to the control.
        b.put(std::string(library) == "ORVTelemetrySender" ? "ChannelQuantity" : "ByteQuantity",
              Variant(std::int32_t(3)));
        host.advance(200);
        EXPECT_EQ(StandHost::unitOf(b.control()), nullptr);
        b.run(false);
    }
}

// ---- the programs on pseudo-terminals ---------------------------------------------------

// A program's surroundings: results and failures kept, the time set by the test.
class TelemetryContext : public orv::unit::Context {
public:
    // There is no data server here: the channel calls below take everything and give 0, as these
    // tests look at results and failures alone.
    orv::dataserver::Session* server() override { return nullptr; }
    int createChannel(const orv::unit::ChannelSpec&, std::string*) override { return 0; }
    int writeChannel(int, double, std::span<const float>) override { return 0; }
    int channelId(int) override { return 0; }
    void deleteChannel(int) override {}
    void emitResult(orv::unit::Result r) override {
        // Results can come from the program's reader thread while the test waits, so the list is
        // locked. Failures are read without a lock, on the thread that calls the program.
        std::lock_guard lock(mutex_);
        results_.push_back(std::move(r));
        changed_.notify_all();
    }
    void fail(const std::string& reason) override { failures.push_back(reason); }
    std::int64_t nowMs() const override { return now; }

    // Gives a copy, so the test can look through it while more results arrive.
    std::vector<orv::unit::Result> Results() {
        std::lock_guard lock(mutex_);
        return results_;
    }
    // True once at least n results are there, false after ten seconds without them; a test that
    // wants exactly n checks the size afterwards.
    bool WaitForResults(std::size_t n) {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, std::chrono::seconds(10), [&] { return results_.size() >= n; });
    }

    std::vector<std::string> failures;
    // Stands still until the test moves it, which makes the sender's frame times exact.
    std::int64_t now = 0;

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<orv::unit::Result> results_;
};

class TelemetryPorts : public ::testing::Test {
protected:
    // Each test process has a settings store of its own.
    void SetPort(int n, const std::string& device) { profile.writeString("Ports", "COM" + std::to_string(n), device); }
    orv::registry::Profile profile;
};

// The program's step is not called here: the frames come from its reader as the bytes arrive.
TEST_F(TelemetryPorts, ReceiverReportsOnlyFullFramesWhateverTheLineCarries) {
    PtyInstrument line;
    ASSERT_TRUE(line.ok()) << line.error();
    // The settings give the name COM5 to the pseudo-terminal; parameter 0 set to 5 then picks that
    // port.
    SetPort(5, line.SlaveName());
    TelemetryContext ctx;
    auto program = orv::unit::ProgramRegistry::make("TelemetryReceiver");
    ASSERT_NE(program, nullptr);
    program->start(ctx);
    // Port, synchronisation 7E 81 and frame length 4 are set before 255 switches receiving on, so
    // the reader has them from its first byte.
    ASSERT_EQ(program->setParameter(ctx, 0, 5), orv::unit::kOk);
    ASSERT_EQ(program->setText(ctx, 7, "7E;81;"), orv::unit::kOk);
    ASSERT_EQ(program->setParameter(ctx, 8, 4), orv::unit::kOk);
    ASSERT_EQ(program->setParameter(ctx, 255, 0), orv::unit::kOk);
    ASSERT_TRUE(ctx.failures.empty()) << ctx.failures.front();

    // Random bytes that never hold the synchronisation, then a flood of 0x00,
    // then half of the synchronisation: no frame yet.
    std::mt19937 random(7);
    // The seed is fixed, so each run sends the same bytes. 0x7E is replaced by 0x7F, so the
    // synchronisation cannot begin by chance.
    std::string garbage;
    for (int i = 0; i < 20000; ++i) {
        auto c = static_cast<char>(random() % 256);
        garbage += c == '\x7E' ? '\x7F' : c;
    }
    line.Send(garbage);
    line.Send(std::string(100000, '\0'));
    // The second half comes with the next send, so the program must find a synchronisation that is
    // split between two reads.
    line.Send("\x7E");
    // A frame follows the synchronisation; the bytes after a full frame wait
    // for the next synchronisation.
    line.Send(std::string("\x81\x01\x02\x03\x04\x05\x06", 7));
    // After the synchronisation come 00 7E 81 FF. The 7E 81 inside counts as data, since a frame
    // is taken by its length, and gives 126 and 129. The length is given because a plain string
    // would end at the zero.
    line.Send(std::string("\x7E\x81\x00\x7E\x81\xFF", 6));
    // The bytes 05 and 06 after the first full frame must be dropped; taken as data they would
    // shift or add a frame and break the checks below.
    ASSERT_TRUE(ctx.WaitForResults(2));
    const auto results = ctx.Results();
    ASSERT_EQ(results.size(), 2u);
    EXPECT_EQ(results[0].values, (std::vector<float>{1, 2, 3, 4}));
    EXPECT_EQ(results[1].values, (std::vector<float>{0, 126, 129, 255}));
    EXPECT_EQ(results[1].code, 4);
    program->stop(ctx);
}

TEST_F(TelemetryPorts, ReceiverSaysOnceThatItsPortWentAndStops) {
    PtyInstrument line;
    ASSERT_TRUE(line.ok()) << line.error();
    SetPort(2, line.SlaveName());
    TelemetryContext ctx;
    auto program = orv::unit::ProgramRegistry::make("TelemetryReceiver");
    program->start(ctx);
    program->setParameter(ctx, 0, 2);
    program->setParameter(ctx, 255, 0);
    ASSERT_TRUE(ctx.failures.empty());
    // Takes the terminal away while the program is receiving from it.
    line.Vanish();
    // The report comes at the program's next step once the reader saw the end.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    // The reader notices the end in its own time, so the test steps until the failure is there,
    // for ten seconds at most.
    while (ctx.failures.empty() && std::chrono::steady_clock::now() < until) {
        program->step(ctx);
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ASSERT_EQ(ctx.failures.size(), 1u);
    EXPECT_NE(ctx.failures[0].find("has gone"), std::string::npos) << ctx.failures[0];
    // Further steps must not repeat the report.
    for (int i = 0; i < 20; ++i) program->step(ctx);
    EXPECT_EQ(ctx.failures.size(), 1u);
    program->stop(ctx);
}

TEST_F(TelemetryPorts, SenderLeavesOutAChannelWhosePortIsNoTerminal) {
    // The process number keeps test processes that run side by side out of each other's folder.
    const fs::path folder = fs::temp_directory_path() / ("telemetry-" + std::to_string(::getpid()));
    fs::create_directories(folder);
    std::ofstream(folder / "file") << "x";
    // A FIFO is the awkward case: a plain open for writing waits until someone reads, so a program
    // that opened it so would hang here.
    ASSERT_EQ(::mkfifo((folder / "fifo").c_str(), 0600), 0);
    PtyInstrument line;
    ASSERT_TRUE(line.ok()) << line.error();
    // Channels 0 to 2 get a path that does not exist, a plain file and the FIFO; channel 3 gets
    // the only real terminal.
    SetPort(1, (folder / "none").string());
    SetPort(2, (folder / "file").string());
    SetPort(3, (folder / "fifo").string());
    SetPort(4, line.SlaveName());

    TelemetryContext ctx;
    auto program = orv::unit::ProgramRegistry::make("TelemetrySender");
    program->start(ctx);
    program->setParameter(ctx, 0, 4);
    program->setParameter(ctx, 1, 2);  // two frames a second
    for (int channel = 0; channel < 4; ++channel) {
        // Parameter 10 picks the channel that the calls after it apply to, so it has to come first
        // in each round.
        program->setParameter(ctx, 10, channel);
        // For channel 3 the value is 0x144, whose low byte 0x44 is "D", the character the frames
        // below must carry.
        program->setParameter(ctx, 11, 0x141 + channel);  // the low byte goes: 'A' + channel
        program->setParameter(ctx, 12, 9600);
        program->setParameter(ctx, 8, 0);
    }
    EXPECT_TRUE(ctx.failures.empty()) << "nothing is opened before sending starts";
    program->setParameter(ctx, 255, 0);
    // One failure for each bad port, in channel order, and the good channel still starts.
    ASSERT_EQ(ctx.failures.size(), 3u);
    for (int channel = 0; channel < 3; ++channel)
        EXPECT_NE(ctx.failures[channel].find("channel " + std::to_string(channel)), std::string::npos)
            << ctx.failures[channel];
    EXPECT_EQ(line.SlaveBaudRate(), 9600);

    for (int step = 0; step < 3; ++step) {
        // Two frames a second make one every 500 ms, so the steps at 0, 500 and 1000 ms send one
        // frame each.
        program->step(ctx);
        ctx.now += 500;
    }
    // A frame is a zero byte and then the value. The length 2 is needed because the text starts
    // with a zero.
    const std::string frames = std::string("\0D", 2) + std::string("\0D", 2) + std::string("\0D", 2);
    EXPECT_TRUE(line.WaitFor([&] { return line.ReceivedBytes().size() >= frames.size(); }));
    EXPECT_EQ(line.ReceivedBytes(), frames);

    // One step follows at once and one after another 500 ms, when a frame would have been due.
    program->setParameter(ctx, 127, 0);
    program->step(ctx);
    ctx.now += 500;
    program->step(ctx);
    program->stop(ctx);
    EXPECT_EQ(line.ReceivedBytes(), frames) << "nothing is sent once sending is off";
    fs::remove_all(folder);
}

// ---- the two joined --------------------------------------------------------------------

TEST_F(TelemetryComponents, ASenderChannelReachesAReceiverOverAPseudoTerminalPair) {
    // Each terminal has one end for a program and one for the test, so two are needed and the test
    // carries the bytes between them.
    PtyInstrument senderEnd, receiverEnd;
    ASSERT_TRUE(senderEnd.ok() && receiverEnd.ok());
    orv::registry::Profile profile;
    profile.writeString("Ports", "COM1", senderEnd.SlaveName());
    profile.writeString("Ports", "COM2", receiverEnd.SlaveName());

    ComponentBench sender("ORVTelemetrySender");
    ComponentBench receiver("ORVTelemetryReceiver");
    ASSERT_TRUE(sender.ok() && receiver.ok());
    host.serve(sender);
    host.serve(receiver);
    sender.feed(3, OUT_BOOL, VALUE_INT);
    // 65 is the character "A", which the receiver must give on both its pins.
    sender.put("Parameters", Variant(std::string("65")));
    receiver.put("PortNumber", Variant(std::int32_t(2)));
    // The receiver's default synchronisation is the byte 00, and each frame from the sender is 00
    // 41. The zero is thus taken as the synchronisation and the 65 after it as a full frame of one
    // byte.
    receiver.put("ByteQuantity", Variant(std::int32_t(1)));
    receiver.capture(2, IN_PARRAY, VALUE_FLOAT_ARRAY);
    receiver.capture(3, IN_PARRAY_STRING, VALUE_TEXT_ARRAY);
    // The receiver runs first, so its port is open before anything is passed on.
    receiver.run();
    sender.run();
    sender.pushInt(3, 1);

    // The pair's wire: what reaches the sender's end goes on to the receiver's.
    std::size_t relayed = 0;
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (receiver.sent(2).size() < 3 && std::chrono::steady_clock::now() < until) {
        host.advance(50);
        const std::string bytes = senderEnd.ReceivedBytes();
        // Passes on six bytes at most, which is three frames, however many the sender has sent by
        // then; otherwise the number of batches would depend on timing.
        const std::size_t upTo = std::min<std::size_t>(bytes.size(), 6);
        if (upTo > relayed) {
            // The received bytes pile up from the start, so just the part not yet passed on is
            // sent.
            receiverEnd.Send(bytes.substr(relayed, upTo - relayed));
            relayed = upTo;
        }
        // Advancing moves only the stand's time; the reader of a real terminal also needs a little
        // real time.
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    sender.run(false);
    receiver.run(false);
    // Checked before the batches, so a failure shows which half broke: too few bytes here point to
    // the sender, too few batches below to the receiver.
    ASSERT_EQ(relayed, 6u) << "three frames of two bytes";
    ASSERT_EQ(receiver.sent(2).size(), 3u);
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(receiver.sent(2)[i].array, std::vector<float>{65.0f});
        EXPECT_EQ(receiver.sent(3)[i].strings, std::vector<std::string>{"A"});
    }
}

}  // namespace telemetry_test
