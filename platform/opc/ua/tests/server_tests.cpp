// The OPC transport over OPC UA against the node-opcua test server on
// 127.0.0.1: reads, writes with quality, browsing, replies in many chunks, and
// a server that stalls, drops or vanishes mid-reply, or takes no connection
// without security.

#include <gtest/gtest.h>

#include <stdlib.h>

#include <algorithm>
#include <filesystem>

#include "platform/opc/factory.h"
#include "platform/opc/ua/backend.h"
#include "platform/opc/ua/convert.h"
#include "platform/opc/ua/tests/uatest.h"

namespace ua = orv::opc::ua;
namespace opc = orv::opc;
using orv::com::Variant;
using uatest::NodeServer;

namespace {

// Drives the transport from end to end against a live server and checks what an OPC caller sees:
// values, qualities, result codes and log lines. A test connects, adds items by ID and passes the
// server handles from the results on to reads and writes. Most use the suite's server at url_; the
// two that need a server killed or locked down start a NodeServer of their own, so the shared one
// stays usable. Two tests go beneath the transport to a session, to set limits and count chunks.
struct ServerTestLink {
    std::shared_ptr<opc::OpcServer> server;
    std::shared_ptr<opc::OpcGroup> group;
};

// A server object and a group on it, through the transport.
ServerTestLink ServerTestConnect(opc::OpcTransport& transport, const std::string& url) {
    ServerTestLink link;
    // A failure is only recorded here, since ASSERT cannot be used in a function that returns a
    // value. The pointer stays null, so callers assert the server or the group before using it.
    EXPECT_EQ(transport.ConnectServer(url, ua::UaTransport::kEndpointServer, link.server), opc::S_OK);
    if (!link.server) return link;
    std::uint32_t rate = 0;
    EXPECT_EQ(link.server->AddGroup({}, link.group, rate), opc::S_OK);
    return link;
}

// Items by ID; their server handles (0 for a refused one) and results.
std::vector<opc::ItemResult> ServerTestAdd(opc::OpcGroup& group, const std::vector<std::string>& ids,
                                           opc::HRESULT* call = nullptr) {
    std::vector<opc::ItemDef> defs;
    // The client handle is the position plus one, so a reply can be tied back to its ID: the third
    // item of a call has handle 3. Handles repeat between calls on the same group.
    for (std::size_t i = 0; i < ids.size(); ++i) defs.push_back({{}, ids[i], true, static_cast<opc::OPCHANDLE>(i + 1)});
    std::vector<opc::ItemResult> results;
    // The call's own result tells whether some item was refused, and the error in each result
    // tells which. Callers that need the former pass a pointer for it.
    const opc::HRESULT h = group.AddItems(defs, results);
    if (call) *call = h;
    return results;
}

std::vector<opc::OPCHANDLE> ServerTestHandles(const std::vector<opc::ItemResult>& results) {
    std::vector<opc::OPCHANDLE> h;
    // Refused items keep their place, so an index into the IDs is also an index into the handles
    // and into what is read with them.
    for (const auto& r : results) h.push_back(r.serverHandle);
    return h;
}

// Wall-clock time, since it is compared with time stamps set by another process; a steady clock
// has no common origin with those.
std::int64_t ServerTestNowMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

}  // namespace

// Adds nothing to the suite: it gives these tests their name and the shared server's address,
// url_.
class UaServer : public uatest::ServerSuite {};

TEST_F(UaServer, ReadsTypedValuesWithQualityAndTheServersTimeStamp) {
    ua::UaTransport transport;
    ServerTestLink link = ServerTestConnect(transport, url_);
    ASSERT_TRUE(link.group);
    // Taken before the items are added, as the base of the lower bound on the time stamps.
    const std::int64_t startMs = ServerTestNowMs();
    // Both spellings of an ID are covered: a bare name, and the full form that gives the namespace
    // itself.
    const auto added = ServerTestAdd(*link.group, {"Line1.Double", "ns=2;s=Line1.Int32", "Line1.String",
                                                   "Line1.Boolean", "Line1.Float", "Line1.DateTime"});
    ASSERT_EQ(added.size(), 6u);
    // In the order of the IDs above. The date is expected as VT_R8 because it is handed out as a
    // number of days in a double.
    const orv::com::VarType types[] = {orv::com::VT_R8, orv::com::VT_I4, orv::com::VT_BSTR,
                                       orv::com::VT_BOOL, orv::com::VT_R4, orv::com::VT_R8};
    for (std::size_t i = 0; i < added.size(); ++i) {
        EXPECT_EQ(added[i].error, opc::S_OK) << i;
        EXPECT_EQ(added[i].canonicalType, types[i]) << i;
        EXPECT_EQ(added[i].accessRights, opc::OPC_READABLE | opc::OPC_WRITEABLE) << i;
    }
    std::vector<opc::ItemState> states;
    std::vector<opc::HRESULT> errors;
    ASSERT_EQ(link.group->Read(opc::OPC_DS_DEVICE, ServerTestHandles(added), states, errors), opc::S_OK);
    EXPECT_EQ(states[0].value, Variant(3.25));
    EXPECT_EQ(states[1].value, Variant(std::int32_t(-7)));
    // Text outside ASCII, so a slip in the conversion of strings would show.
    EXPECT_EQ(states[2].value, Variant(std::string("Тест")));
    EXPECT_EQ(states[3].value, Variant(true));
    EXPECT_EQ(states[4].value, Variant(1.5f));
    // 2024-05-17 12:30 UTC, as days since 1899-12-30.
    EXPECT_NEAR(states[5].value.r8(), 45429.520833333336, 1e-9);
    for (std::size_t i = 0; i < states.size(); ++i) {
        EXPECT_EQ(states[i].clientHandle, i + 1) << i;
        EXPECT_EQ(states[i].quality, opc::OPC_QUALITY_GOOD) << i;
        // The server's stamp, a FILETIME: set when the server made the variable.
        EXPECT_GT(states[i].timeStamp, opc::FileTimeFromUnixMs(startMs - 3'600'000)) << i;
        EXPECT_LT(states[i].timeStamp, opc::FileTimeFromUnixMs(ServerTestNowMs() + 60'000)) << i;
    }

    // The items the server does not have, or whose ID does not parse, are refused one by one.
    opc::HRESULT call = opc::S_OK;
    const auto refused = ServerTestAdd(*link.group, {"Line1.Nothing", "ns=x;s=y", "Line1.ReadOnly", "Line1"}, &call);
    // Two items were refused for being unknown and one for its spelling, but the read-only one was
    // accepted. Such a mixed outcome is S_FALSE and not a failure, so the results still have to be
    // looked at.
    EXPECT_EQ(call, opc::S_FALSE);
    EXPECT_EQ(refused[0].error, opc::OPC_E_UNKNOWNITEMID);
    EXPECT_EQ(refused[1].error, opc::OPC_E_INVALIDITEMID);
    EXPECT_EQ(refused[2].error, opc::S_OK);
    // A variable that cannot be written is still a valid item; only its rights differ.
    EXPECT_EQ(refused[2].accessRights, opc::OPC_READABLE);
    EXPECT_EQ(refused[3].error, opc::OPC_E_UNKNOWNITEMID);  // a folder is no item
}

TEST_F(UaServer, WritesWithQualityAndRefusesTheReadOnlyVariable) {
    ua::UaTransport transport;
    ServerTestLink link = ServerTestConnect(transport, url_);
    ASSERT_TRUE(link.group);
    // Writing a quality along with the value is an optional ability of a group, so it is asked for
    // before it is used.
    ASSERT_TRUE(link.group->HasWriteVqt());
    const auto added = ServerTestAdd(*link.group, {"Line1.Temp", "Line1.ReadOnly", "Line2.Mode"});
    for (const auto& r : added) ASSERT_EQ(r.error, opc::S_OK);
    const auto handles = ServerTestHandles(added);

    opc::ItemVqt temp;
    temp.value = Variant(1.5);
    temp.qualitySpecified = true;
    temp.quality = opc::OPC_QUALITY_GOOD;
    opc::ItemVqt readOnly;
    readOnly.value = Variant(7.0);
    readOnly.qualitySpecified = true;
    readOnly.quality = opc::OPC_QUALITY_GOOD;
    std::vector<opc::HRESULT> errors;
    // One call carries a write that succeeds and one the server refuses, which shows that the
    // refusal does not hold back the other.
    EXPECT_EQ(link.group->WriteVQT({handles[0], handles[1]}, {temp, readOnly}, errors), opc::S_FALSE);
    ASSERT_EQ(errors.size(), 2u);
    EXPECT_EQ(errors[0], opc::S_OK);
    // The server's Bad code, as a result code of its own.
    const auto refusal = static_cast<std::uint32_t>(errors[1]);
    // Either of two standard codes is accepted: BadNotWritable (0x803B0000) or BadUserAccessDenied
    // (0x801F0000). The server's 32 bits arrive as they are.
    EXPECT_TRUE(refusal == 0x803B0000u || refusal == 0x801F0000u) << std::hex << refusal;

    // A plain write, and one that does not convert (never sent).
    EXPECT_EQ(link.group->Write({handles[2]}, {Variant(std::string("manual"))}, errors), opc::S_OK);
    // The item holds a double and the text is no number, so the conversion fails before there is
    // anything to send.
    EXPECT_EQ(link.group->Write({handles[0]}, {Variant(std::string("warm"))}, errors), opc::S_FALSE);
    EXPECT_EQ(errors[0], opc::OPC_E_BADTYPE);

    std::vector<opc::ItemState> states;
    ASSERT_EQ(link.group->Read(opc::OPC_DS_DEVICE, handles, states, errors), opc::S_OK);
    // Still the 1.5 of the first write, so the text that did not convert left no trace either.
    EXPECT_EQ(states[0].value, Variant(1.5));
    EXPECT_EQ(states[0].quality, opc::OPC_QUALITY_GOOD);
    EXPECT_EQ(states[1].value, Variant(42.0));  // unchanged
    EXPECT_EQ(states[2].value, Variant(std::string("manual")));

    // A written quality other than good reads back as written.
    temp.value = Variant(2.5);
    temp.quality = 0x54;  // uncertain: engineering units exceeded
    // The structure is used again with only the value and the quality changed, so qualitySpecified
    // is still set. The quality has to survive the way into a status code and back: 0x54 has the
    // top bits 01, uncertain, and a substatus below them.
    EXPECT_EQ(link.group->WriteVQT({handles[0]}, {temp}, errors), opc::S_OK);
    ASSERT_EQ(link.group->Read(opc::OPC_DS_DEVICE, {handles[0]}, states, errors), opc::S_OK);
    EXPECT_EQ(states[0].value, Variant(2.5));
    EXPECT_EQ(states[0].quality, 0x54);
}

TEST_F(UaServer, BrowsesFoldersAsBranchesAndVariablesAsLeaves) {
    ua::UaTransport transport;
    ServerTestLink link = ServerTestConnect(transport, url_);
    ASSERT_TRUE(link.server);
    std::shared_ptr<opc::OpcBrowser> browser;
    ASSERT_EQ(link.server->CreateBrowser(browser), opc::S_OK);
    std::vector<std::string> names;
    // An empty filter, VT_EMPTY and rights of 0 each mean no restriction.
    ASSERT_EQ(browser->BrowseItemIds(opc::OPC_BRANCH, "", orv::com::VT_EMPTY, 0, names), opc::S_OK);
    EXPECT_EQ(names, (std::vector<std::string>{"Line1", "Line2", "Control", "Flood"}));
    // The root holds only folders. An empty list is S_FALSE, so it can be told from a failure.
    ASSERT_EQ(browser->BrowseItemIds(opc::OPC_LEAF, "", orv::com::VT_EMPTY, 0, names), opc::S_FALSE);

    ASSERT_EQ(browser->ChangeBrowsePosition(opc::OPC_BROWSE_DOWN, "Line1"), opc::S_OK);
    ASSERT_EQ(browser->BrowseItemIds(opc::OPC_LEAF, "", orv::com::VT_EMPTY, 0, names), opc::S_OK);
    for (const char* leaf : {"Temp", "Double", "Float", "Int32", "Boolean", "String", "DateTime", "ReadOnly", "Counter"})
        EXPECT_NE(std::find(names.begin(), names.end(), leaf), names.end()) << leaf;
    // By type, by rights, by name.
    ASSERT_EQ(browser->BrowseItemIds(opc::OPC_LEAF, "", orv::com::VT_R4, 0, names), opc::S_OK);
    EXPECT_EQ(names, (std::vector<std::string>{"Float", "Bad", "Uncertain"}));
    // The three conditions apply together. DateTime passes as VT_R8 because dates are doubles
    // here, and ReadOnly, though its name fits and it holds a double, is left out for its rights.
    ASSERT_EQ(browser->BrowseItemIds(opc::OPC_LEAF, "*e*", orv::com::VT_R8, opc::OPC_WRITEABLE, names), opc::S_OK);
    EXPECT_EQ(names, (std::vector<std::string>{"Temp", "Double", "DateTime", "WriteOnly"}));
    // A move that fails leaves the position where it was: the first step up below still goes from
    // Line1 to the root, and only the second has nowhere to go.
    EXPECT_EQ(browser->ChangeBrowsePosition(opc::OPC_BROWSE_DOWN, "Nothing"), opc::E_INVALIDARG);
    ASSERT_EQ(browser->ChangeBrowsePosition(opc::OPC_BROWSE_UP, ""), opc::S_OK);
    EXPECT_EQ(browser->ChangeBrowsePosition(opc::OPC_BROWSE_UP, ""), opc::E_FAIL);
    // This move goes straight to a named place, without stepping down from the present one.
    ASSERT_EQ(browser->ChangeBrowsePosition(opc::OPC_BROWSE_TO, "Line2"), opc::S_OK);
    // In the filter # stands for one digit, so the matches are Value30 to Value39, ten names.
    ASSERT_EQ(browser->BrowseItemIds(opc::OPC_LEAF, "Value3#", orv::com::VT_EMPTY, 0, names), opc::S_OK);
    EXPECT_EQ(names.size(), 10u);

    // The whole space: full names that are item IDs.
    ASSERT_EQ(browser->BrowseItemIds(opc::OPC_FLAT, "", orv::com::VT_EMPTY, 0, names), opc::S_OK);
    EXPECT_NE(std::find(names.begin(), names.end(), "Line1.Temp"), names.end());
    EXPECT_NE(std::find(names.begin(), names.end(), "Line2.Value39"), names.end());
    // The listed names are fed back as item IDs, as a client that lets its user pick from the list
    // would do.
    const auto added = ServerTestAdd(*link.group, {"Line1.Temp", "Line2.Value39"});
    EXPECT_EQ(added[0].error, opc::S_OK);
    EXPECT_EQ(added[1].error, opc::S_OK);
}

TEST_F(UaServer, BrowseNextCompletesAListLongerThanOneCallGives) {
    ua::SessionOptions options;
    options.channel.endpoint = *ua::ParseEndpoint(url_);
    // Ten references a call make the 42 under Line2 take five calls: four full ones and a last one
    // with 2.
    options.maxReferencesPerNode = 10;
    ua::Failure failure;
    auto session = ua::Session::Connect(options, failure);
    ASSERT_TRUE(session) << failure.text;
    ua::BrowseDescription line2;
    line2.nodeId = ua::NodeId::String(2, "Line2");
    std::vector<ua::BrowseResult> first;
    // A single Browse stops at the limit. The continuation point that comes with it is the sign
    // that there is more, which a caller has to check for.
    ASSERT_EQ(session->Browse({line2}, first), ua::status::Good);
    EXPECT_EQ(first[0].references.size(), 10u);
    EXPECT_FALSE(first[0].continuationPoint.bytes.empty());
    std::vector<ua::ReferenceDescription> all;
    // BrowseAll goes on until the list is complete, so the limit no longer shows in its result.
    ASSERT_EQ(session->BrowseAll(line2, all), ua::status::Good);
    EXPECT_EQ(all.size(), 42u);

    // The same through the transport's browser.
    ua::UaTransport transport;
    // Set before connecting, so that the session the transport opens has the same small limit and
    // its browser has to page too.
    transport.SetSessionOptions(options);
    ServerTestLink link = ServerTestConnect(transport, url_);
    ASSERT_TRUE(link.server);
    std::shared_ptr<opc::OpcBrowser> browser;
    ASSERT_EQ(link.server->CreateBrowser(browser), opc::S_OK);
    ASSERT_EQ(browser->ChangeBrowsePosition(opc::OPC_BROWSE_TO, "Line2"), opc::S_OK);
    std::vector<std::string> names;
    ASSERT_EQ(browser->BrowseItemIds(opc::OPC_LEAF, "", orv::com::VT_EMPTY, 0, names), opc::S_OK);
    EXPECT_EQ(names.size(), 42u);
}

TEST_F(UaServer, ARequestAndAReplyInManyChunksGoThrough) {
    ua::SessionOptions options;
    options.channel.endpoint = *ua::ParseEndpoint(url_);
    options.channel.receiveBufferSize = 32'768;
    // Small buffers force the splitting. One node here takes 34 bytes: 20 for its ID with a
    // 13-letter name, 4 for the attribute, 4 for an empty range and 6 for an empty encoding. So
    // 16,000 of them are 544,000 bytes, more than 33 chunks of 16,384.
    options.channel.sendBufferSize = 16'384;
    ua::Failure failure;
    auto session = ua::Session::Connect(options, failure);
    ASSERT_TRUE(session) << failure.text;
    // 16,000 values: a request and a reply of several hundred kilobytes each.
    std::vector<ua::ReadValueId> nodes;
    for (int round = 0; round < 400; ++round)
        for (int i = 0; i < 40; ++i) {
            char name[32];
            std::snprintf(name, sizeof name, "Line2.Value%02d", i);
            nodes.push_back({ua::NodeId::String(2, name), ua::AttributeId::Value, {}, {}});
        }
    // Connecting has already taken some chunks, so only the increase belongs to the read.
    const std::uint32_t before = session->channel().chunksReceived();
    std::vector<ua::DataValue> values;
    ASSERT_EQ(session->Read(nodes, values), ua::status::Good) << session->LastFailure().text;
    EXPECT_GE(session->channel().chunksReceived() - before, 5u);
    ASSERT_EQ(values.size(), nodes.size());
    for (std::size_t k = 0; k < values.size(); ++k)
        EXPECT_EQ(values[k].value, ua::Variant::Of(std::int32_t(k % 40))) << k;
}

TEST_F(UaServer, AServerThatStallsOrDropsMidReplyFailsTheCallAndTheConnection) {
    struct Case {
        const char* item;
        opc::HRESULT expected;
    };
    // Each case has a transport of its own, since the first one's connection cannot be used again.
    for (const Case& c : {Case{"Line1.Stall", opc::HR_TIMEOUT}, Case{"Line1.Drop", opc::RPC_E_DISCONNECTED}}) {
        // The loss may be found by the Publish loop's thread as well as by the call.
        uatest::KeptLines log;
        ua::UaTransport transport(log.log());
        // Half a second bounds the wait for the rest of a stalled reply. A dropped connection is
        // noticed by itself, so it gives another code than the timeout.
        transport.SetCallTimeoutMs(500);
        ServerTestLink link = ServerTestConnect(transport, url_);
        ASSERT_TRUE(link.group);
        // Added while the connection still works, so that the read after the failure has a valid
        // handle and can fail only for the lost connection.
        const auto temp = ServerTestAdd(*link.group, {"Line1.Temp"});
        // Adding the trap reads it: the reply to that read is cut in half.
        opc::HRESULT call = opc::S_OK;
        ServerTestAdd(*link.group, {c.item}, &call);
        EXPECT_EQ(call, c.expected) << c.item;
        // The connection is closed: every later call fails at once.
        std::vector<opc::ItemState> states;
        std::vector<opc::HRESULT> errors;
        EXPECT_TRUE(orv::com::failed(link.group->Read(opc::OPC_DS_DEVICE, ServerTestHandles(temp), states, errors)))
            << c.item;
        // One loss gives one line, whichever thread finds it and however many calls fail
        // afterwards.
        ASSERT_EQ(log.lines().size(), 1u) << c.item;
        EXPECT_NE(log.lines()[0].find("is lost"), std::string::npos) << log.lines()[0];
    }
}

TEST_F(UaServer, AServerThatVanishesFailsTheNextCall) {
    // A server of its own, since killing the shared one would break the tests that come after.
    NodeServer doomed({});
    ASSERT_TRUE(doomed.Started());
    ua::UaTransport transport([](const std::string&) {});
    ServerTestLink link = ServerTestConnect(transport, doomed.Url());
    ASSERT_TRUE(link.group);
    const auto added = ServerTestAdd(*link.group, {"Line1.Temp"});
    // Kill waits for the process to be gone before it returns. The system then closes its sockets,
    // so the read below finds the connection ended and does not have to run into a timeout.
    doomed.Kill();
    std::vector<opc::ItemState> states;
    std::vector<opc::HRESULT> errors;
    EXPECT_EQ(link.group->Read(opc::OPC_DS_DEVICE, ServerTestHandles(added), states, errors), opc::RPC_E_DISCONNECTED);
    std::shared_ptr<opc::OpcBrowser> browser;
    // Once the loss is known, calls on the server object give the same code as those on the group.
    EXPECT_EQ(link.server->CreateBrowser(browser), opc::RPC_E_DISCONNECTED);
}

TEST_F(UaServer, AServerWithSecurityOnlyIsRefusedWithAClearError) {
    NodeServer secure({"--secure-only"});
    ASSERT_TRUE(secure.Started());
    std::vector<std::string> log;
    ua::UaTransport transport([&](const std::string& line) { log.push_back(line); });
    std::shared_ptr<opc::OpcServer> server;
    const opc::HRESULT h = transport.ConnectServer(secure.Url(), ua::UaTransport::kEndpointServer, server);
    // The exact code is left open; what counts is that no server object comes back and that the
    // one logged line gives the reason.
    EXPECT_TRUE(orv::com::failed(h));
    EXPECT_FALSE(server);
    ASSERT_EQ(log.size(), 1u);
    EXPECT_NE(log[0].find("signing and encryption are not supported"), std::string::npos) << log[0];
    // A class the open server's endpoint does not list is not connected.
    EXPECT_EQ(transport.ConnectServer(url_, orv::com::Clsid{}, server), opc::REGDB_E_CLASSNOTREG);
}

TEST_F(UaServer, TheSettingUaGivesTheProgramThisTransport) {
    std::string folder = (std::filesystem::temp_directory_path() / "ua-settings-XXXXXX").string();
    // mkdtemp writes the name it chose over the X letters in the string, so folder holds the real
    // path from here on.
    ASSERT_TRUE(::mkdtemp(folder.data()));
    {
        // The store, the profile and the transport live only in this block, so they are gone
        // before the folder is removed.
        orv::registry::Store store(std::filesystem::path(folder) / "settings.reg");
        orv::registry::Profile profile(store);
        ASSERT_TRUE(profile.writeString("OPC", "Transport", "ua"));
        // The setting is written first because it is what selects the transport. From here the
        // test knows only the general interface, as the program does.
        const std::shared_ptr<opc::OpcTransport> transport = opc::TransportFromSettings(profile);
        ASSERT_TRUE(transport);
        ServerTestLink link = ServerTestConnect(*transport, url_);
        ASSERT_TRUE(link.group);
        const auto added = ServerTestAdd(*link.group, {"Line1.Double"});
        std::vector<opc::ItemState> states;
        std::vector<opc::HRESULT> errors;
        ASSERT_EQ(link.group->Read(opc::OPC_DS_DEVICE, ServerTestHandles(added), states, errors), opc::S_OK);
        // The value can only come from the test server, which shows that the transport picked by
        // the setting really speaks OPC UA.
        EXPECT_EQ(states[0].value, Variant(3.25));
    }
    std::filesystem::remove_all(folder);
}
