#pragma once
// SerialRunCycle: the run of an instrument driver on a SerialPort that asks
// its instrument for one reading after another.
//
//   Start (switch to run, user-interface thread): COM n through the "Ports"
//       map, the port opened, the rate set (the driver's property takes what
//       the port took), no parity, 8 data bits, one stop bit; then three
//       threads:
//     start thread: 100 ms, the driver's start steps (each write followed by
//       its pause), the port's reader, 800 ms (the driver's settling time),
//       then polling begins;
//     poll thread: every 100 ms, when no reply is awaited, either the oldest
//       queued command (its steps, with their pauses; a setting changed
//       during the run) or the poll command
//       ("READ?\n"; a driver that asks for several values in turn gives a
//       list, and each reply moves on to the next), after which a reply is
//       awaited;
//     watchdog: a reply awaited for more than 5 s is given up, so that a
//       silent instrument is asked again every 5 s.
//   OnSerialData (WM_ORV_SERIAL_DATA, user-interface thread): while a reply
//       is awaited, the bytes make lines; a line feed (or the driver's own
//       terminator) ends the reply: its number goes to onReading with the
//       poll it answers, and the next poll may go. A line that is no
//       number (nor a finite float) sends nothing. A line longer than
//       kMaxLine is no reply either; what it held beyond that is dropped, so a
//       flood costs no memory. A new poll forgets what an unanswered one left.
//   Stop (switch to edit, user-interface thread): the threads end (their
//       waits are interrupted), the driver's stop command is written, 100 ms
//       later the reader ends and the port is closed.
//
// The waits of the threads are on the settable clock (platform/win/clock.h),
// so a test that holds the clock holds the cycle. When the instrument's line
// goes (the port hangs up), the cycle says so once in the event log and
// writes nothing more for the rest of the run.

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "components/instruments/common/serialportlayer.h"

namespace orv::instruments {

// One write of a sequence and the pause that follows it (ms).
struct Step {
    std::string text;
    int pauseMs = 0;
};
using Steps = std::vector<Step>;

struct CycleOptions {
    // What a poll writes; several take turns, one reply each.
    std::vector<std::string> polls{"READ?\n"};
    // The byte that ends a reply.
    char terminator = '\n';
    // From the start steps to the first poll (ms).
    int settleMs = 800;
};

// A reply line as a reading: a decimal number (a leading "+" and white space
// around it allowed) that is a finite float; nothing otherwise.
std::optional<float> ParseReading(std::string_view line);

class SerialRunCycle {
public:
    static constexpr int kBeforeStartMs = 100;
    static constexpr int kTickMs = 100;
    static constexpr std::int64_t kReplyTimeoutMs = 5000;
    static constexpr int kBeforeCloseMs = 100;
    static constexpr std::size_t kMaxLine = 256;
    // Commands that may wait for the poll loop; beyond it the oldest goes
    // (the newest settings win).
    static constexpr std::size_t kMaxQueued = 64;

    // name: the driver as the event log names it.
    SerialRunCycle(SerialPort& port, std::string name, CycleOptions options = {});
    // Ends the threads; writes no stop command (the port closes with its SerialPort).
    ~SerialRunCycle();
    SerialRunCycle(const SerialRunCycle&) = delete;
    SerialRunCycle& operator=(const SerialRunCycle&) = delete;

    // The switch to run; baudRate takes the rate the port took. Nothing when running.
    void Start(int portNumber, int& baudRate, Steps start);
    // A command for the poll loop, written in place of a poll, in order.
    void Queue(Steps steps);
    // The switch to edit. Nothing when not running.
    void Stop(const std::string& stopCommand);
    bool Running() const { return running_; }

    // The handler of WM_ORV_SERIAL_DATA.
    void OnSerialData(std::size_t count, orv::win::LPARAM block);
    // Each reading and the index of the poll it answers, on the user-interface thread.
    std::function<void(float value, std::size_t poll)> onReading;

    // Whether the line went during this run.
    bool LineGone() const { return gone_; }
    std::size_t LineBytes() const { return line_.size(); }

private:
    void RunStart(std::stop_token stop, Steps steps);
    void RunPoll(std::stop_token stop);
    void RunWatchdog(std::stop_token stop);
    // Waits ms on the settable clock; false when the stop came first.
    bool Pause(std::stop_token stop, std::int64_t ms);
    // Waits until polling began; false when the stop came first.
    bool WaitPolling(std::stop_token stop);
    bool WriteSteps(std::stop_token stop, const Steps& steps);
    void Write(const std::string& text);
    void EndThreads();

    SerialPort& port_;
    const std::string name_;
    const CycleOptions options_;

    std::atomic<bool> running_{false};
    std::atomic<bool> polling_{false};
    std::atomic<bool> awaiting_{false};
    std::atomic<bool> gone_{false};
    std::atomic<std::int64_t> lastReply_{0};
    // Counts the polls: a new one forgets the line an earlier one left.
    std::atomic<std::uint64_t> polls_{0};
    // The poll whose turn it is.
    std::atomic<std::size_t> turn_{0};

    std::mutex queueMutex_;
    std::deque<Steps> queue_;

    std::mutex waitMutex_;
    std::condition_variable_any wake_;

    // On the user-interface thread.
    std::string line_;
    bool overlong_ = false;
    std::uint64_t linePoll_ = 0;

    // Last: they end before what they use goes.
    std::jthread start_;
    std::jthread pollThread_;
    std::jthread watchdog_;
};

}  // namespace orv::instruments
