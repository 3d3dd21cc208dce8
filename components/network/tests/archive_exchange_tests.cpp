// Whole exchanges: a request through a relay and its answer, and the
// corvane-archive-peer tool serving a signal the way a user starts it.
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>

#include "components/network/tests/network_testing.h"

// Runs whole exchanges between an ArchiveSocketSet and an archive peer, first with a relay peer
// inside the test process and then with the peer tool as a child process. Each test sends a built
// request, after which ReceiveUntil polls the set and feeds the bytes through a parser into a
// ReplyLog until enough values have come. The values are then compared with SyntheticValue at the
// step the request implies. The second test must read the child's output through a pipe before it
// can connect, since only that output tells the port.
extern char** environ;

namespace {

using namespace orv::archive;
using namespace orv::archive::testing;
using network_test::ConnectTo;
using network_test::ReplyLog;
using network_test::SendBytes;

// Polls and parses until want(log) holds; the codes of the cycles other than
// 0 and the time-out are returned.
std::vector<int> ReceiveUntil(ArchiveSocketSet& set, ReplyLog& log, const std::function<bool()>& want) {
    // Kept outside the loop so that a packet split over two receives is parsed on from the state
    // the first one left.
    ArchiveStreamParser parser;
    std::vector<int> codes;
    // Running out of time adds no code, so an empty result does not prove that want() came true.
    // Callers have to check the log as well.
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!want() && std::chrono::steady_clock::now() < end) {
        ArchivePollResult r;
        const int code = set.Poll(r);
        if (r.received) {
            EXPECT_EQ(parser.Parse(*r.received, log), ArchiveParseResult::Done);
        }
        if (code != 0 && code != WAIT_TIMED_OUT) {
            codes.push_back(code);
            // This code is recorded and then ends the loop at once; after other codes polling goes
            // on.
            if (code == 10057) break;
        }
    }
    return codes;
}

// The size is checked first so that the index stays in range. Each time is computed as i * step
// instead of being summed up, so rounding does not build up: 20 values at 0.1 end at 1.9.
void ExpectSyntheticValues(const std::vector<float>& values, std::size_t count, double step) {
    ASSERT_EQ(values.size(), count);
    for (std::size_t i = 0; i < count; ++i) ASSERT_EQ(values[i], SyntheticValue(double(i) * step)) << i;
}

TEST(ArchiveExchange, ARequestThroughARelayIsUnwrappedAndAnsweredPlainly) {
    ArchivePeer::Options options;
    options.relay = true;
    SyntheticRecord record;
    record.frequency = 50;
    record.blockValues = 40;
    ArchivePeer relay{record, options};
    ArchiveSocketSet set(relay.Port());
    set.SetWaitTimeout(std::chrono::milliseconds(50));
    const ArchiveSocket socket = ConnectTo(set, relay);

    const IPv4Address server{10, 1, 2, 3};
    const Bytes request = BuildSignalRequest(SignalRequestInfo("Канал 3", 1359698400, 2.0, Averaging::Mean, 0.1));
    ASSERT_EQ(SendBytes(set, socket, BuildRelayFrame(server, request)), 0);
    ReplyLog log;
    EXPECT_TRUE(ReceiveUntil(set, log, [&] { return log.AllValues().size() >= 20; }).empty());

    const std::vector<RelayFrameSeen> frames = relay.Frames(0);
    ASSERT_EQ(frames.size(), 1u);
    EXPECT_TRUE(frames[0].valid);
    EXPECT_EQ(frames[0].target, server);
    EXPECT_EQ(frames[0].packet, request);

    // 2 s averaged over 0.1 s: 20 values, the header echoing the request.
    ASSERT_EQ(log.Kinds(), "HD");
    EXPECT_EQ(log.events[0].header.count, 20);
    EXPECT_EQ(log.events[0].header.info.name, "Канал 3");
    EXPECT_TRUE(log.events[0].header.info.averageMean);
    EXPECT_EQ(log.events[0].header.info.interval, 0.1);
    EXPECT_EQ(log.events[0].header.info.frequency, 50);
    ExpectSyntheticValues(log.AllValues(), 20, 0.1);

    // A frame of another tag is no relay frame: nothing is handed on or answered.
    Bytes wrong = BuildRelayFrame(server, BuildProbe());
    wrong[7] = 0x60;
    ASSERT_EQ(SendBytes(set, socket, wrong), 0);
    // The first frame took the request plus 16 bytes of framing. Waiting for the bytes of both
    // frames makes sure the relay has read the wrong one before it is stopped and counted.
    ASSERT_TRUE(relay.WaitReceived(0, request.size() + 16 + wrong.size()));
    relay.Stop();
    ASSERT_EQ(relay.Frames(0).size(), 2u);
    EXPECT_FALSE(relay.Frames(0)[1].valid);
    EXPECT_EQ(relay.Packets(0).size(), 1u);
}

// The tool as a user runs it: it says where it listens, serves a signal of
// any name, tells what it was asked, and ends on SIGTERM.
TEST(ArchiveExchange, ThePeerToolServesASyntheticSignal) {
    int out[2];
    ASSERT_EQ(::pipe(out), 0);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    const char* tool = NETWORK_ARCHIVE_PEER_TOOL;
    char* const args[] = {const_cast<char*>(tool), const_cast<char*>("--frequency"), const_cast<char*>("200"),
                          const_cast<char*>("--block"), const_cast<char*>("64"), nullptr};
    pid_t pid = 0;
    ASSERT_EQ(posix_spawn(&pid, tool, &actions, nullptr, args, environ), 0);
    // The write end is closed here next, which leaves the child as its only holder: read() then
    // returns 0 once the tool exits, and readUntil stops instead of waiting out its 20 s.
    posix_spawn_file_actions_destroy(&actions);
    ::close(out[1]);

    std::string printed;
    // Searches all that was printed so far, so text that came along with an earlier read is found
    // without reading again. The 100 ms poll lets the deadline be checked while the tool is quiet.
    auto readUntil = [&](const std::string& text) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (printed.find(text) == std::string::npos && std::chrono::steady_clock::now() < end) {
            pollfd p{out[0], POLLIN, 0};
            if (::poll(&p, 1, 100) <= 0) continue;
            char chunk[512];
            const ssize_t n = ::read(out[0], chunk, sizeof chunk);
            if (n <= 0) break;
            printed.append(chunk, std::size_t(n));
        }
        return printed.find(text) != std::string::npos;
    };
    // Waiting for the line end keeps the port from being parsed while only some of its digits have
    // arrived.
    ASSERT_TRUE(readUntil("\n")) << printed;
    const std::size_t colon = printed.find("127.0.0.1:");
    ASSERT_NE(colon, std::string::npos) << printed;
    const int port = std::atoi(printed.c_str() + colon + 10);
    ASSERT_GT(port, 0) << printed;

    {
        ArchiveSocketSet set{std::uint16_t(port)};
        set.SetWaitTimeout(std::chrono::milliseconds(50));
        ArchivePollResult r;
        ASSERT_EQ(set.Connect({127, 0, 0, 1}), 0);
        ASSERT_EQ(network_test::PollUntil(set, r, [](int c, const ArchivePollResult& p) { return c != 0 || (p.events & kEventConnect); }), 0);
        const Bytes request = BuildSignalRequest(SignalRequestInfo("Канал 1", 1359698400, 1.5, Averaging::None, 0));
        ASSERT_EQ(SendBytes(set, r.socket, request), 0);
        ReplyLog log;
        EXPECT_TRUE(ReceiveUntil(set, log, [&] { return log.AllValues().size() >= 300; }).empty());
        ASSERT_FALSE(log.events.empty());
        EXPECT_EQ(log.events[0].header.count, 300);
        EXPECT_EQ(log.events[0].header.info.frequency, 200);
        // 1.5 s at 200 Hz are 300 values: four blocks of 64 make 256 and a fifth carries the last
        // 44, after one header.
        EXPECT_EQ(log.events.size(), 1u + 5u);  // 64 values a block
        ExpectSyntheticValues(log.AllValues(), 300, 1.0 / 200);
    }
    EXPECT_TRUE(readUntil("signal \"Канал 1\"")) << printed;

    ASSERT_EQ(::kill(pid, SIGTERM), 0);
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    ::close(out[0]);
    // Had SIGTERM ended the tool by its default action, WIFEXITED would be false. The tool has to
    // catch the signal and return 0.
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
}

}  // namespace
