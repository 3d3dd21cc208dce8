// Window timers and the clock.

#include "platform/win/clock.h"
#include "platform/win/tests/probe.h"

#include <gtest/gtest.h>

#include <QEventLoop>
#include <QTimer>

#include <functional>
#include <ostream>
#include <stdexcept>
#include <thread>

namespace orv::win::test {
namespace {

// Records each WM_TIMER with the clock reading at that moment.
class Ticker : public Window {
  ORV_DECLARE_MESSAGE_MAP()
 public:
  struct Tick {
    HWND hwnd;
    std::uintptr_t id;
    std::int64_t at;
    friend bool operator==(const Tick&, const Tick&) = default;
    friend void PrintTo(const Tick& t, std::ostream* os) {
      *os << "{" << t.hwnd << ", id " << t.id << ", at " << t.at << "}";
    }
  };
  explicit Ticker(std::vector<Tick>* log) : log_(log) {}
  ~Ticker() override { destroy(); }
  std::function<void(std::uintptr_t)> onTick;

 private:
  LRESULT onTimer(WPARAM id, LPARAM) {
    log_->push_back({handle(), id, Clock::nowMs()});
    if (onTick) onTick(id);
    return 0;
  }
  std::vector<Tick>* log_;
};

ORV_BEGIN_MESSAGE_MAP(Ticker, Window)
  ORV_ON_MESSAGE(WM_TIMER, &Ticker::onTimer)
ORV_END_MESSAGE_MAP()

class Timers : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(a.create(0, {}, 0));
    ASSERT_TRUE(b.create(0, {}, 0));
  }
  ManualClock clock{1000};
  std::vector<Ticker::Tick> ticks;
  Ticker a{&ticks};
  Ticker b{&ticks};
};

TEST_F(Timers, ReArmedHalfwayFiresOnceOnePeriodAfterTheReArm) {
  ASSERT_TRUE(SetTimer(a.handle(), 1, 1000));
  clock.advance(500);
  ASSERT_TRUE(SetTimer(a.handle(), 1, 1000));
  clock.advance(999);
  EXPECT_TRUE(ticks.empty()) << "the first arming's due time (2000) must not fire";
  clock.advance(1);
  ASSERT_EQ(ticks.size(), 1u);
  EXPECT_EQ(ticks[0], (Ticker::Tick{a.handle(), 1, 2500}));
  clock.advance(1000);
  ASSERT_EQ(ticks.size(), 2u);
  EXPECT_EQ(ticks[1].at, 3500);
}

TEST_F(Timers, AKilledTimerNeverFires) {
  ASSERT_TRUE(SetTimer(a.handle(), 7, 100));
  clock.advance(50);
  EXPECT_TRUE(KillTimer(a.handle(), 7));
  EXPECT_FALSE(KillTimer(a.handle(), 7));
  clock.advance(10000);
  processPostedMessages();
  EXPECT_TRUE(ticks.empty());
}

TEST_F(Timers, ADestroyedWindowGetsNoTimerMessageLater) {
  ASSERT_TRUE(SetTimer(a.handle(), 1, 100));
  ASSERT_TRUE(SetTimer(a.handle(), 2, 150));
  ASSERT_TRUE(SetTimer(b.handle(), 1, 100));
  const HWND gone = a.handle();
  a.destroy();
  // A new window may use the same timer ids; it gets only its own.
  Ticker c{&ticks};
  ASSERT_TRUE(c.create(0, {}, 0));
  ASSERT_TRUE(SetTimer(c.handle(), 2, 150));
  clock.advance(300);
  for (const auto& t : ticks) EXPECT_NE(t.hwnd, gone);
  const std::vector<Ticker::Tick> expected = {
      {b.handle(), 1, 1100}, {c.handle(), 2, 1150}, {b.handle(), 1, 1200},
      {b.handle(), 1, 1300}, {c.handle(), 2, 1300}};
  EXPECT_EQ(ticks, expected);
  EXPECT_FALSE(SetTimer(gone, 1, 100));
}

TEST_F(Timers, DueTimersFireInTimeOrderWithTheClockAtTheirDueTime) {
  ASSERT_TRUE(SetTimer(a.handle(), 1, 300));
  ASSERT_TRUE(SetTimer(b.handle(), 2, 200));
  clock.advance(600);
  // At 1600 both are due; the one armed first fires first.
  const std::vector<Ticker::Tick> expected = {{b.handle(), 2, 1200},
                                              {a.handle(), 1, 1300},
                                              {b.handle(), 2, 1400},
                                              {a.handle(), 1, 1600},
                                              {b.handle(), 2, 1600}};
  EXPECT_EQ(ticks, expected);
  EXPECT_EQ(Clock::nowMs(), 1600);
  EXPECT_EQ(clock.nowMs(), 1600);
}

TEST_F(Timers, HandlersMayKillOrReArmTimersWhileTheyFire) {
  a.onTick = [&](std::uintptr_t id) {
    KillTimer(a.handle(), id);    // one-shot
    KillTimer(b.handle(), 5);     // and the other window's timer, due at the same moment
  };
  b.onTick = [&](std::uintptr_t id) { SetTimer(b.handle(), id, 50); };
  ASSERT_TRUE(SetTimer(a.handle(), 1, 100));
  ASSERT_TRUE(SetTimer(b.handle(), 5, 100));
  ASSERT_TRUE(SetTimer(b.handle(), 6, 70));
  clock.advance(400);
  const std::vector<Ticker::Tick> expected = {{b.handle(), 6, 1070}, {a.handle(), 1, 1100},
                                              {b.handle(), 6, 1120}, {b.handle(), 6, 1170},
                                              {b.handle(), 6, 1220}, {b.handle(), 6, 1270},
                                              {b.handle(), 6, 1320}, {b.handle(), 6, 1370}};
  EXPECT_EQ(ticks, expected);
}

TEST_F(Timers, AZeroPeriodIsRaisedToTheMinimumInsteadOfSpinning) {
  ASSERT_TRUE(SetTimer(a.handle(), 1, 0));
  clock.advance(100);
  EXPECT_EQ(ticks.size(), 100u / USER_TIMER_MINIMUM);
}

TEST_F(Timers, ADestroyInsideTheTimerHandlerStopsEverythingOfThatWindow) {
  a.onTick = [&](std::uintptr_t) { a.destroy(); };
  ASSERT_TRUE(SetTimer(a.handle(), 1, 100));
  ASSERT_TRUE(SetTimer(a.handle(), 2, 100));
  clock.advance(1000);
  EXPECT_EQ(ticks.size(), 1u);
}

TEST(Clock, ManualTimeMovesOnlyForwardAndOnlyOneManualClockAtATime) {
  EXPECT_FALSE(Clock::isManual());
  {
    ManualClock clock(5000);
    EXPECT_TRUE(Clock::isManual());
    EXPECT_EQ(Clock::nowMs(), 5000);
    clock.advance(-100);
    EXPECT_EQ(Clock::nowMs(), 5000);
    clock.advance(250);
    EXPECT_EQ(Clock::nowMs(), 5250);
    EXPECT_THROW(ManualClock second, std::logic_error);
    std::thread worker([&] { EXPECT_THROW(clock.advance(10), std::logic_error); });
    worker.join();
    EXPECT_EQ(Clock::nowMs(), 5250);
  }
  EXPECT_FALSE(Clock::isManual());
  const std::int64_t t0 = Clock::nowMs();
  EXPECT_GE(Clock::nowMs(), t0);
}

TEST(RealClockTimers, FireOnTheUiThreadFromTheEventLoop) {
  std::vector<Ticker::Tick> ticks;
  Ticker w{&ticks};
  ASSERT_TRUE(w.create(0, {}, 0));
  QEventLoop loop;
  w.onTick = [&](std::uintptr_t) {
    if (ticks.size() == 3) loop.quit();
  };
  const std::int64_t start = Clock::nowMs();
  ASSERT_TRUE(SetTimer(w.handle(), 4, 20));
  QTimer::singleShot(20000, &loop, &QEventLoop::quit);  // a safety net, not a measurement
  loop.exec();
  KillTimer(w.handle(), 4);
  ASSERT_EQ(ticks.size(), 3u);
  for (std::size_t i = 0; i < ticks.size(); ++i) {
    EXPECT_EQ(ticks[i].id, 4u);
    EXPECT_GE(ticks[i].at - start, static_cast<std::int64_t>(20 * (i + 1))) << "a tick came early";
  }
}

TEST(RealClockTimers, KeepTheirRemainingTimeAcrossAManualClock) {
  std::vector<Ticker::Tick> ticks;
  Ticker w{&ticks};
  ASSERT_TRUE(w.create(0, {}, 0));
  ASSERT_TRUE(SetTimer(w.handle(), 1, 100000));
  {
    ManualClock clock(0);
    clock.advance(100000);  // due at most 100000 ms after the switch
    EXPECT_EQ(ticks.size(), 1u);
  }
  EXPECT_TRUE(KillTimer(w.handle(), 1));
}

}  // namespace
}  // namespace orv::win::test
