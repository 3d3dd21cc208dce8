// The Publish loop and the monitored items against a scripted peer that
// plays the server byte for byte: the bound on Publish requests under way,
// the acknowledgements they carry, a message missing from the sequence, one
// that does not decode, a session the server no longer knows, and an
// AddItems whose later batch fails undoing the earlier one.

#include <gtest/gtest.h>

#include <algorithm>
#include <deque>

#include "platform/opc/ua/backend.h"
#include "platform/opc/ua/tests/uatest.h"

namespace ua = orv::opc::ua;
namespace opc = orv::opc;
using orv::com::Variant;
using uatest::FakePeer;
using uatest::KeptLines;
using uatest::KeptSink;

namespace {

// Plays an OPC UA server from a script, so that a test decides which reply the client's Publish
// loop gets and when. PeerConnect brings a transport as far as an advised group, while the script
// on the other side decodes requests and answers them through PeerAnswer, PeerFault or
// PeerPublish. PeerServer takes the routine set-up requests and leaves the others to the test's
// own handler. It also records the handles of the monitored items, which a notification has to
// carry, so no message can be built before the items are made.
constexpr std::uint32_t kPeerSubscription = 5;

// The header of any request in a chunk.
ua::RequestHeader PeerHeader(const FakePeer::Chunk& c) {
    // The body starts with the type ID and the header comes right after it, so the ID has to be
    // read off first even though its value is not used here.
    ua::Decoder d(c.body);
    ua::BodyTypeId(d);
    ua::RequestHeader h;
    d(h);
    return h;
}

template <class Response>
void PeerAnswer(FakePeer& p, const FakePeer::Chunk& c, Response r) {
    // A reply is matched to its request twice: by the request handle inside the header, copied
    // here, and by the request ID of the chunk. That is why a script that answers late must keep
    // the whole chunk and not just its decoded body.
    r.header.requestHandle = PeerHeader(c).requestHandle;
    p.Reply(c.security.requestId, ua::EncodeBody(r));
}

void PeerFault(FakePeer& p, const FakePeer::Chunk& c, ua::StatusCode s) {
    // A fault stands in place of the response type the client asked for. The refusal is in the
    // header's service result, so it concerns the call as a whole and not one item of it.
    ua::ServiceFault f;
    f.header.serviceResult = s;
    PeerAnswer(p, c, f);
}

// A notification message of double values by monitored item client handle.
ua::NotificationMessage PeerMessage(std::uint32_t seq, const std::vector<std::pair<std::uint32_t, double>>& values) {
    ua::DataChangeNotification change;
    for (const auto& [handle, value] : values) {
        ua::DataValue v;
        // The mask says which fields of the value are present, so it has to name both that are
        // filled in below.
        v.mask = ua::DataValue::kValue | ua::DataValue::kSourceTimestamp;
        v.value = ua::Variant::Of(value);
        v.sourceTimestamp = ua::DateTime{133'604'226'000'000'000};
        change.monitoredItems.push_back({handle, v});
    }
    const auto body = ua::Encode(change);
    ua::NotificationMessage m;
    m.sequenceNumber = seq;
    m.publishTime = ua::DateTime{133'604'226'000'000'000};
    // The change is encoded on its own and carried as a tagged string of bytes. This lets a test
    // spoil the body alone and leave the sequence number and the rest of the message readable.
    m.notificationData.push_back({ua::NodeId::Numeric(0, ua::id::DataChangeNotification), ua::ExtensionObject::kBinary,
                                  std::string(body.begin(), body.end())});
    return m;
}

void PeerPublish(FakePeer& p, const FakePeer::Chunk& c, ua::NotificationMessage m,
                 std::vector<std::uint32_t> available = {}) {
    const auto req = uatest::DecodeRequest<ua::PublishRequest>(c);
    ua::PublishResponse r;
    r.subscriptionId = kPeerSubscription;
    // Without a list the message offers just itself: number 1 gives {1}. Message 4 with {2, 3, 4}
    // tells the client that 2 and 3 were sent before and may still be asked for.
    r.availableSequenceNumbers = available.empty() ? std::vector<std::uint32_t>{m.sequenceNumber} : available;
    r.notificationMessage = std::move(m);
    // The response holds one result for each acknowledgement in the request, in number and order;
    // here they are accepted without a look at the numbers.
    r.results.assign(req.subscriptionAcknowledgements.size(), ua::status::Good);
    PeerAnswer(p, c, r);
}

// The server's side of the requests every test makes: the subscription, the
// items' attributes (doubles, read and written) and their monitored items.
// Returns false for a request of another kind.
struct PeerServer {
    // Monitored item IDs count up from here across calls, so a test can foretell them: a thousand
    // items get 900 to 1899.
    std::uint32_t nextMonitored = 900;
    std::vector<std::uint32_t> clientHandles;  // of the monitored items made, in order

    bool Answer(FakePeer& p, const FakePeer::Chunk& c) {
        if (c.typeId == ua::CreateSubscriptionRequest::kTypeId) {
            ua::CreateSubscriptionResponse r;
            r.subscriptionId = kPeerSubscription;
            r.revisedPublishingInterval = 100;
            r.revisedLifetimeCount = 600;
            r.revisedMaxKeepAliveCount = 100;
            PeerAnswer(p, c, r);
            return true;
        }
        // Adding an item makes the client read attributes of its node. The results go back in the
        // order of the nodes asked for, since nothing in a result names its node.
        if (c.typeId == ua::ReadRequest::kTypeId) {
            const auto req = uatest::DecodeRequest<ua::ReadRequest>(c);
            ua::ReadResponse r;
            for (const ua::ReadValueId& n : req.nodesToRead) {
                ua::DataValue v;
                v.mask = ua::DataValue::kValue;
                switch (n.attributeId) {
                case ua::AttributeId::Value: v.value = ua::Variant::Of(0.0); break;
                // Numeric ID 11 in namespace 0 is the standard Double type, and rank -1 below
                // means a scalar. An attribute not listed gets 3, which as an access level is the
                // read bit (1) plus the write bit (2).
                case ua::AttributeId::DataType: v.value = ua::Variant::Of(ua::Box<ua::NodeId>(ua::NodeId::Numeric(0, 11))); break;
                case ua::AttributeId::ValueRank: v.value = ua::Variant::Of(std::int32_t(-1)); break;
                default: v.value = ua::Variant::Of(std::uint8_t(3)); break;
                }
                r.results.push_back(v);
            }
            PeerAnswer(p, c, r);
            return true;
        }
        if (c.typeId == ua::CreateMonitoredItemsRequest::kTypeId) {
            const auto req = uatest::DecodeRequest<ua::CreateMonitoredItemsRequest>(c);
            ua::CreateMonitoredItemsResponse r;
            for (const auto& item : req.itemsToCreate) {
                clientHandles.push_back(item.requestedParameters.clientHandle);
                // The sampling interval and the queue size are granted as asked, so the client has
                // no revised values to cope with.
                r.results.push_back({ua::status::Good, nextMonitored++, item.requestedParameters.samplingInterval,
                                     item.requestedParameters.queueSize, {}});
            }
            PeerAnswer(p, c, r);
            return true;
        }
        // Nothing has been sent at this point. The caller must answer the request itself or keep
        // it for later, as the tests do with Publish.
        return false;
    }
};

// A server object on the peer, a group with one item (client handle 42) and a sink advised.
struct PeerGroup {
    std::shared_ptr<opc::OpcServer> server;
    std::shared_ptr<opc::OpcGroup> group;
    // Made up front, so it is there even when connecting failed and the two pointers above are
    // null.
    std::shared_ptr<KeptSink> sink = std::make_shared<KeptSink>();
};

// The checks here are EXPECT because ASSERT needs a function that returns nothing. After a failure
// the group stays null, so a test must assert g.group before it uses it.
PeerGroup PeerConnect(ua::UaTransport& transport, const FakePeer& peer, bool withItem = true) {
    PeerGroup g;
    EXPECT_EQ(transport.ConnectServer(peer.url(), ua::UaTransport::kEndpointServer, g.server), opc::S_OK);
    if (!g.server) return g;
    opc::GroupParams params;
    params.updateRateMs = 100;
    std::uint32_t revised = 0;
    EXPECT_EQ(g.server->AddGroup(params, g.group, revised), opc::S_OK);
    if (!g.group) return g;
    std::uint32_t cookie = 0;
    // The sink is advised before the item is added, so that the first notification already has
    // somewhere to go.
    EXPECT_EQ(g.group->Advise(g.sink, cookie), opc::S_OK);
    if (withItem) {
        std::vector<opc::ItemResult> results;
        EXPECT_EQ(g.group->AddItems({{{}, "Line1.X", true, 42}}, results), opc::S_OK);
    }
    return g;
}

std::vector<double> PeerValues(const KeptSink& sink) {
    std::vector<double> out;
    // Picks the changes by the client handle PeerConnect gave its item and keeps the order in
    // which they came, so a comparison with the result checks the order of delivery too.
    for (const opc::ItemChange& c : sink.of(42)) out.push_back(c.value.r8());
    return out;
}

ua::Publisher::Options PeerPublishOptions(std::uint32_t outstanding) {
    ua::Publisher::Options o;
    o.maxOutstanding = outstanding;
    // With no interval between reports, two losses close together are logged as two lines, which
    // the test of the missing message counts.
    o.dropReportInterval = std::chrono::milliseconds(0);
    return o;
}

}  // namespace

// The peer first sits on the Publish requests, which shows how many the client sends unanswered,
// and then releases three messages, which shows what the later requests acknowledge.
TEST(UaPublish, NoMoreRequestsThanTheBoundAreUnderWayAndEachMessageIsAcknowledged) {
    std::mutex mutex;
    std::vector<ua::SubscriptionAcknowledgement> acks;
    int publishes = 0;
    std::atomic<bool> answer{false};
    FakePeer peer([&](FakePeer& p) {
        p.Open();
        p.AcceptSession();
        PeerServer server;
        // Whole chunks are kept, oldest first, because a later answer needs the request ID and the
        // header of the request it belongs to.
        std::deque<FakePeer::Chunk> held;
        std::uint32_t seq = 0;
        p.Serve([&](const FakePeer::Chunk& c) {
            if (c.typeId == ua::PublishRequest::kTypeId) {
                const auto req = uatest::DecodeRequest<ua::PublishRequest>(c);
                {
                    // The test reads the count and the acknowledgements while the peer is still
                    // serving, so both sides take the lock.
                    std::lock_guard lock(mutex);
                    ++publishes;
                    acks.insert(acks.end(), req.subscriptionAcknowledgements.begin(),
                                req.subscriptionAcknowledgements.end());
                }
                held.push_back(c);
            } else {
                server.Answer(p, c);
            }
            // Once told, three messages go out, one for each request held.
            while (answer && !held.empty() && seq < 3) {
                // This loop runs only when a request has come in, so setting the flag does not
                // release anything by itself. After message 3 the remaining requests stay held,
                // which keeps the number of Publish requests finite.
                ++seq;
                // The value equals the sequence number, so the sink's values show which messages
                // arrived. The handle is there by now: the flag is set only after PeerConnect has
                // added the item.
                PeerPublish(p, held.front(), PeerMessage(seq, {{server.clientHandles.at(0), double(seq)}}));
                held.pop_front();
            }
        });
    });
    ua::UaTransport transport([](const std::string&) {});
    transport.SetPublishOptions(PeerPublishOptions(3));
    PeerGroup g = PeerConnect(transport, peer);
    ASSERT_TRUE(g.group);
    // Nothing is answered: three requests wait, never a fourth.
    ASSERT_TRUE(uatest::Eventually([&] {
        std::lock_guard lock(mutex);
        return publishes >= 3;
    }));
    // The wait above proves only that three were sent. This figure, kept by the transport, would
    // be 4 if another had gone out beside them.
    EXPECT_EQ(transport.Statistics().maxOutstanding, 3u);

    // The messages reach the sink in order, and the requests after them acknowledge each.
    answer = true;
    opc::ServerStatus status;
    g.server->GetStatus(status);  // a request of its own, so the peer looks at what it holds
    ASSERT_TRUE(g.sink->WaitUntil([&] { return PeerValues(*g.sink).size() >= 3; }));
    EXPECT_EQ(PeerValues(*g.sink), (std::vector<double>{1, 2, 3}));
    ASSERT_TRUE(uatest::Eventually([&] {
        std::lock_guard lock(mutex);
        return acks.size() >= 3;
    }));
    {
        std::lock_guard lock(mutex);
        // The whole list is compared, so a number acknowledged twice or out of order fails as well
        // as one left out.
        EXPECT_EQ(acks, (std::vector<ua::SubscriptionAcknowledgement>{
                            {kPeerSubscription, 1}, {kPeerSubscription, 2}, {kPeerSubscription, 3}}));
        // Three requests fill the bound at the start and each of the three answers makes room for
        // one more: 3 + 3 = 6.
        EXPECT_LE(publishes, 6);
    }
    EXPECT_EQ(transport.Statistics().maxOutstanding, 3u);
}

// The peer sends messages 1, 4, 5 and 6. The gap before 4 makes the client ask for 2, which is
// refused, and 3, which it gets; 5 has a body that cannot be read. So the values are 1, 3, 4, 6,
// with one message lost, one broken and one republished.
TEST(UaPublish, AMissingMessageIsAskedForAgainAndWhatCannotBeHadIsCountedAndSaid) {
    std::vector<std::uint32_t> republishes;
    FakePeer peer([&](FakePeer& p) {
        p.Open();
        p.AcceptSession();
        PeerServer server;
        std::deque<FakePeer::Chunk> held;
        int publish = 0;
        p.Serve([&](const FakePeer::Chunk& c) {
            // Answered at once and ahead of the held queue: the test expects 3 to reach the sink
            // before 4, so the client needs this reply before it can go on.
            if (c.typeId == ua::RepublishRequest::kTypeId) {
                const std::uint32_t h = server.clientHandles.at(0);
                const auto req = uatest::DecodeRequest<ua::RepublishRequest>(c);
                republishes.push_back(req.retransmitSequenceNumber);
                if (req.retransmitSequenceNumber == 3) {
                    ua::RepublishResponse r;
                    r.notificationMessage = PeerMessage(3, {{h, 3}});
                    PeerAnswer(p, c, r);
                } else {
                    PeerFault(p, c, ua::status::BadMessageNotAvailable);
                }
                return;
            }
            // The client may publish before its item exists. Such a request waits here until the
            // handle for the message is known.
            if (c.typeId == ua::PublishRequest::kTypeId) held.push_back(c);
            else server.Answer(p, c);
            // The messages once the item is monitored, one a request.
            while (!held.empty() && !server.clientHandles.empty() && publish < 4) {
                const std::uint32_t h = server.clientHandles[0];
                const FakePeer::Chunk r = held.front();
                held.pop_front();
                switch (++publish) {
                case 1: PeerPublish(p, r, PeerMessage(1, {{h, 1}})); break;
                // 2 and 3 never came: the server still has them, but cannot send 2 again.
                case 2: PeerPublish(p, r, PeerMessage(4, {{h, 4}}), {2, 3, 4}); break;
                case 3: {
                    // One whose notification does not decode.
                    ua::NotificationMessage broken = PeerMessage(5, {});
                    // Only the body is spoiled. The number 5 still follows 4, so the message
                    // counts as broken and not as missing, and no republish is asked for it.
                    broken.notificationData[0].body = "xx";
                    PeerPublish(p, r, broken);
                    break;
                }
                // A good message after the broken one shows that the loop carries on, and that 6
                // after 5 is not taken for a gap.
                default: PeerPublish(p, r, PeerMessage(6, {{h, 6}})); break;
                }
            }
        });
    });
    KeptLines log;
    ua::UaTransport transport(log.log());
    // With one request under way at a time the messages are handled strictly one after the other,
    // so the order of the republishes is fixed.
    transport.SetPublishOptions(PeerPublishOptions(1));
    PeerGroup g = PeerConnect(transport, peer);
    ASSERT_TRUE(g.group);
    ASSERT_TRUE(g.sink->WaitUntil([&] { return PeerValues(*g.sink).size() >= 4; }))
        << ::testing::PrintToString(PeerValues(*g.sink)) << ::testing::PrintToString(log.lines());
    // The republished 3 comes before 4, although 4 was received first: the client fills the gap
    // before it delivers the message that revealed it.
    EXPECT_EQ(PeerValues(*g.sink), (std::vector<double>{1, 3, 4, 6}));
    EXPECT_EQ(republishes, (std::vector<std::uint32_t>{2, 3}));
    const auto stats = transport.Statistics();
    EXPECT_EQ(stats.lostMessages, 1u);
    EXPECT_EQ(stats.brokenMessages, 1u);
    EXPECT_EQ(stats.republished, 1u);
    // The log is waited for separately, as its lines need not be there yet when the fourth value
    // reaches the sink.
    ASSERT_TRUE(uatest::Eventually([&] { return log.count("notifications dropped") >= 2; }));
    EXPECT_EQ(log.count("1 messages the server could not send again"), 1) << ::testing::PrintToString(log.lines());
    // The total runs over both kinds of loss: message 2, which could not be had, and message 5,
    // which did not decode, make 2.
    EXPECT_EQ(log.count("1 that did not decode), 2 in all"), 1) << ::testing::PrintToString(log.lines());
}

TEST(UaPublish, ASessionTheServerNoLongerKnowsEndsTheConnectionOnce) {
    FakePeer peer([&](FakePeer& p) {
        p.Open();
        p.AcceptSession();
        PeerServer server;
        p.Serve([&](const FakePeer::Chunk& c) {
            // PeerServer comes first, so the subscription is made normally and only the Publish
            // requests after it meet the dead session.
            if (server.Answer(p, c)) return;
            if (c.typeId == ua::PublishRequest::kTypeId) PeerFault(p, c, ua::status::BadSessionIdInvalid);
        });
    });
    KeptLines log;
    ua::UaTransport transport(log.log());
    // Two requests may be under way, so two faults can come back for the same loss, and still only
    // one line may be logged.
    transport.SetPublishOptions(PeerPublishOptions(2));
    // No item is added here: the session may be found dead before AddItems returns, and the check
    // inside PeerConnect would then fail.
    PeerGroup g = PeerConnect(transport, peer, false);
    ASSERT_TRUE(g.group);
    // The calls below are made only after the loss is logged, so what they test is a connection
    // already known to be gone.
    ASSERT_TRUE(log.WaitFor("is lost"));
    opc::ServerStatus status;
    EXPECT_EQ(g.server->GetStatus(status), opc::RPC_E_DISCONNECTED);
    std::vector<opc::ItemResult> results;
    EXPECT_EQ(g.group->AddItems({{{}, "Line1.X", true, 42}}, results), opc::RPC_E_DISCONNECTED);
    EXPECT_EQ(log.count("is lost"), 1) << ::testing::PrintToString(log.lines());
    EXPECT_NE(log.lines()[0].find("no longer knows the session"), std::string::npos) << log.lines()[0];
}

TEST(UaPublish, ABatchOfItemsThatFailsUndoesTheBatchesBeforeIt) {
    std::vector<std::uint32_t> deleted;
    int monitoredCalls = 0;
    FakePeer peer([&](FakePeer& p) {
        p.Open();
        p.AcceptSession();
        PeerServer server;
        p.Serve([&](const FakePeer::Chunk& c) {
            // The type is compared first, so only requests of this kind are counted. The check has
            // to stand before PeerServer, which would otherwise grant the second batch.
            if (c.typeId == ua::CreateMonitoredItemsRequest::kTypeId && ++monitoredCalls == 2) {
                PeerFault(p, c, ua::status::BadTooManyOperations);
                return;
            }
            if (server.Answer(p, c)) return;
            if (c.typeId == ua::DeleteMonitoredItemsRequest::kTypeId) {
                const auto req = uatest::DecodeRequest<ua::DeleteMonitoredItemsRequest>(c);
                // The list is replaced and not added to, so the size checked below also requires
                // that one request names the thousand items together.
                deleted = req.monitoredItemIds;
                ua::DeleteMonitoredItemsResponse r;
                r.results.assign(req.monitoredItemIds.size(), ua::status::Good);
                PeerAnswer(p, c, r);
            }
        });
    });
    ua::UaTransport transport([](const std::string&) {});
    PeerGroup g = PeerConnect(transport, peer, false);
    ASSERT_TRUE(g.group);
    // More items than one call takes: the second call fails as a whole.
    std::vector<opc::ItemDef> defs;
    // One call takes 1000 items, so 1001 make two: the first creates 1000 monitored items and the
    // second, with a single item, is refused.
    for (int i = 0; i < 1001; ++i) defs.push_back({{}, "Line1.X" + std::to_string(i), true, opc::OPCHANDLE(i + 1)});
    std::vector<opc::ItemResult> results;
    // The expected value is the number of BadTooManyOperations: a service fault reaches the caller
    // as the result of the call, with the server's code unchanged.
    EXPECT_EQ(g.group->AddItems(defs, results), orv::com::hr(0x80100000));
    EXPECT_TRUE(results.empty());
    ASSERT_EQ(deleted.size(), 1000u);
    // IDs are handed out from 900 in order, so index 0 is 900 and index 999 is 1899. The
    // comparison also fixes the order of the undoing.
    for (std::uint32_t i = 0; i < 1000; ++i) EXPECT_EQ(deleted[i], 900 + i) << i;
    // Nothing of them is left in the group: the handles it gave are unknown.
    std::vector<opc::ItemState> states;
    std::vector<opc::HRESULT> errors;
    // The call goes through with S_FALSE and the refusal is in the item's own error, so both are
    // checked.
    EXPECT_EQ(g.group->Read(opc::OPC_DS_DEVICE, {1}, states, errors), opc::S_FALSE);
    EXPECT_EQ(errors[0], opc::OPC_E_INVALIDHANDLE);
}
