// Groups as subscriptions, the server's status, its list of servers and the
// probe, against the node-opcua test server on 127.0.0.1: changes reaching
// the data sink, per-item results, qualities of Bad and Uncertain values, a
// lost session, a flood faster than the sink takes it.

#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "platform/opc/ua/backend.h"
#include "platform/opc/ua/discovery.h"
#include "platform/opc/ua/tests/uatest.h"

namespace ua = orv::opc::ua;
namespace opc = orv::opc;
using orv::com::Variant;
using uatest::KeptLines;
using uatest::KeptSink;
using uatest::NodeServer;

namespace {

// What a test holds once LiveConnect is done. results[i] belongs to the item whose client handle
// is i + 1. The sink exists from the start, so a test may ask it even when connecting stopped
// early, and added starts as E_FAIL, so items that were never added can't pass for a success.
struct LiveGroup {
    std::shared_ptr<opc::OpcServer> server;
    std::shared_ptr<opc::OpcGroup> group;
    std::shared_ptr<KeptSink> sink = std::make_shared<KeptSink>();
    std::uint32_t cookie = 0;
    std::vector<opc::ItemResult> results;
    opc::HRESULT added = opc::E_FAIL;
};

// A server object, a group of that rate with these items (client handles
// 1, 2, ...), and a sink advised on it first.
LiveGroup LiveConnect(opc::OpcTransport& transport, const std::string& url, const std::vector<std::string>& ids,
                      std::uint32_t rateMs = 100) {
    // The checks here are EXPECTs because gtest's ASSERTs return without a value and so need a
    // void function. On a failure the half-filled struct goes back, which is why the tests assert
    // g.group before they use it.
    LiveGroup g;
    EXPECT_EQ(transport.ConnectServer(url, ua::UaTransport::kEndpointServer, g.server), opc::S_OK);
    if (!g.server) return g;
    opc::GroupParams params;
    params.updateRateMs = rateMs;
    params.clientHandle = 77;
    std::uint32_t revised = 0;
    // AddGroup may answer with a success code other than S_OK when it revises the rate, so any
    // success will do here.
    EXPECT_TRUE(orv::com::succeeded(g.server->AddGroup(params, g.group, revised)));
    if (!g.group) return g;
    // Advised before the items are added: the value at the start is reported once, and one that
    // never changes would be missed by a sink that came later.
    EXPECT_EQ(g.group->Advise(g.sink, g.cookie), opc::S_OK);
    std::vector<opc::ItemDef> defs;
    // Handles count from 1: ids[0] becomes handle 1 and is read back with sink->of(1), while its
    // result is results[0].
    for (std::size_t i = 0; i < ids.size(); ++i) defs.push_back({{}, ids[i], true, static_cast<opc::OPCHANDLE>(i + 1)});
    // With no ids this is skipped and added stays E_FAIL, so a test that passes an empty list
    // checks only the group.
    if (!defs.empty()) g.added = g.group->AddItems(defs, g.results);
    return g;
}

// Writes a control variable of the test server, on a connection of its own.
void LiveControl(const std::string& url, const std::string& name, const Variant& value) {
    // A separate transport means the write gets through even while the loop of the transport under
    // test is held up by its sink.
    ua::UaTransport transport([](const std::string&) {});
    std::shared_ptr<opc::OpcServer> server;
    // An ASSERT in this helper ends only the helper. The failure is recorded, but the calling test
    // runs on.
    ASSERT_EQ(transport.ConnectServer(url, ua::UaTransport::kEndpointServer, server), opc::S_OK);
    std::shared_ptr<opc::OpcGroup> group;
    std::uint32_t revised = 0;
    ASSERT_EQ(server->AddGroup({}, group, revised), opc::S_OK);
    std::vector<opc::ItemResult> results;
    ASSERT_EQ(group->AddItems({{{}, "Control." + name, true, 1}}, results), opc::S_OK);
    std::vector<opc::HRESULT> errors;
    ASSERT_EQ(group->Write({results[0].serverHandle}, {value}, errors), opc::S_OK);
}

// A value of another type reads as -1, so one that turns up after a count breaks the strictly
// rising order the caller checks, and two of them in a row don't rise either.
std::int32_t LiveInt(const opc::ItemChange& c) { return c.value.type() == orv::com::VT_I4 ? c.value.i4() : -1; }

}  // namespace

class UaLive : public uatest::ServerSuite {};

TEST_F(UaLive, ChangesReachTheSinkWithTheClientsHandlesOnAThreadOfTheTransport) {
    // Declared before the transport that is given its log function, so it is destroyed after it.
    KeptLines log;
    ua::UaTransport transport(log.log());
    LiveGroup g = LiveConnect(transport, url_, {"Line1.Counter", "Line1.Double", "Line1.Nothing"});
    ASSERT_TRUE(g.group);
    // S_FALSE is the success code for a mixed outcome: two items were added, the unknown third was
    // refused, and only its own result tells which.
    EXPECT_EQ(g.added, opc::S_FALSE);
    EXPECT_EQ(g.results[2].error, opc::OPC_E_UNKNOWNITEMID);
    // The counter counts on, each report bringing its newest value; the
    // double that never changes comes once, with its value at the start.
    ASSERT_TRUE(g.sink->WaitUntil([&] { return g.sink->of(1).size() >= 4; }));
    // A copy, since reports keep coming while the loops below run. Four or more reports give at
    // least three comparisons.
    const auto counts = g.sink->of(1);
    for (std::size_t i = 1; i < counts.size(); ++i) EXPECT_GT(LiveInt(counts[i]), LiveInt(counts[i - 1])) << i;
    for (const opc::ItemChange& c : counts) {
        EXPECT_EQ(c.quality, opc::OPC_QUALITY_GOOD);
        EXPECT_EQ(c.error, opc::S_OK);
        EXPECT_GT(c.timeStamp, opc::FileTimeFromUnixMs(0));
    }
    const auto doubles = g.sink->of(2);
    // Exactly one: by now the counter in the same group has reported four times, so a double
    // repeated with each report would show up here.
    ASSERT_EQ(doubles.size(), 1u);
    EXPECT_EQ(doubles[0].value, Variant(3.25));
    for (const opc::DataChange& c : g.sink->changes()) {
        EXPECT_EQ(c.groupClientHandle, 77u);
        // Transaction 0 marks a report the subscription made by itself, not the answer to an
        // asynchronous call.
        EXPECT_EQ(c.transactionId, 0u);
        // A new set for each report: an item may come again in a later one, but not twice in the
        // same one.
        std::set<opc::OPCHANDLE> handles;
        for (const opc::ItemChange& i : c.items) {
            EXPECT_TRUE(handles.insert(i.clientHandle).second) << "an item twice in one report";
            EXPECT_TRUE(i.clientHandle == 1 || i.clientHandle == 2) << i.clientHandle;
        }
    }
    // The sink is called on a thread other than the one running the test, so whatever a sink
    // touches needs its own locking.
    for (std::thread::id t : g.sink->threads()) EXPECT_NE(t, std::this_thread::get_id());

    // Every message taken is acknowledged with the next request: the server keeps no backlog.
    const auto seen = transport.Statistics();
    ASSERT_TRUE(g.sink->WaitUntil([&] { return transport.Statistics().acknowledged >= seen.messages; }));
    EXPECT_LE(transport.Statistics().maxBacklog, 4u);
    EXPECT_EQ(transport.Statistics().dropped(), 0u);

    // After Unadvise the sink hears nothing more, while another group's does.
    EXPECT_EQ(g.group->Unadvise(g.cookie + 1), opc::CONNECT_E_NOCONNECTION);
    ASSERT_EQ(g.group->Unadvise(g.cookie), opc::S_OK);
    // Counted after Unadvise has returned, so a report delivered later than that would raise the
    // number.
    const std::size_t before = g.sink->changes().size();
    // The second group serves as a clock. Its three reports of the same counter show that changes
    // went on during the time in which the first sink had to stay silent; without them the
    // comparison could pass just by being early.
    LiveGroup other = LiveConnect(transport, url_, {"Line1.Counter"});
    ASSERT_TRUE(other.sink->WaitUntil([&] { return other.sink->of(1).size() >= 3; }));
    EXPECT_EQ(g.sink->changes().size(), before);
    // The unknown item and the wrong cookie were answered through return codes, so neither may
    // leave a line in the log.
    EXPECT_EQ(log.lines(), std::vector<std::string>{});
}

TEST_F(UaLive, EachItemHasItsOwnResultAndItsValuesComeInTheTypeAskedFor) {
    ua::UaTransport transport([](const std::string&) {});
    // Connected without items, as the definitions below ask for types of their own. Their client
    // handles start at 10, so results[i] goes with handle 10 + i.
    LiveGroup g = LiveConnect(transport, url_, {});
    ASSERT_TRUE(g.group);
    std::vector<opc::ItemDef> defs{
        {{}, "Line1.Counter", true, 10, orv::com::VT_R4},
        {{}, "Line1.WriteOnly", true, 11},
        {{}, "ns=2;s=Nope", true, 12},
        {{}, "ns=x;s=y", true, 13},
        {{}, "Line1.String", true, 14, orv::com::VT_I4},  // "Тест" is no number
        {{}, "Line1.Int32", true, 15, orv::com::VT_R8},
    };
    std::vector<opc::ItemResult> results;
    ASSERT_EQ(g.group->AddItems(defs, results), opc::S_FALSE);
    EXPECT_EQ(results[0].error, opc::S_OK);
    // An item that cannot be read is still an item (one to write).
    EXPECT_EQ(results[1].error, opc::S_OK);
    EXPECT_EQ(results[1].accessRights, opc::OPC_WRITEABLE);
    // Two different refusals: "ns=2;s=Nope" is a well-formed node id that the server doesn't have,
    // while "ns=x;s=y" can't be parsed, because its namespace is not a number.
    EXPECT_EQ(results[2].error, opc::OPC_E_UNKNOWNITEMID);
    EXPECT_EQ(results[3].error, opc::OPC_E_INVALIDITEMID);
    EXPECT_EQ(results[4].error, opc::OPC_E_BADTYPE);
    EXPECT_EQ(results[5].error, opc::S_OK);
    // A refused item gets server handle 0, which no caller should pass on to Read or Write.
    for (int refused : {2, 3, 4}) EXPECT_EQ(results[std::size_t(refused)].serverHandle, 0u) << refused;

    // Handle 10 is awaited twice so that a changed value is seen converted as well as the first
    // one. Handle 15 is asked for only once.
    ASSERT_TRUE(g.sink->WaitUntil([&] { return g.sink->of(10).size() >= 2 && !g.sink->of(15).empty(); }));
    for (const opc::ItemChange& c : g.sink->of(10)) EXPECT_EQ(c.value.type(), orv::com::VT_R4);
    EXPECT_EQ(g.sink->of(15)[0].value, Variant(-7.0));
    // What cannot be read comes, if at all, without a value and with a bad quality.
    for (const opc::ItemChange& c : g.sink->of(11)) {
        EXPECT_TRUE(c.value.isEmpty());
        EXPECT_EQ(c.quality, opc::OPC_QUALITY_BAD);
    }
}

TEST_F(UaLive, BadAndUncertainValuesCarryTheirQualities) {
    ua::UaTransport transport([](const std::string&) {});
    LiveGroup g = LiveConnect(transport, url_, {"Line1.Bad", "Line1.Uncertain", "Line1.Float"});
    ASSERT_TRUE(g.group);
    // S_OK for all three: a Bad status belongs to the value, not to the item, so it doesn't stop
    // the item from being added.
    ASSERT_EQ(g.added, opc::S_OK);
    ASSERT_TRUE(g.sink->WaitUntil([&] {
        return !g.sink->of(1).empty() && !g.sink->of(2).empty() && !g.sink->of(3).empty();
    }));
    // The value is expected along with its quality: a Bad status that comes with 1.25 must deliver
    // both, and the item's error stays S_OK.
    struct Case {
        opc::OPCHANDLE handle;
        Variant value;
        opc::Quality quality;
    } const cases[] = {{1, Variant(1.25f), opc::OPC_QUALITY_BAD},
                       {2, Variant(2.5f), opc::OPC_QUALITY_UNCERTAIN},
                       {3, Variant(1.5f), opc::OPC_QUALITY_GOOD}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.handle);
        const opc::ItemChange got = g.sink->of(c.handle).back();
        EXPECT_EQ(got.value, c.value);
        EXPECT_EQ(got.quality, c.quality);
        EXPECT_EQ(got.error, opc::S_OK);
    }
    // The master quality is S_FALSE when some item in the report isn't good. The three items may
    // arrive together or in separate reports, so it is enough that one report says so.
    bool anyNotGood = false;
    for (const opc::DataChange& c : g.sink->changes()) anyNotGood = anyNotGood || c.masterQuality == opc::S_FALSE;
    EXPECT_TRUE(anyNotGood);
    // A read from the device says the same.
    std::vector<opc::ItemState> states;
    std::vector<opc::HRESULT> errors;
    // The states come back in the order of the handles passed, so states[0] is Line1.Bad. The call
    // itself returns S_OK, since a poor quality is not a failed read.
    ASSERT_EQ(g.group->Read(opc::OPC_DS_DEVICE, {g.results[0].serverHandle, g.results[1].serverHandle}, states, errors),
              opc::S_OK);
    EXPECT_EQ(states[0].quality, opc::OPC_QUALITY_BAD);
    EXPECT_EQ(states[1].quality, opc::OPC_QUALITY_UNCERTAIN);
}

TEST_F(UaLive, RemovingAGroupEndsItsSubscriptionAndItsSink) {
    ua::UaTransport transport([](const std::string&) {});
    LiveGroup g = LiveConnect(transport, url_, {"Line1.Counter"});
    ASSERT_TRUE(g.group);
    std::shared_ptr<opc::OpcGroup> second;
    std::uint32_t revised = 0;
    // Added to the same server object as the first group, because groupCount counts the groups of
    // one object: 2 here, 1 after the removal.
    ASSERT_EQ(g.server->AddGroup({}, second, revised), opc::S_OK);
    opc::ServerStatus status;
    ASSERT_EQ(g.server->GetStatus(status), opc::S_OK);
    EXPECT_EQ(status.groupCount, 2u);

    ASSERT_TRUE(g.sink->WaitUntil([&] { return !g.sink->of(1).empty(); }));
    ASSERT_EQ(g.server->RemoveGroup(g.group->ServerHandle(), false), opc::S_OK);
    // The test still holds the group by its shared pointer, so its handle can be asked for after
    // the removal. The server no longer knows that handle and refuses it.
    EXPECT_EQ(g.server->RemoveGroup(g.group->ServerHandle(), false), opc::E_INVALIDARG);
    const std::size_t before = g.sink->changes().size();
    ASSERT_EQ(g.server->GetStatus(status), opc::S_OK);
    EXPECT_EQ(status.groupCount, 1u);
    // The counter goes on for another group, never again for the removed one.
    LiveGroup other = LiveConnect(transport, url_, {"Line1.Counter"});
    ASSERT_TRUE(other.sink->WaitUntil([&] { return other.sink->of(1).size() >= 3; }));
    EXPECT_EQ(g.sink->changes().size(), before);

    // A rate below the server's fastest is revised, and said to be.
    std::shared_ptr<opc::OpcGroup> fast;
    opc::GroupParams params;
    params.updateRateMs = 1;
    // A revised rate is a success code, not an error: the group exists, and revised holds the rate
    // it really got. Code that compares with S_OK would take this for a failure.
    EXPECT_EQ(g.server->AddGroup(params, fast, revised), opc::OPC_S_UNSUPPORTEDRATE);
    EXPECT_GT(revised, 1u);
}

TEST_F(UaLive, TheStatusIsTheServersStateAndBuild) {
    ua::UaTransport transport([](const std::string&) {});
    std::shared_ptr<opc::OpcServer> server;
    ASSERT_EQ(transport.ConnectServer(url_, ua::UaTransport::kEndpointServer, server), opc::S_OK);
    opc::ServerStatus status;
    ASSERT_EQ(server->GetStatus(status), opc::S_OK);
    EXPECT_EQ(status.state, opc::OPC_STATUS_RUNNING);
    EXPECT_EQ(status.vendorInfo, "Corvane Corvane test server 1.2.3");
    EXPECT_EQ(status.majorVersion, 1);
    EXPECT_EQ(status.minorVersion, 2);
    // Major 1 and minor 2 agree with the version 1.2.3 in the text above, but the build is 7 and
    // not 3, so it isn't read from the third part of that version.
    EXPECT_EQ(status.buildNumber, 7);
    EXPECT_GT(status.startTime, opc::FileTimeFromUnixMs(0));
    EXPECT_GE(status.currentTime, status.startTime);
    // This server object has no groups yet, and groups that other tests made don't count towards
    // it.
    EXPECT_EQ(status.groupCount, 0u);
}

TEST_F(UaLive, ALostSessionFailsTheStatusAndEveryCallAfterIt) {
    // Two ways to lose a session: in the first the server is gone, in the second it runs on but no
    // longer knows the client. Both must look the same to the caller.
    struct Case {
        const char* what;
        std::function<void(NodeServer&)> lose;
    } const cases[] = {
        {"the server killed", [](NodeServer& s) { s.Kill(); }},
        {"the server's sessions closed", [](NodeServer& s) { LiveControl(s.Url(), "CloseSessions", Variant(true)); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A server of its own for each case, so that killing it or closing its sessions doesn't
        // disturb the one the other tests use.
        NodeServer own({});
        ASSERT_TRUE(own.Started());
        KeptLines log;
        ua::UaTransport transport(log.log());
        LiveGroup g = LiveConnect(transport, own.Url(), {"Line1.Counter"});
        ASSERT_TRUE(g.group);
        ASSERT_TRUE(g.sink->WaitUntil([&] { return !g.sink->of(1).empty(); }));
        opc::ServerStatus status;
        ASSERT_EQ(g.server->GetStatus(status), opc::S_OK);

        c.lose(own);
        // The next status asked fails: the owner makes the server again.
        opc::HRESULT h = opc::S_OK;
        // The loss may take a moment to be noticed, so GetStatus is repeated until it fails. The
        // assignment inside keeps the code of that failing call for the check below.
        ASSERT_TRUE(uatest::Eventually([&] { return orv::com::failed(h = g.server->GetStatus(status)); }));
        EXPECT_EQ(h, opc::RPC_E_DISCONNECTED);
        std::vector<opc::ItemState> states;
        std::vector<opc::HRESULT> errors;
        EXPECT_EQ(g.group->Read(opc::OPC_DS_DEVICE, {g.results[0].serverHandle}, states, errors), opc::RPC_E_DISCONNECTED);
        EXPECT_EQ(g.server->GetStatus(status), opc::RPC_E_DISCONNECTED);
        // Several calls have failed by now, but the loss is logged once and not once per call.
        EXPECT_EQ(log.count("is lost"), 1) << ::testing::PrintToString(log.lines());

        // Made again, it serves.
        if (!own.Started()) {
            ASSERT_TRUE(own.Restart());
        }
        // The same transport is used again: a lost session ends its server object and groups, not
        // the transport they came from.
        LiveGroup again = LiveConnect(transport, own.Url(), {"Line1.Counter"});
        ASSERT_TRUE(again.group);
        // Two reports, since the first could be just the value at the start. The second shows the
        // new subscription running.
        ASSERT_TRUE(again.sink->WaitUntil([&] { return again.sink->of(1).size() >= 2; }));
        ASSERT_EQ(again.server->GetStatus(status), opc::S_OK);
    }
}

TEST_F(UaLive, TheEndpointListsItsServerByItsApplicationUri) {
    KeptLines log;
    ua::UaTransport transport(log.log());
    std::vector<opc::ServerInfo> servers;
    ASSERT_EQ(transport.ListServers(server_->Host(), servers), opc::S_OK);
    ASSERT_EQ(servers.size(), 1u);
    EXPECT_EQ(servers[0].progId, "urn:corvane:test-server");
    EXPECT_EQ(servers[0].description, "Corvane test server");
    // The class id is computed from the application URI, so a client can work it out without
    // asking the server.
    EXPECT_EQ(servers[0].clsid, ua::ClsidOfApplication("urn:corvane:test-server"));

    opc::Clsid clsid;
    ASSERT_EQ(transport.ClsidFromProgId(server_->Host(), "urn:corvane:test-server", clsid), opc::S_OK);
    EXPECT_EQ(clsid, servers[0].clsid);
    // The host does answer, but no server there has this URI, so the result is an unknown name and
    // not an unreachable host.
    EXPECT_EQ(transport.ClsidFromProgId(server_->Host(), "urn:corvane:other", clsid), opc::CO_E_CLASSSTRING);
    // Connected by its class, it serves.
    std::shared_ptr<opc::OpcServer> server;
    // Here the class picks the server by its application, where the other tests pass
    // kEndpointServer and take whatever the endpoint runs. A class that matches no listed server
    // fails below with REGDB_E_CLASSNOTREG.
    ASSERT_EQ(transport.ConnectServer(server_->Host(), servers[0].clsid, server), opc::S_OK);
    opc::ServerStatus status;
    EXPECT_EQ(server->GetStatus(status), opc::S_OK);
    EXPECT_EQ(transport.ConnectServer(server_->Host(), ua::ClsidOfApplication("urn:corvane:other"), server),
              opc::REGDB_E_CLASSNOTREG);
    EXPECT_EQ(log.lines(), std::vector<std::string>{});

    // Where nothing listens, or what names no endpoint.
    EXPECT_EQ(transport.ListServers("127.0.0.1:1", servers), opc::HR_RPC_SERVER_UNAVAILABLE);
    EXPECT_EQ(transport.ListServers("opc.tcp://", servers), opc::HR_HOST_NOT_FOUND);
    EXPECT_EQ(log.count("127.0.0.1:1"), 1);
}

TEST(UaServerClass, OneUriOneClassAndNoneIsTheEndpointsOwn) {
    const opc::Clsid a = ua::ClsidOfApplication("urn:corvane:test-server");
    EXPECT_EQ(a, ua::ClsidOfApplication("urn:corvane:test-server"));
    // Seeded with the first class, so each insert below checks a URI against all those before it.
    // One of them differs from the first only in the case of a letter and must still get another
    // class.
    std::set<opc::Clsid> seen{a};
    for (const char* uri : {"urn:corvane:test-server2", "urn:Corvane:test-server", "", "urn:plant:opc"}) {
        const opc::Clsid c = ua::ClsidOfApplication(uri);
        EXPECT_TRUE(seen.insert(c).second) << uri;
        EXPECT_NE(c, ua::UaTransport::kEndpointServer) << uri;
        // The top four bits of data3 are the UUID version, for example 0x8ABC >> 12 = 8. The two
        // top bits of data4[0] must be 10, the standard variant.
        EXPECT_EQ(c.data3 >> 12, 8) << uri;  // version: made by its own rule
        EXPECT_EQ(c.data4[0] & 0xC0, 0x80) << uri;
    }
}

TEST_F(UaLive, AProbeIsAConnectionAndAHelloAnsweredInTime) {
    ua::UaTransport transport([](const std::string&) {});
    // Peers of the tests' own: one that refuses the HEL, one silent, one of another protocol.
    uatest::FakePeer refusing([](uatest::FakePeer& p) {
        p.Read();
        // An error message is still an answer in the right protocol. It proves that an OPC UA
        // server is listening, so the probe counts it as a success.
        p.Write(ua::FrameError({ua::status::BadTcpEndpointUrlInvalid, "not here"}));
        p.WaitForClose();
    });
    uatest::FakePeer silent([](uatest::FakePeer& p) { p.WaitForClose(); });
    uatest::FakePeer other([](uatest::FakePeer& p) {
        // Sent without waiting for the HEL. Bytes do arrive in time, so the probe has to look at
        // what they are and not only that something came.
        const std::string reply = "HTTP/1.1 400 Bad Request\r\n\r\n";
        p.Write(uatest::Bytes(reply.begin(), reply.end()));
        p.WaitForClose();
    });
    struct Case {
        const char* what;
        std::string host;
        opc::HRESULT expected;
    } const cases[] = {
        {"the test server", server_->Host(), opc::S_OK},
        {"a server refusing the HEL", refusing.url(), opc::S_OK},
        {"a closed port", "127.0.0.1:1", opc::HR_RPC_SERVER_UNAVAILABLE},
        {"silence", silent.url(), opc::HR_RPC_SERVER_UNAVAILABLE},
        {"another protocol", other.url(), opc::HR_RPC_SERVER_UNAVAILABLE},
        {"no endpoint", "opc.tcp://", opc::HR_RPC_SERVER_UNAVAILABLE},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Where an answer is due, 30 s leaves room for a slow machine and costs nothing when it
        // comes early. The failing cases get 300 ms because silence uses up the whole timeout.
        EXPECT_EQ(transport.Probe(c.host, c.expected == opc::S_OK ? 30'000 : 300), c.expected);
    }
    // Each peer saw its connection end.
    for (uatest::FakePeer* p : {&refusing, &silent, &other}) EXPECT_TRUE(p->WaitDone());
}

TEST_F(UaLive, AFloodFasterThanTheSinkTakesStaysBoundedAndItsDropsAreSaid) {
    KeptLines log;
    ua::UaTransport transport(log.log());
    ua::Publisher::Options options;
    // At most two publish requests may wait at the server at once, and drops are reported every
    // 100 ms so that the test needn't wait long for the log line. Both are set before the
    // connection is made.
    options.maxOutstanding = 2;
    options.dropReportInterval = std::chrono::milliseconds(100);
    transport.SetPublishOptions(options);
    std::vector<std::string> ids;
    for (int i = 0; i < 200; ++i) {
        char id[32];
        // The names run from Flood.F000 to Flood.F199, and LiveConnect gives them the client
        // handles 1 to 200.
        std::snprintf(id, sizeof id, "Flood.F%03d", i);
        ids.push_back(id);
    }
    // Reports are asked for every 50 ms while the flood counts every 10 ms, so about five values
    // per item fall into each interval.
    LiveGroup g = LiveConnect(transport, url_, ids, 50);
    ASSERT_TRUE(g.group);
    ASSERT_EQ(g.added, opc::S_OK);
    ASSERT_TRUE(g.sink->WaitUntil([&] { return !g.sink->changes().empty(); }));

    // The sink holds the loop up while the server counts every 10 ms: the
    // server keeps what is not asked for, the client no more than it asked.
    g.sink->Close();
    ua::UaTransport other([](const std::string&) {});
    LiveControl(url_, "Flood", Variant(true));
    // Waits until a report is really stuck in the closed sink; before that the loop would still be
    // running freely.
    ASSERT_TRUE(g.sink->WaitHeld());
    // A second transport measures time on the server's side. Ten reports at the 100 ms asked for
    // take about a second, during which the flood runs on against the blocked loop.
    LiveGroup clock = LiveConnect(other, url_, {"Line1.Counter"});
    ASSERT_TRUE(clock.sink->WaitUntil([&] { return clock.sink->of(1).size() >= 10; }));
    EXPECT_LE(transport.Statistics().maxOutstanding, 2u);
    // Opened before the wait below, since the loop has to move again before it can learn of the
    // drops and report them.
    g.sink->Open();

    // The values the server threw away are counted, and the log says so.
    ASSERT_TRUE(log.WaitFor("notifications dropped")) << ::testing::PrintToString(log.lines());
    LiveControl(url_, "Flood", Variant(false));
    const auto stats = transport.Statistics();
    EXPECT_GT(stats.overflows, 0u);
    EXPECT_LE(stats.maxOutstanding, 2u);
    // A sink that is slow for a while must not be taken for a lost session.
    EXPECT_EQ(log.count("is lost"), 0);
    // Once the flood is over every item comes to the same newest count: nothing stays behind.
    EXPECT_TRUE(g.sink->WaitUntil([&] {
        const auto first = g.sink->of(1), last = g.sink->of(200);
        return !first.empty() && !last.empty() && first.back().value == last.back().value;
    }));
}

