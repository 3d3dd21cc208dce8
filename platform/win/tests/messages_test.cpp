// Message maps, sending and posting.

#include "platform/win/tests/probe.h"
#include "platform/win/postbatch.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QThread>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

namespace orv::win::test {
namespace {

// Checks how a message finds its handler and how it travels. Dispatch looks in the map of the
// window's own class, then in each base's map, and then calls defaultHandler. SendMessage returns
// the handler's result, and from a worker it waits for the UI thread; PostMessage and PostMessages
// only queue, and processPostedMessages runs the queue in order. The threaded cases therefore have
// to pump the UI side while a worker waits. Others post, pump or destroy windows from inside a
// handler to see that order holds and messages to dead windows are dropped.
constexpr UINT WM_A = WM_USER + 1;
constexpr UINT WM_B = WM_USER + 2;
constexpr UINT WM_C = WM_USER + 3;
constexpr UINT WM_UNMAPPED = WM_USER + 4;

class Base : public Window {
  ORV_DECLARE_MESSAGE_MAP()
 protected:
  // The result tells which class answered: with wParam 5 this gives 105 and the one in Derived
  // gives 305.
  LRESULT onA(WPARAM w, LPARAM) { return 100 + static_cast<LRESULT>(w); }
  LRESULT onB(WPARAM, LPARAM) { return 200; }
};

ORV_BEGIN_MESSAGE_MAP(Base, Window)
  ORV_ON_MESSAGE(WM_A, &Base::onA)
  ORV_ON_MESSAGE(WM_B, &Base::onB)
ORV_END_MESSAGE_MAP()

class Derived : public Base {
  ORV_DECLARE_MESSAGE_MAP()
 public:
  LRESULT defaultHandler(UINT message, WPARAM wParam, LPARAM lParam) override {
    // Records only what no map entry took, so an unchanged value means that a mapped handler ran.
    lastDefault = message;
    return Base::defaultHandler(message, wParam, lParam);
  }
  UINT lastDefault = 0;

 private:
  // Not virtual: it merely hides the base's function. Which of the two runs is decided by the map
  // searched first.
  LRESULT onA(WPARAM w, LPARAM) { return 300 + static_cast<LRESULT>(w); }
};

ORV_BEGIN_MESSAGE_MAP(Derived, Base)
  ORV_ON_MESSAGE(WM_A, &Derived::onA)
  ORV_ON_MESSAGE(WM_C, &Derived::onB)  // a base handler under another message
ORV_END_MESSAGE_MAP()

// A class that declares a map with no entries still reaches its base's.
class Empty : public Derived {
  ORV_DECLARE_MESSAGE_MAP()
};

ORV_BEGIN_MESSAGE_MAP(Empty, Derived)
ORV_END_MESSAGE_MAP()

TEST(MessageMap, DerivedEntriesComeFirstAndTheChainReachesTheBase) {
  Base base;
  Derived derived;
  Empty empty;
  ASSERT_TRUE(base.create(0, {}, 0));
  ASSERT_TRUE(derived.create(0, {}, 0));
  ASSERT_TRUE(empty.create(0, {}, 0));

  // WM_B to Derived is found one map up. WM_C is unknown to Base and falls to the default, which
  // answers 0. Empty adds nothing, so its four answers equal Derived's.
  struct Case {
    Window* window;
    UINT message;
    LRESULT expected;
  } cases[] = {
      {&base, WM_A, 105},     {&base, WM_B, 200},     {&base, WM_C, 0},       {&base, WM_UNMAPPED, 0},
      {&derived, WM_A, 305},  {&derived, WM_B, 200},  {&derived, WM_C, 200},  {&derived, WM_UNMAPPED, 0},
      {&empty, WM_A, 305},    {&empty, WM_B, 200},    {&empty, WM_C, 200},    {&empty, WM_UNMAPPED, 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(SendMessage(c.window->handle(), c.message, 5, 0), c.expected)
        << "window " << c.window->handle() << " message " << c.message;
  }
  // The table above already sent WM_UNMAPPED to this window, so the record is cleared first.
  derived.lastDefault = 0;
  SendMessage(derived.handle(), WM_A, 0, 0);
  EXPECT_EQ(derived.lastDefault, 0u) << "a mapped message does not reach the default handler";
  SendMessage(derived.handle(), WM_UNMAPPED, 0, 0);
  EXPECT_EQ(derived.lastDefault, WM_UNMAPPED);

  // In the derived maps base is a function that returns the next map. In Window's map it is null,
  // which ends the search.
  EXPECT_EQ(Derived::thisMessageMap()->base(), Base::thisMessageMap());
  EXPECT_EQ(Base::thisMessageMap()->base(), Window::thisMessageMap());
  EXPECT_EQ(Window::thisMessageMap()->base, nullptr);
  EXPECT_EQ(Empty::thisMessageMap()->count, 0u);
}

// Two windows bouncing a message back and forth: each hop sends to the other
// before returning, so the calls nest.
class Bouncer : public Window {
  ORV_DECLARE_MESSAGE_MAP()
 public:
  HWND peer = 0;
  int depth = 0;
  int maxDepth = 0;

 private:
  // Each hop adds 1 to the result of the next, and depth falls only after the nested send has
  // returned, so it counts the calls of this window open at once.
  LRESULT onBounce(WPARAM remaining, LPARAM) {
    ++depth;
    maxDepth = std::max(maxDepth, depth);
    LRESULT r = remaining == 0 ? 1 : 1 + SendMessage(peer, WM_A, remaining - 1, 0);
    --depth;
    return r;
  }
};

ORV_BEGIN_MESSAGE_MAP(Bouncer, Window)
  ORV_ON_MESSAGE(WM_A, &Bouncer::onBounce)
ORV_END_MESSAGE_MAP()

TEST(Send, ReturnsTheResultNowAndMayReenter) {
  Bouncer a, b;
  ASSERT_TRUE(a.create(0, {}, 0));
  ASSERT_TRUE(b.create(0, {}, 0));
  a.peer = b.handle();
  b.peer = a.handle();
  // Counting down from 9 makes ten calls, hence the result 10. Window a handles 9, 7, 5, 3 and 1
  // and window b handles 8, 6, 4, 2 and 0, so each is five calls deep at the bottom.
  EXPECT_EQ(SendMessage(a.handle(), WM_A, 9, 0), 10);
  EXPECT_EQ(a.maxDepth, 5);
  EXPECT_EQ(b.maxDepth, 5);
  EXPECT_EQ(a.depth, 0);
}

class Echo : public Window {
  ORV_DECLARE_MESSAGE_MAP()
 public:
  WPARAM gotW = 0;
  LPARAM gotL = 0;
  // Atomic because calls is also read by a worker. gotW and gotL are plain, since the tests read
  // them on the UI thread, where the handler writes them.
  std::atomic<bool> ranOnUi{false};
  std::atomic<int> calls{0};

 private:
  LRESULT onEcho(WPARAM w, LPARAM l) {
    gotW = w;
    gotL = l;
    // Asks both the library and Qt, so the two must agree on which thread is the UI thread.
    ranOnUi = isUiThread() && QThread::currentThread() == qApp->thread();
    ++calls;
    return static_cast<LRESULT>(w) * 2;
  }
};

ORV_BEGIN_MESSAGE_MAP(Echo, Window)
  ORV_ON_MESSAGE(WM_A, &Echo::onEcho)
ORV_END_MESSAGE_MAP()

TEST(Send, AndPostCarryPointerSizedArgumentsWhole) {
  Echo w;
  ASSERT_TRUE(w.create(0, {}, 0));
  int object = 0;
  const auto address = reinterpret_cast<WPARAM>(&object);
  // With a 64-bit LPARAM this shifts by 62 and leaves only the top two bits set. Cut to 32 bits it
  // would arrive as 0, so a truncation anywhere on the way shows.
  const LPARAM wide = static_cast<LPARAM>(-1) << (sizeof(LPARAM) * 8 - 2);  // high bits set
  SendMessage(w.handle(), WM_A, address, wide);
  EXPECT_EQ(w.gotW, address);
  EXPECT_EQ(w.gotL, wide);
  EXPECT_EQ(reinterpret_cast<int*>(w.gotW), &object);

  // Cleared so that the values checked below can only come from the posted message.
  w.gotW = 0;
  w.gotL = 0;
  ASSERT_TRUE(PostMessage(w.handle(), WM_A, address, wide));
  processPostedMessages();
  EXPECT_EQ(w.gotW, address);
  EXPECT_EQ(w.gotL, wide);
}

// Runs the UI side until done() holds, failing after a generous limit.
template <class Done>
void pumpUntil(Done done) {
  const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (!done()) {
    processPostedMessages();
    // ASSERT_LT returns from this helper only; the calling test goes on after it.
    ASSERT_LT(std::chrono::steady_clock::now(), limit) << "the UI thread never got the work";
    std::this_thread::yield();
  }
}

TEST(Send, FromAWorkerBlocksUntilTheUiThreadRanTheHandler) {
  Echo w;
  ASSERT_TRUE(w.create(0, {}, 0));
  std::atomic<bool> finished{false};
  LRESULT result = 0;
  bool handlerHadRun = false;
  std::thread worker([&] {
    result = SendMessage(w.handle(), WM_A, 21, 0);
    // Read straight after the send returns: calls is already 1 only if the send waited for the
    // handler.
    handlerHadRun = w.calls.load() == 1;
    // Set last. The UI thread stops pumping once it sees this, after the worker has written its
    // other results.
    finished = true;
  });
  // The worker waits for the UI thread: nothing happens until it runs messages.
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  // Holds whether or not the worker has got as far as its send, since this thread has run no
  // messages yet.
  EXPECT_EQ(w.calls.load(), 0);
  EXPECT_FALSE(finished.load());
  pumpUntil([&] { return finished.load(); });
  worker.join();
  EXPECT_EQ(result, 42);
  EXPECT_TRUE(handlerHadRun);
  EXPECT_TRUE(w.ranOnUi.load());
}

TEST(Send, FromAWorkerToADeadHandleAnswersZeroAtOnce) {
  Echo w;
  ASSERT_TRUE(w.create(0, {}, 0));
  const HWND h = w.handle();
  w.destroy();
  // Starts at a value the handler would not give, so a 0 afterwards must come from the send
  // itself.
  LRESULT result = -5;
  std::thread worker([&] { result = SendMessage(h, WM_A, 21, 0); });
  worker.join();  // would hang if the send waited for the UI thread
  EXPECT_EQ(result, 0);
  // Shows that the refused send left nothing behind in the queue.
  processPostedMessages();
  EXPECT_EQ(w.calls.load(), 0);
}

TEST(Send, FromAWorkerWhoseWindowDiesBeforeDeliveryAnswersZero) {
  Echo w;
  ASSERT_TRUE(w.create(0, {}, 0));
  std::atomic<bool> finished{false};
  LRESULT result = -5;
  std::thread worker([&] {
    result = SendMessage(w.handle(), WM_A, 21, 0);
    finished = true;
  });
  // Gives the worker time to queue its send while the window lives, so that it is the delivery
  // that meets a dead window. The waiting worker must still be released, with 0.
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  w.destroy();
  pumpUntil([&] { return finished.load(); });
  worker.join();
  EXPECT_EQ(result, 0);
  EXPECT_EQ(w.calls.load(), 0);
}

TEST(Post, FromWorkersArrivesOnTheUiThreadInOrder) {
  Probe w;
  ASSERT_TRUE(w.create(0, {}, 0));
  constexpr int perWorker = 500;
  // wParam names the worker and lParam counts its posts from 0 to 499, which lets each worker's
  // order be checked on its own.
  auto post = [&](WPARAM worker) {
    for (int i = 0; i < perWorker; ++i) ASSERT_TRUE(PostMessage(w.handle(), WM_B, worker, i));
  };
  std::thread one(post, 1), two(post, 2);
  one.join();
  two.join();
  EXPECT_TRUE(w.received(WM_B).empty()) << "posting never runs the handler on the poster's thread";
  pumpUntil([&] { return w.received(WM_B).size() == 2 * perWorker; });

  // Indexed by worker number, so slot 0 stays unused. The order between the two workers is left
  // open; only the order within each is checked.
  LPARAM next[3] = {0, 0, 0};
  for (const Delivery& d : w.received(WM_B)) {
    EXPECT_TRUE(d.onUiThread);
    ASSERT_TRUE(d.wParam == 1 || d.wParam == 2);
    EXPECT_EQ(d.lParam, next[d.wParam]) << "worker " << d.wParam << " out of order";
    // Continues from what arrived and not from what was expected, so one gap is reported once. If
    // 7 comes where 5 was due, the next one expected is 8.
    next[d.wParam] = d.lParam + 1;
  }
}

TEST(Post, OnTheUiThreadWaitsForTheQueueInOrder) {
  Probe w;
  ASSERT_TRUE(w.create(0, {}, 0));
  for (int i = 0; i < 5; ++i) ASSERT_TRUE(PostMessage(w.handle(), WM_C, i, 0));
  EXPECT_TRUE(w.received(WM_C).empty());
  processPostedMessages();
  const auto got = w.received(WM_C);
  ASSERT_EQ(got.size(), 5u);
  for (int i = 0; i < 5; ++i) EXPECT_EQ(got[i].wParam, static_cast<WPARAM>(i));
}

// Counts the events of the application's own types that reach any object.
class PostWakeCounter : public QObject {
 public:
  // A filter on the application object sees events on their way to other objects too. It returns
  // false, so they are still delivered, and it is removed before this object goes away.
  PostWakeCounter() { QCoreApplication::instance()->installEventFilter(this); }
  ~PostWakeCounter() override { QCoreApplication::instance()->removeEventFilter(this); }
  bool eventFilter(QObject*, QEvent* e) override {
    if (e->type() >= QEvent::User && e->type() <= QEvent::MaxUser) ++count;
    return false;
  }
  int count = 0;
};

TEST(Post, ABurstWakesTheEventLoopOnce) {
  Probe w;
  ASSERT_TRUE(w.create(0, {}, 0));
  // Runs whatever is still queued before counting starts, so an earlier wake-up is not counted.
  processPostedMessages();
  PostWakeCounter wakes;
  // Single posts and a batch, from the UI thread and from a worker, in one pass.
  for (int i = 0; i < 300; ++i) ASSERT_TRUE(PostMessage(w.handle(), WM_C, i, 0));
  // Starts after the 300 single posts and is joined before the pump, so the batch has a fixed
  // place behind them and the values run from 0 to 599 without a gap.
  std::thread worker([&] {
    std::vector<PostedItem> batch;
    for (int i = 300; i < 600; ++i) batch.push_back({w.handle(), WM_C, static_cast<WPARAM>(i), 0});
    EXPECT_TRUE(PostMessages(std::move(batch)));
  });
  worker.join();
  processPostedMessages();
  const auto got = w.received(WM_C);
  ASSERT_EQ(got.size(), 600u);
  for (int i = 0; i < 600; ++i) ASSERT_EQ(got[i].wParam, static_cast<WPARAM>(i));
  // All 600 messages were queued before the loop ran, so the single posts and the batch share one
  // event.
  EXPECT_EQ(wakes.count, 1);
}

// On its message, posts one more to itself; on the first, also pumps the
// posted queue as a modal dialog's loop would.
class Reposter : public Window {
  ORV_DECLARE_MESSAGE_MAP()
 public:
  std::vector<WPARAM> seen;

 private:
  LRESULT onA(WPARAM w, LPARAM) {
    seen.push_back(w);
    // Posts before it pumps, so 100 is already queued behind 1 and 2 when the nested pump starts.
    // Values from 100 up post nothing, which ends the chain.
    if (w < 100) PostMessage(handle(), WM_A, w + 100, 0);
    // Only message 0 pumps, so the nesting goes one level deep.
    if (w == 0) processPostedMessages();
    return 0;
  }
  // Has no end of its own: each delivery queues the next one until the window is destroyed.
  LRESULT onB(WPARAM, LPARAM) {
    ++chained;
    PostMessage(handle(), WM_B, 0, 0);
    return 0;
  }

 public:
  int chained = 0;
};

ORV_BEGIN_MESSAGE_MAP(Reposter, Window)
  ORV_ON_MESSAGE(WM_A, &Reposter::onA)
  ORV_ON_MESSAGE(WM_B, &Reposter::onB)
ORV_END_MESSAGE_MAP()

TEST(Post, AHandlerThatPostsOrPumpsKeepsTheOrder) {
  Reposter w;
  ASSERT_TRUE(w.create(0, {}, 0));
  for (WPARAM i = 0; i < 3; ++i) ASSERT_TRUE(PostMessage(w.handle(), WM_A, i, 0));
  processPostedMessages();
  // The nested pump took 1 and 2 from the front before the outer pass went
  // on; what the handlers posted came after what was queued before it.
  ASSERT_GE(w.seen.size(), 3u);
  EXPECT_EQ((std::vector<WPARAM>(w.seen.begin(), w.seen.begin() + 3)), (std::vector<WPARAM>{0, 1, 2}));
  // Which pass delivers the reposts is left open, so up to three more are allowed, stopping once
  // all six are in. Only the order is fixed.
  for (int pass = 0; pass < 3 && w.seen.size() < 6; ++pass) processPostedMessages();
  EXPECT_EQ(w.seen, (std::vector<WPARAM>{0, 1, 2, 100, 101, 102}));
}

TEST(Post, AWindowPostingToItselfDoesNotHoldTheLoop) {
  // Every WM_B posts the next: one pass delivers what was queued at its start.
  Reposter chain;
  ASSERT_TRUE(chain.create(0, {}, 0));
  ASSERT_TRUE(PostMessage(chain.handle(), WM_B, 0, 0));
  processPostedMessages();
  EXPECT_GE(chain.chained, 1);
  // A loose bound: it allows a few rounds in one pass, while a pump that ran until the queue was
  // empty would never return here.
  EXPECT_LT(chain.chained, 1000);
  // One post is still queued at this point. With its window gone the last pump drops it, so the
  // chain ends and the next test finds no leftover.
  chain.destroy();
  processPostedMessages();
}

// On its message, destroys the window named in wParam.
class Destroyer : public Window {
  ORV_DECLARE_MESSAGE_MAP()

 private:
  LRESULT onKill(WPARAM target, LPARAM) {
    // The lookup gives null for a handle whose window is already gone, and then nothing happens.
    if (Window* w = FromHandle(static_cast<HWND>(target))) w->destroy();
    return 0;
  }
};

ORV_BEGIN_MESSAGE_MAP(Destroyer, Window)
  ORV_ON_MESSAGE(WM_A, &Destroyer::onKill)
ORV_END_MESSAGE_MAP()

TEST(Post, ToAWindowGoneBeforeDispatchIsDroppedSilently) {
  // Destroyed, deleted, and destroyed by an earlier message of the same queue.
  auto deleted = std::make_unique<Probe>();
  Probe destroyed, victim, survivor;
  Destroyer killer;
  for (Window* w : std::initializer_list<Window*>{deleted.get(), &destroyed, &victim, &survivor, &killer})
    ASSERT_TRUE(w->create(0, {}, 0));

  ASSERT_TRUE(PostMessage(deleted->handle(), WM_B, 1, 0));
  ASSERT_TRUE(PostMessage(destroyed.handle(), WM_B, 2, 0));
  // Queued ahead of the victim's own message, so the victim is alive when it is posted to and dead
  // when its turn comes.
  ASSERT_TRUE(PostMessage(killer.handle(), WM_A, victim.handle(), 0));
  ASSERT_TRUE(PostMessage(victim.handle(), WM_B, 3, 0));
  ASSERT_TRUE(PostMessage(survivor.handle(), WM_B, 4, 0));
  // These two go before the pump, one by deleting the object and one by destroying only its
  // window. The deleted object's log goes with it, so that case is covered by the pump running
  // through and the newcomer staying empty.
  deleted.reset();
  destroyed.destroy();

  // A window made now has a new handle and gets none of the old posts.
  Probe newcomer;
  ASSERT_TRUE(newcomer.create(0, {}, 0));
  processPostedMessages();

  EXPECT_TRUE(destroyed.received(WM_B).empty());
  EXPECT_TRUE(victim.received(WM_B).empty());
  EXPECT_TRUE(newcomer.received(WM_B).empty());
  ASSERT_EQ(survivor.received(WM_B).size(), 1u);
  EXPECT_EQ(survivor.received(WM_B)[0].wParam, 4u);
}

}  // namespace
}  // namespace orv::win::test
