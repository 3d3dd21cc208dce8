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
//       then polling begins; a driver that starts its instrument in the run
//       switch itself (startOnCaller) has these steps taken there, their
//       pauses in real time, and no start thread;
//     poll thread: every 100 ms, when no reply is awaited, either the oldest
//       queued command (its steps, with their pauses; a setting changed
//       during the run, or before it: what was queued while stopped goes
//       first in the next run) or the poll command
//       ("READ?\n"; a driver that asks for several values in turn gives a
//       list, and each reply moves on to the next), after which a reply is
//       awaited; a driver that selects what it asks for gives a pass of
//       steps in place of polls: the whole pass goes out at every turn
//       without a queued command, whether replies came or not, a reply
//       taken only during the pause of a step that awaits one;
//     watchdog: a reply awaited for more than 5 s is given up, so that a
//       silent instrument is asked again every 5 s, from its first poll on
//       (a driver whose pass needs none goes without).
//   OnSerialData (WM_ORV_SERIAL_DATA, user-interface thread): while a reply
//       is awaited, the bytes make the reply in the driver's form:
//     lines: a line feed (or the driver's own terminator) ends the reply: its
//       number goes to onReading with the poll it answers, and the next poll
//       may go. A line that is no number (nor a finite float) sends nothing.
//       A line longer than kMaxLine is no reply either; what it held beyond
//       that is dropped, so a flood costs no memory. A new poll forgets what
//       an unanswered one left;
//     frames: the last frameLength bytes are offered to onReply after every
//       byte; once it takes them they are the reply, else the window slides
//       on by a byte;
//     messages: each block the port posts is one whole reply, for onReply.
//   Stop (switch to edit, user-interface thread): the threads end (their
//       waits are interrupted), the driver's stop command is written, 100 ms
//       later the reader ends and the port is closed; commands still queued
//       go.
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

// One write of a sequence (none when empty) and the pause that follows it (ms).
struct Step {
    std::string text;
    int pauseMs = 0;
    // In a poll pass: a reply is taken while this step's pause runs.
    bool awaits = false;
};
using Steps = std::vector<Step>;

enum class ReplyForm { Lines, Frames, Messages };

struct CycleOptions {
    // What a poll writes; several take turns, one reply each.
    std::vector<std::string> polls{"READ?\n"};
    // The byte that ends a reply line.
    char terminator = '\n';
    // From the start steps to the first poll (ms).
    int settleMs = 800;
    // The start steps in the run switch itself, not on a start thread.
    bool startOnCaller = false;
    // In place of polls: the steps of one pass.
    Steps pass{};
    bool watchdog = true;
    ReplyForm replies = ReplyForm::Lines;
    // The length of a frame (ReplyForm::Frames).
    std::size_t frameLength = 0;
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
    // A command for the poll loop, written in place of a poll, in order; while
    // stopped, held for the next run. kinds: a bit for every setting the
    // command sets (0: none said); it takes the place of every queued command
    // that sets nothing it does not (and goes to the end of the queue), so
    // that of two changes of a setting only the newer goes out.
    void Queue(Steps steps, std::uint32_t kinds = 0);
    // The switch to edit. Nothing when not running.
    void Stop(const std::string& stopCommand);
    bool Running() const { return running_; }

    // The handler of WM_ORV_SERIAL_DATA.
    void OnSerialData(std::size_t count, orv::win::LPARAM block);
    // Each reading and the index of the poll it answers, on the user-interface thread.
    std::function<void(float value, std::size_t poll)> onReading;
    // Frames and messages, on the user-interface thread: a frame is taken
    // when this returns true; a message is taken whatever it returns.
    std::function<bool(std::string_view reply)> onReply;

    // Whether the line went during this run.
    bool LineGone() const { return gone_; }
    std::size_t LineBytes() const { return line_.size(); }

private:
    void RunStart(std::stop_token stop, Steps steps);
    // The start steps in the run switch, their pauses in real time.
    void StartHere(const Steps& steps);
    void BeginPolling();
    // The reply is complete: the next poll may go.
    void Answered();
    void TakeLines(const std::string& bytes);
    void TakeFrames(const std::string& bytes);
    bool RunPass(std::stop_token stop);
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

    struct Queued {
        Steps steps;
        std::uint32_t kinds;
    };
    std::mutex queueMutex_;
    std::deque<Queued> queue_;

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
