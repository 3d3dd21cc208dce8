// The archive client's socket set against a peer on 127.0.0.1: connecting,
// closing in order and by reset, sending more than the socket takes at once,
// being woken by another thread, and peers that misbehave.
#include <future>
#include <thread>

#include "components/network/archive_client/wsaerror.h"
#include "components/network/tests/network_testing.h"

namespace {

using namespace orv::archive;
using namespace orv::archive::testing;
using network_test::ConnectTo;
using network_test::PollUntil;
using network_test::ReplyLog;
using network_test::SendBytes;

const Bytes kRequest = BuildSignalRequest(SignalRequestInfo("Канал 1", 1359698400, 2.0, Averaging::None, 0));

bool IsClose(int code, const ArchivePollResult& r) { return code != 0 || (r.events & kEventClose) != 0; }

// A free port nobody listens on: the peer's, once it is gone.
std::uint16_t DeadPort() {
    ArchivePeer peer{PeerScript{}};
    return peer.Port();
}

TEST(ArchiveSocketSet, ConnectsOnceAndRefusesASecondConnection) {
    ArchivePeer peer{PeerScript{}};
    ASSERT_TRUE(peer.Listening()) << peer.Error();
    ArchiveSocketSet set(peer.Port());
    EXPECT_EQ(set.State(), kSetNoConnection);
    ASSERT_EQ(set.Connect(peer.Address()), 0);
    EXPECT_EQ(set.State(), kSetConnecting);
    // Not connected yet: nothing can be sent.
    EXPECT_EQ(set.Send(1, kRequest.data(), kRequest.size()), WSAENOTCONN);

    ArchivePollResult r;
    ASSERT_EQ(PollUntil(set, r, [](int c, const ArchivePollResult& p) { return c != 0 || (p.events & kEventConnect); }), 0);
    EXPECT_EQ(set.State(), kSetConnected);
    EXPECT_EQ(r.peer, (IPv4Address{127, 0, 0, 1}));
    const ArchiveSocket socket = r.socket;
    EXPECT_NE(socket, 0u);

    EXPECT_EQ(set.Connect({127, 0, 0, 1}), WSAEISCONN);
    std::vector<ArchiveSocket> sockets;
    std::vector<IPv4Address> addresses;
    set.ListConnected(sockets, addresses);
    EXPECT_EQ(sockets, std::vector<ArchiveSocket>{socket});
    EXPECT_EQ(addresses, std::vector<IPv4Address>{peer.Address()});

    // The first connection is untouched: it still carries a request.
    EXPECT_EQ(SendBytes(set, socket, kRequest), 0);
    ASSERT_TRUE(peer.WaitReceived(0, kRequest.size()));
    EXPECT_EQ(peer.Received(0), kRequest);
    EXPECT_EQ(peer.Connections(), 1u);

    EXPECT_EQ(set.Send(socket + 1, kRequest.data(), kRequest.size()), WSA_INVALID_PARAMETER);
    EXPECT_EQ(set.Send(0, kRequest.data(), kRequest.size()), WSA_INVALID_PARAMETER);
    EXPECT_EQ(set.CloseAll(), 0);
    EXPECT_EQ(set.CloseAll(), WSAENOTCONN);
    EXPECT_EQ(set.State(), kSetNoConnection);
    EXPECT_TRUE(peer.WaitEnded(0));
}

TEST(ArchiveSocketSet, AnOrderlyCloseIsReportedOnceThenTheSetIsEmpty) {
    const ArchiveSignalInfo stored = SignalRequestInfo("Канал 1", 1359698400, 2.0, Averaging::None, 0);
    PeerScript script;
    script.Send(SignalHeaderPacket(0, stored)).Close();
    ArchivePeer peer{script};
    ArchiveSocketSet set(peer.Port());
    const ArchiveSocket socket = ConnectTo(set, peer);
    ASSERT_EQ(SendBytes(set, socket, kRequest), 0);

    ArchivePollResult r;
    std::size_t received = 0;
    const int code = PollUntil(set, r, [&](int c, const ArchivePollResult& p) {
        received += p.bytesReceived;
        return IsClose(c, p);
    });
    EXPECT_EQ(code, 0);
    EXPECT_TRUE(r.events & kEventClose);
    EXPECT_EQ(r.socket, socket);
    EXPECT_EQ(received, kSignalHeaderSize);

    // Until the next cycle the slot stays, closed: a send is refused, the list leaves it out.
    EXPECT_EQ(SendBytes(set, socket, kRequest), WSAESHUTDOWN);
    std::vector<ArchiveSocket> sockets;
    std::vector<IPv4Address> addresses;
    set.ListConnected(sockets, addresses);
    EXPECT_TRUE(sockets.empty());

    int next = set.Poll(r);
    if (next == 0 && r.events == 0) next = set.Poll(r);  // the wake-up of the calls above
    EXPECT_EQ(next, WSAENOTCONN);
    EXPECT_EQ(set.State(), kSetNoConnection);
    EXPECT_EQ(set.Buffered(), 0u);
    EXPECT_EQ(set.Poll(r), WSAENOTCONN);
}

TEST(ArchiveSocketSet, ARefusedOrResetConnectionIsReportedByItsCode) {
    // Nobody listens: the connect fails in the poll that sees it.
    {
        ArchiveSocketSet set(DeadPort());
        ASSERT_EQ(set.Connect({127, 0, 0, 1}), 0);
        ArchivePollResult r;
        EXPECT_EQ(PollUntil(set, r, [](int c, const ArchivePollResult&) { return c != 0; }), WSAECONNREFUSED);
        EXPECT_TRUE(r.events & kEventConnect);
        EXPECT_EQ(set.State(), kSetNoConnection);
        EXPECT_EQ(set.Poll(r), WSAENOTCONN);
    }
    // The peer resets the connection after its answer's first bytes.
    {
        PeerScript script;
        script.Send(Bytes(100, 7)).Reset();
        ArchivePeer peer{script};
        ArchiveSocketSet set(peer.Port());
        const ArchiveSocket socket = ConnectTo(set, peer);
        ASSERT_EQ(SendBytes(set, socket, kRequest), 0);
        ArchivePollResult r;
        EXPECT_EQ(PollUntil(set, r, [](int c, const ArchivePollResult&) { return c != 0; }), WSAECONNRESET);
        EXPECT_EQ(set.State(), kSetNoConnection);
        EXPECT_EQ(set.Buffered(), 0u);
        EXPECT_EQ(set.Poll(r), WSAENOTCONN);
    }
}

TEST(ArchiveSocketSet, ALargeSendCompletesWhenTheSocketTakesMore) {
    ArchivePeer::Options options;
    options.receiveBuffer = 256 * 1024;
    ArchivePeer peer{PeerScript{}, options};
    // The peer reads nothing until told: the socket fills up.
    peer.SetReading(false);
    ArchiveSocketSet set(peer.Port());
    const ArchiveSocket socket = ConnectTo(set, peer);

    Bytes big(10 * 1000 * 1000);
    for (std::size_t i = 0; i < big.size(); ++i) big[i] = std::uint8_t(i * 7 + i / 1000);
    ASSERT_EQ(SendBytes(set, socket, big), 0);
    const std::size_t pending = set.Buffered();
    EXPECT_GT(pending, 0u);
    // The rest waits for the socket: a further send is refused until it went.
    EXPECT_EQ(SendBytes(set, socket, kRequest), WSA_IO_PENDING);

    peer.SetReading(true);
    ArchivePollResult r;
    std::size_t sent = 0;
    ASSERT_EQ(PollUntil(set, r,
                        [&](int c, const ArchivePollResult& p) {
                            sent += p.bytesSent;
                            return c != 0 || sent == pending;
                        }),
              0);
    EXPECT_TRUE(r.events & kEventWrite);
    EXPECT_EQ(set.Buffered(), 0u);
    EXPECT_EQ(SendBytes(set, socket, kRequest), 0);
    ASSERT_TRUE(peer.WaitReceived(0, big.size() + kRequest.size()));
    Bytes all = big;
    all.insert(all.end(), kRequest.begin(), kRequest.end());
    EXPECT_TRUE(peer.Received(0) == all);
}

// A send from another thread while the poller waits is served at once: the
// poller's cycle ends with 0, not with the time-out, however the two threads
// meet. The wait is made long so that a busy machine cannot pass for a
// poller that was never woken.
TEST(ArchiveSocketSet, ASendFromAnotherThreadWakesThePoller) {
    ArchivePeer peer{PeerScript{}};
    ArchiveSocketSet set(peer.Port());
    const ArchiveSocket socket = ConnectTo(set, peer);
    ArchivePollResult r;
    // Let the connection settle: nothing more to report.
    set.SetWaitTimeout(std::chrono::milliseconds(50));
    while (set.Poll(r) != WAIT_TIMED_OUT) {
    }
    set.SetWaitTimeout(std::chrono::seconds(30));
    for (int round = 0; round < 20 && !HasFailure(); ++round) {
        SCOPED_TRACE(round);
        std::promise<void> polling;
        std::future<int> cycle = std::async(std::launch::async, [&] {
            polling.set_value();
            ArchivePollResult mine;
            return set.Poll(mine);
        });
        polling.get_future().wait();
        EXPECT_EQ(SendBytes(set, socket, BuildProbe()), 0);
        EXPECT_EQ(cycle.get(), 0);
    }
    ASSERT_TRUE(peer.WaitReceived(0, 20 * kProbeSize));
}

// ---- peers that misbehave, through the set and the parser -----------------------------------------

// What the receiver of the archive client does with the set: poll, parse what
// came, end the connection when the stream cannot be followed. It counts what
// each cycle reported.
struct ReceiverLoop {
    explicit ReceiverLoop(ArchiveSocketSet& s) : set(s) {}
    ArchiveSocketSet& set;
    ReplyLog log;
    ArchiveStreamParser parser;
    std::vector<int> codes;  // every cycle's code other than 0 and the time-out
    std::size_t closes = 0;
    std::size_t largestCapacity = 0;
    ArchiveParseResult parse = ArchiveParseResult::Done;

    // Cycles until the set has no socket left or until stop says so.
    void Run(const std::function<bool()>& stop = [] { return false; }) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (std::chrono::steady_clock::now() < end) {
            if (stop()) return;
            ArchivePollResult r;
            const int code = set.Poll(r);
            if (r.events & kEventClose) ++closes;
            if (r.received) {
                largestCapacity = std::max(largestCapacity, r.received->Capacity());
                parse = parser.Parse(*r.received, log);
                if (parse != ArchiveParseResult::Done) {
                    codes.push_back(kArchiveTooLargeError);
                    set.CloseAll();
                }
            }
            if (code == WSAENOTCONN) return;
            if (code != 0 && code != WAIT_TIMED_OUT) codes.push_back(code);
        }
        ADD_FAILURE() << "the receiver never stopped";
    }
};

TEST(ArchiveSocketSet, AfterAMisbehavingPeerNothingIsKeptAndANewConnectionWorks) {
    const ArchiveSignalInfo stored = SignalRequestInfo("Канал 1", 1359698400, 2.0, Averaging::None, 0);
    const Bytes header = SignalHeaderPacket(200, stored);
    const std::vector<float> values(200, 1.5f);
    const Bytes data = SignalDataPacket(values);
    const Bytes half(data.begin(), data.begin() + std::ptrdiff_t(data.size() / 2));
    // The start of a packet of nearly 4 GiB: its size and tag, and a little of it.
    Bytes huge(12, 0);
    orv::archive::WriteU32(huge.data(), 0xFFFFFFF0);
    orv::archive::WriteU32(huge.data() + 4, ARCH_SIGNAL_DATA);
    Bytes garbage(5000);
    for (std::size_t i = 0; i < garbage.size(); ++i) garbage[i] = std::uint8_t(0x80 | (i * 31));

    struct Case {
        const char* what;
        PeerScript script;
        std::vector<int> codes;  // reported once each
        std::size_t closes;
        bool stalls;
    } cases[] = {
        {"sends garbage", PeerScript().Send(header).Send(garbage), {kArchiveTooLargeError}, 0, false},
        {"closes mid-packet", PeerScript().Send(header).Send(half).Close(), {}, 1, false},
        {"resets mid-packet", PeerScript().Send(header).Send(half).Reset(), {WSAECONNRESET}, 0, false},
        {"stalls after half a packet", PeerScript().Send(header).Send(half).Stall(), {}, 0, true},
        {"announces 2^40 values", PeerScript().Send(SignalHeaderPacket(std::int64_t(1) << 40, stored)).Send(data).Stall(),
         {kArchiveTooLargeError}, 0, false},
        {"announces a 4 GiB packet", PeerScript().Send(huge).Send(Bytes(200000, 1)).Stall(),
         {kArchiveTooLargeError}, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ArchivePeer peer{c.script};
        ArchiveSocketSet set(peer.Port());
        set.SetWaitTimeout(std::chrono::milliseconds(20));
        ArchiveSocket socket = ConnectTo(set, peer);
        ASSERT_EQ(SendBytes(set, socket, kRequest), 0);
        ReceiverLoop loop{set};
        if (c.stalls) {
            // The half packet waits for its rest until the user gives up.
            loop.Run([&] { return loop.log.Kinds() == "H" && set.Buffered() == half.size(); });
            EXPECT_EQ(set.CloseAll(), 0);
        }
        loop.Run();
        EXPECT_EQ(loop.codes, c.codes);
        EXPECT_EQ(loop.closes, c.closes);
        EXPECT_TRUE(loop.log.AllValues().empty());
        EXPECT_EQ(set.Buffered(), 0u);
        EXPECT_EQ(set.State(), kSetNoConnection);
        // Nothing was grown for what the peer announced.
        EXPECT_LE(loop.largestCapacity, ArchiveReceiveBuffer::kInitialCapacity);

        // The same set connects anew and reads the next answer from its start.
        peer.SetScript(PeerScript().SendSplit(Concat({header, data}), {5, 300, 2}));
        socket = ConnectTo(set, peer);
        ASSERT_EQ(SendBytes(set, socket, kRequest), 0);
        ReceiverLoop next{set};
        next.Run([&] { return next.log.AllValues().size() >= values.size(); });
        EXPECT_EQ(next.log.Kinds(), "HD");
        EXPECT_EQ(next.log.AllValues(), values);
        EXPECT_TRUE(next.codes.empty());
        EXPECT_EQ(set.CloseAll(), 0);
    }
}

}  // namespace
