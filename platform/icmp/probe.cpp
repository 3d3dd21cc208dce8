/*
 * Sends one ICMP echo request to a host and waits for the matching reply. A host text is first
 * turned into an IPv4 address, directly when numeric and by the system's look-up otherwise. The
 * probe then opens a channel, sends a request with fresh ids and reads until a datagram matches or
 * the deadline, a stop or an error ends the wait. Failures travel as a status in the outcome,
 * which the outermost function reduces to 0 or 1.
 */
#include "platform/icmp/probe.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <sys/socket.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <random>
#include <string_view>
#include <thread>

#include "platform/icmp/channel.h"
#include "platform/icmp/message.h"

namespace orv::icmp {

namespace {

constexpr std::size_t kMaxNameBytes = 253;
constexpr std::size_t kMaxLabelBytes = 63;
constexpr std::size_t kReceiveBytes = 65536;

bool EqualsIgnoringCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; };
               return lower(x) == lower(y);
           });
}

// Whether the name could be one of the DNS, and is not under "invalid" (RFC 6761).
bool MayBeLookedUp(std::string_view name) {
    // One trailing dot is allowed and dropped; with two, the empty label left over fails below.
    // "a..b" is refused for the same reason and "x.INVALID" for its last label, while "invalid.x"
    // passes.
    if (!name.empty() && name.back() == '.') name.remove_suffix(1);
    if (name.empty() || name.size() > kMaxNameBytes || name.find('\0') != std::string_view::npos) return false;
    std::string_view last;
    for (std::size_t start = 0;;) {
        const std::size_t dot = name.find('.', start);
        const std::string_view label = name.substr(start, dot == std::string_view::npos ? name.npos : dot - start);
        if (label.empty() || label.size() > kMaxLabelBytes) return false;
        last = label;
        if (dot == std::string_view::npos) break;
        start = dot + 1;
    }
    return !EqualsIgnoringCase(last, "invalid");
}

bool LookUp(const std::string& host, Resolved& out) {
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_RAW;
    hints.ai_flags = AI_CANONNAME;
    addrinfo* found = nullptr;
    if (::getaddrinfo(host.c_str(), nullptr, &hints, &found) != 0 || !found) return false;
    bool ok = false;
    for (const addrinfo* a = found; a; a = a->ai_next) {
        if (a->ai_family != AF_INET || !a->ai_addr) continue;
        out.address = ntohl(reinterpret_cast<const sockaddr_in*>(a->ai_addr)->sin_addr.s_addr);
        // getaddrinfo sets the canonical name on the first entry only, so it is read from found
        // and not from a.
        out.officialName = found->ai_canonname ? found->ai_canonname : host;
        ok = true;
        break;
    }
    ::freeaddrinfo(found);
    return ok;
}

}  // namespace

ResolveStatus ResolveIpv4(const std::string& host, Resolved& out, std::stop_token stop) {
    in_addr numeric{};
    // inet_pton sees the text only up to a zero byte, so without the second test a string with
    // more behind that byte would pass as an address.
    if (::inet_pton(AF_INET, host.c_str(), &numeric) == 1 && host.find('\0') == std::string::npos) {
        out = {ntohl(numeric.s_addr), host};
        return ResolveStatus::Resolved;
    }
    if (!MayBeLookedUp(host)) return ResolveStatus::NotFound;
    if (!stop.stop_possible()) return LookUp(host, out) ? ResolveStatus::Resolved : ResolveStatus::NotFound;

    // The system's look-up cannot be interrupted: it runs on a thread of its
    // own, which a stop request leaves to finish alone.
    struct LookUpState {
        std::mutex mutex;
        std::condition_variable_any done;
        bool finished = false;
        bool found = false;
        Resolved result;
    };
    // Shared by the caller and the thread: after a stop the caller returns, and the thread can
    // still write its result here. For the same reason host is captured by value.
    auto state = std::make_shared<LookUpState>();
    std::thread([state, host] {
        Resolved r;
        const bool found = LookUp(host, r);
        std::lock_guard lock(state->mutex);
        state->found = found;
        state->result = std::move(r);
        state->finished = true;
        state->done.notify_all();
    }).detach();
    std::unique_lock lock(state->mutex);
    // wait returns the predicate's value, so a look-up that has finished by the time of a stop
    // still counts.
    if (!state->done.wait(lock, stop, [&] { return state->finished; })) return ResolveStatus::Stopped;
    if (!state->found) return ResolveStatus::NotFound;
    out = state->result;
    return ResolveStatus::Resolved;
}

ProbeIds NextProbeIds() {
    static const std::uint32_t seed = std::random_device{}();
    static std::atomic<std::uint32_t> next{seed};
    const std::uint32_t n = next.fetch_add(1);
    // Identifiers count up by one and repeat after 65536 calls; by then the upper half of n has
    // changed, so the same identifier comes with another sequence number. On the first call n
    // equals seed, the upper halves cancel, and the sequence is the low 16 bits of n * 0x9E37.
    return {std::uint16_t(n), std::uint16_t((n >> 16) ^ (seed >> 16) ^ (n * 0x9E37u))};
}

EchoOutcome Echo(const Resolved& target, const EchoOptions& options, std::stop_token stop) {
    EchoOutcome out;
    out.target = target;
    Opened opened = OpenChannel();
    if (!opened.channel) {
        out.status = opened.noRights ? EchoStatus::NoRights : EchoStatus::NoSocket;
        out.error = opened.error;
        return out;
    }
    EchoChannel& channel = *opened.channel;
    const ProbeIds ids = NextProbeIds();
    // A datagram channel answers with its own identifier, so the request and the match below must
    // both use this value and not ids.identifier.
    out.identifier = channel.identifier(ids.identifier);
    out.sequence = ids.sequence;
    const std::vector<std::uint8_t> request = EchoRequest(out.identifier, out.sequence, options.body);
    out.messageBytes = request.size();

    const long sent = channel.send(request, target.address);
    if (sent < 0) {
        out.status = EchoStatus::SendFailed;
        out.error = int(-sent);
        return out;
    }
    if (std::size_t(sent) != request.size()) {
        out.status = EchoStatus::ShortSend;
        out.error = int(sent);
        return out;
    }
    // The timeout and the round trip start after the send, so look-up and opening the socket do
    // not count. The deadline stays fixed however many foreign datagrams are skipped.
    const auto sentAt = std::chrono::steady_clock::now();
    const Deadline deadline = sentAt + options.timeout;

    std::vector<std::uint8_t> buffer(kReceiveBytes);
    for (;;) {
        const Arrival a = channel.receive(buffer, deadline, stop);
        switch (a.kind) {
        case Arrival::TimedOut: out.status = EchoStatus::TimedOut; return out;
        case Arrival::Stopped: out.status = EchoStatus::Stopped; return out;
        case Arrival::Failed:
            out.status = EchoStatus::ReceiveFailed;
            out.error = a.error;
            return out;
        case Arrival::Datagram: break;
        }
        const std::span<const std::uint8_t> datagram(buffer.data(), std::min(a.bytes, buffer.size()));
        const auto m = channel.withIpHeader() ? ReadIpv4Datagram(datagram) : ReadIcmp(datagram);
        if (!m || m->type != kEchoReply || a.from != target.address || m->identifier != out.identifier ||
            m->sequence != out.sequence)
            continue;  // someone else's, or not an echo reply: wait on
        out.status = EchoStatus::Replied;
        out.roundTrip = std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - sentAt);
        return out;
    }
}

EchoOutcome Echo(const std::string& host, const EchoOptions& options, std::stop_token stop) {
    Resolved target;
    EchoOutcome out;
    switch (ResolveIpv4(host, target, stop)) {
    case ResolveStatus::Resolved: return Echo(target, options, stop);
    case ResolveStatus::NotFound: out.status = EchoStatus::NotResolved; break;
    case ResolveStatus::Stopped: out.status = EchoStatus::Stopped; break;
    }
    return out;
}

const std::vector<std::uint8_t>& ProbeBody() {
    static const std::vector<std::uint8_t> body = [] {
        // These are 24 bytes without a terminating zero, so the whole ICMP message is 32 bytes.
        const std::string_view text = "\"Hello!\" from Asio ping.";
        return std::vector<std::uint8_t>(text.begin(), text.end());
    }();
    return body;
}

// Anything but a reply gives 1, including a name not found, missing rights and a stop.
int IsHostUnreachable(const std::string& host, std::stop_token stop) {
    const EchoOutcome outcome = Echo(host, EchoOptions{kProbeTimeout, ProbeBody()}, stop);
    return outcome.status == EchoStatus::Replied ? 0 : 1;
}

}  // namespace orv::icmp
