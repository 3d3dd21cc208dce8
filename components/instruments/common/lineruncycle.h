#pragma once
// LineRunCycle: the run of an instrument driver that speaks in text lines on a
// CCOMPortDevice (the DS360 generator, the PSH-3610 supply).
//
// At the switch to run the owner (on its window's thread) calls Start with
// the port and the line that sets the instrument up (the line's rate and
// framing are the CCOMPortDevice's). The cycle then runs on threads of its own:
//
//   start    waits 100 ms after the port opened, writes the start line,
//            waits 100 ms and starts the poll and watchdog threads;
//   poll     every 100 ms, while no reply is awaited: the oldest queued
//            command goes out, or, when none waits, the query, after which a
//            reply is awaited;
//   watchdog every 100 ms: when no reply came for 5 s, the wait for it ends
//            (the next query goes out) and OnReset runs;
//   stop     when the run ended: writes the stop line, waits 100 ms, closes
//            the port. A run that ended before its start line went out
//            writes nothing at all.
//
// The owner's reply handler (on the port's thread) calls ReplyComplete once
// the instrument answered the query in full. Settings changed during a run
// are queued with Queue: commands go out in the order queued, one a period;
// a command that sets everything a queued one sets takes its place (it goes
// to the end of the queue), so two changes of one setting within a period
// send only the newer, while changes of different settings all go out.
//
// Stop ends the run: the poll thread wakes at once and starts the stop
// sequence. A Start while the previous stop sequence is under way waits until
// it closed the port. Shutdown (when the owner goes) ends every thread, within
// a second even when a write hangs (the port is then closed under it). When
// the port's device goes away during the run, the cycle writes nothing more
// and tells OnLineGone once.
//
// Every wait is on the program's clock (platform/win/clock.h): a test that
// moves the clock by hand moves the cycle with it.

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <stop_token>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "components/instruments/common/comportdevice.h"
#include "components/instruments/common/fixedtext.h"

class LineRunCycle {
public:
    static constexpr std::int64_t kPeriodMs = 100;
    static constexpr std::int64_t kReplyTimeoutMs = 5000;
    // How long Shutdown lets a stop sequence write before it closes the port under it.
    static constexpr std::int64_t kShutdownGraceMs = 500;

    struct Texts {
        std::string query;  // the status query of every poll
        std::string stop;   // the last line of a run
    };

    LineRunCycle(CCOMPortDevice& line, Texts texts);
    ~LineRunCycle();
    LineRunCycle(const LineRunCycle&) = delete;
    LineRunCycle& operator=(const LineRunCycle&) = delete;

    // Runs at the start of every poll loop, when the reply watchdog gives up on
    // a reply and at the end of a run: an owner that counts reply lines starts
    // again (on the cycle's threads).
    std::function<void()> OnReset;
    // Once a run, when the port's device went away under it (on the port's thread).
    std::function<void(std::error_code)> OnLineGone;

    // The switch to run, on the owner's thread; returns at once. The run's
    // start thread waits until a previous run's stop closed the port, opens
    // COM port (with the line's settings), and goes on with that start line.
    // The run goes on when the port cannot be opened: nothing is written
    // then and no reply comes.
    void Start(int port, std::string startLine);
    // The switch to edit: the run ends and its stop sequence follows.
    void Stop();
    // Ends the run and every thread of the cycle, within a second; the port
    // is closed after it.
    void Shutdown();

    // Queues a command for the running instrument; kinds: a bit for every
    // setting it sets. Nothing outside a run.
    void Queue(std::uint32_t kinds, std::string command);
    // The instrument answered the query in full.
    void ReplyComplete();

    bool Running() const;
    bool Awaiting() const;
    // Threads of the cycle that have not ended yet (0 once it is idle).
    int LiveThreads() const;

private:
    struct Command {
        std::uint32_t kinds;
        std::string text;
    };
    struct Run;
    using RunPtr = std::shared_ptr<Run>;
    using Body = void (LineRunCycle::*)(const RunPtr&, std::stop_token);

    // Waits until the program's clock reads due (or, with wakeOnKick, the
    // watchdog gave up on a reply) and returns the clock it woke to; -1 when
    // the wait was cut short (a shutdown, or with wakeOnStop the run's end).
    std::int64_t WaitUntil(const RunPtr& run, std::stop_token st, std::int64_t due, bool wakeOnStop,
                           bool wakeOnKick = false);
    void Write(const RunPtr& run, const std::string& text);
    void Launch(const RunPtr& run, std::jthread Run::*slot, Body body);
    void Reset();
    void Reap(bool all);
    void StartSequence(const RunPtr& run, std::stop_token st);
    void PollLoop(const RunPtr& run, std::stop_token st);
    void Watchdog(const RunPtr& run, std::stop_token st);
    void StopSequence(const RunPtr& run, std::stop_token st);

    CCOMPortDevice& line_;
    const Texts texts_;
    boost::signals2::scoped_connection gone_;
    std::atomic<bool> shutdown_{false};

    mutable std::mutex mutex_;  // the runs, their queues and thread slots
    std::condition_variable_any wake_;
    RunPtr current_;
    std::vector<RunPtr> runs_;  // every run whose threads were not joined yet
};
