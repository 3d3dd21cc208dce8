/*
 * Keeps an instrument on a serial port answering: a poll thread writes the requests, the
 * user-interface thread assembles the replies, and a watchdog frees the cycle after a silence. The
 * flag awaiting_ passes control between them: without a pass, RunPoll sets it when it asks and
 * asks again only once Answered or the watchdog has cleared it. The unfinished reply in line_
 * belongs to the user-interface thread, while queued commands are shared under queueMutex_. Start
 * resets the state before it creates the threads, and Stop joins them before it writes its last
 * command.
 */
#include "components/instruments/common/serialruncycle.h"

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cmath>
#include <limits>

#include "framework/eventlog.h"
#include "platform/win/clock.h"

namespace orv::instruments {

using orv::win::Clock;

std::optional<float> ParseReading(std::string_view line) {
    auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
    while (!line.empty() && blank(line.front())) line.remove_prefix(1);
    while (!line.empty() && blank(line.back())) line.remove_suffix(1);
    // from_chars takes a minus sign but no plus, so one plus is removed here; the look at the next
    // character keeps "+-5" from turning into a valid -5.
    if (line.size() > 1 && line.front() == '+' && line[1] != '-' && line[1] != '+') line.remove_prefix(1);
    if (line.empty()) return std::nullopt;
    double value = 0;
    const auto [end, ec] = std::from_chars(line.data(), line.data() + line.size(), value, std::chars_format::general);
    if (ec != std::errc() || end != line.data() + line.size()) return std::nullopt;
    // from_chars also reads "inf" and "nan", and 1e39 fits a double but not a float, so these are
    // turned away before the cast.
    if (!std::isfinite(value) || std::fabs(value) > std::numeric_limits<float>::max()) return std::nullopt;
    return static_cast<float>(value);
}

SerialRunCycle::SerialRunCycle(SerialPort& port, std::string name, CycleOptions options)
    : port_(port), name_(std::move(name)), options_(std::move(options)) {}

SerialRunCycle::~SerialRunCycle() {
    EndThreads();
    port_.StopWriter();
}

void SerialRunCycle::Start(int portNumber, int& baudRate, Steps start) {
    if (running_) return;
    EndThreads();
    port_.SetPortNumber(portNumber);
    port_.Open();  // a missing port only means that nothing arrives
    int actual = baudRate;
    port_.SetBaudRate(baudRate, actual);
    baudRate = actual;
    short setting = 0;
    port_.SetParity(setting);
    port_.SetByteSize(setting);
    port_.SetStopBits(setting);

    line_.clear();
    overlong_ = false;
    awaiting_ = false;
    gone_ = false;
    polling_ = false;
    turn_ = 0;
    lastReply_ = Clock::nowMs();
    running_ = true;
    // StartHere comes back with polling_ already set, so the poll thread created next begins at
    // once; otherwise that thread sleeps in WaitPolling until RunStart calls BeginPolling.
    if (options_.startOnCaller) StartHere(start);
    else start_ = std::jthread([this, steps = std::move(start)](std::stop_token stop) { RunStart(stop, steps); });
    pollThread_ = std::jthread([this](std::stop_token stop) { RunPoll(stop); });
    if (options_.watchdog) watchdog_ = std::jthread([this](std::stop_token stop) { RunWatchdog(stop); });
}

void SerialRunCycle::Queue(Steps steps, std::uint32_t kinds) {
    if (steps.empty()) return;
    std::lock_guard lock(queueMutex_);
    // A queued command goes when its bits all lie within the new ones: with kinds 3 a queued 1
    // leaves (1 & ~3 is 0), but with kinds 1 a queued 5 stays, since its bit 4 would be lost.
    if (kinds != 0)
        std::erase_if(queue_, [kinds](const Queued& q) { return q.kinds != 0 && (q.kinds & ~kinds) == 0; });
    if (queue_.size() >= kMaxQueued) queue_.pop_front();
    queue_.push_back({std::move(steps), kinds});
}

void SerialRunCycle::Stop(const std::string& stopCommand) {
    if (!running_) return;
    running_ = false;
    // The threads end before the stop command is written, so no poll can follow it; the sleep then
    // gives the queued write time to leave, as Close cancels what has not been sent.
    EndThreads();
    if (port_.IsOpen() && !gone_ && !stopCommand.empty() && port_.Write(stopCommand) == SerialPortLayer::kOk)
        std::this_thread::sleep_for(std::chrono::milliseconds(kBeforeCloseMs));
    port_.Close();
    awaiting_ = false;
    polling_ = false;
    line_.clear();
    overlong_ = false;
    std::lock_guard lock(queueMutex_);
    queue_.clear();
}

void SerialRunCycle::EndThreads() {
    for (std::jthread* t : {&start_, &pollThread_, &watchdog_}) t->request_stop();
    {
        // Wakes the waits at once, whatever they wait for.
        std::lock_guard lock(waitMutex_);
    }
    wake_.notify_all();
    for (std::jthread* t : {&start_, &pollThread_, &watchdog_})
        if (t->joinable()) t->join();
}

void SerialRunCycle::OnSerialData(std::size_t count, orv::win::LPARAM block) {
    // Taken before any return, even when the bytes are then ignored: a block left untaken counts
    // towards kMaxPendingBlocks, at which the reader waits.
    const std::string bytes = port_.TakeData(block);
    if (count == 0) {
        if (running_ && !gone_.exchange(true)) {
            awaiting_ = false;
            orv::eventlog::reportEvent({orv::eventlog::kSourceOrv, orv::eventlog::EVENTLOG_WARNING_TYPE, 0,
                                        orv::eventlog::kEventIdOrv,
                                        {name_ + ": the instrument's line (COM" + std::to_string(port_.PortNumber()) +
                                         ") went away during the run; nothing more is sent to it"}});
        }
        return;
    }
    if (!running_ || !awaiting_) return;
    // The poll thread does not touch line_; it merely raises polls_, and the leftovers are dropped
    // here, so "12." from poll 7 cannot run into "13.5" from poll 8.
    if (const std::uint64_t poll = polls_.load(); poll != linePoll_) {
        linePoll_ = poll;
        line_.clear();
        overlong_ = false;
    }
    switch (options_.replies) {
        case ReplyForm::Messages:
            Answered();
            if (onReply) onReply(bytes);
            return;
        case ReplyForm::Frames: TakeFrames(bytes); return;
        case ReplyForm::Lines: TakeLines(bytes); return;
    }
}

void SerialRunCycle::Answered() {
    // turn_ moves before awaiting_ falls, because the poll thread may read it at once. With three
    // polls, turn 2 is followed by 0.
    if (!options_.polls.empty()) turn_ = (turn_ + 1) % options_.polls.size();
    awaiting_ = false;
    lastReply_ = Clock::nowMs();
}

void SerialRunCycle::TakeLines(const std::string& bytes) {
    for (const char c : bytes) {
        if (c != options_.terminator) {
            if (line_.size() < kMaxLine) line_.push_back(c);
            else overlong_ = true;
            continue;
        }
        const std::optional<float> reading = overlong_ ? std::nullopt : ParseReading(line_);
        const std::size_t poll = turn_;
        line_.clear();
        overlong_ = false;
        Answered();
        if (reading && onReading) onReading(*reading, poll);
    }
}

// Slides a window over the bytes: with frameLength 4 the fourth byte brings the first offer, and a
// refusal drops the oldest byte so that the fifth brings the next. The view handed to onReply
// points into line_ and holds only during the call.
void SerialRunCycle::TakeFrames(const std::string& bytes) {
    const std::size_t length = std::max<std::size_t>(options_.frameLength, 1);
    for (const char c : bytes) {
        line_.push_back(c);
        if (line_.size() < length) continue;
        if (onReply && onReply(line_)) {
            line_.clear();
            Answered();
        } else {
            line_.erase(0, 1);
        }
    }
}

bool SerialRunCycle::Pause(std::stop_token stop, std::int64_t ms) {
    const std::int64_t until = Clock::nowMs() + ms;
    std::unique_lock lock(waitMutex_);
    while (!stop.stop_requested()) {
        const std::int64_t now = Clock::nowMs();
        if (now >= until) return true;
        // A held clock moves only when a test moves it: look again soon.
        const auto wait = Clock::isManual() ? std::chrono::milliseconds(1) : std::chrono::milliseconds(until - now);
        // The predicate is always false, so a notification alone does not cut the pause short; the
        // wait ends at its time or on a stop, and the loop reads the clock again.
        wake_.wait_for(lock, stop, wait, [] { return false; });
    }
    return false;
}

bool SerialRunCycle::WaitPolling(std::stop_token stop) {
    std::unique_lock lock(waitMutex_);
    return wake_.wait(lock, stop, [this] { return polling_.load(); });
}

void SerialRunCycle::Write(const std::string& text) {
    if (!gone_ && !text.empty()) port_.Write(text);
}

bool SerialRunCycle::WriteSteps(std::stop_token stop, const Steps& steps) {
    for (const Step& s : steps) {
        Write(s.text);
        if (s.pauseMs > 0 && !Pause(stop, s.pauseMs)) return false;
    }
    return !stop.stop_requested();
}

void SerialRunCycle::RunStart(std::stop_token stop, Steps steps) {
    if (!Pause(stop, kBeforeStartMs) || !WriteSteps(stop, steps)) return;
    if (port_.IsOpen() && !port_.ReaderRunning()) port_.StartReader();
    if (!Pause(stop, options_.settleMs)) return;
    BeginPolling();
}

void SerialRunCycle::StartHere(const Steps& steps) {
    using std::chrono::milliseconds;
    std::this_thread::sleep_for(milliseconds(kBeforeStartMs));
    for (const Step& s : steps) {
        Write(s.text);
        if (s.pauseMs > 0) std::this_thread::sleep_for(milliseconds(s.pauseMs));
    }
    if (port_.IsOpen() && !port_.ReaderRunning()) port_.StartReader();
    if (options_.settleMs > 0) std::this_thread::sleep_for(milliseconds(options_.settleMs));
    BeginPolling();
}

void SerialRunCycle::BeginPolling() {
    {
        // polling_ is atomic, yet it is set under the mutex: otherwise the change and its
        // notification could fall between the check and the sleep in WaitPolling, and the thread
        // would sleep on.
        std::lock_guard lock(waitMutex_);
        polling_ = true;
    }
    wake_.notify_all();
}

bool SerialRunCycle::RunPass(std::stop_token stop) {
    for (const Step& s : options_.pass) {
        if (s.awaits) ++polls_;
        awaiting_ = s.awaits;
        Write(s.text);
        if (s.pauseMs > 0 && !Pause(stop, s.pauseMs)) return false;
    }
    return true;
}

void SerialRunCycle::RunPoll(std::stop_token stop) {
    if (!WaitPolling(stop)) return;
    awaiting_ = false;
    const bool passes = !options_.pass.empty();
    while (!stop.stop_requested()) {
        if (!gone_ && (passes || !awaiting_)) {
            std::optional<Steps> next;
            {
                // The lock covers only the removal. The steps are written outside it, since their
                // pauses would otherwise hold up a caller of Queue.
                std::lock_guard lock(queueMutex_);
                if (!queue_.empty()) {
                    next = std::move(queue_.front().steps);
                    queue_.pop_front();
                }
            }
            if (next) {
                if (!WriteSteps(stop, *next)) return;
            } else if (passes) {
                if (!RunPass(stop)) return;
            } else if (!options_.polls.empty()) {
                // The count goes up first, so that the handler drops old leftovers, and awaiting_
                // is set before the write, as a quick reply would otherwise be ignored.
                ++polls_;
                awaiting_ = true;
                Write(options_.polls[turn_ % options_.polls.size()]);
            }
        }
        if (!Pause(stop, kTickMs)) return;
    }
}

void SerialRunCycle::RunWatchdog(std::stop_token stop) {
    if (!WaitPolling(stop)) return;
    lastReply_ = Clock::nowMs();
    while (Pause(stop, kTickMs)) {
        const std::int64_t now = Clock::nowMs();
        // The time runs from the last reply or the start of polling and must exceed the limit: at
        // exactly 5000 ms nothing happens yet, at the next tick the wait is given up and a new 5 s
        // begins.
        if (now - lastReply_ > kReplyTimeoutMs) {
            // The polls begin again from the first.
            turn_ = 0;
            awaiting_ = false;
            lastReply_ = now;
        }
    }
}

}  // namespace orv::instruments
