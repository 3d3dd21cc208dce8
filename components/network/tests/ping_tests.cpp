// The ping component through its plugin: what it puts out for a host that
// answers and for each way a request fails, a pulse while it is busy, a
// stop or a close during a request. Only the loopback is pinged for real;
// the other hosts are channels of the tests' own, through the ICMP layer's seam.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <mutex>
#include <regex>
#include <string>
#include <vector>

#include "archive_client_testing.h"
#include "framework/protocol.h"
#include "framework/testing/harness.h"
#include "platform/icmp/channel.h"
#include "platform/icmp/message.h"

using namespace orv::proto;
using namespace std::chrono_literals;
using orv::com::Variant;
using archive_client_test::PumpUntil;

namespace {

// Expected on pin 2, compared byte for byte, when a pulse comes while a request is still running.
constexpr const char* kBusy = "Внимание, выполняется предыдущий запрос! Ждите...";

// Pin 1 takes the pulse, pin 2 gives the text and pin 3 the result flag. The host is set before
// the run starts, so the first pulse already has it.
struct PingBench : orv::testing::ComponentBench {
    explicit PingBench(const std::string& host = "127.0.0.1") : ComponentBench("ORVPing") {
        // A component that did not load is left unwired, so each test asserts ok() before it uses
        // the bench.
        if (!ok()) return;
        feed(1, OUT_BOOL, VALUE_INT);
        capture(2, IN_STRING, VALUE_TEXT);
        capture(3, IN_BOOL, VALUE_INT);
        put("Host", Variant(host));
        run(true);
    }
    void Pulse(std::int32_t v = 1) { pushInt(1, v); }
    // Waits on pin 3 because the busy text goes out on pin 2 without a result. It returns at once
    // if an earlier result is still in the list, so a test with several requests on one bench has
    // to count results instead.
    bool WaitResult() { return PumpUntil([&] { return !sent(3).empty(); }); }
    std::string Text() const { return sent(3).empty() ? std::string() : sent(3).back().text; }
    // -1 means no result yet, apart from the 0 of a failure and the 1 of an answer.
    int Result() const { return sent(3).empty() ? -1 : sent(3).back().value; }
};

// A channel of the test's own: what it does with a request is the test's to say.
struct Wire {
    // Answer replies at once, Held replies once Release is called, and Silent waits out the
    // deadline or a stop. The other three fail at a single call.
    enum class Mode { Answer, Silent, SendFails, ShortSend, ReceiveFails, Held };
    // Atomic because the test sets it while the channel may read it from the component's worker;
    // the same goes for the count below.
    std::atomic<Mode> mode{Mode::Answer};
    std::atomic<int> opened{0};
    std::mutex mutex;
    // The _any kind is needed for the wait that takes a stop token, which std::condition_variable
    // does not offer.
    std::condition_variable_any changed;
    bool released = false;
    std::vector<std::vector<std::uint8_t>> sent;

    // The flag is set under the mutex so that a waiter cannot miss it between its check and its
    // sleep. It stays set, so later Held requests are answered without waiting.
    void Release() {
        std::lock_guard lock(mutex);
        released = true;
        changed.notify_all();
    }

    struct Channel final : orv::icmp::EchoChannel {
        explicit Channel(Wire& w) : wire(w) {}
        bool withIpHeader() const override { return false; }
        std::uint16_t identifier(std::uint16_t offered) const override { return offered; }
        // Keeps a copy of the request for the test, then builds the reply from the same bytes with
        // only the type changed, so identifier and sequence number match. This happens before the
        // failure modes return, so failed sends are recorded too.
        long send(std::span<const std::uint8_t> m, std::uint32_t to) override {
            {
                std::lock_guard lock(wire.mutex);
                wire.sent.emplace_back(m.begin(), m.end());
            }
            from = to;
            reply.assign(m.begin(), m.end());
            reply[0] = orv::icmp::kEchoReply;
            if (wire.mode == Mode::SendFails) return -1;  // EPERM
            // Fewer bytes than were given; the 5 turns up in the text the component puts out.
            if (wire.mode == Mode::ShortSend) return 5;
            return long(m.size());
        }
        orv::icmp::Arrival receive(std::span<std::uint8_t> buffer, orv::icmp::Deadline deadline,
                                   std::stop_token stop) override {
            // The 113 is the error number that the component's text must repeat.
            if (wire.mode == Mode::ReceiveFails) return {orv::icmp::Arrival::Failed, 0, 0, 113};
            std::unique_lock lock(wire.mutex);
            // The wait gives up the mutex while it sleeps, which lets Release take it. Its value
            // is that of the predicate, so a deadline or a stop before the release gives false.
            const bool answer = wire.mode == Mode::Answer ||
                                (wire.mode == Mode::Held &&
                                 wire.changed.wait_until(lock, stop, deadline, [&] { return wire.released; }));
            if (!answer) {
                // The predicate is never true, so only the deadline or a stop ends this wait. A
                // Held request that gets here has already waited above and falls through.
                if (wire.mode == Mode::Silent) wire.changed.wait_until(lock, stop, deadline, [] { return false; });
                // The token tells the two endings apart: a stop was asked for, or the deadline
                // passed.
                return {stop.stop_requested() ? orv::icmp::Arrival::Stopped : orv::icmp::Arrival::TimedOut};
            }
            std::copy(reply.begin(), reply.end(), buffer.begin());
            return {orv::icmp::Arrival::Datagram, reply.size(), from};
        }
        Wire& wire;
        std::vector<std::uint8_t> reply;
        std::uint32_t from = 0;
    };

    // Channels keep a reference to this Wire, so it must outlive them; the tests declare it before
    // the seam and the bench, which are then destroyed first. The count goes up before the channel
    // exists, and tests use it to see that a request has begun.
    orv::icmp::ChannelFactory factory() {
        return [this] {
            ++opened;
            return orv::icmp::Opened{std::make_unique<Channel>(*this)};
        };
    }
};

// Opens a real channel just to see whether it can be had, and drops it at once.
bool SystemLetsUsPing() { return orv::icmp::OpenSystemChannel().channel != nullptr; }

// No factory is put in the seam here, so the request goes through the system's own socket.
TEST(Ping, TheLoopbackAnswersWithItsRoundTripTime) {
    if (!SystemLetsUsPing()) GTEST_SKIP() << "no ICMP socket may be opened here";
    for (const char* host : {"127.0.0.1", "localhost"}) {
        SCOPED_TRACE(host);
        PingBench ping(host);
        ASSERT_TRUE(ping.ok()) << ping.error();
        ping.Pulse();
        ASSERT_TRUE(ping.WaitResult());
        EXPECT_EQ(ping.Result(), 1);
        // The time differs from run to run, so only the form of the text is checked.
        EXPECT_TRUE(std::regex_match(
            ping.Text(), std::regex(std::string("Round-trip travel time to ") + host + " was [0-9]+ milliseconds\\.")))
            << ping.Text();
        ASSERT_EQ(ping.sent(2).size(), 1u);
        EXPECT_EQ(ping.sent(2)[0].text, ping.Text());
        EXPECT_EQ(ping.sent(2)[0].valueType, VALUE_TEXT);  // a text, not the integer 0
    }
}

// One Wire serves all the cases and changes its mode between them, while each case has a new
// bench, so the output lists start empty.
TEST(Ping, EachFailureSaysWhatFailedAndGivesZero) {
    const std::string longName(10'000, 'h');
    struct Case {
        const char* what;
        std::string host;
        Wire::Mode mode;
        std::string text;
    } const cases[] = {
        {"a name that does not resolve", "no.such.host.invalid", Wire::Mode::Answer,
         "Could not get no.such.host.invalid IP address."},
        {"an IPv6-only name", "::1", Wire::Mode::Answer, "Could not get ::1 IP address."},
        {"a name of 10,000 characters", longName, Wire::Mode::Answer, "Could not get " + longName + " IP address."},
        {"a failing send", "127.0.0.1", Wire::Mode::SendFails, "The sendto() function returned a socket error."},
        {"a short send", "127.0.0.1", Wire::Mode::ShortSend, "Wrong number of bytes sent: 5"},
        {"a failing receive", "127.0.0.1", Wire::Mode::ReceiveFails, "Socket Error from recvfrom(): 113"},
        {"a host that never answers", "127.0.0.1", Wire::Mode::Silent, "The waiting time interval is exceeded. Was > 2000"},
    };
    Wire wire;
    orv::icmp::ScopedChannelFactory seam(wire.factory());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        wire.mode = c.mode;
        PingBench ping(c.host);
        ASSERT_TRUE(ping.ok()) << ping.error();
        const auto start = std::chrono::steady_clock::now();
        ping.Pulse();
        ASSERT_TRUE(ping.WaitResult());
        EXPECT_EQ(ping.Result(), 0);
        EXPECT_EQ(ping.Text(), c.text);
        ASSERT_EQ(ping.sent(2).size(), 1u);
        EXPECT_EQ(ping.sent(2)[0].text, c.text);
        // The clock was started before the pulse, so the measured time covers the whole wait; a
        // shorter one would mean the component gave up early.
        if (c.mode == Wire::Mode::Silent) {
            EXPECT_GE(std::chrono::steady_clock::now() - start, 2000ms);
        }
    }
    // Without the rights to a socket.
    orv::icmp::ScopedChannelFactory noRights([] { return orv::icmp::NoRights(); });
    PingBench ping;
    ASSERT_TRUE(ping.ok()) << ping.error();
    ping.Pulse();
    ASSERT_TRUE(ping.WaitResult());
    EXPECT_EQ(ping.Result(), 0);
    EXPECT_EQ(ping.Text(), "Could not create a RAW socket.");
}

TEST(Ping, TheRequestIsTwelveBytesWhoseWordsSumToAllOnes) {
    Wire wire;
    orv::icmp::ScopedChannelFactory seam(wire.factory());
    PingBench ping;
    ASSERT_TRUE(ping.ok()) << ping.error();
    for (int i = 0; i < 20; ++i) {
        ping.Pulse();
        // Waits for one result more than in the round before. A pulse sent earlier would be
        // answered with the busy text and leave fewer than twenty requests.
        ASSERT_TRUE(PumpUntil([&] { return ping.sent(3).size() == std::size_t(i + 1); }));
    }
    // The worker writes this list under the same mutex.
    std::lock_guard lock(wire.mutex);
    ASSERT_EQ(wire.sent.size(), 20u);
    std::vector<std::uint32_t> ids;
    for (const auto& m : wire.sent) {
        ASSERT_EQ(m.size(), 12u);
        // Type 8 with code 0 is an ICMP echo request.
        EXPECT_EQ(m[0], 8);
        EXPECT_EQ(m[1], 0);
        // The sum takes in the checksum field itself, so a right checksum brings the total to all
        // ones, which is how a receiver tests a message.
        EXPECT_EQ(orv::icmp::OnesComplementSum(m), 0xFFFF);
        // Packs identifier and sequence number into one word: bytes 0, 1, 0, 2 become 0x00010002.
        // Two requests clash only if both parts are equal.
        ids.push_back((std::uint32_t(m[4]) << 24) | (m[5] << 16) | (m[6] << 8) | m[7]);
    }
    // Each request has an identifier and a sequence number of its own.
    std::sort(ids.begin(), ids.end());
    // Sorting put equal values side by side, so a search for neighbours finds any repeat.
    EXPECT_EQ(std::adjacent_find(ids.begin(), ids.end()), ids.end());
}

TEST(Ping, APulseWhileBusySaysSoAndStartsNothing) {
    Wire wire;
    wire.mode = Wire::Mode::Held;
    orv::icmp::ScopedChannelFactory seam(wire.factory());
    PingBench ping;
    ASSERT_TRUE(ping.ok()) << ping.error();
    ping.Pulse();
    // Once the channel is opened the first request is under way, and Held keeps it there until the
    // release.
    ASSERT_TRUE(PumpUntil([&] { return wire.opened == 1; }));
    ping.Pulse();
    // Checked with no pumping in between: the busy text has to be out before the pulse returns.
    ASSERT_EQ(ping.sent(2).size(), 1u);
    EXPECT_EQ(ping.sent(2)[0].text, kBusy);
    EXPECT_TRUE(ping.sent(3).empty());
    // With the switch off nothing is said; values other than 1 are no pulse.
    ping.put("message", Variant(false));
    ping.Pulse();
    ping.Pulse(2);
    ping.Pulse(0);
    EXPECT_EQ(ping.sent(2).size(), 1u);

    wire.Release();
    ASSERT_TRUE(ping.WaitResult());
    EXPECT_EQ(ping.Result(), 1);
    // Still one channel: the pulses that came while busy were dropped, not queued for later.
    EXPECT_EQ(wire.opened, 1);
    EXPECT_EQ(ping.sent(3).size(), 1u);
}

TEST(Ping, OnlyAPulseOfOneWhileRunningStartsARequest) {
    Wire wire;
    orv::icmp::ScopedChannelFactory seam(wire.factory());
    PingBench ping;
    ASSERT_TRUE(ping.ok()) << ping.error();
    ping.Pulse(2);
    ping.Pulse(-1);
    ping.run(false);
    ping.Pulse(1);
    // A condition that is never met just pumps messages for 50 ms, which gives a wrongly started
    // request time to show itself.
    PumpUntil([] { return false; }, 50ms);
    EXPECT_EQ(wire.opened, 0);
    EXPECT_TRUE(ping.sent(3).empty());
}

TEST(Ping, AStopDuringARequestPutsNothingOutAndTheNextRunPingsAgain) {
    Wire wire;
    wire.mode = Wire::Mode::Held;
    orv::icmp::ScopedChannelFactory seam(wire.factory());
    PingBench ping;
    ASSERT_TRUE(ping.ok()) << ping.error();
    ping.Pulse();
    ASSERT_TRUE(PumpUntil([&] { return wire.opened == 1; }));
    ping.run(false);
    // The answer is let go after the stop, so a result that arrives late has to be dropped and not
    // put out.
    wire.Release();
    PumpUntil([] { return false; }, 100ms);
    EXPECT_TRUE(ping.sent(2).empty());
    EXPECT_TRUE(ping.sent(3).empty());

    // The request ended all the same: the next run's pulse is no longer "busy".
    ping.run(true);
    // The release above still holds, so this second Held request is answered straight away.
    ping.Pulse();
    ASSERT_TRUE(ping.WaitResult());
    EXPECT_EQ(ping.Result(), 1);
    EXPECT_EQ(wire.opened, 2);
}

TEST(Ping, AClosingComponentEndsItsRequestAtOnce) {
    Wire wire;
    wire.mode = Wire::Mode::Silent;
    orv::icmp::ScopedChannelFactory seam(wire.factory());
    // Held by pointer so that the test can destroy the bench itself while the Wire and the seam
    // are still there.
    auto ping = std::make_unique<PingBench>();
    ASSERT_TRUE(ping->ok()) << ping->error();
    ping->Pulse();
    ASSERT_TRUE(PumpUntil([&] { return wire.opened == 1; }));
    const auto start = std::chrono::steady_clock::now();
    ping.reset();  // closes the component: its worker is asked to end and waited for
    EXPECT_LT(std::chrono::steady_clock::now() - start, 1500ms);  // not the 2 s of the request
    // Pumps on for a moment, so that a message the worker left behind is handled within this test.
    PumpUntil([] { return false; }, 20ms);
}

TEST(Ping, TheHostSetWhileRunningIsTheOnePinged) {
    Wire wire;
    orv::icmp::ScopedChannelFactory seam(wire.factory());
    PingBench ping("no.such.host.invalid");
    ASSERT_TRUE(ping.ok()) << ping.error();
    EXPECT_EQ(ping.get("Host"), Variant(std::string("no.such.host.invalid")));
    ping.put("Host", Variant(std::string("localhost")));
    ping.Pulse();
    ASSERT_TRUE(ping.WaitResult());
    // Finding the text at position 0 means it starts so; the time that follows cannot be foretold.
    EXPECT_EQ(ping.Text().rfind("Round-trip travel time to localhost was ", 0), 0u) << ping.Text();
}

}  // namespace
