/*
 * Runs the client's TCP connection on an io_context that has no thread of its own: handlers run
 * only inside Poll, while it holds the set's mutex. They just record in the slot what happened,
 * and Poll then serves one signalled entry per call. Other methods that need the set announce
 * themselves, wake the poller and take the mutex, and the poller lets them through before its next
 * cycle. Connect starts a connection and Poll must be called repeatedly to finish it, receive, and
 * send what Send could not write at once.
 */
#include "components/network/archive_client/socketset.h"

#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <mutex>

#include "components/network/archive_client/wsaerror.h"

namespace orv::archive {

namespace asio = boost::asio;
using asio::ip::tcp;

namespace {

// The code of an error of a socket call.
int WsaFromError(const boost::system::error_code& error) {
    if (!error) return 0;
    // Only these two categories carry errno numbers. A value of another category could equal an
    // unrelated errno and be translated wrongly.
    if (error.category() == boost::system::system_category() || error.category() == boost::system::generic_category())
        return WsaFromErrno(error.value());
    return 10107;  // WSASYSCALLFAILURE: not an error of the system's
}

bool WouldBlock(const boost::system::error_code& error) {
    // POSIX allows EAGAIN and EWOULDBLOCK to differ, so both are tested.
    return error == asio::error::would_block || error == asio::error::try_again;
}

}  // namespace

// Everything the set shares between threads. The mutex guards the slots, and the gate guards only
// the count of waiting threads, so a thread can announce itself while the poller holds the mutex.
struct ArchiveSocketSet::Impl {
    // One connection. Handlers hold it by weak pointer, so a slot dropped from the set can go even
    // if a handler of its socket has yet to run.
    struct Slot {
        explicit Slot(asio::io_context& io) : socket(io) {}
        ArchiveSocket id = 0;
        IPv4Address peer{};
        tcp::socket socket;
        std::vector<std::uint8_t> pending;
        // How much of pending has already gone; advancing it avoids moving the rest after each
        // partial write.
        std::size_t pendingSent = 0;
        // Set when the peer has closed; the slot stays in the set until the next Poll removes it.
        bool closed = false;
        // Shared with the poll results, so a caller still holding it can read the bytes after the
        // slot has closed.
        std::shared_ptr<ArchiveReceiveBuffer> received;
        // What the socket's waits have seen and the poller has not handled.
        bool connectDone = false;
        int connectError = 0;
        bool readable = false;
        int readError = 0;
        bool writable = false;
        int writeError = 0;
        bool Signalled() const { return connectDone || readable || writable; }
    };

    explicit Impl(std::uint16_t port) : port(port) {}

    // Declared first: the sockets go before their context.
    asio::io_context io;
    // Keeps the context from stopping when no operation is outstanding; a stopped context would
    // make run_one_until return at once instead of waiting.
    asio::executor_work_guard<asio::io_context::executor_type> work = asio::make_work_guard(io);
    const std::uint16_t port;

    // The set: the slots and everything in them, and the poller's wait.
    std::mutex mutex;
    std::vector<std::shared_ptr<Slot>> slots;
    // The target of every read, allocated by the first Connect. The next read overwrites it, so
    // Serve copies the bytes into the slot's own buffer.
    std::unique_ptr<std::uint8_t[]> area;
    // Atomic because State reads it without taking the set.
    std::atomic<int> state{kSetNoConnection};
    // The entry served last, where the next search begins.
    std::size_t lastSignalled = 0;
    bool wakeSignalled = false;  // entry 0: another thread wants the set
    ArchiveSocket lastId = 0;

    // The gate: threads that announced themselves get the set before the
    // poller's next cycle.
    std::mutex gateMutex;
    std::condition_variable gateFree;
    int waiting = 0;
    std::atomic<bool> wakePosted{false};
    std::atomic<long long> timeoutMs{kDefaultWaitTimeout.count()};

    // Wakes a poller blocked in its wait (the cycle returns 0); one wake-up
    // at most is on its way at a time.
    void Wake() {
        // The flag falls again when the posted handler runs, so calls made in between add nothing
        // to the queue.
        if (wakePosted.exchange(true)) return;
        asio::post(io, [this] {
            wakePosted.store(false);
            wakeSignalled = true;
        });
    }

    // The set for a thread that is not the poller.
    std::unique_lock<std::mutex> Take() {
        {
            // Announced before the wake-up: the poller that returns because of it must find the
            // count above zero, or it could lock the mutex again first.
            std::lock_guard<std::mutex> gate(gateMutex);
            ++waiting;
        }
        Wake();
        std::unique_lock<std::mutex> lock(mutex);
        {
            std::lock_guard<std::mutex> gate(gateMutex);
            --waiting;
        }
        // Notified with the mutex already held, so a poller that passes the gate now still waits
        // until this caller releases the set.
        gateFree.notify_all();
        return lock;
    }

    // The set for the poller, after everyone who asked for it.
    std::unique_lock<std::mutex> TakeForPoll() {
        {
            std::unique_lock<std::mutex> gate(gateMutex);
            // The gate is released before the mutex is taken. A thread that announces itself in
            // between posts a wake-up, which ends the poller's wait.
            gateFree.wait(gate, [this] { return waiting == 0; });
        }
        return std::unique_lock<std::mutex>(mutex);
    }

    // Returns slots.size() when no slot has the id.
    std::size_t IndexOf(ArchiveSocket id) const {
        for (std::size_t i = 0; i < slots.size(); ++i)
            if (slots[i]->id == id) return i;
        return slots.size();
    }

    void WaitReadable(const std::shared_ptr<Slot>& slot) {
        // Reports once and must be started again after each use. Closing the socket aborts the
        // wait, and the handler then leaves the slot untouched.
        slot->socket.async_wait(tcp::socket::wait_read, [weak = std::weak_ptr<Slot>(slot)](const boost::system::error_code& error) {
            const std::shared_ptr<Slot> s = weak.lock();
            if (!s || error == asio::error::operation_aborted) return;
            s->readable = true;
            s->readError = WsaFromError(error);
        });
    }

    void WaitWritable(const std::shared_ptr<Slot>& slot) {
        slot->socket.async_wait(tcp::socket::wait_write, [weak = std::weak_ptr<Slot>(slot)](const boost::system::error_code& error) {
            const std::shared_ptr<Slot> s = weak.lock();
            if (!s || error == asio::error::operation_aborted) return;
            s->writable = true;
            s->writeError = WsaFromError(error);
        });
    }

    // Sends what the slot still has pending; 0 when all went or the socket
    // would block, else the error.
    int SendPending(Slot& slot, std::size_t& sent) {
        sent = 0;
        // With 1000 bytes pending and a write that takes 600, pendingSent and sent become 600; if
        // the next write would block, the last 400 stay for a later call.
        while (slot.pendingSent < slot.pending.size()) {
            boost::system::error_code error;
            const std::size_t n = slot.socket.write_some(
                asio::buffer(slot.pending.data() + slot.pendingSent, slot.pending.size() - slot.pendingSent), error);
            if (WouldBlock(error)) break;
            if (error) return WsaFromError(error);
            slot.pendingSent += n;
            sent += n;
        }
        if (slot.pendingSent == slot.pending.size()) {
            // The swap frees the storage, which clear() would keep.
            std::vector<std::uint8_t>().swap(slot.pending);
            slot.pendingSent = 0;
        }
        return 0;
    }

    // Shuts down and closes the slot's socket, frees what it held, and moves
    // the last slot into its place.
    void CloseSlot(std::size_t index) {
        // Holds the slot by value, since its place in the vector is overwritten below.
        const std::shared_ptr<Slot> slot = slots[index];
        boost::system::error_code ignored;
        slot->socket.shutdown(tcp::socket::shutdown_both, ignored);
        slot->socket.close(ignored);
        std::vector<std::uint8_t>().swap(slot->pending);
        slot->received.reset();
        slots[index] = slots.back();
        slots.pop_back();
        if (slots.empty()) state = kSetNoConnection;
    }

    void CloseEvery() {
        while (!slots.empty()) CloseSlot(slots.size() - 1);
    }

    // The first signalled entry after the last one, wrapping; entry 0 is the
    // wake-up, entry i the slot i - 1. -1 when none is.
    long NextSignalled() const {
        const std::size_t entries = slots.size() + 1;
        for (std::size_t k = 1; k <= entries; ++k) {
            // With one slot, served last, there are two entries: k = 1 tests entry 0 and k = 2
            // tests entry 1. A wake-up therefore gets its turn even while the slot stays readable.
            const std::size_t e = (lastSignalled + k) % entries;
            if (e == 0 ? wakeSignalled : slots[e - 1]->Signalled()) return long(e);
        }
        return -1;
    }

    // Handles everything the slot has signalled, in the order connect, read, write, so one result
    // can carry several events. A nonzero return means that the slot has been closed and removed.
    int Serve(std::size_t index, ArchivePollResult& result) {
        const std::shared_ptr<Slot> slot = slots[index];
        // Filled in before anything can fail, so the result names the connection even when an
        // error is returned.
        result.socket = slot->id;
        result.peer = slot->peer;
        if (slot->connectDone) result.events |= kEventConnect;
        if (slot->readable) result.events |= kEventRead;
        if (slot->writable) result.events |= kEventWrite;

        if (slot->connectDone) {
            slot->connectDone = false;
            if (slot->connectError) {
                const int error = slot->connectError;
                CloseSlot(index);
                return error;
            }
            if (state == kSetConnecting) state = kSetConnected;
            // The first wait for data starts only here, once the connection stands; later ones
            // start when a read would block.
            WaitReadable(slot);
        }
        if (slot->readable) {
            slot->readable = false;
            if (slot->readError) {
                const int error = slot->readError;
                CloseSlot(index);
                return error;
            }
            boost::system::error_code error;
            const std::size_t n = slot->socket.read_some(asio::buffer(area.get(), kReceiveArea), error);
            if (error == asio::error::eof) {
                // The peer closed in order: the slot goes at the next cycle.
                slot->closed = true;
                result.events |= kEventClose;
                return 0;
            }
            if (WouldBlock(error)) {
                // Nothing is left to read, so the socket goes back to waiting; the cycle returns 0
                // with the read event set but no bytes.
                WaitReadable(slot);
            } else if (error) {
                const int code = WsaFromError(error);
                CloseSlot(index);
                return code;
            } else {
                if (!slot->received) slot->received = std::make_shared<ArchiveReceiveBuffer>();
                // The buffer shrinks only when its bytes are consumed. If the unread bytes would
                // pass the bound, the connection ends and the new bytes are dropped.
                if (slot->received->Size() + n > kMaxBuffered) {
                    CloseSlot(index);
                    return WSAENOBUFS;
                }
                slot->received->Append(area.get(), n);
                result.received = slot->received;
                // Counts this read only; the buffer may also hold earlier bytes not yet consumed.
                result.bytesReceived = n;
                // More may be waiting than one read takes, and the readiness
                // seen once is not reported again: the next cycle reads on
                // until the socket would block, and only then waits.
                slot->readable = true;
            }
        }
        if (slot->writable) {
            slot->writable = false;
            if (slot->writeError) {
                const int error = slot->writeError;
                CloseSlot(index);
                return error;
            }
            std::size_t sent = 0;
            const int error = SendPending(*slot, sent);
            // Counts bytes sent from pending only; what Send wrote directly is not reported here.
            result.bytesSent = sent;
            if (error) {
                CloseSlot(index);
                return error;
            }
            // Waits only while something is pending: an idle socket is usually writable and would
            // keep waking the poller for nothing.
            if (!slot->pending.empty()) WaitWritable(slot);
        }
        return 0;
    }
};

ArchiveSocketSet::ArchiveSocketSet(std::uint16_t port) : impl_(std::make_unique<Impl>(port)) {}

ArchiveSocketSet::~ArchiveSocketSet() {
    {
        // The inner scope releases the lock before impl_ is destroyed, as a mutex must not be
        // destroyed while locked. Other threads must have left the set's methods by then.
        std::unique_lock<std::mutex> lock = impl_->Take();
        impl_->CloseEvery();
        impl_->area.reset();
    }
    impl_->work.reset();
}

// Returns 0 once the attempt has started; success or failure comes through Poll. The set takes one
// connection at a time, and a slot whose peer has closed still counts until Poll removes it.
int ArchiveSocketSet::Connect(const IPv4Address& address) {
    Impl& d = *impl_;
    std::unique_lock<std::mutex> lock = d.Take();
    if (!d.area) d.area.reset(new std::uint8_t[kReceiveArea]);
    if (!d.slots.empty()) return WSAEISCONN;
    auto slot = std::make_shared<Impl::Slot>(d.io);
    boost::system::error_code error;
    slot->socket.open(tcp::v4(), error);
    if (!error) slot->socket.non_blocking(true, error);
    if (error) {
        boost::system::error_code ignored;
        slot->socket.close(ignored);
        return WsaFromError(error);
    }
    // Skips 0 when the counter wraps, because Send refuses 0 as a socket.
    if (++d.lastId == 0) ++d.lastId;
    slot->id = d.lastId;
    slot->peer = address;
    const tcp::endpoint peer(asio::ip::address_v4(address), d.port);
    slot->socket.async_connect(peer, [weak = std::weak_ptr<Impl::Slot>(slot)](const boost::system::error_code& e) {
        const std::shared_ptr<Impl::Slot> s = weak.lock();
        if (!s || e == asio::error::operation_aborted) return;
        s->connectDone = true;
        s->connectError = WsaFromError(e);
    });
    // Adding the slot after starting the connect is in time, since no handler can run while this
    // thread holds the mutex.
    d.slots.push_back(slot);
    d.state = kSetConnecting;
    return 0;
}

// Returns 0 for a served entry or a wake-up, WAIT_TIMED_OUT when nothing was signalled in time, or
// the error that closed the slot. The mutex stays held during the wait, which is why other threads
// have to wake it.
int ArchiveSocketSet::Poll(ArchivePollResult& result) {
    Impl& d = *impl_;
    result = ArchivePollResult{};
    std::unique_lock<std::mutex> lock = d.TakeForPoll();
    // Runs from the back because CloseSlot moves the last slot into the gap; the slot moved has
    // already been checked.
    for (std::size_t i = d.slots.size(); i-- > 0;)
        if (d.slots[i]->closed) d.CloseSlot(i);
    if (d.slots.empty()) return WSAENOTCONN;

    // What is ready now, then a wait for the next event.
    d.io.poll();
    long entry = d.NextSignalled();
    if (entry < 0) {
        // A fixed deadline, so handlers that signal nothing, such as aborted ones, do not lengthen
        // the wait.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(d.timeoutMs.load());
        while ((entry = d.NextSignalled()) < 0)
            if (d.io.run_one_until(deadline) == 0) break;
        if (entry < 0) return WAIT_TIMED_OUT;
    }
    d.lastSignalled = std::size_t(entry);
    if (entry == 0) {
        d.wakeSignalled = false;
        // The result stays empty: the call ends only to release the mutex to the threads that
        // asked for it.
        return 0;
    }
    return d.Serve(std::size_t(entry - 1), result);
}

int ArchiveSocketSet::Send(ArchiveSocket socket, const std::uint8_t* data, std::size_t length) {
    Impl& d = *impl_;
    std::unique_lock<std::mutex> lock = d.Take();
    if ((d.state & 1) == 0) return WSAENOTCONN;
    const std::size_t index = d.IndexOf(socket);
    if (socket == 0 || index == d.slots.size()) return WSA_INVALID_PARAMETER;
    const std::shared_ptr<Impl::Slot> slot = d.slots[index];
    if (slot->closed) return WSAESHUTDOWN;
    // Nothing of data is taken in this case, so the caller has to offer it again once the pending
    // bytes have gone; this keeps the byte order.
    if (!slot->pending.empty()) return WSA_IO_PENDING;
    std::size_t sent = 0;
    while (sent < length) {
        boost::system::error_code error;
        const std::size_t n = slot->socket.write_some(asio::buffer(data + sent, length - sent), error);
        if (WouldBlock(error)) break;
        if (error) {
            const int code = WsaFromError(error);
            d.CloseSlot(index);
            return code;
        }
        sent += n;
    }
    if (sent < length) {
        // Only the unsent rest is copied, so the caller may reuse data after the return. The rest
        // goes out through Serve, which requires further calls of Poll.
        slot->pending.assign(data + sent, data + length);
        slot->pendingSent = 0;
        d.WaitWritable(slot);
    }
    return 0;
}

void ArchiveSocketSet::ListConnected(std::vector<ArchiveSocket>& sockets, std::vector<IPv4Address>& addresses) {
    Impl& d = *impl_;
    std::unique_lock<std::mutex> lock = d.Take();
    sockets.clear();
    addresses.clear();
    // The two lists run in parallel: addresses[i] is the peer of sockets[i].
    for (const auto& slot : d.slots) {
        if (slot->closed) continue;
        sockets.push_back(slot->id);
        addresses.push_back(slot->peer);
    }
}

int ArchiveSocketSet::CloseAll() {
    Impl& d = *impl_;
    std::unique_lock<std::mutex> lock = d.Take();
    if (d.slots.empty()) return WSAENOTCONN;
    d.CloseEvery();
    return 0;
}

int ArchiveSocketSet::State() const { return impl_->state.load(); }

std::uint16_t ArchiveSocketSet::Port() const { return impl_->port; }

// A wait already running keeps its deadline; the new value counts from the next one.
void ArchiveSocketSet::SetWaitTimeout(std::chrono::milliseconds timeout) { impl_->timeoutMs = timeout.count(); }

std::size_t ArchiveSocketSet::Buffered() {
    Impl& d = *impl_;
    std::unique_lock<std::mutex> lock = d.Take();
    std::size_t bytes = 0;
    for (const auto& slot : d.slots) {
        if (slot->received) bytes += slot->received->Size();
        // Only the part of pending that has not gone yet: 1000 bytes with 600 sent count as 400.
        bytes += slot->pending.size() - slot->pendingSent;
    }
    return bytes;
}

}  // namespace orv::archive
