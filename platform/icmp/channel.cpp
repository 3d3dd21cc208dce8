/*
 * Opens ICMP sockets and moves echo messages over them. One channel class serves both socket
 * kinds; its raw flag decides whether an IPv4 header comes along and whose identifier the requests
 * carry. Addresses are host-order numbers at the interface and are swapped only at the socket
 * calls. Opening tries the datagram kind before the raw one, unless a process-wide factory,
 * guarded by a mutex, has been put in place.
 */
#include "platform/icmp/channel.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <linux/icmp.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <mutex>

namespace orv::icmp {

namespace {

class Fd {
public:
    explicit Fd(int fd = -1) : fd_(fd) {}
    ~Fd() {
        if (fd_ >= 0) ::close(fd_);
    }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    int get() const { return fd_; }

private:
    int fd_;
};

class SocketChannel final : public EchoChannel {
public:
    SocketChannel(int fd, bool raw, std::uint16_t own) : socket_(fd), raw_(raw), own_(own) {}

    bool withIpHeader() const override { return raw_; }
    std::uint16_t identifier(std::uint16_t offered) const override { return raw_ ? offered : own_; }

    long send(std::span<const std::uint8_t> message, std::uint32_t to) override {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(to);
        for (;;) {
            const ssize_t n = ::sendto(socket_.get(), message.data(), message.size(), MSG_NOSIGNAL,
                                       reinterpret_cast<const sockaddr*>(&address), sizeof address);
            if (n >= 0) return long(n);
            if (errno != EINTR) return -long(errno);
        }
    }

    // Each round looks at the stop, then the socket, then the clock, and only then sleeps in poll.
    // So a stop wins over waiting data, and a datagram already queued is still delivered when the
    // deadline has passed.
    Arrival receive(std::span<std::uint8_t> buffer, Deadline deadline, std::stop_token stop) override {
        // A stop request wakes the wait at once.
        Fd wake(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK));
        // Declared after wake, so it is destroyed first: its destructor waits for a callback
        // running on another thread, and the descriptor is not closed under the write. The eventfd
        // is never read, so it stays readable once written.
        std::stop_callback onStop(stop, [fd = wake.get()] {
            const std::uint64_t one = 1;
            if (fd >= 0) (void)!::write(fd, &one, sizeof one);
        });
        for (;;) {
            if (stop.stop_requested()) return {Arrival::Stopped};
            sockaddr_in from{};
            socklen_t fromLength = sizeof from;
            const ssize_t n = ::recvfrom(socket_.get(), buffer.data(), buffer.size(), MSG_DONTWAIT,
                                         reinterpret_cast<sockaddr*>(&from), &fromLength);
            if (n >= 0) return {Arrival::Datagram, std::size_t(n), ntohl(from.sin_addr.s_addr), 0};
            if (errno == EINTR) continue;
            if (errno != EAGAIN && errno != EWOULDBLOCK) return {Arrival::Failed, 0, 0, errno};

            // Rounded up, so that 0.3 ms left becomes a wait of 1 ms and not a timeout before the
            // deadline.
            const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0) return {Arrival::TimedOut};
            pollfd fds[2] = {{socket_.get(), POLLIN, 0}, {wake.get(), POLLIN, 0}};
            // Longer waits are cut into pieces, which also keeps the value within int: with 90 s
            // left, poll sleeps up to 60 s and the next round takes the other 30 s.
            const int ready = ::poll(fds, wake.get() >= 0 ? 2 : 1, int(std::min<long long>(left.count(), 60'000)));
            if (ready < 0 && errno != EINTR) return {Arrival::Failed, 0, 0, errno};
            // Anything else (data, an error to read, the stop, the time) is seen on the next round.
        }
    }

private:
    Fd socket_;
    bool raw_;
    std::uint16_t own_;
};

Opened OpenDatagram() {
    const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, IPPROTO_ICMP);
    if (fd < 0) return {nullptr, errno == EACCES || errno == EPERM, errno};
    // The kernel picks the identifier when the socket is bound to port 0.
    sockaddr_in any{};
    any.sin_family = AF_INET;
    socklen_t length = sizeof any;
    if (::bind(fd, reinterpret_cast<const sockaddr*>(&any), sizeof any) != 0 ||
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&any), &length) != 0) {
        const int error = errno;
        ::close(fd);
        return {nullptr, false, error};
    }
    return {std::make_unique<SocketChannel>(fd, false, ntohs(any.sin_port)), false, 0};
}

// If the filter cannot be set the channel is still used, so a receiver has to check the message
// type itself. The 0 passed as identifier is not used, since a raw channel returns the one
// offered.
Opened OpenRaw() {
    const int fd = ::socket(AF_INET, SOCK_RAW | SOCK_CLOEXEC | SOCK_NONBLOCK, IPPROTO_ICMP);
    if (fd < 0) return {nullptr, errno == EACCES || errno == EPERM, errno};
    // Only echo replies come up (the kernel's filter holds the types left out).
    icmp_filter filter{~(1u << ICMP_ECHOREPLY)};
    (void)::setsockopt(fd, SOL_RAW, ICMP_FILTER, &filter, sizeof filter);
    return {std::make_unique<SocketChannel>(fd, true, 0), false, 0};
}

std::mutex& FactoryMutex() {
    static std::mutex m;
    return m;
}
ChannelFactory& Factory() {
    static ChannelFactory f;
    return f;
}

}  // namespace

// When both attempts fail, the caller gets the error and the rights flag of the raw one.
Opened OpenSystemChannel() {
    Opened datagram = OpenDatagram();
    if (datagram.channel) return datagram;
    return OpenRaw();
}

Opened OpenChannel() {
    // The factory is copied under the lock and called outside it, so it may itself call
    // SetChannelFactory without a deadlock, and another thread may replace it meanwhile.
    ChannelFactory factory;
    {
        std::lock_guard lock(FactoryMutex());
        factory = Factory();
    }
    return factory ? factory() : OpenSystemChannel();
}

ChannelFactory SetChannelFactory(ChannelFactory factory) {
    std::lock_guard lock(FactoryMutex());
    std::swap(Factory(), factory);
    return factory;
}

}  // namespace orv::icmp
