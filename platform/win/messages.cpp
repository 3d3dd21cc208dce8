// Sending and posting messages, and the window timers.

#include "platform/win/clock.h"
#include "platform/win/internal.h"
#include "platform/win/postbatch.h"
#include "platform/win/window.h"

#include <QCoreApplication>
#include <QEvent>
#include <QObject>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <climits>
#include <deque>
#include <map>
#include <mutex>
#include <semaphore>
#include <tuple>

namespace orv::win {

namespace {

QEvent::Type postedType() {
  static const auto type = static_cast<QEvent::Type>(QEvent::registerEventType());
  return type;
}

QEvent::Type sentType() {
  static const auto type = static_cast<QEvent::Type>(QEvent::registerEventType());
  return type;
}

// Posted messages wait in one queue of their own, in the order they were
// posted from whatever thread. The event loop is told once: the first message
// into an empty queue queues one event, and everything posted until that event
// is handled rides on it, so a burst of posts is one wake-up of the UI thread.
struct PostedQueue {
  std::mutex mutex;
  std::deque<PostedItem> items;
  bool told = false;  // an event for the queue is in the event loop, not yet handled
};

PostedQueue& postedQueue() {
  static auto* q = new PostedQueue;  // kept for the life of the process
  return *q;
}

// Tells the event loop that the posted queue has messages. An event lost with
// its application lets the next post tell the loop again.
struct PostedWake : QEvent {
  PostedWake() : QEvent(postedType()) {}
  ~PostedWake() override {
    if (handled) return;
    std::lock_guard lock(postedQueue().mutex);
    postedQueue().told = false;
  }
  bool handled = false;
};

// A message sent from another thread. The sender waits until the event is
// gone: run by the UI thread, or discarded because the application went away
// (then the result stays 0).
struct SentMessage : QEvent {
  SentMessage(HWND h, UINT m, WPARAM w, LPARAM l, LRESULT* r, std::binary_semaphore* d)
      : QEvent(sentType()), hwnd(h), message(m), wParam(w), lParam(l), result(r), done(d) {}
  ~SentMessage() override { done->release(); }
  HWND hwnd;
  UINT message;
  WPARAM wParam;
  LPARAM lParam;
  LRESULT* result;
  std::binary_semaphore* done;
};

LRESULT deliver(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  Window* w = detail::liveWindow(hwnd);
  return w ? w->windowProc(message, wParam, lParam) : 0;
}

// Lives on the UI thread and receives the posted and the cross-thread sent messages.
class Dispatcher : public QObject {
 public:
  // One pass over the posted queue: the messages queued when it starts, taken
  // one at a time from the front. What their handlers post waits for the next
  // pass (its own wake-up), so a window that posts to itself from its handler
  // does not keep the loop from everything else. A handler that runs an event
  // loop of its own (a modal dialog) lets that loop take the following
  // messages from the same front, so the order holds either way.
  static void deliverPosted() {
    PostedQueue& q = postedQueue();
    std::size_t left = 0;
    {
      std::lock_guard lock(q.mutex);
      q.told = false;
      left = q.items.size();
    }
    for (; left > 0; --left) {
      PostedItem m;
      {
        std::lock_guard lock(q.mutex);
        if (q.items.empty()) return;
        m = q.items.front();
        q.items.pop_front();
      }
      deliver(m.hwnd, m.message, m.wParam, m.lParam);
    }
  }

  bool event(QEvent* e) override {
    if (e->type() == postedType()) {
      static_cast<PostedWake*>(e)->handled = true;
      deliverPosted();
      return true;
    }
    if (e->type() == sentType()) {
      auto* m = static_cast<SentMessage*>(e);
      *m->result = deliver(m->hwnd, m->message, m->wParam, m->lParam);
      return true;
    }
    return QObject::event(e);
  }
};

std::atomic<Dispatcher*> g_dispatcher{nullptr};
std::mutex g_dispatcherMutex;

// The dispatcher, created on first use; null while there is no application.
Dispatcher* dispatcher() {
  QCoreApplication* app = QCoreApplication::instance();
  if (!app) return nullptr;
  Dispatcher* d = g_dispatcher.load(std::memory_order_acquire);
  if (d) return d;
  std::lock_guard lock(g_dispatcherMutex);
  d = g_dispatcher.load();
  if (!d) {
    d = new Dispatcher;  // kept for the life of the process
    if (d->thread() != app->thread()) d->moveToThread(app->thread());
    g_dispatcher.store(d, std::memory_order_release);
  }
  return d;
}

// ---- timers (UI thread only) ----

struct TimerState {
  std::int64_t due;
  std::int64_t period;
  std::uint64_t seq;  // arming order: breaks ties between timers due together
};

using TimerKey = std::pair<HWND, std::uintptr_t>;

struct Timers {
  std::map<TimerKey, TimerState> armed;
  std::uint64_t seq = 0;
  QTimer* driver = nullptr;  // wakes the UI thread for the real clock
};

Timers& timers() {
  static Timers* t = new Timers;
  return *t;
}

// The armed timer due first at or before untilMs, if any.
const TimerKey* nextDue(std::int64_t untilMs) {
  const TimerKey* best = nullptr;
  const TimerState* bestState = nullptr;
  for (const auto& [key, state] : timers().armed) {
    if (state.due > untilMs) continue;
    if (!best || std::tie(state.due, state.seq) < std::tie(bestState->due, bestState->seq)) {
      best = &key;
      bestState = &state;
    }
  }
  return best;
}

void fireRealTimers();

// Points the real-clock driver at the earliest due timer (stopped under a manual clock).
void rearmDriver() {
  Timers& t = timers();
  if (Clock::isManual() || t.armed.empty() || !QCoreApplication::instance()) {
    if (t.driver) t.driver->stop();
    return;
  }
  std::int64_t earliest = t.armed.begin()->second.due;
  for (const auto& entry : t.armed) earliest = std::min(earliest, entry.second.due);
  if (!t.driver) {
    t.driver = new QTimer(dispatcher());
    t.driver->setSingleShot(true);
    t.driver->setTimerType(Qt::PreciseTimer);
    QObject::connect(t.driver, &QTimer::timeout, [] { fireRealTimers(); });
  }
  const std::int64_t wait = std::clamp<std::int64_t>(earliest - Clock::nowMs(), 0, INT_MAX);
  t.driver->start(static_cast<int>(wait));
}

// Real clock: every due timer fires once; one that fell behind (a busy UI
// thread) does not fire again to catch up.
void fireRealTimers() {
  const std::int64_t now = Clock::nowMs();
  std::vector<std::pair<TimerKey, TimerState>> due;
  for (const auto& entry : timers().armed)
    if (entry.second.due <= now) due.push_back(entry);
  std::sort(due.begin(), due.end(), [](const auto& a, const auto& b) {
    return std::tie(a.second.due, a.second.seq) < std::tie(b.second.due, b.second.seq);
  });
  for (const auto& [key, was] : due) {
    auto it = timers().armed.find(key);
    // Killed or re-armed by an earlier handler of this pass: leave it.
    if (it == timers().armed.end() || it->second.seq != was.seq || it->second.due != was.due) continue;
    TimerState& state = it->second;
    state.due = (state.due + state.period > now) ? state.due + state.period : now + state.period;
    deliver(key.first, WM_TIMER, key.second, 0);
  }
  rearmDriver();
}

}  // namespace

namespace detail {

void fireManualTimers(std::int64_t untilMs) {
  while (const TimerKey* found = nextDue(untilMs)) {
    const TimerKey key = *found;
    TimerState& state = timers().armed.at(key);
    setManualNow(state.due);
    state.due += state.period;
    deliver(key.first, WM_TIMER, key.second, 0);
  }
}

void rebaseTimers(std::int64_t fromMs, std::int64_t toMs) {
  for (auto& entry : timers().armed) entry.second.due += toMs - fromMs;
  rearmDriver();
}

void killWindowTimers(HWND hwnd) {
  Timers& t = timers();
  auto first = t.armed.lower_bound(TimerKey{hwnd, 0});
  auto last = first;
  while (last != t.armed.end() && last->first.first == hwnd) ++last;
  if (first == last) return;
  t.armed.erase(first, last);
  rearmDriver();
}

}  // namespace detail

bool isUiThread() {
  QCoreApplication* app = QCoreApplication::instance();
  return !app || app->thread() == QThread::currentThread();
}

LRESULT SendMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  if (isUiThread()) return deliver(hwnd, message, wParam, lParam);
  Dispatcher* d = dispatcher();
  if (!d || !IsWindow(hwnd)) return 0;
  LRESULT result = 0;
  std::binary_semaphore done{0};
  // Sent messages go ahead of posted ones, as they always have.
  QCoreApplication::postEvent(d, new SentMessage(hwnd, message, wParam, lParam, &result, &done),
                              Qt::HighEventPriority);
  done.acquire();
  return result;
}

namespace {

// Appends the messages to the posted queue and tells the event loop when it
// has not been told yet.
template <typename Append>
bool enqueuePosted(Dispatcher* d, Append append) {
  PostedQueue& q = postedQueue();
  bool tell = false;
  {
    std::lock_guard lock(q.mutex);
    if (!append(q.items)) return true;
    tell = !q.told;
    q.told = true;
  }
  // Outside the lock: a wake-up lost with the application clears the flag
  // under the same lock in its destructor.
  if (tell) QCoreApplication::postEvent(d, new PostedWake);
  return true;
}

}  // namespace

bool PostMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  if (!IsWindow(hwnd)) return false;
  Dispatcher* d = dispatcher();
  if (!d) return false;
  return enqueuePosted(d, [&](std::deque<PostedItem>& items) {
    items.push_back({hwnd, message, wParam, lParam});
    return true;
  });
}

bool PostMessages(std::vector<PostedItem> batch) {
  Dispatcher* d = dispatcher();
  if (!d) return false;
  return enqueuePosted(d, [&](std::deque<PostedItem>& items) {
    items.insert(items.end(), batch.begin(), batch.end());
    return !batch.empty();
  });
}

void processPostedMessages() {
  if (!isUiThread() || !dispatcher()) return;
  // Everything queued for the UI thread, as an event loop would: Qt compacts
  // its queue only after such a full pass, so a pass for our receiver alone
  // would leave the queue growing.
  QCoreApplication::sendPostedEvents();
}

bool SetTimer(HWND hwnd, std::uintptr_t id, UINT ms) {
  if (!isUiThread() || !IsWindow(hwnd)) return false;
  const std::int64_t period = std::max<UINT>(ms, USER_TIMER_MINIMUM);
  Timers& t = timers();
  t.armed[TimerKey{hwnd, id}] = TimerState{Clock::nowMs() + period, period, ++t.seq};
  rearmDriver();
  return true;
}

std::size_t armedTimerCount() { return timers().armed.size(); }

bool KillTimer(HWND hwnd, std::uintptr_t id) {
  if (!isUiThread()) return false;
  const bool erased = timers().armed.erase(TimerKey{hwnd, id}) > 0;
  if (erased) rearmDriver();
  return erased;
}

}  // namespace orv::win
