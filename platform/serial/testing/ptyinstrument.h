#pragma once
// A simulated instrument on a pseudo-terminal, for tests, benches and
// corvane-ptysim.
//
// The instrument holds the master side of a fresh pseudo-terminal; a driver
// opens the slave by its name (SlaveName(), or a "Ports" entry naming it) as
// it would a serial port. Every byte the instrument receives and sends is kept
// with the time it came or went. Requests (bytes up to the script's
// terminator) are answered by the script's rules: a reply at once or late,
// in pieces, garbled, after a stray byte; silence; a flood of noise that never
// holds a line end; or the instrument vanishes (its master is closed, and the
// driver's side hangs up).
//
// The instrument keeps the slave open itself, raw, so that bytes it sends
// before a driver has opened the line wait there and it can read the line
// settings the driver applied (SlaveTermios); a driver purging its input on
// open drops such bytes, as with a real port.

#include <termios.h>

#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/posix/stream_descriptor.hpp>

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/serial/testing/script.h"

namespace orv::serial::testing {

class PtyInstrument {
public:
    using Clock = std::chrono::steady_clock;
    struct Chunk {
        Clock::time_point at;
        std::string bytes;
    };

    explicit PtyInstrument(Script script = {});
    ~PtyInstrument();
    PtyInstrument(const PtyInstrument&) = delete;
    PtyInstrument& operator=(const PtyInstrument&) = delete;

    // Whether the pseudo-terminal was made; else error() says why.
    bool ok() const { return made_; }
    const std::string& error() const { return error_; }
    const std::string& SlaveName() const { return slaveName_; }

    // The slave's line settings now; nothing once the instrument vanished.
    std::optional<termios> SlaveTermios() const;
    // The slave's output speed in bits per second, 0 when unknown.
    long SlaveBaudRate() const;
    // The instrument's own hold on the slave (-1 once vanished), for a test
    // that sets the line as a device would see it.
    int SlaveFd() const;

    // Sends bytes now, after whatever is being sent.
    void Send(std::string bytes);
    // A deaf instrument reads nothing (from the moment this returns): what the
    // driver sends waits in the line, and the driver's writes stall once the
    // line is full.
    void Deaf(bool deaf);
    // Closes the master: the driver's side hangs up.
    void Vanish();
    bool Vanished() const;

    std::vector<Chunk> Received() const;
    std::string ReceivedBytes() const;
    std::vector<Chunk> Sent() const;
    std::size_t SentBytes() const;
    std::vector<std::string> Requests() const;

    // Waits until check() holds (asked again at every change of the
    // instrument) or the time is up; returns check()'s last answer.
    bool WaitFor(const std::function<bool()>& check, std::chrono::milliseconds timeout = std::chrono::seconds(10)) const;

private:
    struct Step {
        std::chrono::milliseconds after;
        std::string bytes;
    };
    struct Outgoing {
        std::string bytes;
        std::function<void()> then;  // once the bytes are on the line
    };
    void readNext();
    void onRequest(const std::string& request);
    void play(std::vector<Step> steps, std::size_t index);
    void enqueue(std::string bytes, std::function<void()> then);
    void writeNext();
    void vanishOnThread();
    void changed() const;

    Script script_;
    boost::asio::io_context io_;
    boost::asio::posix::stream_descriptor master_;
    std::optional<boost::asio::executor_work_guard<boost::asio::io_context::executor_type>> work_;
    std::thread thread_;
    bool made_ = false;
    int slave_ = -1;  // guarded by mutex_
    std::string slaveName_;
    std::string error_;

    // On the instrument's thread.
    std::uint8_t buffer_[4096];
    std::string pending_;
    std::optional<std::string> previous_;  // the request before the one being answered
    std::deque<Outgoing> outgoing_;
    bool writing_ = false;
    std::uint32_t garbles_ = 0;
    bool gone_ = false;
    bool deaf_ = false;
    bool readPending_ = false;

    mutable std::mutex mutex_;
    mutable std::condition_variable changed_;
    std::vector<Chunk> received_;
    std::vector<Chunk> sent_;
    std::vector<std::string> requests_;
    bool vanished_ = false;
};

}  // namespace orv::serial::testing
