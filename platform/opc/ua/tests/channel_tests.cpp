// The channel and the session against a scripted peer: what goes on the wire,
// replies in chunks, the server's ERR, garbage, a stalled or vanished server,
// the token's renewal and the refusal of endpoints with security only.

#include <gtest/gtest.h>

#include "platform/opc/ua/channel.h"
#include "platform/opc/ua/session.h"
#include "platform/opc/ua/tests/uatest.h"

namespace ua = orv::opc::ua;
using uatest::Bytes;
using uatest::FakePeer;

namespace {

// The parse result is dereferenced unchecked, so the peer's URL must be one ParseEndpoint accepts.
ua::ChannelOptions ChannelTestOptions(const FakePeer& peer) {
    ua::ChannelOptions o;
    o.endpoint = *ua::ParseEndpoint(peer.url());
    o.openTimeout = std::chrono::seconds(30);
    return o;
}

// The time-out is only an upper bound for calls that get their answer; a test that needs a call to
// expire shortens it after connecting.
ua::SessionOptions SessionTestOptions(const FakePeer& peer, std::chrono::milliseconds timeout = std::chrono::seconds(30)) {
    ua::SessionOptions o;
    o.channel = ChannelTestOptions(peer);
    o.callTimeout = timeout;
    return o;
}

// The handle must repeat the request's, because Session::Call refuses any other with
// BadUnknownResponse.
ua::ReadResponse ChannelTestReadReply(std::uint32_t handle, double value) {
    ua::ReadResponse r;
    r.header.requestHandle = handle;
    ua::DataValue v;
    // The mask decides which fields are encoded. The garbage test patches a byte at a fixed
    // distance from the end of this reply, so another field here would shift that offset.
    v.mask = ua::DataValue::kValue | ua::DataValue::kSourceTimestamp;
    v.value = ua::Variant::Of(value);
    v.sourceTimestamp = ua::DateTime{133'604'226'000'000'000};
    r.results.push_back(v);
    return r;
}

std::vector<ua::ReadValueId> ChannelTestNode() { return {{ua::NodeId::String(2, "Line1.Double"), ua::AttributeId::Value, {}, {}}}; }

}  // namespace

// Runs the handshake step by step against a scripted server and compares what each side saw. The
// captured variables are declared before the peer, so they are destroyed after it.
TEST(UaChannel, HelloAcknowledgeAndOpenWithoutSecurity) {
    ua::HelloMessage hello;
    ua::OpenSecureChannelRequest open;
    Bytes openChunk;
    ua::ReadRequest read;
    std::uint32_t token = 0;
    FakePeer peer([&](FakePeer& p) {
        // The server's own limits, in the order receive buffer, send buffer, message size and
        // chunk count. They differ from the client's offers, so the checks below can tell whose
        // value won.
        hello = p.AcceptHello(16'384, 32'768, 1 << 20, 16);
        const FakePeer::Chunk c = p.Read();
        openChunk = c.bytes;
        open = uatest::DecodeRequest<ua::OpenSecureChannelRequest>(c);
        ua::OpenSecureChannelResponse r;
        r.header.requestHandle = open.header.requestHandle;
        // Token 1 with a lifetime of 600 seconds, long enough that no renewal slips in between the
        // OPN and the read.
        r.securityToken = {p.channelId, 1, {}, 600'000};
        p.Send(ua::ChunkKind::Open, c.security.requestId, ua::EncodeBody(r), 1);
        const FakePeer::Chunk m = p.Read();
        // Taken from the chunk's security header, which the client fills in when it frames the
        // message.
        token = m.security.tokenId;
        read = uatest::DecodeRequest<ua::ReadRequest>(m);
        p.Reply(m.security.requestId, ua::EncodeBody(ChannelTestReadReply(read.header.requestHandle, 3.25)));
        p.WaitForClose();
    });
    ua::Failure failure;
    auto channel = ua::SecureChannel::Open(ChannelTestOptions(peer), failure);
    ASSERT_TRUE(channel) << failure.text;

    // What we offered, and what both ends agreed on.
    EXPECT_EQ(hello.receiveBufferSize, 1u << 18);
    // 65536 is offered here, more than the 16384 the server receives, so the agreed send size must
    // come from the server.
    EXPECT_EQ(hello.sendBufferSize, 1u << 16);
    EXPECT_EQ(hello.maxMessageSize, 16u << 20);
    EXPECT_EQ(hello.maxChunkCount, 64u);
    EXPECT_EQ(hello.endpointUrl, peer.url());
    // The smaller of 65536 and 16384.
    EXPECT_EQ(channel->limits().sendBufferSize, 16'384u);
    // Stays at our own offer of 262144 although the server named a send buffer of 32768; Negotiate
    // leaves that value out of the limits.
    EXPECT_EQ(channel->limits().receiveBufferSize, 1u << 18);
    EXPECT_EQ(channel->limits().peerMaxMessageSize, 1u << 20);
    EXPECT_EQ(channel->limits().peerMaxChunkCount, 16u);
    // The channel opened with the policy None.
    EXPECT_NE(std::string(openChunk.begin(), openChunk.end()).find(ua::kSecurityPolicyNone), std::string::npos);
    EXPECT_EQ(open.securityMode, ua::MessageSecurityMode::None);
    EXPECT_EQ(open.requestType, ua::SecurityTokenRequestType::Issue);
    EXPECT_EQ(channel->channelId(), peer.channelId);

    ua::ReadRequest req;
    // This call goes straight to the channel and not through Session::Call, so the header is not
    // filled in and the handle is set by hand.
    req.header.requestHandle = 77;
    req.nodesToRead = ChannelTestNode();
    Bytes reply;
    ASSERT_EQ(channel->Call(ua::EncodeBody(req), std::chrono::seconds(30), reply), ua::status::Good);
    ua::Decoder d(reply);
    EXPECT_EQ(ua::BodyTypeId(d), ua::ReadResponse::kTypeId);
    // The read has to carry the token issued in the OPN reply.
    EXPECT_EQ(token, 1u);
    EXPECT_EQ(read.header.requestHandle, 77u);
}

// Checks that a reply spread over several chunks reaches the caller as one body, with nothing lost
// or out of order at the seams.
TEST(UaChannel, ABrowseReplyInFiveChunksIsPutBackTogether) {
    std::uint32_t chunksSent = 0;
    FakePeer peer([&](FakePeer& p) {
        p.Open();
        p.AcceptSession();
        p.Serve([&](const FakePeer::Chunk& c) {
            const auto req = uatest::DecodeRequest<ua::BrowseRequest>(c);
            ua::BrowseResponse r;
            // The handle is copied from the request; without it the session would take the reply
            // for another request's and abort the channel.
            r.header.requestHandle = req.header.requestHandle;
            r.results.resize(1);
            // Each reference carries its index in its names, so a missing or swapped part shows up
            // in the checks of the first and last entry.
            for (int i = 0; i < 200; ++i) {
                ua::ReferenceDescription ref;
                ref.referenceTypeId = ua::NodeId::Numeric(0, 35);
                ref.nodeId.id = ua::NodeId::String(2, "Line2.Value" + std::to_string(i));
                ref.browseName = {2, "Value" + std::to_string(i)};
                ref.displayName = {"", "Value" + std::to_string(i)};
                ref.nodeClass = ua::NodeClass::Variable;
                r.results[0].references.push_back(ref);
            }
            // The last argument splits the encoded body into five chunks, all under the same
            // request id.
            p.Reply(c.security.requestId, ua::EncodeBody(r), 5);
            chunksSent = 5;
        });
    });
    ua::Failure failure;
    auto session = ua::Session::Connect(SessionTestOptions(peer), failure);
    ASSERT_TRUE(session) << failure.text;
    EXPECT_EQ(peer.activation.userIdentityToken.typeId, ua::NodeId::Numeric(0, ua::id::AnonymousIdentityToken));
    // The token travels as an encoded body inside an extension object, so it is decoded again to
    // reach its policy id.
    EXPECT_EQ(ua::DecodeAll<ua::AnonymousIdentityToken>(
                  Bytes(peer.activation.userIdentityToken.body.begin(), peer.activation.userIdentityToken.body.end()))
                  .policyId,
              "anon-policy");

    // Connecting has already brought in chunks of its own, so only the difference counts for the
    // browse.
    const std::uint32_t before = session->channel().chunksReceived();
    ua::BrowseDescription d;
    d.nodeId = ua::NodeId::String(2, "Line2");
    std::vector<ua::ReferenceDescription> refs;
    ASSERT_EQ(session->BrowseAll(d, refs), ua::status::Good);
    // Exactly five also shows that no BrowseNext followed: the result has no continuation point,
    // and a further reply would have added at least one chunk.
    EXPECT_EQ(session->channel().chunksReceived() - before, 5u);
    ASSERT_EQ(refs.size(), 200u);
    EXPECT_EQ(refs[0].browseName.name, "Value0");
    EXPECT_EQ(refs[199].nodeId.id, ua::NodeId::String(2, "Line2.Value199"));
}

// An ERR belongs to no request, so it must fail the call that is waiting and close the channel as
// a whole.
TEST(UaChannel, AnErrMessageEndsTheChannelWithItsCode) {
    FakePeer peer([&](FakePeer& p) {
        p.Open();
        // The request is read first, so a call is already waiting when the ERR arrives.
        p.Read();
        p.Write(ua::FrameError({ua::StatusCode{0x80560000}, "the server is going down"}));
        p.WaitForClose();
    });
    ua::Failure failure;
    auto channel = ua::SecureChannel::Open(ChannelTestOptions(peer), failure);
    ASSERT_TRUE(channel) << failure.text;
    ua::ReadRequest req;
    req.nodesToRead = ChannelTestNode();
    Bytes reply;
    // The caller gets the server's own code, not a general one for a lost connection.
    EXPECT_EQ(channel->Call(ua::EncodeBody(req), std::chrono::seconds(30), reply), ua::StatusCode{0x80560000});
    EXPECT_FALSE(channel->IsOpen());
    EXPECT_EQ(channel->CloseReason().status, ua::StatusCode{0x80560000});
    EXPECT_NE(channel->CloseReason().text.find("the server is going down"), std::string::npos);
    // Every later call fails at once with the same code.
    EXPECT_EQ(channel->Call(ua::EncodeBody(req), std::chrono::seconds(30), reply), ua::StatusCode{0x80560000});
}

// Each case gets its own peer and session, because the bad reply closes the channel for good.
TEST(UaChannel, GarbageFromTheSocketEndsTheConnection) {
    struct Case {
        const char* what;
        std::function<Bytes(std::uint32_t requestId, std::uint32_t handle)> reply;
        // Whether the peer hangs up after its reply or keeps the connection open until the client
        // closes it.
        bool thenClose;
    };
    // Builds a raw chunk whose announced size is independent of the bytes that follow, so the two
    // can disagree: size 1000 with a body of 100 sends only 108 bytes.
    auto chunk = [](const char* head, std::uint32_t size, std::size_t bodyBytes) {
        Bytes b(head, head + 4);
        // Writes the size in little-endian order, as ParseChunkHeader reads it.
        for (int i = 0; i < 4; ++i) b.push_back(static_cast<std::uint8_t>(size >> (8 * i)));
        b.resize(b.size() + bodyBytes, 0x5A);
        return b;
    };
    // In the cut-short case the peer must hang up, or the client would wait for the missing bytes
    // until its time-out. In the unknown-type case the size is right, 8 + 56 = 64, so only the
    // type can be refused.
    const Case cases[] = {
        {"a chunk cut short", [&](std::uint32_t, std::uint32_t) { return chunk("MSGF", 1000, 100); }, true},
        {"a length of 2^31", [&](std::uint32_t, std::uint32_t) { return chunk("MSGF", 0x80000000u, 64); }, false},
        {"an unknown message type", [&](std::uint32_t, std::uint32_t) { return chunk("XYZF", 64, 56); }, false},
        {"random bytes",
         [](std::uint32_t, std::uint32_t) {
             Bytes b(300);
             // A fixed seed gives the same bytes on every run, so a failure can be repeated.
             std::uint32_t x = 12345;
             for (auto& c : b) c = static_cast<std::uint8_t>((x = x * 1103515245 + 12345) >> 16);
             return b;
         },
         false},
        {"an unknown type id in the reply",
         [](std::uint32_t requestId, std::uint32_t handle) {
             ua::ReadResponse r = ChannelTestReadReply(handle, 1);
             // The offset below counts from the end: 4 bytes of diagnostics count, 8 of time stamp
             // and 8 of double make 20, so the variant's type byte is the 21st from the end.
             Bytes body = ua::EncodeBody(r);
             // The result's variant (before its double, its time stamp and the
             // diagnostics' count): a built-in type that does not exist.
             body[body.size() - 21] = 26;
             // Peer limits left at 0 mean no limit, and the body fits in 65536 bytes, so the
             // message is a single chunk and element 0 is all of it.
             ua::TransportLimits l;
             l.sendBufferSize = 1 << 16;
             // The assembler checks channel, token and sequence number before it hands over a
             // body, so the chunk names channel 7, token 1 and number 4.
             std::uint32_t seq = 4;
             return ua::FrameSecureMessage(ua::ChunkKind::Message, body, 7, 1, requestId, seq, l)[0];
         },
         false},
        {"an array length of 2^31 in the reply",
         [](std::uint32_t requestId, std::uint32_t handle) {
             ua::ReadResponse r;
             r.header.requestHandle = handle;
             Bytes body = ua::EncodeBody(r);
             // The largest positive signed 32-bit length, so it cannot pass for the negative
             // length of a null array.
             const std::uint32_t huge = 0x7FFFFFFF;
             // With no results and no diagnostics the body ends in two 4-byte counts, and the
             // results' count is the first of them, 8 bytes from the end.
             std::memcpy(body.data() + body.size() - 8, &huge, 4);  // the results' count
             ua::TransportLimits l;
             l.sendBufferSize = 1 << 16;
             std::uint32_t seq = 4;
             return ua::FrameSecureMessage(ua::ChunkKind::Message, body, 7, 1, requestId, seq, l)[0];
         },
         false},
    };
    for (const Case& c : cases) {
        FakePeer peer([&](FakePeer& p) {
            p.Open();
            p.AcceptSession();
            const FakePeer::Chunk req = p.Read();
            // The request is decoded for its handle, so that replies which are meant to reach the
            // decoder match the request in everything but the planted error.
            p.Write(c.reply(req.security.requestId, uatest::DecodeRequest<ua::ReadRequest>(req).header.requestHandle));
            if (c.thenClose) p.Close();
            else p.WaitForClose();
        });
        ua::Failure failure;
        auto session = ua::Session::Connect(SessionTestOptions(peer), failure);
        ASSERT_TRUE(session) << c.what << ": " << failure.text;
        std::vector<ua::DataValue> values;
        const ua::StatusCode s = session->Read(ChannelTestNode(), values);
        EXPECT_TRUE(ua::IsBad(s)) << c.what;
        // A time-out would mean that the client had gone on waiting instead of recognising the
        // bytes as broken.
        EXPECT_NE(ua::SubCode(s), ua::status::BadTimeout) << c.what;
        EXPECT_FALSE(session->IsConnected()) << c.what;
        EXPECT_FALSE(session->LastFailure().text.empty()) << c.what;
        // Nothing decoded before the error may reach the caller.
        EXPECT_TRUE(values.empty()) << c.what;
    }
}

// The deadline covers the whole reply, so bytes that have started to arrive do not keep the call
// alive.
TEST(UaChannel, AStalledReplyFailsAtItsDeadlineAndClosesTheChannel) {
    FakePeer peer([&](FakePeer& p) {
        p.Open();
        p.AcceptSession();
        const FakePeer::Chunk req = p.Read();
        // Half of the reply, then nothing.
        ua::TransportLimits l;
        l.sendBufferSize = 1 << 16;
        std::uint32_t seq = 4;
        Bytes whole = ua::FrameSecureMessage(ua::ChunkKind::Message,
                                             ua::EncodeBody(ChannelTestReadReply(
                                                 uatest::DecodeRequest<ua::ReadRequest>(req).header.requestHandle, 1)),
                                             7, 1, req.security.requestId, seq, l)[0];
        // The header still announces the full size, so the client waits for the second half and
        // sees no decoding error.
        whole.resize(whole.size() / 2);
        p.Write(whole);
        p.WaitForClose();
    });
    ua::Failure failure;
    auto session = ua::Session::Connect(SessionTestOptions(peer), failure);
    ASSERT_TRUE(session) << failure.text;
    // Shortened only now, so that connecting keeps the 30 seconds and a slow machine does not fail
    // there.
    session->SetCallTimeout(std::chrono::milliseconds(300));
    std::vector<ua::DataValue> values;
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(session->Read(ChannelTestNode(), values), ua::status::BadTimeout);
    // Only the lower bound is checked; how much later the call returns depends on the load of the
    // machine.
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(300));
    EXPECT_FALSE(session->IsConnected());
    EXPECT_NE(session->LastFailure().text.find("no reply"), std::string::npos);
    // The peer sees the connection closed; a later call fails at once.
    EXPECT_TRUE(peer.WaitDone());
    // The script answers no second request, so the status comes from the reason the channel
    // closed.
    EXPECT_EQ(session->Read(ChannelTestNode(), values), ua::status::BadTimeout);
}

// The request is read before the peer hangs up, so the call is waiting at that moment; it must
// fail with the lost connection and not sit out its 30 seconds.
TEST(UaChannel, AServerThatVanishesFailsTheCallUnderWay) {
    FakePeer peer([&](FakePeer& p) {
        p.Open();
        p.AcceptSession();
        p.Read();
        p.Close();
    });
    ua::Failure failure;
    auto session = ua::Session::Connect(SessionTestOptions(peer), failure);
    ASSERT_TRUE(session) << failure.text;
    std::vector<ua::DataValue> values;
    EXPECT_EQ(session->Read(ChannelTestNode(), values), ua::status::BadConnectionClosed);
    EXPECT_FALSE(session->IsConnected());
}

// The test makes no call until the renewal is done, so the second OPN can only come from the
// channel itself.
TEST(UaChannel, TheTokenIsRenewedBeforeItsLifetimeEnds) {
    ua::OpenSecureChannelRequest renewal;
    std::uint32_t renewalChannel = 0;
    std::uint32_t tokenAfter = 0;
    FakePeer peer([&](FakePeer& p) {
        p.AcceptHello();
        // Token 1 with a lifetime of 400 ms, so the renewal is due after 300 ms.
        p.AnswerOpen(1, 400);
        // At three quarters of 400 ms the client renews on the same channel.
        const FakePeer::Chunk c = p.Read();
        EXPECT_EQ(c.header.kind, ua::ChunkKind::Open);
        renewalChannel = c.security.channelId;
        renewal = uatest::DecodeRequest<ua::OpenSecureChannelRequest>(c);
        ua::OpenSecureChannelResponse r;
        r.header.requestHandle = renewal.header.requestHandle;
        // The new token is number 2 on the same channel. Its lifetime of 600 seconds keeps a
        // second renewal from disturbing the count of exactly one below.
        r.securityToken = {p.channelId, 2, {}, 600'000};
        p.Send(ua::ChunkKind::Open, c.security.requestId, ua::EncodeBody(r), 1);
        const FakePeer::Chunk m = p.Read();
        tokenAfter = m.security.tokenId;
        const auto read = uatest::DecodeRequest<ua::ReadRequest>(m);
        p.Reply(m.security.requestId, ua::EncodeBody(ChannelTestReadReply(read.header.requestHandle, 2)));
        p.WaitForClose();
    });
    ua::Failure failure;
    auto channel = ua::SecureChannel::Open(ChannelTestOptions(peer), failure);
    ASSERT_TRUE(channel) << failure.text;
    // Polls every 10 ms for up to 60 seconds and stops at the first renewal. The peer has stored
    // the renewal request before it answers, so the values compared below are already set.
    for (int i = 0; i < 6000 && channel->renewals() == 0; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_EQ(channel->renewals(), 1u);
    EXPECT_EQ(channel->tokenId(), 2u);
    EXPECT_EQ(renewal.requestType, ua::SecurityTokenRequestType::Renew);
    EXPECT_EQ(renewalChannel, peer.channelId);
    ua::ReadRequest req;
    req.nodesToRead = ChannelTestNode();
    Bytes reply;
    EXPECT_EQ(channel->Call(ua::EncodeBody(req), std::chrono::seconds(30), reply), ua::status::Good);
    // A request sent after the renewal must carry the new token, not the one it replaced.
    EXPECT_EQ(tokenAfter, 2u);
}

// The client has to give up before it activates a session, and the failure's text has to name the
// cause.
TEST(UaChannel, AServerWithoutAnOpenEndpointOrAnonymousUsersIsRefused) {
    struct Case {
        const char* what;
        std::function<ua::EndpointDescription(const std::string&)> endpoint;
        ua::StatusCode expected;
        const char* says;
    };
    const Case cases[] = {
        {"signed and encrypted only",
         [](const std::string& url) {
             // Starts from an endpoint the client would accept and changes only its security, so
             // nothing else can cause the refusal.
             ua::EndpointDescription e = FakePeer::OpenEndpoint(url);
             e.securityMode = ua::MessageSecurityMode::SignAndEncrypt;
             e.securityPolicyUri = "http://opcfoundation.org/UA/SecurityPolicy#Basic256Sha256";
             return e;
         },
         ua::status::BadSecurityPolicyRejected, "signing and encryption are not supported"},
        {"no anonymous users",
         [](const std::string& url) {
             ua::EndpointDescription e = FakePeer::OpenEndpoint(url);
             // The endpoint stays without security; only the one kind of user it admits changes,
             // which leads to a different status.
             e.userIdentityTokens[0].tokenType = ua::UserTokenType::UserName;
             return e;
         },
         ua::status::BadIdentityTokenRejected, "anonymous"},
    };
    for (const Case& c : cases) {
        // Starts as true so that the false expected below can only come from AcceptSession.
        bool activated = true;
        FakePeer peer([&](FakePeer& p) {
            p.Open();
            activated = p.AcceptSession({c.endpoint(p.url())});
        });
        ua::Failure failure;
        EXPECT_FALSE(ua::Session::Connect(SessionTestOptions(peer), failure)) << c.what;
        EXPECT_EQ(failure.status, c.expected) << c.what;
        EXPECT_NE(failure.text.find(c.says), std::string::npos) << c.what << ": " << failure.text;
        // Waits for the script to end, since it is the script that writes activated.
        EXPECT_TRUE(peer.WaitDone());
        EXPECT_FALSE(activated) << c.what;
    }
}

// Covers the failure before any message is exchanged, so the error comes from the socket and not
// from the protocol.
TEST(UaChannel, NothingListeningFailsToConnect) {
    std::uint16_t port = 0;
    {
        // Port 0 lets the system pick a free port. The acceptor closes at the end of this block,
        // and the number is kept as an address where nothing listens.
        boost::asio::io_context io;
        boost::asio::ip::tcp::acceptor a(io, {boost::asio::ip::make_address("127.0.0.1"), 0});
        port = a.local_endpoint().port();
    }
    ua::ChannelOptions o;
    o.endpoint = *ua::ParseEndpoint("127.0.0.1:" + std::to_string(port));
    ua::Failure failure;
    EXPECT_FALSE(ua::SecureChannel::Open(o, failure));
    EXPECT_EQ(failure.status, ua::status::BadCommunicationError);
    EXPECT_NE(failure.text.find("cannot connect"), std::string::npos);
}

// A server may answer forever with a continuation point and no references; BrowseAll stops after
// 16 such replies in a row and releases the point it still holds.
TEST(UaChannel, ABrowseThatNeverGetsAnywhereIsGivenUpAndItsPointReleased) {
    int asked = 0;
    bool released = false;
    FakePeer peer([&](FakePeer& p) {
        p.Open();
        p.AcceptSession();
        // Every reply: no references, and a continuation point for more.
        p.Serve([&](const FakePeer::Chunk& c) {
            // One response object serves both requests, since they share header and results; for a
            // Browse these are copied into a BrowseResponse below, whose type id the client
            // insists on.
            ua::BrowseNextResponse r;
            if (c.typeId == ua::BrowseRequest::kTypeId) {
                r.header.requestHandle = uatest::DecodeRequest<ua::BrowseRequest>(c).header.requestHandle;
            } else {
                const auto req = uatest::DecodeRequest<ua::BrowseNextRequest>(c);
                r.header.requestHandle = req.header.requestHandle;
                // Stays true once a release was seen, whatever requests follow.
                released = released || req.releaseContinuationPoints;
            }
            // Counts the Browse, each BrowseNext and the release alike.
            ++asked;
            r.results.resize(1);
            // The same point comes back each time, so only the count of empty replies can end the
            // loop.
            r.results[0].continuationPoint.bytes = "again";
            Bytes body = ua::EncodeBody(r);
            if (c.typeId == ua::BrowseRequest::kTypeId) {
                ua::BrowseResponse b;
                b.header = r.header;
                b.results = r.results;
                body = ua::EncodeBody(b);
            }
            p.Reply(c.security.requestId, body);
        });
    });
    ua::Failure failure;
    auto session = ua::Session::Connect(SessionTestOptions(peer), failure);
    ASSERT_TRUE(session) << failure.text;
    ua::BrowseDescription d;
    d.nodeId = ua::NodeId::String(2, "Line2");
    std::vector<ua::ReferenceDescription> refs;
    EXPECT_EQ(session->BrowseAll(d, refs), ua::status::BadEncodingLimitsExceeded);
    EXPECT_TRUE(refs.empty());
    // Giving up is a result of this browse alone; the channel stays open for other calls.
    EXPECT_TRUE(session->IsConnected());
    // Destroying the session closes the connection and lets the script finish, so released and
    // asked can be read after WaitDone without racing the peer.
    session.reset();
    ASSERT_TRUE(peer.WaitDone());
    EXPECT_TRUE(released);
    // The limit of 16 empty replies plus the release stays well below 30, so a loop that runs on
    // is caught without fixing the exact count.
    EXPECT_LT(asked, 30);
}
