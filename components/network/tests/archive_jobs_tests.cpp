// Download jobs and their manager against peers on 127.0.0.1: numbering,
// what the owner hears of a download, and servers that fail it.
#include "components/network/tests/archive_client_testing.h"

namespace {

using namespace orv::archive;
using namespace orv::archive::testing;
using namespace archive_client_test;

ArchiveSignalInfo Request(double duration = 2.0) {
    return SignalRequestInfo("Канал 1", 0, duration, Averaging::None, 0);
}

TEST(ArchiveJobs, NumbersCountUpAndStartAgainAfterCancellingAll) {
    ArchivePeer peer(PeerScript().Stall());
    DataDownloaderManager manager(QuickSettings(peer.Port()));
    JobLog owner;
    for (int i = 0; i < 3; ++i) EXPECT_EQ(manager.StartJob("127.0.0.1", "", Request(), &owner), i);
    // Cancelling is meant to hit jobs that are already connected and waiting on the stalled peer,
    // so all three connections must exist first.
    ASSERT_TRUE(peer.WaitConnections(3));
    manager.CancelJobs(-1);
    EXPECT_EQ(manager.Listed(), 0u);
    EXPECT_EQ(manager.StartJob("127.0.0.1", "", Request(), &owner), 0);
    // The owner is declared after the manager and so destroyed before it; the job that still
    // points to it has to end here.
    manager.CancelJobs(-1);
    // Cancelled, the stalled jobs said nothing.
    EXPECT_EQ(owner.Kinds(), "");
}

TEST(ArchiveJobs, AHeaderOfNoValuesGivesHeaderEmptyDataAndTheEnd) {
    ArchivePeer peer(PeerScript().Send(SignalHeaderPacket(0, TestSignal("Пусто"))).Stall());
    DataDownloaderManager manager(QuickSettings(peer.Port()));
    JobLog owner;
    ASSERT_EQ(manager.StartJob("127.0.0.1", "", Request(), &owner), 0);
    ASSERT_TRUE(owner.WaitOutcome(0));
    EXPECT_EQ(owner.Kinds(), "HDF");
    for (const JobLog::Event& e : owner.Events()) EXPECT_EQ(e.values, 0u);
}

// The header announces 1500 values, which the first two blocks fill with 1000 and 500. The third
// block starts at 1500, past the count, and must neither reach the owner nor add a second end.
TEST(ArchiveJobs, TheOwnerGetsEveryValueOnceAndNothingAfterTheEnd) {
    ArchivePeer peer(PeerScript()
                         .Send(SignalHeaderPacket(1500, TestSignal("Канал 1")))
                         .Send(SignalDataPacket(Ramp(1000)))
                         .Send(SignalDataPacket(Ramp(500, 1000)))
                         .Send(SignalDataPacket(Ramp(700, 1500)))
                         .Stall());
    DataDownloaderManager manager(QuickSettings(peer.Port()));
    JobLog owner;
    ASSERT_EQ(manager.StartJob("127.0.0.1", "", Request(), &owner), 0);
    ASSERT_TRUE(owner.WaitOutcome(0));
    manager.CancelJobs(-1);  // waits for the receiver: whatever it would still say is said
    EXPECT_EQ(owner.Kinds(), "HDDF");
    // The last event is the end, and its count is the total over both blocks, not the size of the
    // last one.
    EXPECT_EQ(owner.Events().back().values, 1500u);
}

TEST(ArchiveJobs, AnAddressThatIsNoneFailsAtOnce) {
    DataDownloaderManager manager(QuickSettings(ClosedPort()));
    JobLog owner;
    struct Case {
        const char* server;
        const char* relay;
    };
    // In turn: a host name, a good server with a relay of three parts, an empty server, and a part
    // above 255. A bad relay fails the job even though the server address is good.
    const Case cases[] = {{"archive.local", ""}, {"10.0.0.1", "1.2.3"}, {"", ""}, {"10.0.0.256", ""}};
    int job = 0;
    for (const Case& c : cases) {
        // StartJob hands out the next number even for a bad address; the failure reaches the owner
        // as an event and not through the return value.
        ASSERT_EQ(manager.StartJob(c.server, c.relay, Request(), &owner), job);
        // Well within the connect wait: nothing connects.
        ASSERT_TRUE(owner.WaitOutcome(job, std::chrono::milliseconds(1500))) << c.server << " " << c.relay;
        const JobLog::Event e = owner.Events().back();
        EXPECT_EQ(e.kind, 'E');
        EXPECT_EQ(e.text, "Ошибка соединения с сервером");
        ++job;
    }
}

TEST(ArchiveJobs, FinishedJobsAreRemovedWhenMoreThanAHundredAreListed) {
    DataDownloaderManager manager(QuickSettings(ClosedPort()));
    JobLog owner;
    for (int i = 0; i <= 100; ++i) ASSERT_EQ(manager.StartJob("bad", "", Request(), &owner), i);
    ASSERT_TRUE(owner.WaitFor([](const auto& events) { return events.size() == 101; }));
    // The owner may hear of the failure before the manager counts the job as finished. Without
    // this wait an unfinished job could survive the clean-up below and raise the final count.
    ASSERT_TRUE(PumpUntil([&] { return manager.Unfinished() == 0; }));
    EXPECT_EQ(manager.Listed(), 101u);
    // With 101 jobs listed the limit is passed, so this start first drops the finished ones and
    // then lists only itself. The numbering goes on at 101, unlike after CancelJobs(-1).
    EXPECT_EQ(manager.StartJob("bad", "", Request(), &owner), 101);
    EXPECT_EQ(manager.Listed(), 1u);
}

// Servers that fail a download after they took the request: each job ends
// with one error and no values, and its threads are gone with the manager.
TEST(ArchiveJobs, AServerThatFailsTheDownloadEndsTheJobWithAnError) {
    const Bytes header = SignalHeaderPacket(4000, TestSignal("Канал 1"));
    Bytes garbage(4096);
    // A fixed pattern, so a failure can be repeated: the product is cut to its low byte, giving
    // 0xA5 for i = 0 and 0xA5 ^ 0x83 = 0x26 for i = 1.
    for (std::size_t i = 0; i < garbage.size(); ++i) garbage[i] = std::uint8_t(0xA5 ^ (i * 131));
    struct Case {
        const char* what;
        PeerScript script;
        const char* error;  // the start of the error text
    };
    ArchiveClientSettings settings = QuickSettings(0);
    // The other scripts announce 4000 values at most and stay below this bound; the last case
    // announces 100001, one more than allowed.
    settings.maxValues = 100000;
    const Case cases[] = {
        {"vanishing after half the blocks",
         PeerScript().Send(header).Send(SignalDataPacket(Ramp(1000))).Send(SignalDataPacket(Ramp(1000))).Close(),
         "Ошибка: "},
        {"reset after a block", PeerScript().Send(header).Send(SignalDataPacket(Ramp(1000))).Reset(), "Ошибка: "},
        {"stalling after a block", PeerScript().Send(header).Send(SignalDataPacket(Ramp(1000))).Stall(),
         "Ошибка: WSAETIMEDOUT"},
        {"silent", PeerScript().Stall(), "Ошибка: WSAETIMEDOUT"},
        {"garbage", PeerScript().Send(garbage).Stall(), "Ошибка: "},
        {"announcing more values than the bound", PeerScript().Send(SignalHeaderPacket(100001, TestSignal("К"))).Stall(),
         "Сигнал длиннее допустимого"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ArchivePeer peer(c.script);
        settings.port = peer.Port();
        JobLog owner;
        {
            // The inner scope destroys the manager before the events are read, so an error said
            // while its threads wind down would still be counted. The owner lives outside that
            // scope because the jobs hold a pointer to it.
            DataDownloaderManager manager(settings);
            ASSERT_EQ(manager.StartJob("127.0.0.1", "", Request(), &owner), 0);
            // The stalling cases end only when the client's own time-out runs out, hence the
            // longer wait.
            ASSERT_TRUE(owner.WaitOutcome(0, std::chrono::milliseconds(10000)));
        }
        const std::vector<JobLog::Event> events = owner.Events();
        std::size_t errors = 0;
        for (const JobLog::Event& e : events) {
            EXPECT_NE(e.kind, 'F');
            if (e.kind == 'E') {
                ++errors;
                // rfind with position 0 can match only at the start, so this tests for a prefix;
                // what follows it in the text is left open.
                EXPECT_EQ(e.text.rfind(c.error, 0), 0u) << e.text;
            }
        }
        EXPECT_EQ(errors, 1u);
    }
}

}  // namespace
