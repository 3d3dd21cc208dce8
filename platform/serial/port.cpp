/*
 * Runs a serial terminal on a thread of its own. open() checks and locks the device and starts the
 * thread on io_; reads, writes, retries and the closing then run as handlers on strand_, which is
 * why reader and writer state needs no lock. The public methods that post work test open_ and post
 * under control_, so a close from another thread cannot slip in between. lifecycle_ is taken
 * before control_ and keeps openings and outside closings apart. Closing cancels what is pending
 * and releases the work guard, after which the thread runs out of handlers and can be joined.
 */
#include "platform/serial/port.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <boost/asio/bind_executor.hpp>
#include <boost/asio/buffer.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/write.hpp>

#include <cerrno>
#include <climits>
#include <future>

namespace orv::serial {

namespace asio = boost::asio;
using SerialBase = asio::serial_port_base;

namespace {

std::error_code Errno(int e) { return {e, std::system_category()}; }

// asio's codes as the standard library's. A hang-up reads as the end of the
// file; it is told as the I/O error it is for a terminal.
std::error_code ToStd(const boost::system::error_code& ec) {
    if (!ec) return {};
    if (ec == asio::error::eof) return Errno(EIO);
    // Boost's categories are not the standard ones, and error codes compare equal only when
    // category and value both match. Without this mapping DeviceGone would not recognise an EIO
    // that came from asio.
    if (ec.category() == boost::system::system_category()) return Errno(ec.value());
    if (ec.category() == boost::system::generic_category()) return {ec.value(), std::generic_category()};
    return ec;
}

const std::error_code kClosed = Errno(EBADF);

}  // namespace

bool IsSupportedBaudRate(long rate) {
    // Checked before the cast, which would turn -1 into 4294967295. Zero is refused here because
    // B0 means hang up in termios.
    if (rate <= 0 || rate > INT_MAX) return false;
    termios scratch{};
    boost::system::error_code ec;
    // Storing into a scratch termios asks asio whether it knows the rate, without needing a
    // device.
    SerialBase::baud_rate(static_cast<unsigned>(rate)).store(scratch, ec);
    return !ec;
}

bool DeviceGone(const std::error_code& ec) {
    if (!ec) return false;
    // The numbers below mean errno values only in these two categories; the same number in another
    // category is a different error.
    if (ec.category() != std::system_category() && ec.category() != std::generic_category()) return false;
    switch (ec.value()) {
        case EIO:
        case ENXIO:
        case ENODEV:
        case EBADF:
        case EPIPE:
            return true;
        default:
            return false;
    }
}

// retry_ is built on the strand, so its handler runs there without bind_executor. The strand and
// the timer depend on the members declared before them, so the declaration order matters.
Port::Port() : strand_(io_.get_executor()), port_(io_), retry_(strand_) {}

Port::~Port() {
    close();
    std::lock_guard lifecycle(lifecycle_);
    joinFinishedThread();
}

bool Port::isOpen() const { return open_.load(); }

bool Port::onPortThread() const {
    return const_cast<asio::io_context&>(io_).get_executor().running_in_this_thread();
}

int Port::nativeHandle() const {
    std::lock_guard lock(control_);
    return open_ ? const_cast<asio::serial_port&>(port_).native_handle() : -1;
}

void Port::joinFinishedThread() {
    // Call with lifecycle_ held. A thread cannot join itself, so on the port's own thread this
    // does nothing and the join is left to a later call.
    if (thread_.joinable() && thread_.get_id() != std::this_thread::get_id()) thread_.join();
}

std::error_code Port::open(const std::string& device) {
    std::lock_guard lifecycle(lifecycle_);
    if (open_) return Errno(EISCONN);
    // The old thread must end before a new one starts, and it cannot end while it is running this
    // call.
    if (onPortThread()) return Errno(EDEADLK);
    // A port closed by its own handler may still have its thread finishing. io_ must not be
    // restarted until its run() has returned.
    joinFinishedThread();

    // Look before opening: opening a FIFO is not harmless.
    struct stat st {};
    if (device.empty()) return Errno(ENOENT);
    if (::stat(device.c_str(), &st) != 0) return Errno(errno);
    if (!S_ISCHR(st.st_mode)) return Errno(ENOTTY);

    std::lock_guard lock(control_);
    boost::system::error_code ec;
    port_.open(device, ec);
    if (ec) return ToStd(ec);
    // Close-on-exec keeps the handle out of programs started later. An inherited copy would go on
    // holding the flock after this port has closed.
    const int fd = port_.native_handle();
    ::fcntl(fd, F_SETFD, ::fcntl(fd, F_GETFD) | FD_CLOEXEC);
    std::error_code refused;
    if (!::isatty(fd)) refused = Errno(ENOTTY);
    // TIOCEXCL keeps other openers out (root excepted); the lock keeps out
    // every other holder that asks, root included.
    else if (::flock(fd, LOCK_EX | LOCK_NB) != 0) refused = Errno(EBUSY);
    // TIOCEXCL is set only after both checks have passed, so a refusal just closes the handle and
    // has no exclusive flag to undo.
    if (refused) {
        port_.close(ec);
        return refused;
    }
    ::ioctl(fd, TIOCEXCL);

    device_ = device;
    reading_ = false;
    paused_ = false;
    readPending_ = retryPending_ = writing_ = false;
    // A context whose run() has returned stays stopped until it is restarted. The work guard then
    // keeps run() from returning while the port is idle, so it must exist before the thread
    // starts.
    io_.restart();
    work_.emplace(io_.get_executor());
    thread_ = std::thread([this] { io_.run(); });
    open_ = true;
    return {};
}

// beforeClose runs while the device is still open. When a handler closes its own port this runs
// with control_ held, so beforeClose must not call a method that locks it.
void Port::closeOnStrand(const std::function<void()>& beforeClose) {
    if (beforeClose) beforeClose();
    reading_ = false;
    paused_ = false;
    // Cancelling the timer and closing the device make the pending operations complete with an
    // error; they still run as handlers. The guard is released last, and run() returns when those
    // are done.
    retry_.cancel();
    if (port_.is_open()) {
        const int fd = port_.native_handle();
        // The exclusive flag stays on a terminal others hold open: clear it.
        ::ioctl(fd, TIOCNXCL);
        boost::system::error_code ignored;
        port_.close(ignored);
    }
    work_.reset();
}

void Port::close(const std::function<void()>& beforeClose) {
    if (onPortThread()) {
        // From one of the port's own handlers: the thread ends after it returns.
        std::lock_guard lock(control_);
        if (!open_) return;
        open_ = false;
        closeOnStrand(beforeClose);
        return;
    }
    std::lock_guard lifecycle(lifecycle_);
    {
        std::lock_guard lock(control_);
        // An already closed port may still have a thread to join, left by a handler that closed
        // it.
        if (!open_) {
            joinFinishedThread();
            return;
        }
        // Cleared under control_ before the closing is posted, so no later write or startReading
        // gets through, while work posted earlier runs first. The lock is released before the join
        // below, since a handler still running may need control_.
        open_ = false;
        asio::post(strand_, [this, beforeClose] { closeOnStrand(beforeClose); });
    }
    // The cancelled reads and writes complete on the thread, which then ends.
    joinFinishedThread();
}

std::error_code Port::setBaudRate(long rate) {
    std::lock_guard lock(control_);
    if (!open_) return kClosed;
    if (!IsSupportedBaudRate(rate)) return Errno(EINVAL);
    boost::system::error_code ec;
    port_.set_option(SerialBase::baud_rate(static_cast<unsigned>(rate)), ec);
    return ToStd(ec);
}

std::error_code Port::setParity(Parity parity) {
    std::lock_guard lock(control_);
    if (!open_) return kClosed;
    // The cast below relies on this enum having asio's numbers, as it does for stop bits and flow.
    // Other values are refused first because asio's option constructors throw on them.
    if (parity != Parity::None && parity != Parity::Odd && parity != Parity::Even) return Errno(EINVAL);
    boost::system::error_code ec;
    port_.set_option(SerialBase::parity(static_cast<SerialBase::parity::type>(parity)), ec);
    return ToStd(ec);
}

std::error_code Port::setCharacterSize(unsigned bits) {
    std::lock_guard lock(control_);
    if (!open_) return kClosed;
    if (bits < 5 || bits > 8) return Errno(EINVAL);
    boost::system::error_code ec;
    port_.set_option(SerialBase::character_size(bits), ec);
    return ToStd(ec);
}

std::error_code Port::setStopBits(StopBits bits) {
    std::lock_guard lock(control_);
    if (!open_) return kClosed;
    // OnePointFive passes here, but asio has no such setting on POSIX terminals and answers
    // operation_not_supported.
    if (bits != StopBits::One && bits != StopBits::OnePointFive && bits != StopBits::Two) return Errno(EINVAL);
    boost::system::error_code ec;
    port_.set_option(SerialBase::stop_bits(static_cast<SerialBase::stop_bits::type>(bits)), ec);
    return ToStd(ec);
}

std::error_code Port::setFlow(Flow flow) {
    std::lock_guard lock(control_);
    if (!open_) return kClosed;
    if (flow != Flow::None && flow != Flow::Software && flow != Flow::Hardware) return Errno(EINVAL);
    boost::system::error_code ec;
    port_.set_option(SerialBase::flow_control(static_cast<SerialBase::flow_control::type>(flow)), ec);
    return ToStd(ec);
}

std::error_code Port::apply(const Settings& s) {
    // Each setter locks control_ itself, so this must not hold it. The first error stops the
    // sequence and the options set before it stay in force.
    if (auto ec = setBaudRate(static_cast<long>(s.baudRate))) return ec;
    if (auto ec = setParity(s.parity)) return ec;
    if (auto ec = setCharacterSize(s.characterSize)) return ec;
    if (auto ec = setStopBits(s.stopBits)) return ec;
    return setFlow(s.flow);
}

std::error_code Port::readSettings(Settings& out) const {
    std::lock_guard lock(control_);
    if (!open_) return kClosed;
    termios t{};
    if (::tcgetattr(const_cast<asio::serial_port&>(port_).native_handle(), &t) != 0) return Errno(errno);
    boost::system::error_code ec;
    SerialBase::baud_rate baud;
    // Fails when the terminal runs at a rate asio has no number for; out is still untouched then.
    baud.load(t, ec);
    if (ec) return ToStd(ec);
    SerialBase::parity parity;
    parity.load(t, ec);
    SerialBase::character_size size;
    size.load(t, ec);
    SerialBase::stop_bits stop;
    stop.load(t, ec);
    SerialBase::flow_control flow;
    flow.load(t, ec);
    out.baudRate = baud.value();
    out.parity = static_cast<Parity>(parity.value());
    out.characterSize = size.value();
    out.stopBits = static_cast<StopBits>(stop.value());
    out.flow = static_cast<Flow>(flow.value());
    return {};
}

std::error_code Port::setReadOneByte() {
    std::lock_guard lock(control_);
    if (!open_) return kClosed;
    const int fd = port_.native_handle();
    termios t{};
    // The current state is read and written back whole, so the options set through asio survive.
    if (::tcgetattr(fd, &t) != 0) return Errno(errno);
    t.c_cc[VMIN] = 1;
    t.c_cc[VTIME] = 0;
    if (::tcsetattr(fd, TCSANOW, &t) != 0) return Errno(errno);
    return {};
}

std::error_code Port::flushInput() {
    std::lock_guard lock(control_);
    if (!open_) return kClosed;
    if (::tcflush(port_.native_handle(), TCIFLUSH) != 0) return Errno(errno);
    return {};
}

// ---- reading ------------------------------------------------------------------------------

bool Port::startReading(DataHandler onData, EndHandler onEnd) {
    std::lock_guard lock(control_);
    if (!open_) return false;
    // A second call while the reader runs returns true, but its handlers are dropped and the first
    // ones stay.
    if (reading_.exchange(true)) return true;
    asio::post(strand_, [this, onData = std::move(onData), onEnd = std::move(onEnd)]() mutable {
        onData_ = std::move(onData);
        onEnd_ = std::move(onEnd);
        readNext();
    });
    return true;
}

void Port::readNext() {
    // Starting, resuming, a finished read and the retry timer all lead here. readPending_ keeps
    // two reads from sharing buffer_, and retryPending_ keeps a resume from cutting the wait after
    // an error short.
    if (!reading_ || paused_ || readPending_ || retryPending_ || !port_.is_open()) return;
    readPending_ = true;
    port_.async_read_some(asio::buffer(buffer_),
                          asio::bind_executor(strand_, [this](const boost::system::error_code& ec, std::size_t n) {
                              onRead(ec, n);
                          }));
}

void Port::onRead(const boost::system::error_code& ec, std::size_t n) {
    readPending_ = false;
    // A closing is not the loss of the device, so the end handler is not called.
    if (ec == asio::error::operation_aborted || !port_.is_open()) {
        reading_ = false;
        return;
    }
    if (!ec) {
        // The next read starts only after the handler returns, so the data is valid just for that
        // call and must be copied to be kept.
        if (n > 0 && onData_) onData_(buffer_, n);
        readNext();
        return;
    }
    const std::error_code error = ToStd(ec);
    if (DeviceGone(error)) {
        reading_ = false;
        if (onEnd_) onEnd_(error);
        return;
    }
    // Any other error: read again a little later, never at once.
    retryPending_ = true;
    retry_.expires_after(kRetryAfterError);
    retry_.async_wait([this](const boost::system::error_code& waited) {
        // Cleared even when the wait was cancelled, or readNext would stay blocked.
        retryPending_ = false;
        if (!waited) readNext();
    });
}

// Only sets a flag, so a data handler can call it without locking. A read already under way still
// completes and delivers its bytes.
void Port::pauseReading() { paused_ = true; }

void Port::resumeReading() {
    // Only the call that really ends a pause posts a read; repeated calls do nothing.
    if (!paused_.exchange(false)) return;
    std::lock_guard lock(control_);
    if (open_) asio::post(strand_, [this] { readNext(); });
}

// ---- writing ------------------------------------------------------------------------------

std::error_code Port::write(std::string bytes, WriteDone done, std::size_t maxQueued) {
    std::lock_guard lock(control_);
    if (!open_) return kClosed;
    // queued_ counts a write from here until it is finished or dropped, the one being sent
    // included. With maxQueued 256, a count of 255 lets one more in and 256 is refused. The strand
    // may lower the count meanwhile; the exchange then fails, reloads it and tests the limit
    // again.
    std::size_t queued = queued_.load();
    do {
        if (queued >= maxQueued) return Errno(ENOBUFS);
    } while (!queued_.compare_exchange_weak(queued, queued + 1));
    asio::post(strand_, [this, w = Write{std::move(bytes), std::move(done)}]() mutable {
        // Reached when a handler closed its own port after this write was posted: that closing
        // does not wait its turn on the strand.
        if (!port_.is_open()) {
            --queued_;
            if (w.done) w.done(kClosed, 0);
            return;
        }
        writes_.push_back(std::move(w));
        if (!writing_) writeNext();
    });
    return {};
}

void Port::writeNext() {
    if (writes_.empty()) {
        writing_ = false;
        return;
    }
    writing_ = true;
    // One write at a time, as async_write may need several steps and two would mix their bytes.
    // The buffer points into the front element, which stays in place until completion; adding or
    // removing at the back of a deque does not move it.
    asio::async_write(port_, asio::buffer(writes_.front().bytes),
                      asio::bind_executor(strand_, [this](const boost::system::error_code& ec, std::size_t n) {
                          Write w = std::move(writes_.front());
                          writes_.pop_front();
                          // Popped and counted down before done runs, so done sees the room it
                          // freed and may queue another write.
                          --queued_;
                          if (w.done) w.done(ToStd(ec), n);
                          // An error on a port still open costs only this write, and the next one
                          // is tried. On a closed port all the rest are told of the same error
                          // with 0 bytes written.
                          if (ec && !port_.is_open()) {
                              // Closed: what still waits is never written.
                              while (!writes_.empty()) {
                                  Write rest = std::move(writes_.front());
                                  writes_.pop_front();
                                  --queued_;
                                  if (rest.done) rest.done(ToStd(ec), 0);
                              }
                          }
                          writeNext();
                      }));
}

std::error_code Port::writeAndWait(std::string bytes) {
    // Waiting here would block the very thread that has to finish the write, so the result only
    // says whether it was queued.
    if (onPortThread()) return write(std::move(bytes));
    // Shared because std::function needs a copyable callable and a promise cannot be copied. Each
    // accepted write gets its done call, be it sent, failed or dropped, so the wait below ends.
    auto result = std::make_shared<std::promise<std::error_code>>();
    auto future = result->get_future();
    if (auto ec = write(std::move(bytes), [result](std::error_code ec, std::size_t) { result->set_value(ec); }))
        return ec;
    return future.get();
}

void Port::dropQueuedWrites() {
    std::lock_guard lock(control_);
    if (!open_) return;
    asio::post(strand_, [this] {
        // The write under way (the front one) finishes; the others go.
        while (writes_.size() > (writing_ ? 1u : 0u)) {
            // Taken from the back, so the newest is cancelled first: with four in the queue and
            // one being sent, three go. The front must stay, since async_write is still reading
            // its bytes.
            Write w = std::move(writes_.back());
            writes_.pop_back();
            --queued_;
            if (w.done) w.done(Errno(ECANCELED), 0);
        }
    });
}

}  // namespace orv::serial
