#pragma once
// A serial port on a terminal device, on Boost.Asio's serial_port.
//
// Only a terminal is opened: a path that is not a character device (a regular
// file, a FIFO, a folder) is refused before it is opened, and a character
// device that is no terminal is closed again at once. An open port is taken for
// exclusive use (TIOCEXCL, and an flock that holds for root too) until it is
// closed. Baud rate, parity, character size, stop bits and flow are set through
// asio's options; what asio has no option for goes through the native handle.
//
// Each open port has one thread of its own that runs its io_context: reads
// complete there, and every handler given to the port runs there, one at a
// time (the port's strand). Writes are queued in order on that strand.
//
// The reader reads whatever has arrived and hands it to its data handler. After
// a read error it ends when the device has gone (EIO, ENXIO, ENODEV, hang-up),
// telling its end handler once; after any other error it reads again 100 ms
// later, so a failing device never spins a core.
//
// close() cancels what is pending, waits until the port's thread has run the
// cancelled handlers and ended, and only then returns: no handler of the port
// runs after it. A handler may close its own port (the thread is joined later)
// but never destroys it.

#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/serial_port.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/strand.hpp>

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <thread>

namespace orv::serial {

enum class Parity { None = 0, Odd = 1, Even = 2 };
enum class StopBits { One = 0, OnePointFive = 1, Two = 2 };
enum class Flow { None = 0, Software = 1, Hardware = 2 };

struct Settings {
    unsigned baudRate = 9600;
    Parity parity = Parity::None;
    unsigned characterSize = 8;
    StopBits stopBits = StopBits::One;
    Flow flow = Flow::None;
    bool operator==(const Settings&) const = default;
};

// A rate this system's terminals take (50 … 4000000 of the standard steps).
bool IsSupportedBaudRate(long rate);

// Whether a read error means the device has gone for good (unplugged adapter,
// closed peer, hang-up), so reading again is pointless.
bool DeviceGone(const std::error_code& ec);

class Port {
public:
    using DataHandler = std::function<void(const std::uint8_t* data, std::size_t size)>;
    using EndHandler = std::function<void(std::error_code)>;
    using WriteDone = std::function<void(std::error_code, std::size_t written)>;

    // Time a reader waits before reading again after an error that is not the device's end.
    static constexpr std::chrono::milliseconds kRetryAfterError{100};

    Port();
    ~Port();
    Port(const Port&) = delete;
    Port& operator=(const Port&) = delete;

    // Opens the terminal device and starts the port's thread. Errors:
    // EISCONN when this port is open already; ENOENT and the like from the
    // system; ENOTTY for a path that is no terminal; EBUSY when another
    // holder has it.
    std::error_code open(const std::string& device);
    bool isOpen() const;
    const std::string& device() const { return device_; }

    // Cancels the reader and every queued write, closes the device and waits
    // for the port's thread to end. beforeClose, when given, runs on the
    // port's strand first (an owner cancels its own timers there). Nothing
    // when the port is closed. From one of the port's own handlers it closes
    // the device at once and the thread is joined by the next open or close.
    void close(const std::function<void()>& beforeClose = {});

    // Options, through asio; each fails on a closed port (bad_descriptor) or
    // with invalid_argument / operation_not_supported for a value the
    // terminal does not take (nothing is changed then).
    std::error_code setBaudRate(long rate);
    std::error_code setParity(Parity parity);
    std::error_code setCharacterSize(unsigned bits);
    std::error_code setStopBits(StopBits bits);
    std::error_code setFlow(Flow flow);
    std::error_code apply(const Settings& settings);
    // The settings in force, read back from the terminal (tcgetattr).
    std::error_code readSettings(Settings& out) const;
    // A read returns as soon as one byte is there, with no inter-byte timer.
    std::error_code setReadOneByte();
    // Discards what was received and not read yet (tcflush).
    std::error_code flushInput();

    // Starts the reader (nothing when it runs already or the port is closed).
    // onData gets every chunk read, onEnd once when the device has gone;
    // both run on the port's strand. False when the port is closed. The
    // reader runs until the port is closed or its device goes.
    bool startReading(DataHandler onData, EndHandler onEnd = {});
    bool reading() const { return reading_.load(); }
    // A reader may rest while its owner catches up: no read is started while
    // paused, and resuming starts one again. Both safe from any thread.
    void pauseReading();
    void resumeReading();

    // Queues the bytes to be written after those queued before. Errors:
    // bad_descriptor when the port is closed; no_buffer_space when maxQueued
    // writes wait already. done runs on the port's strand with the result.
    std::error_code write(std::string bytes, WriteDone done = {}, std::size_t maxQueued = SIZE_MAX);
    // Writes and waits until the bytes are written (or the port is closed).
    // On the port's own thread it only queues them.
    std::error_code writeAndWait(std::string bytes);
    // Drops the queued writes that have not started.
    void dropQueuedWrites();
    std::size_t queuedWrites() const { return queued_.load(); }

    // The port's executor, for timers that must run beside its handlers.
    using Strand = boost::asio::strand<boost::asio::io_context::executor_type>;
    Strand& strand() { return strand_; }
    bool onPortThread() const;
    int nativeHandle() const;

private:
    struct Write {
        std::string bytes;
        WriteDone done;
    };
    void readNext();
    void onRead(const boost::system::error_code& ec, std::size_t n);
    void writeNext();
    void closeOnStrand(const std::function<void()>& beforeClose);
    void joinFinishedThread();

    boost::asio::io_context io_;
    Strand strand_;
    boost::asio::serial_port port_;
    boost::asio::steady_timer retry_;
    std::optional<boost::asio::executor_work_guard<boost::asio::io_context::executor_type>> work_;
    std::thread thread_;
    std::string device_;

    // Open and close one at a time; the thread is joined under this lock only.
    std::mutex lifecycle_;
    // The device's handle and the options, one call at a time (never held
    // while waiting for the port's thread).
    mutable std::mutex control_;
    std::atomic<bool> open_{false};

    // Reader state, on the strand.
    DataHandler onData_;
    EndHandler onEnd_;
    std::atomic<bool> reading_{false};
    std::atomic<bool> paused_{false};
    bool readPending_ = false;
    bool retryPending_ = false;
    std::uint8_t buffer_[4096];

    // Writer state, on the strand.
    std::deque<Write> writes_;
    bool writing_ = false;
    std::atomic<std::size_t> queued_{0};
};

}  // namespace orv::serial
