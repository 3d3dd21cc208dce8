/*
 * Runs the whole exchange against a simulated OPC network and judges it by its log, the updates
 * the components receive, the writes the simulated servers record and the threads left after a
 * stop. A typical test puts faults and inputs in place, starts the run thread, then pumps messages
 * until a line, a value or a number of checks has been seen. The pumping matters because new
 * values are posted as window messages and reach the components on the test's own thread. The last
 * tests cover repeated stops, the warning about the transport setting and the ICMP probe.
 */
#include "exchangetest.h"

#include <dirent.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>

#include "platform/icmp/channel.h"
#include "platform/registry/store.h"

using namespace orv::opc;
using namespace orv::opc::testing;
using namespace std::chrono_literals;
using orv::com::Variant;

namespace {

const LogLine kCollecting{kLogInformation, kEventInformation, "Сбор информации об OPC из компонентов."};

// Good quality alone is not enough: the value must be there too, so an update that brings just a
// quality cannot pass for a delivered value.
bool AnyGood(const ListInput& input) {
    for (const auto& u : input.updates)
        if (u.quality == 0xC0 && !u.value.isEmpty()) return true;
    return false;
}

// Passing an earlier updates.size() as from limits the count to what arrived after that moment.
std::size_t CountQuality(const ListInput& input, std::uint8_t quality, std::size_t from = 0) {
    std::size_t n = 0;
    for (std::size_t i = from; i < input.updates.size(); ++i) n += input.updates[i].quality == quality;
    return n;
}

// Linux keeps one directory per thread under /proc/self/task; the entries that start with a dot
// are skipped. If the directory cannot be opened the answer is 0.
int ThreadsOfTheProcess() {
    int n = 0;
    if (DIR* d = opendir("/proc/self/task")) {
        while (dirent* e = readdir(d)) n += e->d_name[0] != '.';
        closedir(d);
    }
    return n;
}

// The item of that host, server and tag in the table, with its client handle (under the host's lock).
OPCHANDLE ClientHandle(OpcHostTable& table, const std::string& host, const std::string& server, const std::string& tag) {
    for (const auto& h : table.Hosts()) {
        if (h->name != host) continue;
        // The host's thread gives items new handles when it connects again, so they are read under
        // the lock that guards them.
        std::lock_guard lock(h->mutex());
        for (const auto& s : h->servers)
            if (s->name == server)
                for (const auto& i : s->items)
                    if (i->tag == tag) return i->clientHandle;
    }
    // 0 means the item was not found, so callers check for a nonzero handle before they compare
    // two of them.
    return 0;
}

using Exchange = ExchangeBench;

// The lists pair up as A/S1/T1 and B/S2/T2, and S3 has no partner. Two hosts therefore mean two
// host threads, each with its own connection and first read.
TEST_F(Exchange, AGoodHostLogsEachStepAndItsItemsReachTheirComponents) {
    ListInput& input = Input("A;B", "S1;S2;S3", "T1;T2");
    ListInput& late = Input("A", "S1", "T1");  // named before: it gets nothing
    exchange_.StartRunThread(0);
    ASSERT_TRUE(Logged("Операция чтения из OPC@A произведена успешно"));
    ASSERT_TRUE(Logged("Операция чтения из OPC@B произведена успешно"));
    ASSERT_TRUE(PumpUntil([&] { return AnyGood(input); }));
    EXPECT_EQ(exchange_.hostThreads(), 2u);

    // A's lines in their order (B's are between them).
    std::vector<LogLine> a;
    for (const LogLine& l : log_.lines())
        if (l.text.find("B") == std::string::npos) a.push_back(l);
    const std::vector<LogLine> expected{
        kCollecting,
        {kLogInformation, kEventInformation, "Запускаю поток OPC для A"},
        {kLogInformation, kEventInformation, "OPC запущен."},
        {kLogInformation, kEventInformation, "CLSID для S1@A получен."},
        {kLogInformation, kEventInformation, "Подключение к S1@A произведено успешно."},
        {kLogInformation, kEventInformation, "Операция чтения из OPC@A произведена успешно"},
    };
    // Guards the range below: with fewer than six lines, begin() + 6 would run past the end.
    ASSERT_GE(a.size(), expected.size());
    EXPECT_EQ(std::vector<LogLine>(a.begin(), a.begin() + 6), expected);
    EXPECT_EQ(log_.count("Запускаю поток OPC для B"), 1);
    EXPECT_EQ(frame_.started, 1);

    // Values keep coming, for both items of the component; the later component gets none.
    const std::size_t seen = input.updates.size();
    EXPECT_TRUE(PumpUntil([&] { return input.updates.size() > seen + 4; }));
    EXPECT_TRUE(late.updates.empty());
    exchange_.StopOpcThreads();
    EXPECT_EQ(exchange_.hostThreads(), 0u);
    EXPECT_EQ(table_.hostCount(), 0u);
}

TEST_F(Exchange, WithoutOpcInputsTheExchangeStillStartsAndSaysSo) {
    exchange_.StartRunThread(0);
    ASSERT_TRUE(Logged("OPC запущен."));
    EXPECT_EQ(log_.lines(), (std::vector<LogLine>{kCollecting, {kLogInformation, kEventInformation, "OPC запущен."}}));
    // The log line can be seen before the main frame has handled its message, so the count is
    // awaited and not read once.
    EXPECT_TRUE(PumpUntil([&] { return frame_.started == 1; }));
    EXPECT_EQ(exchange_.hostThreads(), 0u);
}

// The thread and its log line take the spelling of the component that named the host first, here
// PLANT1; the item of the second component joins the same host.
TEST_F(Exchange, HostNamesThatDifferOnlyInCaseShareOneThread) {
    ListInput& upper = Input("PLANT1", "S1", "T1");
    ListInput& lower = Input("Plant1", "S1", "T2");
    SimNetwork net;
    net.Host("PLANT1").Server("S1", "", Clsid{0x5E100001, 0, 0, {}})
        .Item("T1", Variant(std::int32_t(1)), OPC_READABLE, 20)
        .Item("T2", Variant(std::int32_t(2)), OPC_READABLE, 20);
    sim_ = std::make_shared<SimOpcHost>(std::move(net));
    exchange_.StartRunThread(0);
    ASSERT_TRUE(PumpUntil([&] { return AnyGood(upper) && AnyGood(lower); }));
    EXPECT_EQ(exchange_.hostThreads(), 1u);
    EXPECT_EQ(log_.count("Запускаю поток OPC для PLANT1"), 1);
    EXPECT_EQ(log_.count("Запускаю поток OPC для Plant1"), 0);
}

// Each case injects one fault before the start and names the line it must produce.
TEST_F(Exchange, ConnectionFailuresAreLoggedWithTheirCodeAndText) {
    struct Case {
        const char* what;
        std::function<void(SimOpcHost&)> fault;
        LogLine line;
    } const cases[] = {
        {"no enumerator", [](SimOpcHost& s) { s.SetEnumeratorFailure("A", REGDB_E_CLASSNOTREG); },
         {kLogError, kEventFailure, "Не могу создать объект OpcEnum@A (0x80040154 - Класс не зарегистрирован)."}},
        {"server refused", [](SimOpcHost& s) { s.RefuseServerCreation("A", "S1", E_ACCESSDENIED); },
         {kLogError, kEventFailure, "Не могу создать объект S1@A (0x80070005 - Отказано в доступе.)."}},
        {"not listed", [](SimOpcHost&) {}, {kLogInformation, kEventInformation, "CLSID для Nope@A получен."}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh network for each case keeps the fault of one case out of the next.
        sim_ = std::make_shared<SimOpcHost>(Network());
        c.fault(*sim_);
        ListInput& input = Input("A", std::string(c.what) == "not listed" ? "Nope" : "S1", "T1");
        exchange_.StartRunThread(0);
        ASSERT_TRUE(PumpUntil([&] { return log_.count(c.line.text) > 0; }));
        const auto lines = log_.lines();
        // The wait above matched the text alone; this comparison also covers the level and the
        // event id.
        EXPECT_NE(std::find(lines.begin(), lines.end(), c.line), lines.end());
        // Nothing connected: no read, no value; each check tries again.
        ASSERT_TRUE(PumpChecks("A", 2));
        EXPECT_EQ(log_.count("Операция чтения из OPC@A произведена успешно"), 0);
        EXPECT_GE(log_.count("Переинициализация подключения OPC@A"), 2);
        EXPECT_FALSE(AnyGood(input));
        exchange_.StopOpcThreads();
        // The next case must not collect this case's input again. The components go after the
        // stop, when the host threads have been told to end.
        model_.components.clear();
    }
}

TEST_F(Exchange, ARefusedItemIsOfferedAtEveryCheckAndServedOnceTaken) {
    // The refusal is set before the start, so the item is already turned down when the group's
    // items are first added. T1 on the same server is taken, which keeps the connection itself in
    // use.
    ASSERT_TRUE(sim_->RefuseItem("A", "S1", "T2", OPC_E_UNKNOWNITEMID));
    ListInput& good = Input("A", "S1", "T1");
    ListInput& refused = Input("A", "S1", "T2");
    exchange_.StartRunThread(0);
    ASSERT_TRUE(PumpUntil([&] { return AnyGood(good); }));
    ASSERT_TRUE(PumpChecks("A", 3));
    // The first read gave it nothing and 0x40; checks change nothing while it is refused.
    ASSERT_FALSE(refused.updates.empty());
    for (const auto& u : refused.updates) {
        EXPECT_TRUE(u.value.isEmpty());
        EXPECT_EQ(u.quality, 0x40);
    }
    // A refused item is no reason to make the server again: the item is offered anew on the
    // connection that exists.
    EXPECT_EQ(log_.count("Переинициализация подключения OPC@A"), 0);

    // S_OK lifts the refusal, and a later check gets the item accepted without a reconnect.
    ASSERT_TRUE(sim_->RefuseItem("A", "S1", "T2", S_OK));
    ASSERT_TRUE(PumpUntil([&] { return AnyGood(refused); }));
    EXPECT_EQ(log_.count("Переинициализация подключения OPC@A"), 0);
}

// Client handles belong to one subscription. After a reconnect the item must carry a new one, so
// that a late change from the old connection is not taken for a current value.
TEST_F(Exchange, ARestartedServerIsConnectedAgainWithNewClientHandles) {
    ListInput& input = Input("A", "S1", "T1");
    exchange_.StartRunThread(0);
    ASSERT_TRUE(PumpUntil([&] { return AnyGood(input); }));
    const OPCHANDLE before = ClientHandle(table_, "A", "S1", "T1");
    ASSERT_NE(before, 0u);

    ASSERT_TRUE(sim_->RestartServer("A", "S1"));
    ASSERT_TRUE(Logged("Переинициализация подключения OPC@A"));
    // One line from the first connection and one from the reconnect.
    EXPECT_EQ(log_.count("Подключение к S1@A произведено успешно."), 2);
    const OPCHANDLE after = ClientHandle(table_, "A", "S1", "T1");
    EXPECT_NE(after, 0u);
    EXPECT_NE(after, before);
    // The values flow again (the restarted server counts from its first value).
    const std::size_t seen = input.updates.size();
    // More than two further updates are asked for, and the latest must be good, so updates with
    // another quality on the way do not fail the test.
    EXPECT_TRUE(PumpUntil([&] { return input.updates.size() > seen + 2 && input.updates.back().quality == 0xC0; }));
}

// Covers both ways a check finds a server unusable: its status reports a state other than running,
// or the status call itself fails.
TEST_F(Exchange, AServerThatIsNotRunningIsMadeAgain) {
    ListInput& input = Input("A", "S1", "T1");
    exchange_.StartRunThread(0);
    ASSERT_TRUE(PumpUntil([&] { return AnyGood(input); }));
    ASSERT_TRUE(sim_->SetServerState("A", "S1", OPC_STATUS_SUSPENDED));
    ASSERT_TRUE(Logged("Переинициализация подключения OPC@A"));
    ASSERT_TRUE(sim_->SetServerState("A", "S1", OPC_STATUS_RUNNING));
    ASSERT_TRUE(sim_->FailGetStatus("A", "S1", RPC_E_DISCONNECTED));
    // The suspended state has already produced at least one such line, and perhaps several, so the
    // second fault is recognised by the count growing and not by the line being there.
    const int reconnects = log_.count("Переинициализация подключения OPC@A");
    ASSERT_TRUE(PumpUntil([&] { return log_.count("Переинициализация подключения OPC@A") > reconnects; }));
}

// The component names two items, A/S1/T1 and A/S2/W. While the host is away, its state is reported
// when it changes and not at each check, and a requested write is kept.
TEST_F(Exchange, AnUnreachableHostMarksItsItemsOnceAndItsWritesWaitForIt) {
    ListInput& t1 = Input("A;A", "S1;S2", "T1;W");
    exchange_.StartRunThread(0);
    ASSERT_TRUE(PumpUntil([&] { return AnyGood(t1); }));
    ASSERT_TRUE(PumpChecks("A", 1));

    ASSERT_TRUE(sim_->SetReachable("A", false));
    // Updates from before this point, such as those of the first read, stay out of the count
    // further down.
    const std::size_t from = t1.updates.size();
    const std::string unreachable = "Хост A недоступен (0x1)";
    ASSERT_TRUE(Logged(unreachable));
    // The host is given as "a" though the table holds "A": a write finds its host whatever the
    // case of the name.
    messages_.WriteOpcItem(Variant(42.5), 0xC0, "a", "S2", "W");  // asked while it is away
    // Several checks pass while the host is away, so a line or a quality repeated at each check
    // would show up in the counts below.
    ASSERT_TRUE(PumpChecks("A", 4));
    const auto lines = log_.lines();
    EXPECT_NE(std::find(lines.begin(), lines.end(), LogLine{kLogError, kEventUnreachable, unreachable}), lines.end());
    EXPECT_EQ(log_.count(unreachable), 1);
    // Each of its two items once, with the value it had.
    EXPECT_EQ(CountQuality(t1, 0x40, from), 2u);
    // The write was asked for checks ago, yet nothing may go to a server while its host is
    // unreachable.
    EXPECT_TRUE(sim_->Writes("A", "S2").empty());

    ASSERT_TRUE(sim_->SetReachable("A", true));
    ASSERT_TRUE(PumpUntil([&] { return !sim_->Writes("A", "S2").empty(); }));
    const auto writes = sim_->Writes("A", "S2");
    ASSERT_EQ(writes.size(), 1u);
    EXPECT_EQ(writes[0].itemId, "W");
    EXPECT_EQ(writes[0].value, Variant(42.5));
    EXPECT_TRUE(writes[0].vqt);
    EXPECT_TRUE(writes[0].qualitySpecified);
    EXPECT_EQ(writes[0].quality, 0xC0);
    EXPECT_FALSE(writes[0].timeStampSpecified);
    // Back again: values flow, and nothing said it came back.
    const std::size_t seen = t1.updates.size();
    EXPECT_TRUE(PumpUntil([&] { return CountQuality(t1, 0xC0, seen) > 2; }));
    EXPECT_EQ(log_.count(unreachable), 1);
    // An unreachable host that answers again keeps its connections; here its servers were running
    // all the while.
    EXPECT_EQ(log_.count("Переинициализация подключения OPC@A"), 0);
}

TEST_F(Exchange, WritesGoOutAtTheNextCheckWithTheLatestValueAndStayUntilTheServerTakesThem) {
    SimNetwork net = Network();
    // This server has no write that carries a quality, so the exchange has to fall back to writing
    // the value alone.
    net.Host("C").Server("Plain", "", Clsid{0x5E200001, 0, 0, {}}).WithoutWriteVqt().Item(
        "W", Variant(0.0), OPC_READABLE | OPC_WRITEABLE);
    sim_ = std::make_shared<SimOpcHost>(std::move(net));
    Input("A;A;C", "S1;S1;Plain", "W;T1;W");
    exchange_.StartRunThread(0);
    ASSERT_TRUE(Logged("Операция чтения из OPC@C произведена успешно"));
    ASSERT_TRUE(Logged("Операция чтения из OPC@A произведена успешно"));
    // Waiting for a check to pass leaves nearly a whole interval before the next one, so the
    // requests below fall between the same two checks.
    ASSERT_TRUE(PumpChecks("A", 1));
    ASSERT_TRUE(PumpChecks("C", 1));

    // Two requests before a check: the last one is written, once.
    messages_.WriteOpcItem(Variant(1.5), 0xC0, "A", "S1", "W");
    messages_.WriteOpcItem(Variant(2.5), 0x40, "A", "S1", "W");
    messages_.WriteOpcItem(Variant(3.5), 0xC0, "C", "Plain", "W");
    // A read-only item refuses the write: it stays pending and is offered at every check.
    messages_.WriteOpcItem(Variant(9.0), 0xC0, "A", "S1", "T1");
    // Of 1.5 and 2.5 for the same item, the later request replaces the earlier one. The single
    // write is 2.5 with quality 0x40, and the further checks do not repeat it.
    ASSERT_TRUE(PumpChecks("A", 3));
    ASSERT_TRUE(PumpChecks("C", 2));
    auto writes = sim_->Writes("A", "S1");
    std::vector<SimWrite> toW, toT1;
    // S1 was asked to write two tags, W and T1, so whatever is not W belongs to T1.
    for (const SimWrite& w : writes) (w.itemId == "W" ? toW : toT1).push_back(w);
    ASSERT_EQ(toW.size(), 1u);
    EXPECT_EQ(toW[0].value, Variant(2.5));
    EXPECT_EQ(toW[0].quality, 0x40);
    // The refused write keeps its place: more than one attempt must be on record after the checks
    // above.
    EXPECT_GE(toT1.size(), 2u);
    EXPECT_EQ(toT1.back().result, OPC_E_BADRIGHTS);
    // A server without the write of quality gets a plain write.
    const auto plain = sim_->Writes("C", "Plain");
    ASSERT_EQ(plain.size(), 1u);
    EXPECT_FALSE(plain[0].vqt);
    EXPECT_EQ(plain[0].value, Variant(3.5));
}

TEST_F(Exchange, AStopWhileACallHangsReturnsWithinTwoSecondsAndTheThreadEndsByItself) {
    ListInput& input = Input("A", "S1", "T1");
    // The simulated call timeout is set far above the delay, so it is the 4 s delay that decides
    // when the call returns and not a timeout.
    sim_->SetCallTimeoutMs(30'000);
    ASSERT_TRUE(sim_->SetCallDelay("A", 4'000));
    exchange_.StartRunThread(0);
    // The stop has to meet a call that is already waiting; an earlier stop could end the thread
    // without any wait.
    ASSERT_TRUE(PumpUntil([&] { return sim_->SlowCallsWaiting() > 0; }));
    const auto start = std::chrono::steady_clock::now();
    exchange_.StopOpcThreads();
    // It did not wait for the call (4 s): it gave up after its 2 s.
    EXPECT_LT(std::chrono::steady_clock::now() - start, 3'500ms);
    EXPECT_EQ(exchange_.hostThreads(), 0u);
    EXPECT_EQ(table_.hostCount(), 0u);
    // The thread is no longer counted as the exchange's own, but in a count shared by the whole
    // process until it ends.
    EXPECT_EQ(OpcHostExchange::threadsLeftBehind(), 1);
    // The thread left behind ends on its own, on its own records (AddressSanitizer watches).
    EXPECT_TRUE(PumpUntil([] { return OpcHostExchange::threadsLeftBehind() == 0; }));
    // The first call was still held when the stop came, so no value may turn up afterwards, even
    // though the thread went on to finish.
    EXPECT_TRUE(input.updates.empty());
}

TEST_F(Exchange, FiftyRunsAndStopsLeaveNoThreadBehind) {
    ListInput& input = Input("A;B", "S1;S1", "T1;T1");
    Input("A", "S2", "T2");
    // The baseline is taken before the first start, so threads of the test program itself are not
    // mistaken for leftovers.
    const int threads = ThreadsOfTheProcess();
    for (int cycle = 0; cycle < 50; ++cycle) {
        exchange_.StartRunThread(0);
        if (cycle % 10 == 0) {
            ASSERT_TRUE(PumpUntil([&] { return AnyGood(input); })) << cycle;
        }
        // On the other cycles, messages from the host threads may still be queued when the stop
        // empties the table, and so are handled later, when their items are gone.
        if (cycle % 3 == 0) orv::win::processPostedMessages();
        exchange_.StopOpcThreads();
        ASSERT_EQ(exchange_.hostThreads(), 0u) << cycle;
        ASSERT_EQ(table_.hostCount(), 0u) << cycle;
    }
    // Value messages still queued find nothing.
    orv::win::processPostedMessages();
    EXPECT_EQ(OpcHostExchange::threadsLeftBehind(), 0);
    // The comparison is "no more than" because threads that existed before may have ended
    // meanwhile, and it is awaited because a thread's entry can outlast its work for a moment.
    EXPECT_TRUE(PumpUntil([&] { return ThreadsOfTheProcess() <= threads; })) << ThreadsOfTheProcess() << " > " << threads;
}

// The stop follows the start at once, so it may come before, during or after the start of the host
// threads; twenty rounds give these orders a chance to occur.
TEST_F(Exchange, AStopBeforeTheRunThreadHasStartedTheHostsEndsEverything) {
    Input("A;B", "S1;S2", "T1;T2");
    for (int i = 0; i < 20; ++i) {
        exchange_.StartRunThread(0);
        exchange_.StopOpcThreads();
        EXPECT_FALSE(exchange_.HasRunThread());
        EXPECT_EQ(exchange_.hostThreads(), 0u);
    }
}

TEST_F(Exchange, WhatTheSettingsTransportSaysOfItselfIsAWarningInTheRunsLog) {
    // The program's own backend, from the test's settings store naming no
    // transport (a name of this run's own: each is said once in the process).
    if (!std::getenv("CORVANE_SETTINGS")) GTEST_SKIP() << "the test has no settings store of its own";
    static int run = 0;
    // The counter gives each repetition within one process a new name, "carrier-pigeon-1", then
    // "carrier-pigeon-2". A repeated name would not be reported again and the test would fail.
    const std::string name = "carrier-pigeon-" + std::to_string(++run);
    orv::registry::Profile profile;
    ASSERT_TRUE(profile.writeString("OPC", "Transport", name));
    exchange_.SetBackendSource({});
    exchange_.StartRunThread(0);
    // This is an EXPECT because an ASSERT would leave the test here and skip both the stop and the
    // reset of the setting below.
    EXPECT_TRUE(Logged("OPC запущен."));
    exchange_.StopOpcThreads();
    ASSERT_TRUE(profile.writeString("OPC", "Transport", ""));
    const std::string said = "the setting OPC/Transport = \"" + name +
                             "\" names no transport (\"sim\" or \"ua\"); \"sim\" is used";
    const std::vector<LogLine> lines = log_.lines();
    // The line is a warning by its level, though it carries the event id used for failures.
    EXPECT_NE(std::find(lines.begin(), lines.end(), LogLine{kLogWarning, kEventFailure, said}), lines.end())
        << ::testing::PrintToString(log_.texts());
}

TEST(ExchangeProbe, TheIcmpProbeAsksTheHostOfAnEndpoint) {
    struct Case {
        const char* given;
        const char* probed;
    } const cases[] = {
        {"stand", "stand"},
        {"192.168.1.7", "192.168.1.7"},
        {"opc.tcp://stand:4840", "stand"},
        {"opc.tcp://stand:4840/Corvane/Server", "stand"},
        {"stand:4840", "stand"},
        {"opc.tcp://[::1]:4840", "::1"},
        {"", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(ProbedHostName(c.given), c.probed) << c.given;

    // Opening an ICMP channel depends on the rights of the process, so the real probe is tried
    // just where that works. The empty stop token can never request a stop.
    if (orv::icmp::OpenSystemChannel().channel) {
        EXPECT_EQ(IcmpHostProbe("127.0.0.1", {}), 0);
        EXPECT_EQ(IcmpHostProbe("opc.tcp://127.0.0.1:4840", {}), 0);
    }
    // From here to the end of the test each channel comes from this factory, which reports missing
    // rights. The probe must then answer 1, not reachable, even for the local machine.
    orv::icmp::ScopedChannelFactory noRights([] { return orv::icmp::NoRights(); });
    EXPECT_EQ(IcmpHostProbe("127.0.0.1", {}), 1);
}

}  // namespace
