/*
 * Runs whole probes, mostly against a wire held in memory, and where the system permits it against
 * the real loopback. A scoped factory replaces the way Echo opens its channel, so a test decides
 * which datagrams come back, in what order and from which address. The channels log what they
 * took, which lets a test tell a reply that was passed over from one that was never read. Probes
 * run on threads of their own where a test has to act during the wait, and their outcomes are read
 * only after the join.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/icmp/channel.h"
#include "platform/icmp/message.h"
#include "platform/icmp/probe.h"

using namespace orv::icmp;
using namespace std::chrono_literals;
using Bytes = std::vector<std::uint8_t>;

namespace {

constexpr std::uint32_t kLoopback = 0x7F000001;

// A wire of the test's own that all its channels listen on, as raw sockets
// do: every datagram put on it reaches every open channel. What a request
// brings back is the test's to say (by default, nothing).
class Wire {
public:
    // The address travels beside the bytes, as a socket reports it, and need not agree with any
    // IPv4 header inside them.
    struct Datagram {
        Bytes bytes;
        std::uint32_t from = kLoopback;
    };
    // For each request sent: the datagrams every channel then hears.
    std::function<std::vector<Datagram>(const Bytes& request, std::uint32_t to)> answer;
    // Set this and answer before a probe starts; the mutex does not cover them.
    bool withIpHeader = false;

    // The returned function keeps a pointer to this wire, so the wire must outlive both the
    // factory and the channels it opened.
    ChannelFactory factory() {
        return [this] {
            auto c = std::make_unique<Channel>(*this);
            // The lock comes after the channel is built because the constructor takes the same
            // mutex, which is not recursive.
            std::lock_guard lock(mutex_);
            channels_.push_back(c.get());
            return Opened{std::move(c)};
        };
    }
    // Each channel gets a copy of its own, so one probe's reading takes nothing from another. A
    // channel opened later does not hear the datagram.
    void put(const Datagram& d) {
        std::lock_guard lock(mutex_);
        for (Channel* c : channels_) c->queue.push_back(d);
        arrived_.notify_all();
    }
    // Datagrams each channel took from the wire, oldest first, by channel.
    std::vector<std::vector<Bytes>> taken() {
        std::lock_guard lock(mutex_);
        return taken_;
    }
    int sends() {
        std::lock_guard lock(mutex_);
        return sends_;
    }
    // Gives up after 60 s without saying so; the caller has to check what it waited for.
    void waitForSends(int n) {
        std::unique_lock lock(mutex_);
        arrived_.wait_for(lock, 60s, [&] { return sends_ >= n; });
    }
    int waiting() {
        std::lock_guard lock(mutex_);
        return waiting_;
    }

private:
    struct Channel final : EchoChannel {
        explicit Channel(Wire& w) : wire(w) {
            std::lock_guard lock(wire.mutex_);
            // The index is a place in taken_, which only grows, and not in channels_, which
            // shrinks as channels close. The log of a closed channel can therefore still be read
            // after its probe has ended.
            index = wire.taken_.size();
            wire.taken_.emplace_back();
        }
        // Leaves the list under the lock, so that put never reaches a channel that is gone.
        ~Channel() override {
            std::lock_guard lock(wire.mutex_);
            std::erase(wire.channels_, this);
        }
        bool withIpHeader() const override { return wire.withIpHeader; }
        std::uint16_t identifier(std::uint16_t offered) const override { return offered; }
        long send(std::span<const std::uint8_t> message, std::uint32_t to) override {
            const Bytes request(message.begin(), message.end());
            // The answer runs without the wire's mutex. A test's answer may take a lock of its
            // own, and that test may hold the same lock while it calls put; holding the mutex here
            // would let the two threads block each other.
            std::vector<Datagram> replies = wire.answer ? wire.answer(request, to) : std::vector<Datagram>{};
            {
                std::lock_guard lock(wire.mutex_);
                // Counted only after the answer has returned, so when waitForSends(n) sees its
                // count, whatever the answers recorded for those n requests is there.
                ++wire.sends_;
                wire.arrived_.notify_all();
            }
            // The replies are queued before the probe first calls receive; they wait in the queue
            // and are not lost.
            for (const Datagram& d : replies) wire.put(d);
            return long(message.size());
        }
        Arrival receive(std::span<std::uint8_t> buffer, Deadline deadline, std::stop_token stop) override {
            std::unique_lock lock(wire.mutex_);
            ++wire.waiting_;
            // The wait yields the state of the queue: a datagram already there is handed over even
            // if a stop was requested or the deadline has passed. False means an empty queue, and
            // the stop token then tells a stop from a timeout.
            const bool got = wire.arrived_.wait_until(lock, stop, deadline, [&] { return !queue.empty(); });
            --wire.waiting_;
            if (!got) return {stop.stop_requested() ? Arrival::Stopped : Arrival::TimedOut};
            Datagram d = std::move(queue.front());
            queue.pop_front();
            wire.taken_[index].push_back(d.bytes);
            // A datagram larger than the buffer is cut to fit, while the log above keeps it whole.
            const std::size_t n = std::min(d.bytes.size(), buffer.size());
            std::copy_n(d.bytes.begin(), n, buffer.begin());
            return {Arrival::Datagram, n, d.from};
        }
        Wire& wire;
        std::size_t index = 0;
        std::deque<Datagram> queue;
    };

    // Guards the lists, the counters and every channel's queue.
    std::mutex mutex_;
    // Signals both sends and datagrams, so each waiter checks a condition of its own and every
    // notice goes to all. The _any kind is needed for the wait that takes a stop token.
    std::condition_variable_any arrived_;
    std::vector<Channel*> channels_;
    std::vector<std::vector<Bytes>> taken_;
    int sends_ = 0;
    int waiting_ = 0;
};

// Works on a copy and changes the type alone, so identifier, sequence number and body stay those
// of the request; the checksum is not renewed.
Bytes AsReply(Bytes request) {
    request[0] = kEchoReply;
    return request;
}
// Big-endian, as on the wire: bytes 0x12 and 0x34 give 0x1234. The message must hold at least its
// 8-byte header.
std::uint16_t IdOf(const Bytes& m) { return std::uint16_t((m[4] << 8) | m[5]); }
std::uint16_t SeqOf(const Bytes& m) { return std::uint16_t((m[6] << 8) | m[7]); }

// The channel opened for the question is dropped again at the end of the expression.
bool SystemLetsUsProbe() { return OpenSystemChannel().channel != nullptr; }

}  // namespace

TEST(IcmpProbe, OnlyTheEchoReplyFromTheTargetWithItsIdentifierAndSequenceEndsTheWait) {
    Wire wire;
    wire.answer = [](const Bytes& request, std::uint32_t to) {
        Bytes otherId = AsReply(request);
        // One bit is enough: an identifier of 0x1234 becomes 0x1235 while everything else still
        // matches.
        otherId[5] ^= 1;
        Bytes otherSeq = AsReply(request);
        otherSeq[7] ^= 1;
        Bytes unreachable = AsReply(request);
        // Type 3 is destination unreachable. Identifier and sequence number still match, so only
        // the type can rule it out.
        unreachable[0] = 3;
        return std::vector<Wire::Datagram>{
            {request, to},                // our own request, as a raw socket on the loopback hears it
            {otherId, to},                // another program's reply
            {otherSeq, to},               // an earlier request's reply
            {AsReply(request), to + 1},   // the right message from another address
            {unreachable, to},            // an ICMP error
            {{1, 2, 3}, to},              // not ICMP at all
            {AsReply(request), to},       // the one
        };
    };
    // Declared after the wire and so destroyed before it, as its factory points to the wire.
    ScopedChannelFactory seam(wire.factory());
    const EchoOutcome outcome = Echo("127.0.0.1", EchoOptions{60s, {}});
    EXPECT_EQ(outcome.status, EchoStatus::Replied);
    const auto taken = wire.taken();
    ASSERT_EQ(taken.size(), 1u);
    // Six passed over and the seventh accepted; a lower count would mean that one of the six had
    // ended the wait.
    EXPECT_EQ(taken[0].size(), 7u);
    EXPECT_EQ(IdOf(taken[0].back()), outcome.identifier);
    EXPECT_EQ(SeqOf(taken[0].back()), outcome.sequence);
    EXPECT_EQ(outcome.target.address, kLoopback);

    // Without the last one the probe waits out its deadline.
    wire.answer = [](const Bytes& request, std::uint32_t to) {
        return std::vector<Wire::Datagram>{{request, to}, {AsReply(request), to + 1}};
    };
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(Echo("127.0.0.1", EchoOptions{200ms, {}}).status, EchoStatus::TimedOut);
    // Only the lower bound is checked, since a busy machine may return late.
    EXPECT_GE(std::chrono::steady_clock::now() - start, 200ms);
}

TEST(IcmpProbe, ARawSocketsDatagramsAreReadBehindTheirIpv4Header) {
    Wire wire;
    wire.withIpHeader = true;
    wire.answer = [](const Bytes& request, std::uint32_t to) {
        Bytes d(20, 0);
        d[0] = 0x45;
        const Bytes reply = AsReply(request);
        // 20 + 8 = 28 with the empty body, so the high byte of the total length stays zero. The
        // source address in the header is zero too: the probe has to match the address the channel
        // reports.
        d[3] = std::uint8_t(20 + reply.size());
        d[9] = kIpProtocolIcmp;
        d.insert(d.end(), reply.begin(), reply.end());
        // The bare message first: behind a raw socket it does not read as a datagram.
        return std::vector<Wire::Datagram>{{reply, to}, {d, to}};
    };
    ScopedChannelFactory seam(wire.factory());
    EXPECT_EQ(Echo("127.0.0.1", EchoOptions{60s, {}}).status, EchoStatus::Replied);
    // The bare reply was read and passed over, then the full datagram was accepted.
    EXPECT_EQ(wire.taken()[0].size(), 2u);
}

TEST(IcmpProbe, TwoProbesAtOnceEachTakeOnlyTheirOwnReply) {
    // Both channels hear both replies, and each hears the other's first.
    Wire wire;
    std::mutex held;
    std::vector<Bytes> requests;
    wire.answer = [&](const Bytes& request, std::uint32_t) {
        std::lock_guard lock(held);
        requests.push_back(request);
        return std::vector<Wire::Datagram>{};
    };
    ScopedChannelFactory seam(wire.factory());
    EchoOutcome a, b;
    std::thread first([&] { a = Echo("127.0.0.1", EchoOptions{60s, {}}); });
    std::thread second([&] { b = Echo("127.0.0.1", EchoOptions{60s, {}}); });
    // Both channels are open and both requests recorded from here on, so each channel hears both
    // replies.
    wire.waitForSends(2);
    {
        std::lock_guard lock(held);
        ASSERT_EQ(requests.size(), 2u);
        // The later request is answered first: its probe ends on the first datagram, while the
        // other must pass that one over to reach its own.
        wire.put({AsReply(requests[1])});
        wire.put({AsReply(requests[0])});
    }
    first.join();
    second.join();
    EXPECT_EQ(a.status, EchoStatus::Replied);
    EXPECT_EQ(b.status, EchoStatus::Replied);
    EXPECT_NE(a.identifier, b.identifier);
    for (const auto& taken : wire.taken()) {
        ASSERT_FALSE(taken.empty());
        // Whoever took its own reply first ended there; the other passed one over.
        const Bytes& last = taken.back();
        EXPECT_TRUE((IdOf(last) == a.identifier && SeqOf(last) == a.sequence) ||
                    (IdOf(last) == b.identifier && SeqOf(last) == b.sequence));
    }
    const auto taken = wire.taken();
    // One datagram for the probe answered first and two for the other.
    EXPECT_EQ(taken[0].size() + taken[1].size(), 3u);
}

TEST(IcmpProbe, AStopRequestEndsTheWaitAtOnce) {
    // The system's own socket, whose request never leaves: the wait is the socket's.
    if (!SystemLetsUsProbe()) GTEST_SKIP() << "no ICMP socket may be opened here";
    struct Mute final : EchoChannel {
        std::unique_ptr<EchoChannel> real = OpenSystemChannel().channel;
        bool withIpHeader() const override { return real->withIpHeader(); }
        std::uint16_t identifier(std::uint16_t o) const override { return real->identifier(o); }
        // Claims the full size, so the probe takes the request as sent and goes on to wait for a
        // reply that cannot come.
        long send(std::span<const std::uint8_t> m, std::uint32_t) override { return long(m.size()); }
        Arrival receive(std::span<std::uint8_t> b, Deadline d, std::stop_token s) override {
            return real->receive(b, d, s);
        }
    };
    ScopedChannelFactory seam([] { return Opened{std::make_unique<Mute>()}; });
    std::stop_source stop;
    EchoOutcome outcome;
    // With a deadline of 600 s, a quick end can only come from the stop.
    std::thread probe([&] { outcome = Echo("127.0.0.1", EchoOptions{600s, {}}, stop.get_token()); });
    std::this_thread::sleep_for(50ms);  // most likely in the wait by now; a stop before it ends it too
    stop.request_stop();
    probe.join();
    EXPECT_EQ(outcome.status, EchoStatus::Stopped);

    // A stop asked before the look-up of a name ends the probe as well.
    std::stop_source early;
    early.request_stop();
    EXPECT_EQ(Echo("localhost", EchoOptions{600s, {}}, early.get_token()).status, EchoStatus::Stopped);
    EXPECT_EQ(IsHostUnreachable("localhost", early.get_token()), 1);
}

TEST(IcmpProbe, WithoutTheRightsToASocketEveryHostIsUnreachable) {
    ScopedChannelFactory seam([] { return NoRights(); });
    // The yes-or-no probe folds the reason into 1; Echo, on the next line, keeps it apart.
    EXPECT_EQ(IsHostUnreachable("127.0.0.1"), 1);
    EXPECT_EQ(Echo("127.0.0.1", EchoOptions{}).status, EchoStatus::NoRights);
}

TEST(IcmpProbe, NamesThatGiveNoIpv4AddressFailAtOnce) {
    std::string nul("127.0.0.1\0.example", 18);
    const std::string names[] = {"",
                                 "no.such.host.invalid",
                                 "NO.SUCH.HOST.INVALID.",
                                 "::1",  // IPv6 only
                                 std::string(10'000, 'a'),
                                 std::string(64, 'a') + ".test",
                                 "a..b",
                                 nul};
    // Nothing is sent: a channel would fail the test.
    ScopedChannelFactory seam([]() -> Opened {
        // Records the failure without ending the test; the return value then lets the probe
        // finish.
        ADD_FAILURE() << "a channel was opened";
        return NoRights();
    });
    for (const std::string& name : names) {
        // Shortened so that the name of 10,000 letters does not flood the output.
        SCOPED_TRACE(name.substr(0, 40));
        const auto start = std::chrono::steady_clock::now();
        Resolved r;
        EXPECT_EQ(ResolveIpv4(name, r), ResolveStatus::NotFound);
        EXPECT_EQ(Echo(name, EchoOptions{}).status, EchoStatus::NotResolved);
        EXPECT_EQ(IsHostUnreachable(name), 1);
        EXPECT_LT(std::chrono::steady_clock::now() - start, 30s);
    }
    // The counterpart of the refusals: a dotted quad and a local name must still resolve.
    Resolved r;
    ASSERT_EQ(ResolveIpv4("127.0.0.1", r), ResolveStatus::Resolved);
    EXPECT_EQ(r.address, kLoopback);
    EXPECT_EQ(r.officialName, "127.0.0.1");
    ASSERT_EQ(ResolveIpv4("localhost", r), ResolveStatus::Resolved);
    EXPECT_EQ(r.address, kLoopback);
}

TEST(IcmpProbe, TheLoopbackAnswers) {
    if (!SystemLetsUsProbe()) GTEST_SKIP() << "no ICMP socket may be opened here";
    EXPECT_EQ(IsHostUnreachable("127.0.0.1"), 0);
    EXPECT_EQ(IsHostUnreachable("localhost"), 0);
    const EchoOutcome outcome = Echo("127.0.0.1", EchoOptions{5s, Bytes{1, 2, 3, 4}});
    EXPECT_EQ(outcome.status, EchoStatus::Replied);
    // 8 bytes of header and 4 of body.
    EXPECT_EQ(outcome.messageBytes, 12u);
}

TEST(IcmpProbe, ManyProbesOfTheLoopbackAtOnceAllHearTheirOwnReply) {
    // Raw sockets hear every reply on the machine, so each probe passes over the others'.
    if (!SystemLetsUsProbe()) GTEST_SKIP() << "no ICMP socket may be opened here";
    // 100 exchanges in all, up to four of them at once.
    constexpr int kThreads = 4, kEach = 25;
    std::atomic<int> replied{0};
    std::vector<std::jthread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&] {
            for (int i = 0; i < kEach; ++i)
                if (Echo("127.0.0.1", EchoOptions{10s, ProbeBody()}).status == EchoStatus::Replied) ++replied;
        });
    // Destroying a jthread joins it, so the count is final when it is read below.
    threads.clear();
    EXPECT_EQ(replied.load(), kThreads * kEach);
}
