// The timer and the time delay, driven through their plugins against the
// process's simulated data server, whose running time follows the window
// layer's clock: a ManualClock moves both.
#include <gtest/gtest.h>

#include <dlfcn.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <regex>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "components/logic/tests/block_testing.h"
#include "framework/eventlog.h"
#include "platform/win/clock.h"
#include "platform/win/window.h"

using namespace orv::proto;
using logictest::floats;
using logictest::pull;
using orv::com::Variant;
using orv::testing::Captured;
using orv::testing::ComponentBench;

namespace {

using RegisterFn = orv::com::HRESULT (*)();

// Registers the Server control's library (beside the component libraries'
// build tree) into the test's settings store, or takes it away again.
bool registerServerControl(bool on) {
    // The library is opened on the first call only and is never closed, so its registration
    // functions stay valid for the whole process. A failed load is remembered too: later calls
    // return false without trying again.
    static void* library = [] {
        const char* dir = std::getenv("CORVANE_COMPONENT_DIR");
        const auto file = std::filesystem::path(dir ? dir : ".") / ".." / "lib" / "libSRV.so";
        return dlopen(file.c_str(), RTLD_NOW);
    }();
    if (!library) return false;
    auto fn = reinterpret_cast<RegisterFn>(dlsym(library, on ? "DllRegisterServer" : "DllUnregisterServer"));
    return fn && fn() == orv::com::S_OK;
}

// Registers the Server control before each test and freezes the window clock, so time passes only
// when a test advances it. step moves the clock and then runs one pass, which makes the tick
// counts exact. Steps are usually a millisecond over or under a period, to land clearly on one
// side of it.
class ServerTimeTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(registerServerControl(true)) << "libSRV.so not found beside the components"; }

    // A pass of the library's table, as the server poll thread asks for it,
    // then the messages the pass posted.
    static void pass(ComponentBench& b) {
        const auto w = b.component()->handle();
        orv::win::SendMessage(w, WM_ORV_TICK, static_cast<orv::win::WPARAM>(w), 0);
        orv::win::processPostedMessages();
    }
    // Lets the library's poll thread pace the table until something reaches the pin.
    static void waitForValue(ComponentBench& b, int pin) {
        // The deadline uses the real steady clock because the window clock stands still. It makes
        // a missing tick fail the test after five seconds instead of hanging it.
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (b.sent(pin).empty() && std::chrono::steady_clock::now() < until) {
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
            // What the poll thread posts is delivered only when this thread handles its messages,
            // so sleeping alone would never fill the list.
            orv::win::processPostedMessages();
        }
    }
    void step(std::int64_t ms, ComponentBench& b) {
        clock.advance(ms);
        pass(b);
    }

    // Time stands still from the real clock's present, so that the server,
    // which counts from its own start, keeps counting forward.
    orv::win::ManualClock clock{orv::win::Clock::nowMs()};
};

// The block's own Server control fires one of its events.
void fireServerEvent(ComponentBench& b, orv::com::DispId id) {
    auto* server = dynamic_cast<COleControl*>(orv::win::FromHandle(orv::win::GetDlgItem(b.component()->handle(), 1001)));
    // A fatal assertion ends only this helper, not the test that called it; the test goes on, but
    // it is already marked as failed.
    ASSERT_NE(server, nullptr) << "no Server control 1001";
    server->fire(id, std::int32_t(0));
}

// ---- timer --------------------------------------------------------------------------------

struct TimerBench : ComponentBench {
    TimerBench() : ComponentBench("OrvTimer") {
        // Without a loaded block there are no pins to link. The constructor cannot assert, so the
        // tests check ok() themselves.
        if (!ok()) return;
        feed(1, OUT_BOOL, VALUE_INT);
        feed(5, OUT_SIGNAL, VALUE_FLOAT);
        capture(2, IN_BOOL, VALUE_INT);
        capture(3, IN_SIGNAL, VALUE_FLOAT);
        capture(4, IN_STRING, VALUE_TEXT);
    }
};

using TimerTest = ServerTimeTest;

// The floor of 0.05 s applies to the timer property alone. A period arriving on pin 5 is taken as
// it is, so 0 gets through and makes every pass a tick.
TEST_F(TimerTest, PeriodHasAFloorThroughItsPropertyOnly) {
    TimerBench b;
    ASSERT_TRUE(b.ok()) << b.error();
    EXPECT_EQ(b.get("timer"), Variant(1.0f));
    EXPECT_EQ(b.get("status"), Variant(std::int32_t(0)));
    EXPECT_EQ(b.get("DateFormat"), Variant(std::string("ДД.ММ.ГГ - ЧЧ:ММ:СС")));
    EXPECT_EQ(b.component()->QueOnRun, 2);
    b.put("timer", 0.01f);
    EXPECT_EQ(b.get("timer"), Variant(0.05f));
    // The property write also updates the value held by pin 5 (index 4), so the pin and the
    // property agree.
    EXPECT_EQ(b.component()->m_pins[4].floatValue, 0.05f);

    b.put("status", std::int32_t(1));
    b.run();
    b.clearSent();
    // Each step is 1 ms longer than the period, so each gives one tick. The time output counts
    // periods, not elapsed time: after three steps the clock has moved 153 ms, but the output is
    // 0.15.
    for (int i = 0; i < 3; ++i) step(51, b);
    EXPECT_EQ(floats(b.sent(3)), (std::vector<float>{0.05f, 0.1f, 0.15f}));
    EXPECT_EQ(b.sent(2).size(), 3u);

    // a period of 0 on pin 5: a tick on every pass
    b.pushFloat(5, 0.0f);
    b.clearSent();
    for (int i = 0; i < 4; ++i) {
        const auto before = b.sent(2).size();
        step(1, b);  // (the poll thread may add passes of its own)
        EXPECT_GT(b.sent(2).size(), before) << i;
    }
}

// Ticks happen in edit mode as well, but they only update what the pins hold. Sending needs both
// run mode and the switch on. Starting the run and switching on both restart the period and the
// time count.
TEST_F(TimerTest, TicksUpdateTheOutputsInEditModeAndSendOnlyWhileRunningAndOn) {
    TimerBench b;
    auto* c = b.component();
    b.pushFloat(1, 1.0f);  // a float 1.0 switches on
    EXPECT_EQ(b.get("status"), Variant(std::int32_t(1)));
    step(1001, b);
    EXPECT_TRUE(b.sent(2).empty() && b.sent(3).empty() && b.sent(4).empty()) << "edit mode";
    EXPECT_TRUE(c->m_pins[1].hasValue);
    EXPECT_EQ(c->m_pins[2].floatValue, 1.0f);

    // These 300 ms are a trap: if the run start kept the old phase, the next tick would come about
    // 700 ms into the run, inside the 999 ms step below.
    step(300, b);
    b.run();
    step(999, b);
    EXPECT_TRUE(b.sent(2).empty()) << "the run start re-synchronises: a whole period from the start";
    step(2, b);
    ASSERT_EQ(b.sent(2).size(), 1u);
    EXPECT_EQ(b.sent(2)[0].value, 1);
    EXPECT_EQ(b.sent(2)[0].text, c->sHelpString);
    EXPECT_EQ(floats(b.sent(3)), (std::vector<float>{1.0f}));
    ASSERT_EQ(b.sent(4).size(), 1u);

    b.pushInt(1, 0);
    step(1001, b);
    step(1001, b);
    EXPECT_EQ(b.sent(2).size(), 1u) << "switched off";
    // Any non-zero integer switches the timer on, not just 1.
    b.pushInt(1, 7);
    step(1001, b);
    // The second 1.0 shows that the time count started again; without the restart it would have
    // continued to 2.0.
    EXPECT_EQ(floats(b.sent(3)), (std::vector<float>{1.0f, 1.0f})) << "switching on re-synchronises";
}

TEST_F(TimerTest, ServerControlEventsTwoToFourResynchronise) {
    struct Case {
        orv::com::DispId event;
        bool resynchronises;
    };
    for (const Case c : {Case{1, false}, Case{2, true}, Case{3, true}, Case{4, true}, Case{5, false}}) {
        TimerBench b;
        b.put("status", std::int32_t(1));
        b.run();
        step(600, b);
        fireServerEvent(b, c.event);
        step(401, b);  // 1.001 s after the run start, 0.401 s after the event
        EXPECT_EQ(b.sent(3).size(), c.resynchronises ? 0u : 1u) << c.event;
        // Now 1001 ms have passed since the event, so a resynchronised timer sends its first tick.
        // The others had theirs at 1001 ms and are not due again until 2 s, so in every case the
        // last value is 1.0.
        step(600, b);
        EXPECT_EQ(floats(b.sent(3)).back(), 1.0f) << c.event;
    }
}

// Three formats are known; any other, such as "ДД/ММ", gives an empty date, and the message is
// then the identifier alone. The text held by pin 4 is the same as the one sent.
TEST_F(TimerTest, DateTextFollowsTheFormatWithTheIdentifierAppended) {
    struct Case {
        const char* format;
        const char* pattern;
    };
    const Case cases[] = {
        {"ДД.ММ.ГГ - ЧЧ:ММ:СС", R"(\d\d\.\d\d\.\d\d - \d\d:\d\d:\d\d)"},
        {"ГГГГ-ММ-ДД ЧЧ:ММ:СС", R"(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d)"},
        {"ГГГГ_ММ_ДД_ЧЧ_ММ_СС", R"(\d{4}_\d\d_\d\d_\d\d_\d\d_\d\d)"},
        {"ДД/ММ", ""},
    };
    for (const auto& c : cases) {
        TimerBench b;
        b.put("DateFormat", std::string(c.format));
        b.put("status", std::int32_t(1));
        b.run();
        step(1001, b);
        ASSERT_EQ(b.sent(4).size(), 1u) << c.format;
        const std::string& text = b.sent(4)[0].text;
        const std::string id = b.component()->sHelpString;
        // The identifier is put into the pattern as it is, so it must not contain characters that
        // mean something in a regular expression.
        EXPECT_TRUE(std::regex_match(text, std::regex(std::string(c.pattern) + id))) << c.format << ": " << text;
        EXPECT_EQ(b.sent(4)[0].valueType, VALUE_TEXT);
        EXPECT_EQ(b.component()->m_pins[3].textValue, text);
    }
}

// Pulling one output answers for all of them. Before the first tick the pulse and the date hold
// nothing and stay silent, while the time answers 0.
TEST_F(TimerTest, APullAnswersTheHeldOutputsAndAlwaysZeroTime) {
    TimerBench b;
    b.clearSent();
    pull(b, 2);
    EXPECT_TRUE(b.sent(2).empty());
    EXPECT_EQ(floats(b.sent(3)), (std::vector<float>{0.0f}));
    EXPECT_TRUE(b.sent(4).empty());
    b.put("status", std::int32_t(1));
    step(1001, b);  // edit mode: held, not sent
    pull(b, 2);
    EXPECT_EQ(b.sent(2).size(), 1u);
    // The tick above has happened, yet the pulled time is 0 again: a pull does not report the
    // running count.
    EXPECT_EQ(floats(b.sent(3)), (std::vector<float>{0.0f, 0.0f}));
    EXPECT_EQ(b.sent(4).size(), 1u);
}

TEST_F(TimerTest, TimersTickIndependentlyAndClosingOneKeepsTheOther) {
    TimerBench first, second;
    first.put("status", std::int32_t(1));
    second.put("status", std::int32_t(1));
    second.put("timer", 0.5f);
    first.run();
    second.run();
    // Four steps make 2004 ms. The first timer ticks on the second and fourth step, the other on
    // each one, although every pass is sent to the first timer's window.
    for (int i = 0; i < 4; ++i) step(501, first);  // one pass ticks every timer of the library
    EXPECT_EQ(floats(first.sent(3)), (std::vector<float>{1.0f, 2.0f}));
    EXPECT_EQ(floats(second.sent(3)), (std::vector<float>{0.5f, 1.0f, 1.5f, 2.0f}));

    first.page().close(first.index());
    second.clearSent();
    // The library's poll thread now paces the table through the second timer.
    clock.advance(501);
    waitForValue(second, 3);
    // The count goes on from 2.0 to 2.5, so closing the neighbour did not restart it. The poll
    // thread may make many passes, but the clock stands still and only one tick falls due.
    EXPECT_EQ(floats(second.sent(3)), (std::vector<float>{2.5f}));
}

TEST_F(TimerTest, ATimerWhoseWindowIsDestroyedWithoutClosingLeavesTheTable) {
    TimerBench first, second;
    second.put("status", std::int32_t(1));
    second.run();
    // The window goes away without the page closing the block, so leaving the table must not
    // depend on the normal closing path. The second timer has to go on ticking afterwards.
    first.component()->destroy();
    clock.advance(1001);
    waitForValue(second, 3);
    EXPECT_EQ(floats(second.sent(3)), (std::vector<float>{1.0f}));
}

// ---- time delay ----------------------------------------------------------------------------

struct DelayBench : ComponentBench {
    // Both pins take any kind of signal, which lets the tests send floats, integers and arrays
    // through the same links.
    DelayBench() : ComponentBench("OrvTimeDelay") {
        if (!ok()) return;
        feed(1, OUT_ALL, VALUE_FLOAT);
        capture(2, IN_ALL, VALUE_FLOAT);
    }
};

using DelayTest = ServerTimeTest;

// The delay runs from the first value of a batch, and the whole batch leaves together. 1.0 arrives
// at 0 ms and 2 at 400 ms; nothing leaves at 999 ms, and both go at 1001 ms, although the second
// waited only 601 ms.
TEST_F(DelayTest, ByTimeABatchLeavesOnceTheDelayHasPassedSinceItsFirstValue) {
    DelayBench b;
    ASSERT_TRUE(b.ok()) << b.error();
    EXPECT_EQ(b.get("Delay"), Variant(1000.0f));
    EXPECT_EQ(b.get("Type"), Variant(std::string("По времени")));
    b.run();
    b.pushFloat(1, 1.0f);
    step(400, b);
    b.pushInt(1, 2);
    step(599, b);
    EXPECT_TRUE(b.sent(2).empty());
    step(2, b);
    ASSERT_EQ(b.sent(2).size(), 2u);
    EXPECT_EQ(b.sent(2)[0].asFloat(), 1.0f);
    EXPECT_EQ(b.sent(2)[1].value, 2);
    EXPECT_EQ(b.sent(2)[1].valueType, VALUE_INT) << "each value keeps its own type";

    step(499, b);  // 1.5 s
    // The earlier batch has left, so this value starts a new delay of its own and is still held
    // 999 ms later.
    b.pushFloat(1, 3.0f);
    step(999, b);
    EXPECT_EQ(b.sent(2).size(), 2u);
    step(2, b);  // 2.5 s
    EXPECT_EQ(floats(b.sent(2)).back(), 3.0f);
    EXPECT_EQ(b.sent(2).size(), 3u);
    step(3000, b);
    EXPECT_EQ(b.sent(2).size(), 3u) << "nothing is sent twice";
}

// In this mode an arrival, not time, releases the value before it. The first arrival sends
// nothing, and the last one stays inside however far the clock moves.
TEST_F(DelayTest, OneStepModeSendsWhatThePreviousArrivalLeft) {
    DelayBench b;
    b.put("Type", std::string("На один такт"));
    b.run();
    b.pushFloat(1, 1.0f);
    EXPECT_TRUE(b.sent(2).empty());
    b.pushFloat(1, 2.0f);
    EXPECT_EQ(floats(b.sent(2)), (std::vector<float>{1.0f}));
    b.pushFloat(1, 3.0f);
    EXPECT_EQ(floats(b.sent(2)), (std::vector<float>{1.0f, 2.0f}));
    step(5000, b);
    EXPECT_EQ(b.sent(2).size(), 2u) << "the last value stays held";

}

TEST_F(DelayTest, AnUnknownModeTextIsRefusedAndTheModeStays) {
    DelayBench b;
    ASSERT_TRUE(b.ok()) << b.error();
    // Both modes are tried, so a refusal that quietly reset the block to its default would show up
    // in the second round. The first two texts differ from the real options only in the case of
    // the first letter.
    for (const char* mode : {"По времени", "На один такт"}) {
        ASSERT_EQ(b.put("Type", std::string(mode)), orv::com::S_OK) << mode;
        for (const char* text : {"по времени", "на один такт", "", "x"}) {
            EXPECT_NE(b.put("Type", std::string(text)), orv::com::S_OK) << text;
            EXPECT_EQ(b.get("Type"), Variant(std::string(mode))) << text;
        }
    }
}

// The delay is in whole milliseconds: 250.7 becomes 250, and a negative value becomes 0. Changing
// it discards what is waiting, so 1.0 never leaves, even after 2 s.
TEST_F(DelayTest, SettingTheDelayTruncatesItAndDropsQueuedValues) {
    DelayBench b;
    b.run();
    b.pushFloat(1, 1.0f);
    b.put("Delay", 250.7f);
    EXPECT_EQ(b.get("Delay"), Variant(250.0f));
    step(2000, b);
    EXPECT_TRUE(b.sent(2).empty());
    b.pushFloat(1, 2.0f);
    // Just past the new 250 ms and far below the default 1000, so this proves that the new delay
    // is in use.
    step(251, b);
    EXPECT_EQ(floats(b.sent(2)), (std::vector<float>{2.0f}));
    b.put("Delay", -5.0f);
    EXPECT_EQ(b.get("Delay"), Variant(0.0f));
}

TEST_F(DelayTest, ServerControlEventsResetTheDelay) {
    DelayBench b;
    b.run();
    b.pushFloat(1, 1.0f);
    step(500, b);
    fireServerEvent(b, 3);  // drops what waits
    // 1100 ms have now passed since the value arrived. It would have left by now if the event had
    // not discarded it.
    step(600, b);
    EXPECT_TRUE(b.sent(2).empty());
    b.pushFloat(1, 2.0f);
    step(1001, b);
    EXPECT_EQ(floats(b.sent(2)), (std::vector<float>{2.0f}));
}

TEST_F(DelayTest, ArraysAreHeldAsACopyAndScalarsAfterThemReplaceThem) {
    DelayBench b;
    b.pushFloat(1, 9.0f);  // edit mode: ignored
    std::vector<float> buffer = {1.0f, 2.0f};
    // Takes the feeding block itself, so that the array can be sent from a buffer that the test
    // owns and overwrites right afterwards.
    auto* in = dynamic_cast<COrvBasicOle*>(orv::win::FromHandle(b.component()->m_links[0].peerWindow));
    ASSERT_NE(in, nullptr);
    in->SendArrayToLinks(1, "массив", buffer.data(), 2, VALUE_FLOAT_ARRAY);  // held even in edit mode
    buffer = {0.0f, 0.0f};
    // The delay passes in edit mode, but it releases nothing there.
    step(1001, b);
    EXPECT_TRUE(b.sent(2).empty()) << "nothing leaves before the run";

    b.run();  // the array and its pending state survive the switch
    // A later array replaces the one being held instead of queueing behind it: a single message
    // follows, with the three new numbers.
    b.pushArray(1, {5.0f, 6.0f, 7.0f});
    step(1001, b);
    ASSERT_EQ(b.sent(2).size(), 1u);
    EXPECT_EQ(b.sent(2)[0].array, (std::vector<float>{5.0f, 6.0f, 7.0f}));

    // A scalar arrival takes the block back to sending scalars; the array sent before must not go
    // out a second time.
    b.pushFloat(1, 4.0f);
    step(1001, b);
    ASSERT_EQ(b.sent(2).size(), 2u);
    EXPECT_EQ(b.sent(2)[1].asFloat(), 4.0f) << "the scalars, not the old array";
}

// Builds the page by hand because the block asks for its buffer while it is being added, so the
// event handler has to be in place before that.
TEST_F(DelayTest, ArraysAreKeptInTheBufferTheHostGives) {
    // Declared before the page, and so destroyed after it: the block works in this memory for as
    // long as it lives.
    std::vector<float> hostBuffer(kMaxArrayCount);
    std::vector<Variant> asked;
    orv::testing::TestContainer page;
    page.onEvent = [&](int, orv::com::DispId id, std::span<const Variant> params) {
        if (id != EV_AllocSharedFloatBuffer || params.size() != 5) return false;
        // The request is copied before the answers are written into the last two parameters, which
        // are passed by reference. The buffer's address goes back as an integer.
        for (const auto& p : params) asked.push_back(p.value());
        params[3].setReferenced(Variant(std::int32_t(7)));
        params[4].setReferenced(Variant(orv::com::toIntPtr(hostBuffer.data())));
        return true;
    };
    std::string error;
    const std::string clsid = orv::testing::registerComponentLibrary("OrvTimeDelay", {}, &error);
    ASSERT_FALSE(clsid.empty()) << error;
    const int d = page.add(clsid, &error);
    ASSERT_GE(d, 0) << error;
    // Exactly five values mean exactly one request, made during add itself and naming the block's
    // window, a true flag and the full array capacity.
    ASSERT_EQ(asked.size(), 5u);
    EXPECT_EQ(asked[0], Variant(std::int32_t(page.window(d))));
    EXPECT_EQ(asked[1], Variant(orv::com::toVariantBool(true)));
    EXPECT_EQ(asked[2], Variant(std::int32_t(kMaxArrayCount)));

    auto in = orv::com::makeRef<orv::testing::Probe>(
        std::vector<orv::testing::Probe::PinSpec>{{PIN_OUTPUT, OUT_ALL, VALUE_FLOAT_ARRAY}});
    auto out = orv::com::makeRef<orv::testing::Probe>(
        std::vector<orv::testing::Probe::PinSpec>{{PIN_INPUT, IN_ALL, VALUE_FLOAT_ARRAY}});
    page.link(page.add(orv::com::Ref<COleControl>(in.get())), 1, d, 1);
    page.link(d, 2, page.add(orv::com::Ref<COleControl>(out.get())), 1);
    page.setRunMode(true);
    const std::vector<float> data = {3.0f, 1.0f, 4.0f};
    in->SendArrayToLinks(1, "t", data.data(), 3, VALUE_FLOAT_ARRAY);
    // Checked before the delay ends: the array is written into the host's buffer on arrival, not
    // when it is sent on.
    EXPECT_EQ(std::vector<float>(hostBuffer.begin(), hostBuffer.begin() + 3), data);
    clock.advance(1001);
    const auto w = page.window(d);
    orv::win::SendMessage(w, WM_ORV_TICK, static_cast<orv::win::WPARAM>(w), 0);
    orv::win::processPostedMessages();
    ASSERT_EQ(out->received.size(), 1u);
    EXPECT_EQ(out->received[0].array, data);
    EXPECT_EQ(out->received[0].text, "t");
}

// Records the event log.
class RecordingLog : public orv::eventlog::Sink {
public:
    void write(const orv::eventlog::Event& e) override {
        // The lock is needed because events may be written from threads other than the test's.
        std::lock_guard lock(mutex);
        texts.push_back(e.strings.empty() ? std::string() : e.strings[0]);
    }
    std::mutex mutex;
    std::vector<std::string> texts;
};

// Without the Server control the delay has no time to measure, so values would pile up for ever.
// The block drops the oldest ones at a bound and reports each of the two conditions once.
TEST_F(DelayTest, WithoutADataServerTheHeldValuesAreBoundedAndReported) {
    RecordingLog log;
    auto* previous = orv::eventlog::setSink(&log);
    ASSERT_TRUE(registerServerControl(false));
    {
        DelayBench b;
        ASSERT_TRUE(b.ok()) << b.error();
        b.run();
        // Enough arrivals to reach the bound, so that the report about dropped values is made as
        // well.
        for (int i = 0; i < 100005; ++i) b.pushInt(1, i);
        step(5000, b);
        EXPECT_TRUE(b.sent(2).empty()) << "no server time: the delay never ends";
        // A stop and a new start followed by more values must not repeat the reports; the count of
        // two below covers this.
        b.run(false);
        b.run();
        for (int i = 0; i < 10; ++i) b.pushInt(1, i);
    }
    // The inner scope has closed the bench by now. The control is registered again, and the
    // earlier sink goes back because the log is a local object that ends with this test.
    registerServerControl(true);
    orv::eventlog::setSink(previous);
    ASSERT_EQ(log.texts.size(), 2u) << "one report of each kind, not one per value";
    // The missing server time is reported first and the dropped values second, since the bound is
    // reached only after many arrivals.
    EXPECT_NE(log.texts[0].find("нет времени сервера данных"), std::string::npos) << log.texts[0];
    EXPECT_NE(log.texts[1].find("старые значения отбрасываются"), std::string::npos) << log.texts[1];
}

}  // namespace
