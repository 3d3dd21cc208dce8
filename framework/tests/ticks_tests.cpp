// The tick threads: the server poll thread of a library, the soft-timer thread
// and a component's own worker, on the window layer's manual clock.

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <thread>

#include "framework/ticks.h"
#include "platform/win/clock.h"
#include "platform/win/window.h"

using namespace orv::proto;
using orv::ticks::TickThread;
using orv::win::HWND;
using orv::win::LPARAM;
using orv::win::LRESULT;
using orv::win::WPARAM;

namespace {

struct Message {
    orv::win::UINT id;
    WPARAM wParam;
    LPARAM lParam;
    friend bool operator==(const Message&, const Message&) = default;
};

// A window that records the tick messages it receives.
class Receiver : public orv::win::Window {
public:
    Receiver() { EXPECT_TRUE(create(0, {0, 0, 10, 10}, 0)); }
    ~Receiver() override { destroy(); }
    std::vector<Message> got;
    LRESULT windowProcTick(orv::win::UINT id, WPARAM w, LPARAM l) { return got.push_back({id, w, l}), 0; }
    LRESULT defaultHandler(orv::win::UINT message, WPARAM w, LPARAM l) override {
        if (message == WM_ORV_TICK || message == WM_ORV_THREAD_TICK || message == WM_ORV_SOFT_TIMER)
            return windowProcTick(message, w, l);
        return Window::defaultHandler(message, w, l);
    }
    std::size_t count(orv::win::UINT id) const {
        return static_cast<std::size_t>(std::count_if(got.begin(), got.end(), [id](const Message& m) { return m.id == id; }));
    }
};

// Delivers posted messages until the condition holds (or a generous bound passes).
bool waitUntil(const std::function<bool()>& done) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (std::chrono::steady_clock::now() < until) {
        orv::win::processPostedMessages();
        if (done()) {
            orv::win::processPostedMessages();  // what was posted up to the moment it held
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    orv::win::processPostedMessages();
    return done();
}

// Lets the thread look at the clock a few more times, then delivers what it posted.
template <class T>
void letRun(const T& thread, int wakeups = 3) {
    const auto from = thread.wakeups();
    ASSERT_TRUE(waitUntil([&] { return thread.wakeups() >= from + static_cast<std::uint64_t>(wakeups); }));
}

// Moves the manual clock and waits for the pass that follows.
template <class T>
void passAfter(orv::win::ManualClock& clock, const T& thread, std::int64_t ms) {
    const auto passes = thread.passes();
    clock.advance(ms);
    ASSERT_TRUE(waitUntil([&] { return thread.passes() > passes; }));
    orv::win::processPostedMessages();
}

class TicksTest : public ::testing::Test {
protected:
    void TearDown() override {
        orv::ticks::EndModuleTicks(libraryA);
        orv::ticks::EndModuleTicks(libraryB);
    }
    orv::win::ManualClock clock{100'000};
    ModuleState libraryA, libraryB;
};

TEST_F(TicksTest, OneServerPollThreadPerLibraryTicksEveryRegistration) {
    Receiver twice, once, closed;
    RegisterTickWindow(libraryA, twice.handle());
    auto a = orv::ticks::ticksOf(libraryA);
    EXPECT_TRUE(a->serverPoll.running());
    RegisterTickWindow(libraryA, once.handle());
    RegisterTickWindow(libraryA, twice.handle());
    RegisterTickWindow(libraryA, closed.handle());
    RegisterTickWindow(libraryB, once.handle());
    auto b = orv::ticks::ticksOf(libraryB);
    EXPECT_NE(a, b);
    EXPECT_EQ(a->serverPoll.threadsStarted(), 1u);  // the later registrations start none
    EXPECT_EQ(b->serverPoll.threadsStarted(), 1u);
    const HWND gone = closed.handle();
    closed.destroy();

    passAfter(clock, a->serverPoll, 20);
    ASSERT_TRUE(waitUntil([&] { return b->serverPoll.passes() == 1; }));
    const Message tick{WM_ORV_TICK, twice.handle(), 0};
    EXPECT_EQ(twice.got, (std::vector<Message>{tick, tick}));
    EXPECT_EQ(once.count(WM_ORV_TICK), 2u);  // one from each library
    for (const auto& m : once.got) EXPECT_EQ(m.wParam, once.handle());
    EXPECT_TRUE(closed.got.empty());
    // The closed window stays listed until it leaves.
    EXPECT_EQ(a->serverPoll.windows(), (std::vector<HWND>{twice.handle(), once.handle(), twice.handle(), gone}));
}

TEST_F(TicksTest, PassesKeepAbsoluteDeadlinesTwentyMillisecondsApart) {
    Receiver w;
    RegisterTickWindow(libraryA, w.handle());
    auto& poll = orv::ticks::ticksOf(libraryA)->serverPoll;
    letRun(poll);
    EXPECT_EQ(poll.passes(), 0u);  // the clock stands still
    clock.advance(19);
    letRun(poll);
    EXPECT_EQ(poll.passes(), 0u);
    passAfter(clock, poll, 1);  // exactly 20 ms after the start
    EXPECT_EQ(w.count(WM_ORV_TICK), 1u);
    // A late pass does not push the next one back: 25 ms after the start is
    // late for the first deadline, and the second is still at 40.
    clock.advance(15);
    letRun(poll);
    EXPECT_EQ(poll.passes(), 1u);
    passAfter(clock, poll, 10);  // 45: the deadline of 40 passed
    clock.advance(10);           // 55: the next deadline is 60, not 65
    letRun(poll);
    EXPECT_EQ(poll.passes(), 2u);
    passAfter(clock, poll, 5);
    EXPECT_EQ(poll.passes(), 3u);
    passAfter(clock, poll, 100);  // a long gap gives one pass, not a burst
    letRun(poll);
    EXPECT_EQ(poll.passes(), 4u);
    EXPECT_EQ(w.count(WM_ORV_TICK), 4u);
    clock.advance(19);  // and the deadlines count from that pass
    letRun(poll);
    EXPECT_EQ(poll.passes(), 4u);
    passAfter(clock, poll, 1);
    EXPECT_EQ(w.count(WM_ORV_TICK), 5u);
}

TEST_F(TicksTest, ListsOfLibrariesRegisteredAtDifferentTimesComeDueTogether) {
    Receiver a, b, own;
    RegisterTickWindow(libraryA, a.handle());
    clock.advance(7);
    RegisterTickWindow(libraryB, b.handle());
    TickThread worker(WM_ORV_THREAD_TICK, 20);  // a component's own worker of the same pace
    clock.advance(5);
    worker.add(own.handle());
    auto& first = orv::ticks::ticksOf(libraryA)->serverPoll;
    auto& second = orv::ticks::ticksOf(libraryB)->serverPoll;
    // The deadlines lie on multiples of 20 ms of the tick count, not 20 ms
    // after each registration: all three are served at 100 020.
    clock.advance(8);
    ASSERT_TRUE(waitUntil([&] { return first.passes() == 1 && second.passes() == 1 && worker.passes() == 1; }));
    EXPECT_EQ(a.count(WM_ORV_TICK), 1u);
    EXPECT_EQ(b.count(WM_ORV_TICK), 1u);
    EXPECT_EQ(own.count(WM_ORV_THREAD_TICK), 1u);
    passAfter(clock, second, 20);
    ASSERT_TRUE(waitUntil([&] { return first.passes() == 2 && worker.passes() == 2; }));
    EXPECT_EQ(b.count(WM_ORV_TICK), 2u);
}

TEST_F(TicksTest, APassReachesItsWindowsInOrderAsOneBatch) {
    std::vector<std::unique_ptr<Receiver>> windows;
    for (int i = 0; i < 50; ++i) {
        windows.push_back(std::make_unique<Receiver>());
        RegisterTickWindow(libraryA, windows.back()->handle());
    }
    windows[7]->destroy();  // a closed window in the list is skipped
    auto& poll = orv::ticks::ticksOf(libraryA)->serverPoll;
    passAfter(clock, poll, 20);
    for (int i = 0; i < 50; ++i) EXPECT_EQ(windows[i]->count(WM_ORV_TICK), i == 7 ? 0u : 1u) << i;
}

TEST_F(TicksTest, TheThreadEndsWhenTheLastWindowLeavesAndARegistrationStartsANewOne) {
    Receiver first, second;
    RegisterTickWindow(libraryA, first.handle());
    RegisterTickWindow(libraryA, second.handle());
    RegisterTickWindow(libraryA, first.handle());
    auto& poll = orv::ticks::ticksOf(libraryA)->serverPoll;
    UnregisterTickWindow(libraryA, first.handle());  // every occurrence
    EXPECT_EQ(poll.windows(), std::vector<HWND>{second.handle()});
    EXPECT_TRUE(poll.running());
    UnregisterTickWindow(libraryA, second.handle());
    ASSERT_TRUE(waitUntil([&] { return !poll.running(); }));
    clock.advance(50);
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    orv::win::processPostedMessages();
    EXPECT_TRUE(first.got.empty());
    EXPECT_TRUE(second.got.empty());

    RegisterTickWindow(libraryA, second.handle());
    EXPECT_EQ(poll.threadsStarted(), 2u);
    passAfter(clock, poll, 20);
    EXPECT_EQ(second.count(WM_ORV_TICK), 1u);
}

TEST_F(TicksTest, AWindowWithoutTicksLeavesThePacingThreadAsleepUntilItAsksAgain) {
    Receiver idle, other;
    RegisterTickWindow(libraryA, idle.handle(), orv::ticks::kNoTicks);
    auto& poll = orv::ticks::ticksOf(libraryA)->serverPoll;
    EXPECT_TRUE(poll.running());  // listed, as registered at creation
    EXPECT_EQ(poll.windows(), std::vector<HWND>{idle.handle()});
    // No deadline at all: the clock moves, the thread does not wake for it
    // (once settled from what an earlier list left it waiting for).
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    const auto wakeups = poll.wakeups();
    clock.advance(1000);
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    orv::win::processPostedMessages();
    EXPECT_EQ(poll.passes(), 0u);
    EXPECT_EQ(poll.wakeups(), wakeups);
    EXPECT_TRUE(idle.got.empty());

    // Asked again (the run starts): ticked on the next multiple of 20 ms.
    TickWhileRunning(libraryA, idle.handle(), true);
    clock.advance(19);
    letRun(poll);
    EXPECT_TRUE(idle.got.empty());
    passAfter(clock, poll, 1);
    EXPECT_EQ(idle.got, (std::vector<Message>{{WM_ORV_TICK, idle.handle(), 0}}));

    // Back to none (the run stops) while another window of the list goes on.
    RegisterTickWindow(libraryA, other.handle());
    TickWhileRunning(libraryA, idle.handle(), false);
    passAfter(clock, poll, 20);
    passAfter(clock, poll, 20);
    EXPECT_EQ(idle.count(WM_ORV_TICK), 1u);
    EXPECT_EQ(other.count(WM_ORV_TICK), 2u);
    EXPECT_EQ(poll.threadsStarted(), 1u);
}

TEST_F(TicksTest, AWindowOfItsOwnPaceIsTickedOnItsMultiplesOnly) {
    Receiver slow, fast, twice;
    // 490 ms is not a whole number of 20 ms intervals: it becomes 500.
    RegisterTickWindow(libraryA, slow.handle(), 490);
    RegisterTickWindow(libraryA, twice.handle(), 500);
    RegisterTickWindow(libraryA, twice.handle(), 500);
    auto& poll = orv::ticks::ticksOf(libraryA)->serverPoll;
    clock.advance(400);  // 100 400: the first multiple of 500 ms is 100 500
    letRun(poll);
    EXPECT_EQ(poll.passes(), 0u);
    passAfter(clock, poll, 100);
    EXPECT_EQ(slow.count(WM_ORV_TICK), 1u);
    EXPECT_EQ(twice.count(WM_ORV_TICK), 2u);  // each registration its message
    // A window of the usual pace in the same list: its passes do not tick the slow ones.
    RegisterTickWindow(libraryA, fast.handle());
    for (int i = 0; i < 24; ++i) passAfter(clock, poll, 20);  // 100 980
    EXPECT_EQ(fast.count(WM_ORV_TICK), 24u);
    EXPECT_EQ(slow.count(WM_ORV_TICK), 1u);
    passAfter(clock, poll, 20);  // 101 000
    EXPECT_EQ(fast.count(WM_ORV_TICK), 25u);
    EXPECT_EQ(slow.count(WM_ORV_TICK), 2u);
    EXPECT_EQ(twice.count(WM_ORV_TICK), 4u);
    // Paced again, the window counts from the multiples of its new pace.
    PaceTickWindow(libraryA, slow.handle(), 20);
    passAfter(clock, poll, 20);
    EXPECT_EQ(slow.count(WM_ORV_TICK), 3u);
}

TEST_F(TicksTest, AWindowAskingForOneTickGetsItAtThatMomentAndNoneAfter) {
    Receiver w, twice;
    RegisterTickWindow(libraryA, w.handle(), orv::ticks::kNoTicks);
    RegisterTickWindow(libraryA, twice.handle(), orv::ticks::kNoTicks);
    RegisterTickWindow(libraryA, twice.handle(), orv::ticks::kNoTicks);
    auto& poll = orv::ticks::ticksOf(libraryA)->serverPoll;
    // 100 000 + 37: off the 20 ms grid, and served at that very millisecond.
    TickWindowOnceAfter(libraryA, w.handle(), 37);
    TickWindowOnceAfter(libraryA, twice.handle(), 37);
    clock.advance(36);
    letRun(poll);
    EXPECT_TRUE(w.got.empty());
    passAfter(clock, poll, 1);
    EXPECT_EQ(w.got, (std::vector<Message>{{WM_ORV_TICK, w.handle(), 0}}));
    EXPECT_EQ(twice.count(WM_ORV_TICK), 2u);  // each registration its message
    // None after it: the thread sleeps again however far the clock moves.
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    const auto wakeups = poll.wakeups();
    clock.advance(5000);
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    orv::win::processPostedMessages();
    EXPECT_EQ(w.count(WM_ORV_TICK), 1u);
    EXPECT_EQ(poll.wakeups(), wakeups);
    // Asked again for this very moment, it is served without the clock moving
    // (the pass may come before this thread looks at the count of passes).
    const auto before = poll.passes();
    TickWindowOnceAfter(libraryA, w.handle(), 0);
    ASSERT_TRUE(waitUntil([&] { return poll.passes() > before && w.count(WM_ORV_TICK) == 2u; }));
    // Then given a pace: the pace holds from then on.
    TickWindowOnceAfter(libraryA, w.handle(), 500);
    PaceTickWindow(libraryA, w.handle(), 20);
    for (int i = 0; i < 3; ++i) passAfter(clock, poll, 20);
    EXPECT_EQ(w.count(WM_ORV_TICK), 5u);
}

TEST_F(TicksTest, TheTickCountWrapsWithoutStoppingEitherThread) {
    clock.advance(0xFFFFFFFFLL - 10 - 100'000);
    auto& nearWrap = clock;
    Receiver w;
    RegisterTickWindow(libraryA, w.handle());
    AddSoftTimer(libraryA, w.handle(), 100);
    auto t = orv::ticks::ticksOf(libraryA);
    passAfter(nearWrap, t->serverPoll, 21);  // across the wrap
    EXPECT_EQ(w.count(WM_ORV_TICK), 1u);
    passAfter(nearWrap, t->serverPoll, 21);
    EXPECT_EQ(w.count(WM_ORV_TICK), 2u);
    passAfter(nearWrap, t->softTimers, 60);  // a period after its registration, across the wrap
    ASSERT_TRUE(waitUntil([&] { return w.count(WM_ORV_SOFT_TIMER) == 1; }));
    EXPECT_EQ(t->softTimers.timers().at(0).accumulated, 100);
}

TEST_F(TicksTest, SoftTimersAccumulateExactlyOnePeriodPerMessage) {
    Receiver slow, fast, closed;
    AddSoftTimer(libraryA, slow.handle(), 1000);
    AddSoftTimer(libraryA, fast.handle(), 300);
    AddSoftTimer(libraryA, closed.handle(), 300);
    auto& timers = orv::ticks::ticksOf(libraryA)->softTimers;
    EXPECT_EQ(timers.threadsStarted(), 1u);
    const HWND gone = closed.handle();
    closed.destroy();

    // Every message carries the toggle and accumulated time from before it.
    std::vector<Message> expectFast;
    int slowMessages = 0, slowLast = 0;
    for (int step = 1; step <= 10; ++step) {
        passAfter(clock, timers, 100 * 3);
        letRun(timers, 1);
        const auto list = timers.timers();
        ASSERT_EQ(list.size(), 3u);
        const int fastMessages = step;
        expectFast.push_back({WM_ORV_SOFT_TIMER, static_cast<WPARAM>((fastMessages - 1) % 2),
                              static_cast<LPARAM>(300 * (fastMessages - 1))});
        EXPECT_EQ(fast.got, expectFast) << step;
        EXPECT_EQ(list[1].accumulated, 300 * fastMessages);
        EXPECT_EQ(list[1].toggle, fastMessages % 2);
        // The slow one's next message comes in the first pass a full period after its last.
        if (300 * step - slowLast >= 1000) {
            ++slowMessages;
            slowLast = 300 * step;
        }
        EXPECT_EQ(slow.got.size(), static_cast<std::size_t>(slowMessages)) << step;
        EXPECT_EQ(list[0].accumulated, 1000 * slowMessages);
        // A window that has gone gets nothing and keeps its entry.
        EXPECT_EQ(list[2].window, gone);
        EXPECT_TRUE(closed.got.empty());
    }
    for (std::size_t i = 0; i < slow.got.size(); ++i) {
        EXPECT_EQ(slow.got[i].wParam, i % 2);
        EXPECT_EQ(slow.got[i].lParam, static_cast<LPARAM>(1000 * i));
    }
    // Its entries leave with it when asked; the thread ends with the last one.
    RemoveSoftTimer(libraryA, gone);
    RemoveSoftTimer(libraryA, slow.handle());
    RemoveSoftTimer(libraryA, fast.handle());
    ASSERT_TRUE(waitUntil([&] { return !timers.running(); }));
}

TEST_F(TicksTest, ALibraryMayAskForTheValuesAfterTheUpdateAtItsOwnPace) {
    Receiver w;
    auto t = orv::ticks::ticksOf(libraryA);
    t->softTimers.configure(50, true);
    AddSoftTimer(libraryA, w.handle(), 100);
    passAfter(clock, t->softTimers, 100);
    ASSERT_TRUE(waitUntil([&] { return w.got.size() == 1; }));
    EXPECT_EQ(w.got[0], (Message{WM_ORV_SOFT_TIMER, 1, 100}));
    passAfter(clock, t->softTimers, 100);
    ASSERT_TRUE(waitUntil([&] { return w.got.size() == 2; }));
    EXPECT_EQ(w.got[1], (Message{WM_ORV_SOFT_TIMER, 0, 200}));
}

TEST_F(TicksTest, TheLibraryTeardownEndsAndJoinsItsThreads) {
    Receiver w;
    std::shared_ptr<orv::ticks::ModuleTicks> t;
    {
        orv::ticks::detail::LibraryTeardown teardown;
        teardown.note(libraryB);
        RegisterTickWindow(libraryB, w.handle());
        AddSoftTimer(libraryB, w.handle(), 1000);
        t = orv::ticks::ticksOf(libraryB);
        EXPECT_TRUE(t->serverPoll.running());
        EXPECT_TRUE(t->softTimers.running());
    }
    EXPECT_FALSE(t->serverPoll.running());
    EXPECT_FALSE(t->softTimers.running());
    EXPECT_TRUE(t->serverPoll.windows().empty());
    // Nothing more is posted once it has gone.
    clock.advance(5000);
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    orv::win::processPostedMessages();
    EXPECT_TRUE(w.got.empty());
    // The module state starts afresh if its library is used again.
    EXPECT_NE(orv::ticks::ticksOf(libraryB), t);
}

TEST_F(TicksTest, AComponentsOwnWorkerTicksOnlyItsWindowAndEndsWithIt) {
    Receiver own, other;
    {
        TickThread worker(WM_ORV_THREAD_TICK, 20);
        worker.add(own.handle());
        passAfter(clock, worker, 20);
        EXPECT_EQ(own.got, (std::vector<Message>{{WM_ORV_THREAD_TICK, own.handle(), 0}}));
    }
    clock.advance(100);
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    orv::win::processPostedMessages();
    EXPECT_EQ(own.got.size(), 1u);
    EXPECT_TRUE(other.got.empty());
}

}  // namespace

namespace {

// On the real clock the soft-timer thread sleeps through the passes in which
// no entry's period elapses: a timer of a second does not wake it every 100 ms.
TEST(SoftTimerThreadOnTheRealClock, SleepsUntilThePassInWhichAPeriodElapses) {
    ModuleState library;
    Receiver w;
    AddSoftTimer(library, w.handle(), 1000);
    auto& timers = orv::ticks::ticksOf(library)->softTimers;
    std::this_thread::sleep_for(std::chrono::milliseconds(350));
    EXPECT_EQ(timers.wakeups(), 0u);  // three passes of 100 ms would have looked
    EXPECT_TRUE(timers.running());
    orv::ticks::EndModuleTicks(library);
}

}  // namespace
