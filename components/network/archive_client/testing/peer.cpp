/*
 * Builds archive server packets and runs a loopback TCP server that sends them, either from a
 * script or as answers computed from a sine record. An acceptor thread hands each connection to a
 * thread of its own, which reads bytes, cuts them into packets and sends what is due. Connections,
 * their recorded traffic, the script for new ones and the held list are shared under one mutex,
 * and a condition variable wakes the waiting calls. Stopping writes one byte to a pipe that the
 * acceptor and the serving threads poll beside their sockets; nobody reads it, so it wakes them
 * all.
 */
#include "components/network/archive_client/testing/peer.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <deque>
#include <numbers>

namespace orv::archive::testing {

// ---- packets -------------------------------------------------------------------------------------

Bytes SignalHeaderPacket(std::int64_t count, const ArchiveSignalInfo& info) {
    Bytes packet(kSignalHeaderSize, 0);
    // The size word counts the whole packet, itself included; TakePackets cuts incoming streams by
    // the same rule.
    WriteU32(packet.data(), std::uint32_t(packet.size()));
    WriteU32(packet.data() + 4, ARCH_SIGNAL_HEADER);
    WriteI64(packet.data() + 16, count);
    ToRecord(info).Write(std::span<std::uint8_t, kRecordSize>(packet.data() + kRecordOffset, kRecordSize));
    return packet;
}

Bytes SignalDataPacket(std::span<const float> values) {
    Bytes packet(kSignalDataFixedSize + 4 * values.size(), 0);
    WriteU32(packet.data(), std::uint32_t(packet.size()));
    WriteU32(packet.data() + 4, ARCH_SIGNAL_DATA);
    // The count takes two bytes, low byte first: 1000 values give 0xE8, 0x03. More than 65535
    // values would not fit, which is why SyntheticAnswer caps its blocks there.
    packet[12] = std::uint8_t(values.size());
    packet[13] = std::uint8_t(values.size() >> 8);
    for (std::size_t i = 0; i < values.size(); ++i) {
        std::uint32_t bits;
        std::memcpy(&bits, &values[i], 4);
        WriteU32(packet.data() + kSignalDataFixedSize + 4 * i, bits);
    }
    return packet;
}

// The count is written as given and not compared with records, so a reply can announce a number
// other than it carries.
Bytes ListReplyPacket(std::uint32_t serverIndex, std::int32_t count, std::span<const ArchiveSignalInfo> records) {
    Bytes packet(kListReplyFixedSize + kRecordSize * records.size(), 0);
    WriteU32(packet.data(), std::uint32_t(packet.size()));
    WriteU32(packet.data() + 4, ARCH_LIST_REPLY);
    WriteU32(packet.data() + 8, serverIndex);
    WriteU32(packet.data() + 12, std::uint32_t(count));
    for (std::size_t i = 0; i < records.size(); ++i)
        ToRecord(records[i]).Write(
            std::span<std::uint8_t, kRecordSize>(packet.data() + kListReplyFixedSize + i * kRecordSize, kRecordSize));
    return packet;
}

// The size word holds exactly what was asked, while the buffer has at least the 8 bytes both words
// need: size 3 gives 8 bytes that claim to be 3.
Bytes RawPacket(std::uint32_t tag, std::uint32_t size) {
    Bytes packet(std::max<std::uint32_t>(size, 8), 0);
    WriteU32(packet.data(), size);
    WriteU32(packet.data() + 4, tag);
    return packet;
}

Bytes Concat(std::initializer_list<Bytes> parts) {
    Bytes all;
    for (const Bytes& part : parts) all.insert(all.end(), part.begin(), part.end());
    return all;
}

// ---- script --------------------------------------------------------------------------------------

PeerScript& PeerScript::Send(Bytes bytes) {
    steps.push_back({Step::Kind::Send, std::move(bytes)});
    return *this;
}

// Ten bytes with sizes {3, 4} become sends of 3, 4 and 3: the last size repeats and is cut to what
// is left. Without sizes all goes in one send; empty bytes add no step.
PeerScript& PeerScript::SendSplit(const Bytes& bytes, std::vector<std::size_t> sizes) {
    std::size_t at = 0;
    std::size_t k = 0;
    while (at < bytes.size()) {
        const std::size_t size = sizes.empty() ? bytes.size() : sizes[std::min(k, sizes.size() - 1)];
        // The lower bound of 1 keeps a size of 0 from stopping the loop's progress.
        const std::size_t n = std::clamp<std::size_t>(size, 1, bytes.size() - at);
        Send(Bytes(bytes.begin() + std::ptrdiff_t(at), bytes.begin() + std::ptrdiff_t(at + n)));
        at += n;
        ++k;
    }
    return *this;
}

PeerScript& PeerScript::Close() {
    steps.push_back({Step::Kind::Close, {}});
    return *this;
}

PeerScript& PeerScript::Reset() {
    steps.push_back({Step::Kind::Reset, {}});
    return *this;
}

// Serve never leaves the stalled state, so steps added after this one are not played.
PeerScript& PeerScript::Stall() {
    steps.push_back({Step::Kind::Stall, {}});
    return *this;
}

// ---- the synthetic server ------------------------------------------------------------------------

float SyntheticValue(double t) { return float(std::sin(2 * std::numbers::pi * t)); }

// An empty result means the request is too short or of another kind; Serve then queues no answer.
Bytes SyntheticAnswer(std::span<const std::uint8_t> request, const SyntheticRecord& record) {
    if (request.size() < kPacketHeaderSize) return {};
    const std::uint32_t tag = ReadU32(request.data() + 4);
    if (tag == ARCH_LIST_REQUEST && request.size() >= kListRequestSize) {
        std::vector<ArchiveSignalInfo> records;
        for (const std::string& channel : record.channels) {
            ArchiveSignalInfo info;
            info.name = channel;
            info.start = 1359698400;  // 2013-02-01 06:00 UTC
            info.duration = 3600.0;
            info.frequency = record.frequency;
            records.push_back(info);
        }
        return ListReplyPacket(ReadU32(request.data() + 8), std::int32_t(records.size()), records);
    }
    if (tag != ARCH_SIGNAL_REQUEST || request.size() < kSignalRequestSize) return {};

    const ArchiveSignalInfo asked = FromRecord(
        ArchiveSignalRecord::Read(std::span<const std::uint8_t, kRecordSize>(request.data() + kRecordOffset, kRecordSize)));
    // The header repeats the signal as asked, with the record's own frequency and format in place
    // of the request's.
    ArchiveSignalInfo info = asked;
    info.frequency = record.frequency;
    info.format = "f2";
    const bool averaged = asked.averageMean || asked.averageRms || asked.averageMax || asked.averageMin;
    // Seconds between values: an averaged request with interval 0.5 gets one value per half
    // second, so 10 s give 20; a plain one at 100 Hz gets 1000.
    const double step = averaged && asked.interval > 0 ? asked.interval : 1.0 / record.frequency;
    std::size_t count = 0;
    // A zero, negative, infinite or NaN duration leaves count at 0, and the answer is the header
    // alone. The limit is applied before the cast, so a huge quotient cannot overflow. The 1e-9
    // saves a value that rounding would lose: 0.3 / 0.1 comes out just below 3 and still counts 3.
    if (asked.duration > 0 && std::isfinite(asked.duration))
        count = std::size_t(std::min(double(record.maxValues), std::floor(asked.duration / step + 1e-9)));
    Bytes answer = SignalHeaderPacket(std::int64_t(count), info);
    std::vector<float> block;
    for (std::size_t i = 0; i < count;) {
        // With blocks of 1000, 2500 values go out as 1000, 1000 and 500.
        const std::size_t n = std::min({record.blockValues, count - i, std::size_t(65535)});
        block.resize(n);
        // Time runs on from i, so the sine continues across block borders.
        for (std::size_t k = 0; k < n; ++k) block[k] = SyntheticValue(double(i + k) * step);
        const Bytes packet = SignalDataPacket(block);
        answer.insert(answer.end(), packet.begin(), packet.end());
        i += n;
    }
    return answer;
}

// ---- the peer ------------------------------------------------------------------------------------

struct ArchivePeer::Connection {
    // Index of this connection in connections_, and the number held_ and onPacket use.
    std::size_t number = 0;
    int fd = -1;
    // A copy made at accept, so SetScript does not disturb a script being played and Serve can
    // read it without the lock.
    PeerScript script;
    // Only grows; framed marks the position in it instead of bytes being removed.
    Bytes received;
    std::size_t framed = 0;  // how much of received was cut into packets
    std::vector<Bytes> packets;
    std::vector<RelayFrameSeen> frames;
    bool ended = false;
};

ArchivePeer::ArchivePeer(PeerScript script, Options options)
    : scripted_(true), script_(std::move(script)), options_(std::move(options)) {
    // Called from the body, when all members exist, because it starts a thread that uses them.
    Listen();
}

ArchivePeer::ArchivePeer(SyntheticRecord record, Options options) : record_(std::move(record)), options_(std::move(options)) {
    Listen();
}

ArchivePeer::~ArchivePeer() { Stop(); }

void ArchivePeer::Listen() {
    // A failure here or below leaves listener_ at -1 and starts no thread; Listening() then
    // returns false.
    if (::pipe2(stopPipe_, O_CLOEXEC | O_NONBLOCK) != 0) {
        error_ = std::strerror(errno);
        return;
    }
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        error_ = std::strerror(errno);
        return;
    }
    const int on = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    // Set before listen, because accepted sockets inherit the listener's buffer size.
    if (options_.receiveBuffer > 0)
        ::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &options_.receiveBuffer, sizeof options_.receiveBuffer);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(options_.port);
    socklen_t length = sizeof address;
    // getsockname overwrites address with the port really bound, which matters when port 0 asked
    // for a free one.
    if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(fd, 16) != 0 ||
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        // Taken before close, which may change errno.
        error_ = std::strerror(errno);
        ::close(fd);
        return;
    }
    port_ = ntohs(address.sin_port);
    listener_ = fd;
    // Started last: the loop reads listener_ without a lock.
    acceptor_ = std::thread([this] { AcceptLoop(); });
}

void ArchivePeer::AcceptLoop() {
    while (!stopping_) {
        pollfd fds[2] = {{listener_, POLLIN, 0}, {stopPipe_[0], POLLIN, 0}};
        if (::poll(fds, 2, -1) < 0) {
            if (errno == EINTR) continue;
            return;
        }
        if (fds[1].revents) return;
        if (!(fds[0].revents & POLLIN)) continue;
        // Non-blocking, so that Serve can read until nothing is left and send until the socket is
        // full without getting stuck.
        const int fd = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
        if (fd < 0) continue;
        // Turns off the delay that would merge small sends, so scripted pieces leave as they are
        // sent.
        const int on = 1;
        ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
        auto connection = std::make_shared<Connection>();
        connection->fd = fd;
        std::lock_guard<std::mutex> lock(mutex_);
        // Number, push and thread start share one lock, so the number always matches the index.
        connection->number = connections_.size();
        connection->script = script_;
        connections_.push_back(connection);
        threads_.emplace_back([this, connection] { Serve(connection); });
        changed_.notify_all();
    }
}

// The caller holds mutex_. Only complete packets are taken: if 130 bytes hold a packet of 100 and
// the start of another, framed moves to 100 and the other 30 wait for the next call.
std::vector<Bytes> ArchivePeer::TakePackets(Connection& c) {
    std::vector<Bytes> found;
    for (;;) {
        const std::size_t left = c.received.size() - c.framed;
        const std::uint8_t* at = c.received.data() + c.framed;
        const std::size_t header = options_.relay ? kRelayFrameHeaderSize : kPacketHeaderSize;
        if (left < header) break;
        const std::uint32_t size = ReadU32(at);
        // A size below the header could not be a packet, and a size of 0 would keep the loop at
        // the same place forever.
        if (size < header || size > kMaxPacketSize + kRelayFrameHeaderSize) {
            // Not a stream the peer can follow: the rest is kept as received only.
            if (options_.relay) c.frames.push_back({{}, Bytes(at, at + left), false});
            c.framed = c.received.size();
            break;
        }
        if (left < size) break;
        Bytes packet(at, at + size);
        c.framed += size;
        if (options_.relay) {
            RelayFrameSeen frame;
            std::copy(packet.begin() + 12, packet.begin() + 16, frame.target.begin());
            frame.packet.assign(packet.begin() + std::ptrdiff_t(kRelayFrameHeaderSize), packet.end());
            // The carried packet's length is checked before its size word is read, and that word
            // must equal the number of bytes carried.
            frame.valid = ReadU32(packet.data() + 4) == ARCH_RELAY_FRAME && ReadU32(packet.data() + 8) == 0 &&
                          frame.packet.size() >= kPacketHeaderSize && ReadU32(frame.packet.data()) == frame.packet.size();
            c.frames.push_back(frame);
            // A bad frame stays visible through Frames() but is neither recorded as a packet nor
            // answered.
            if (!frame.valid) continue;
            packet = frame.packet;
        }
        c.packets.push_back(packet);
        found.push_back(std::move(packet));
    }
    return found;
}

// Each turn picks the next bytes to send, sends what the socket takes, waits, then reads and cuts
// packets. One buffer is in progress at a time.
void ArchivePeer::Serve(std::shared_ptr<Connection> connection) {
    const int fd = connection->fd;
    Bytes outgoing;
    std::size_t sent = 0;
    // Several requests can arrive in one read; their answers wait here in order.
    std::deque<Bytes> answers;
    std::size_t step = 0;
    bool started = false;
    bool stalled = false;
    bool clientClosed = false;
    bool reset = false;
    auto drained = [&] { return sent >= outgoing.size(); };

    while (!stopping_ && !reset) {
        // What to send next.
        if (scripted_ && started) {
            // A step begins only when the socket has taken all bytes of the one before, so Close
            // or Reset cannot overtake a Send.
            while (drained() && !stalled && step < connection->script.steps.size()) {
                const PeerScript::Step& s = connection->script.steps[step++];
                if (s.kind == PeerScript::Step::Kind::Send) {
                    outgoing = s.bytes;
                    sent = 0;
                } else if (s.kind == PeerScript::Step::Kind::Close) {
                    ::shutdown(fd, SHUT_WR);
                } else if (s.kind == PeerScript::Step::Kind::Reset) {
                    // Lingering for zero seconds makes the close at the end send a reset instead
                    // of an orderly end.
                    const linger hard{1, 0};
                    ::setsockopt(fd, SOL_SOCKET, SO_LINGER, &hard, sizeof hard);
                    reset = true;
                    break;
                } else {
                    stalled = true;
                }
            }
        } else if (!scripted_ && drained() && !answers.empty()) {
            outgoing = std::move(answers.front());
            answers.pop_front();
            sent = 0;
        }
        if (reset) break;
        while (!drained()) {
            // A partial send resumes at sent once poll reports room. MSG_NOSIGNAL turns a vanished
            // client into an error return instead of a SIGPIPE that ends the process.
            const ssize_t n = ::send(fd, outgoing.data() + sent, outgoing.size() - sent, MSG_NOSIGNAL);
            if (n <= 0) break;
            sent += std::size_t(n);
        }
        // Tested after sending, so a client that closes right behind its request still gets one
        // attempt at the next answer.
        if (clientClosed) break;

        // A script with steps left goes on at once; held, the peer looks
        // again now and then whether it may read.
        bool reading = reading_.load();
        if (reading) {
            std::lock_guard<std::mutex> lock(mutex_);
            reading = std::find(held_.begin(), held_.end(), connection->number) == held_.end();
        }
        const bool moreSteps = scripted_ && started && !stalled && step < connection->script.steps.size();
        const short events = short((reading ? POLLIN : 0) | (drained() ? 0 : POLLOUT));
        // poll reports hang-ups even when no events are asked for, so a held connection whose
        // client left would wake it at once each time; a descriptor of -1 makes it skip the entry.
        pollfd fds[2] = {{events ? fd : -1, events, 0}, {stopPipe_[0], POLLIN, 0}};
        // No wait when the script can go on, no limit while reading, and 5 ms while held, since
        // SetReading and SetHeld wake nobody.
        const int timeout = moreSteps && drained() ? 0 : reading ? -1 : 5;
        if (::poll(fds, 2, timeout) < 0 && errno != EINTR) break;
        if (fds[1].revents) break;
        if (reading && (fds[0].revents & (POLLIN | POLLHUP | POLLERR))) {
            std::uint8_t chunk[65536];
            std::vector<Bytes> packets;
            for (;;) {
                const ssize_t n = ::recv(fd, chunk, sizeof chunk, 0);
                if (n > 0) {
                    // Locked per chunk, so WaitReceived sees progress while a long read goes on.
                    std::lock_guard<std::mutex> lock(mutex_);
                    connection->received.insert(connection->received.end(), chunk, chunk + n);
                    changed_.notify_all();
                    continue;
                }
                // EAGAIN only means that the socket is empty for now; zero bytes or another error
                // ends the connection.
                if (n == 0 || (errno != EAGAIN && errno != EINTR)) clientClosed = true;
                if (n < 0 && errno == EINTR) continue;
                break;
            }
            {
                std::lock_guard<std::mutex> lock(mutex_);
                packets = TakePackets(*connection);
            }
            // Runs without the lock, so onPacket may call Received or Packets, which take it.
            for (const Bytes& packet : packets) {
                if (options_.onPacket) options_.onPacket(connection->number, packet);
                if (scripted_) {
                    started = true;
                } else {
                    Bytes answer = SyntheticAnswer(packet, record_);
                    if (!answer.empty()) answers.push_back(std::move(answer));
                }
            }
        }
    }
    ::close(fd);
    // Marked as ended only after the close, so a successful WaitEnded means the peer's socket is
    // gone.
    std::lock_guard<std::mutex> lock(mutex_);
    connection->fd = -1;
    connection->ended = true;
    changed_.notify_all();
}

void ArchivePeer::SetScript(PeerScript script) {
    std::lock_guard<std::mutex> lock(mutex_);
    script_ = std::move(script);
}

void ArchivePeer::SetReading(bool on) { reading_ = on; }

void ArchivePeer::SetHeld(std::size_t n, bool held) {
    std::lock_guard<std::mutex> lock(mutex_);
    // Removing first keeps at most one entry per number, so one release undoes repeated holds. The
    // number may belong to a connection still to come.
    std::erase(held_, n);
    if (held) held_.push_back(n);
}

std::size_t ArchivePeer::Connections() {
    std::lock_guard<std::mutex> lock(mutex_);
    return connections_.size();
}

// Returns a copy, as the serving thread may append at any time; an unknown n gives an empty
// result.
Bytes ArchivePeer::Received(std::size_t n) {
    std::lock_guard<std::mutex> lock(mutex_);
    return n < connections_.size() ? connections_[n]->received : Bytes{};
}

std::vector<Bytes> ArchivePeer::Packets(std::size_t n) {
    std::lock_guard<std::mutex> lock(mutex_);
    return n < connections_.size() ? connections_[n]->packets : std::vector<Bytes>{};
}

std::vector<RelayFrameSeen> ArchivePeer::Frames(std::size_t n) {
    std::lock_guard<std::mutex> lock(mutex_);
    return n < connections_.size() ? connections_[n]->frames : std::vector<RelayFrameSeen>{};
}

// The condition is checked before the first wait, so a change made before the call is not missed;
// false means the limit passed.
bool ArchivePeer::WaitConnections(std::size_t count, std::chrono::milliseconds limit) {
    std::unique_lock<std::mutex> lock(mutex_);
    return changed_.wait_for(lock, limit, [&] { return connections_.size() >= count; });
}

// The index test lets a caller wait for a connection that has not been accepted yet.
bool ArchivePeer::WaitReceived(std::size_t n, std::size_t bytes, std::chrono::milliseconds limit) {
    std::unique_lock<std::mutex> lock(mutex_);
    return changed_.wait_for(lock, limit,
                             [&] { return n < connections_.size() && connections_[n]->received.size() >= bytes; });
}

bool ArchivePeer::WaitEnded(std::size_t n, std::chrono::milliseconds limit) {
    std::unique_lock<std::mutex> lock(mutex_);
    return changed_.wait_for(lock, limit, [&] { return n < connections_.size() && connections_[n]->ended; });
}

void ArchivePeer::Stop() {
    // Only the first call does the work, so the destructor may follow an explicit Stop. The
    // recorded connections stay readable afterwards.
    if (stopping_.exchange(true)) return;
    if (stopPipe_[1] >= 0) {
        const char byte = 1;
        [[maybe_unused]] const ssize_t n = ::write(stopPipe_[1], &byte, 1);
    }
    // Joined first, so that no new serving thread can be added after the list is taken.
    if (acceptor_.joinable()) acceptor_.join();
    std::vector<std::thread> threads;
    {
        // The threads are joined outside the lock, because Serve needs it to finish; joining under
        // it would deadlock.
        std::lock_guard<std::mutex> lock(mutex_);
        threads.swap(threads_);
    }
    for (std::thread& t : threads) t.join();
    // Closed only after the joins, since the threads were polling these descriptors.
    if (listener_ >= 0) ::close(listener_);
    listener_ = -1;
    for (int& fd : stopPipe_)
        if (fd >= 0) ::close(fd), fd = -1;
}

}  // namespace orv::archive::testing
