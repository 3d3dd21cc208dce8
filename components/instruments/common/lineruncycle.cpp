#include "components/instruments/common/lineruncycle.h"

#include <algorithm>
#include <chrono>

#include "platform/win/clock.h"

using orv::win::Clock;

namespace {
// How often a wait on a clock that a test moves by hand looks at it again, ms.
constexpr std::int64_t kManualClockLookMs = 2;
}  // namespace

struct LineRunCycle::Run {
    int port = 1;
    std::string startLine;
    RunPtr previous;  // its stop closes the port before this run opens it
    // Times on the program's clock.
    std::int64_t pollFrom = 0;               // the first poll
    std::atomic<std::int64_t> stoppedAt{0};  // the switch to edit
    // The watchdog gave up on a reply: the poll goes on at once.
    std::atomic<bool> kick{false};
    std::atomic<bool> running{true};
    std::atomic<bool> awaiting{false};
    std::atomic<bool> closed{false};
    std::atomic<bool> gone{false};
    std::atomic<bool> started{false};  // the start line went out
    std::atomic<std::int64_t> lastReply{0};
    std::atomic<int> live{0};
    // Under the cycle's mutex.
    std::deque<Command> queue;
    std::jthread start, poll, watchdog, stop;
};

LineRunCycle::LineRunCycle(CCOMPortDevice& line, Texts texts) : line_(line), texts_(std::move(texts)) {
    gone_ = line_.ReaderEnded.connect([this](std::error_code ec) {
        RunPtr run;
        {
            std::lock_guard lock(mutex_);
            run = current_;
        }
        if (!run || run->gone.exchange(true)) return;
        if (OnLineGone) OnLineGone(ec);
    });
}

LineRunCycle::~LineRunCycle() { Shutdown(); }

bool LineRunCycle::Running() const {
    std::lock_guard lock(mutex_);
    return current_ && current_->running;
}

bool LineRunCycle::Awaiting() const {
    std::lock_guard lock(mutex_);
    return current_ && current_->running && current_->awaiting;
}

int LineRunCycle::LiveThreads() const {
    std::lock_guard lock(mutex_);
    int n = 0;
    for (const RunPtr& r : runs_) n += r->live.load();
    return n;
}

void LineRunCycle::Start(int port, std::string startLine) {
    Stop();
    Reap(false);
    auto run = std::make_shared<Run>();
    run->port = port;
    run->startLine = std::move(startLine);
    {
        std::lock_guard lock(mutex_);
        run->previous = current_;
        current_ = run;
        runs_.push_back(run);
    }
    Launch(run, &Run::start, &LineRunCycle::StartSequence);
}

void LineRunCycle::Stop() {
    {
        std::lock_guard lock(mutex_);
        if (!current_ || !current_->running) return;
        current_->stoppedAt = Clock::nowMs();
        current_->running = false;
        current_->queue.clear();
    }
    wake_.notify_all();
}

void LineRunCycle::Shutdown() {
    Stop();
    {
        std::lock_guard lock(mutex_);
        shutdown_ = true;
    }
    wake_.notify_all();
    // The stop sequences write their last line; a write the instrument does
    // not take is ended by closing the port under it.
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(kShutdownGraceMs);
    while (LiveThreads() > 0 && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    if (LiveThreads() > 0) line_.Close();
    Reap(true);
    line_.Close();
    std::lock_guard lock(mutex_);
    current_.reset();
    shutdown_ = false;
}

void LineRunCycle::Queue(std::uint32_t kinds, std::string command) {
    {
        std::lock_guard lock(mutex_);
        if (!current_ || !current_->running) return;
        auto& q = current_->queue;
        // A command that sets all that a queued one sets takes its place.
        q.erase(std::remove_if(q.begin(), q.end(), [kinds](const Command& c) { return (c.kinds & ~kinds) == 0; }),
                q.end());
        q.push_back({kinds, std::move(command)});
    }
}

void LineRunCycle::ReplyComplete() {
    std::lock_guard lock(mutex_);
    if (!current_) return;
    current_->lastReply = Clock::nowMs();
    current_->awaiting = false;
}

void LineRunCycle::Reset() {
    if (OnReset) OnReset();
}

// Joins the threads of the runs that ended (all: of every run, waiting for
// them) and forgets those runs.
void LineRunCycle::Reap(bool all) {
    for (;;) {
        std::vector<std::jthread> threads;
        {
            std::lock_guard lock(mutex_);
            for (const RunPtr& r : runs_) {
                if (!all && r->live.load() > 0) continue;
                for (std::jthread* t : {&r->start, &r->poll, &r->watchdog, &r->stop})
                    if (t->joinable()) threads.push_back(std::move(*t));
            }
            if (threads.empty()) {
                std::erase_if(runs_, [this](const RunPtr& r) { return r->live.load() == 0 && r != current_; });
                return;
            }
        }
        for (std::jthread& t : threads) t.join();
    }
}

void LineRunCycle::Launch(const RunPtr& run, std::jthread Run::*slot, Body body) {
    std::lock_guard lock(mutex_);
    ++run->live;
    (*run).*slot = std::jthread([this, run, body](std::stop_token st) {
        (this->*body)(run, st);
        --run->live;
    });
}

std::int64_t LineRunCycle::WaitUntil(const RunPtr& run, std::stop_token st, std::int64_t due, bool wakeOnStop,
                                     bool wakeOnKick) {
    auto cut = [&] { return st.stop_requested() || shutdown_.load() || (wakeOnStop && !run->running.load()); };
    auto woken = [&] { return cut() || (wakeOnKick && run->kick.load()); };
    std::unique_lock lock(mutex_);
    for (;;) {
        if (cut()) return -1;
        const std::int64_t now = Clock::nowMs();
        if (now >= due || (wakeOnKick && run->kick.load())) return now;
        const std::int64_t left = Clock::isManual() ? kManualClockLookMs : due - now;
        wake_.wait_for(lock, st, std::chrono::milliseconds(left), woken);
    }
}

void LineRunCycle::Write(const RunPtr& run, const std::string& text) {
    // A device that went away takes nothing more.
    if (run->gone.load()) return;
    line_.Write(text);
}

void LineRunCycle::StartSequence(const RunPtr& run, std::stop_token st) {
    if (run->previous) {
        // The port is opened only after the previous run closed it.
        std::unique_lock lock(mutex_);
        wake_.wait(lock, st, [&] { return run->previous->closed.load() || shutdown_.load(); });
        run->previous.reset();
    }
    // Each step is due a period after the clock that the step before it woke to.
    run->pollFrom = Clock::nowMs();
    if (!shutdown_) {
        line_.Close();
        line_.portNumber = run->port;
        // The clock as the port opens (an open takes a while under a
        // sanitizer; the start line keeps its distance from the open's start).
        const std::int64_t opened = Clock::nowMs();
        line_.Open();
        // A run that ends before its start line went out writes nothing.
        const std::int64_t started = WaitUntil(run, st, opened + kPeriodMs, true);
        if (started >= 0) {
            Write(run, run->startLine);
            run->started = true;
            const std::int64_t polled = WaitUntil(run, st, started + kPeriodMs, true);
            if (polled >= 0) run->pollFrom = polled;
        }
    }
    Launch(run, &Run::poll, &LineRunCycle::PollLoop);
    Launch(run, &Run::watchdog, &LineRunCycle::Watchdog);
}

void LineRunCycle::PollLoop(const RunPtr& run, std::stop_token st) {
    run->awaiting = false;
    Reset();
    // A poll thread that came up late still spaces its queries a period apart.
    std::int64_t tick = std::max(run->pollFrom, Clock::nowMs());
    while (run->running && !shutdown_) {
        run->kick = false;
        if (!run->awaiting) {
            std::string command;
            {
                std::lock_guard lock(mutex_);
                if (!run->queue.empty()) {
                    command = std::move(run->queue.front().text);
                    run->queue.pop_front();
                }
            }
            if (!command.empty()) {
                Write(run, command);
            } else {
                // Awaited before it goes: a quick answer finds the wait.
                run->awaiting = true;
                Write(run, texts_.query);
            }
        }
        tick = WaitUntil(run, st, tick + kPeriodMs, true, true);
        if (tick < 0) break;
    }
    Launch(run, &Run::stop, &LineRunCycle::StopSequence);
}

void LineRunCycle::Watchdog(const RunPtr& run, std::stop_token st) {
    run->lastReply = run->pollFrom;
    for (std::int64_t tick = run->pollFrom;;) {
        const std::int64_t now = WaitUntil(run, st, tick + kPeriodMs, true);
        if (now < 0) break;
        tick = now;
        if (now - run->lastReply.load() > kReplyTimeoutMs) {
            run->lastReply = now;
            Reset();
            {
                std::lock_guard lock(mutex_);
                run->awaiting = false;
                run->kick = true;
            }
            wake_.notify_all();
        }
    }
}

void LineRunCycle::StopSequence(const RunPtr& run, std::stop_token st) {
    const std::int64_t from = shutdown_ ? Clock::nowMs() : run->stoppedAt.load();
    // A run that never set the instrument up leaves it as it was.
    if (run->started) Write(run, texts_.stop);
    WaitUntil(run, st, from + kPeriodMs, false);
    line_.Close();
    run->awaiting = false;
    Reset();
    {
        std::lock_guard lock(mutex_);
        run->closed = true;
    }
    wake_.notify_all();
}
