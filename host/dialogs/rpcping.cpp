/*
 * Finds out whether a TCP port answers on a named computer. Ping turns the name into raw socket
 * addresses through the resolver, writes its own port into each and tries them in turn with
 * Connect until one accepts, under one common deadline; the outcomes are then folded into a single
 * PingResult. PingAsync runs the same Ping on a detached thread with a copy of the pinger, so the
 * two share no state.
 */
#include "host/dialogs/rpcping.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <thread>

namespace orv::dialogs {

namespace {

enum class Outcome { Connected, Refused, TimedOut };

// Opens a non-blocking connection, waits at most timeoutMs for it and closes it again; no data is
// sent. Failures other than a time-out, such as no socket or a failed poll, count as Refused.
Outcome Connect(const TcpRpcPinger::Address& address, int timeoutMs) {
    // The copy below needs at least the family field and must not overrun sockaddr_storage.
    if (address.size() < sizeof(sa_family_t) || address.size() > sizeof(sockaddr_storage)) return Outcome::Refused;
    sockaddr_storage sa{};
    std::memcpy(&sa, address.data(), address.size());
    const int fd = ::socket(sa.ss_family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) return Outcome::Refused;
    Outcome outcome = Outcome::Refused;
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&sa), socklen_t(address.size())) == 0) {
        outcome = Outcome::Connected;
    } else if (errno == EINPROGRESS) {
        pollfd p{fd, POLLOUT, 0};
        // A negative time-out would make poll wait without end, so it is raised to 0, which looks
        // just once.
        const int ready = ::poll(&p, 1, std::max(timeoutMs, 0));
        if (ready == 0) {
            outcome = Outcome::TimedOut;
        } else if (ready > 0) {
            int error = 0;
            socklen_t len = sizeof error;
            // POLLOUT is also reported when the connection attempt failed; SO_ERROR tells the two
            // apart.
            if (::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &len) == 0 && error == 0) outcome = Outcome::Connected;
        }
    }
    ::close(fd);
    return outcome;
}

}  // namespace

TcpRpcPinger::Resolver TcpRpcPinger::SystemResolver() {
    return [](const std::string& computer) {
        std::vector<Address> out;
        addrinfo hints{};
        hints.ai_family = AF_UNSPEC;
        // Without a socket type getaddrinfo may list the same address several times, once per
        // type.
        hints.ai_socktype = SOCK_STREAM;
        addrinfo* found = nullptr;
        if (computer.empty() || ::getaddrinfo(computer.c_str(), nullptr, &hints, &found) != 0) return out;
        for (addrinfo* a = found; a; a = a->ai_next) {
            const auto* bytes = reinterpret_cast<const std::uint8_t*>(a->ai_addr);
            out.emplace_back(bytes, bytes + a->ai_addrlen);
        }
        ::freeaddrinfo(found);
        return out;
    };
}

TcpRpcPinger::Address TcpRpcPinger::Ipv4(const char* address, std::uint16_t port) {
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_port = htons(port);
    ::inet_pton(AF_INET, address, &sa.sin_addr);
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(&sa);
    return Address(bytes, bytes + sizeof sa);
}

TcpRpcPinger::TcpRpcPinger(Resolver resolver, std::uint16_t port) : resolver_(std::move(resolver)), port_(port) {}

PingResult TcpRpcPinger::Ping(const std::string& computer, int timeoutMs) const {
    std::vector<Address> addresses = resolver_ ? resolver_(computer) : std::vector<Address>{};
    if (addresses.empty()) return {false, kPingHostNotFound, kPingHostNotFoundText};
    // One deadline serves all addresses and starts after the name was resolved: with 500 ms and a
    // first address refused after 100, the second gets about 400.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(std::max(timeoutMs, 0));
    bool timedOut = false;
    for (Address& a : addresses) {
        // The endpoint mapper's port on every address the name has.
        auto* sa = reinterpret_cast<sockaddr*>(a.data());
        if (sa->sa_family == AF_INET && a.size() >= sizeof(sockaddr_in))
            reinterpret_cast<sockaddr_in*>(sa)->sin_port = htons(port_);
        else if (sa->sa_family == AF_INET6 && a.size() >= sizeof(sockaddr_in6))
            reinterpret_cast<sockaddr_in6*>(sa)->sin6_port = htons(port_);
        else
            continue;
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline -
                                                                                std::chrono::steady_clock::now());
        const Outcome o = Connect(a, int(std::max<long long>(left.count(), 0)));
        if (o == Outcome::Connected) return {true, kPingOk, kPingOkText};
        if (o == Outcome::TimedOut) timedOut = true;
    }
    // A time-out on one address outweighs refusals on the others.
    if (timedOut) return {false, kPingTimeout, kPingTimeoutText};
    return {false, kPingServerUnavailable, kPingServerUnavailableText};
}

void TcpRpcPinger::PingAsync(const std::string& computer, int timeoutMs, PingCompletion done) {
    // The worker owns copies of what it needs: the pinger may go before it ends.
    std::thread([pinger = *this, computer, timeoutMs, done = std::move(done)] {
        const PingResult result = pinger.Ping(computer, timeoutMs);
        if (done) done(result);
    }).detach();
}

}  // namespace orv::dialogs
