// The simulated host behind the transport: hosts and servers, items, reads
// and writes, status and restarts, browsing, slow calls.
#include <atomic>
#include <future>

#include "platform/opc/tests/opctest.h"

namespace {

using namespace opc_test;
using orv::com::VT_BSTR;
using orv::com::VT_EMPTY;
using orv::com::VT_I4;
using orv::com::VT_R4;
using orv::com::VT_R8;

// ---- hosts and servers ---------------------------------------------------------------------------

TEST_F(SimStand, ListsTheServersOfAHostInOrder) {
    std::vector<ServerInfo> servers;
    ASSERT_EQ(host->ListServers(kStand, servers), S_OK);
    // The order is the one StandNetwork adds the servers in, the full server first and the old one
    // second.
    ASSERT_EQ(servers.size(), 2u);
    EXPECT_EQ(servers[0].progId, kServer);
    EXPECT_EQ(servers[0].description, "Имитатор стенда");
    EXPECT_EQ(servers[0].clsid, kStandClsid);
    EXPECT_EQ(servers[1].progId, kOldServer);
    EXPECT_EQ(servers[1].description, "Старый сервер");
    EXPECT_EQ(servers[1].clsid, kOldClsid);

    Clsid clsid;
    EXPECT_EQ(host->ClsidFromProgId(kStand, kOldServer, clsid), S_OK);
    EXPECT_EQ(clsid, kOldClsid);
    EXPECT_EQ(host->ClsidFromProgId(kStand, "vendor.sim.1", clsid), CO_E_CLASSSTRING);  // exactly
    // The variable still held the old server's class ID from the lookup before, so a null ID here
    // shows that a failed lookup clears its output.
    EXPECT_TRUE(clsid.isNull());
}

TEST_F(SimStand, EachHostAnswersAsItIs) {
    host->SetReachable("down", false);
    struct Case {
        const char* host;
        HRESULT probe;
        HRESULT list;
    } cases[] = {
        {kStand, S_OK, S_OK},
        {"nowhere", HR_RPC_SERVER_UNAVAILABLE, HR_RPC_SERVER_UNAVAILABLE},
        {"down", HR_RPC_SERVER_UNAVAILABLE, HR_RPC_SERVER_UNAVAILABLE},
        {"STAND", HR_RPC_SERVER_UNAVAILABLE, HR_RPC_SERVER_UNAVAILABLE},  // names are exact
        {"bare", S_OK, REGDB_E_CLASSNOTREG},                               // reachable, no enumerator
    };
    // "bare" is the row where the two answers differ: a probe needs only a host that answers,
    // while listing also needs the enumerator.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.host);
        EXPECT_EQ(host->Probe(c.host, 1000), c.probe);
        std::vector<ServerInfo> servers;
        EXPECT_EQ(host->ListServers(c.host, servers), c.list);
        if (c.list != S_OK) {
            EXPECT_TRUE(servers.empty());
        }
    }
    // The enumerator's failure is the host's own code, and it can come back.
    host->SetEnumeratorFailure("bare", E_ACCESSDENIED);
    std::vector<ServerInfo> servers;
    EXPECT_EQ(host->ListServers("bare", servers), E_ACCESSDENIED);
    host->SetEnumeratorFailure("bare", S_OK);
    // A host with an enumerator and no servers is a success with an empty list, not an error.
    EXPECT_EQ(host->ListServers("bare", servers), S_OK);
    EXPECT_TRUE(servers.empty());
    // A host that comes back answers again.
    host->SetReachable("down", true);
    EXPECT_EQ(host->Probe("down", 1000), S_OK);
}

TEST_F(SimStand, ConnectingCreatesTheServerOrSaysWhyNot) {
    std::shared_ptr<OpcServer> server;
    // The host answers but has no server with this class ID, which must be told apart from the
    // unreachable host in the next call.
    EXPECT_EQ(host->ConnectServer(kStand, Clsid{}, server), REGDB_E_CLASSNOTREG);
    EXPECT_EQ(host->ConnectServer("nowhere", kStandClsid, server), HR_RPC_SERVER_UNAVAILABLE);
    EXPECT_EQ(server, nullptr);

    host->RefuseServerCreation(kStand, kServer, E_ACCESSDENIED);
    EXPECT_EQ(host->ConnectServer(kStand, kStandClsid, server), E_ACCESSDENIED);
    EXPECT_EQ(server, nullptr);
    // S_OK lifts the injected refusal, so the same call succeeds next without the host being built
    // again.
    host->RefuseServerCreation(kStand, kServer, S_OK);
    EXPECT_EQ(host->ConnectServer(kStand, kStandClsid, server), S_OK);
    ASSERT_NE(server, nullptr);

    // The group's rate: the server's fastest at least, and said so.
    std::shared_ptr<OpcGroup> group;
    std::uint32_t revised = 0;
    GroupParams params;
    // A rate of 0 is below the fastest the server grants, so it is raised to 10 ms. The code that
    // says so is a success code: the group is made, and the caller must read the revised rate. 250
    // ms is granted as asked.
    params.updateRateMs = 0;
    EXPECT_EQ(server->AddGroup(params, group, revised), OPC_S_UNSUPPORTEDRATE);
    EXPECT_EQ(revised, SimOpcHost::kFastestRateMs);
    params.name = "Fast";
    params.updateRateMs = 250;
    EXPECT_EQ(server->AddGroup(params, group, revised), S_OK);
    EXPECT_EQ(revised, 250u);
    // The second call with the same parameters meets the name "Fast" already in use. The pointer
    // held the group made just before, so the null check shows that a failure clears it.
    EXPECT_EQ(server->AddGroup(params, group, revised), OPC_E_DUPLICATENAME);
    EXPECT_EQ(group, nullptr);
}

// ---- items ---------------------------------------------------------------------------------------

TEST_F(SimStand, AddItemsAnswersEachItemOnItsOwn) {
    Connection c = ConnectGroup(*host);
    ASSERT_NE(c.group, nullptr);
    // The refusal is set before the items are added and makes the Setpoint row of the table fail,
    // though the item exists and its ID is well formed.
    host->RefuseItem(kStand, kServer, "Line2.Setpoint", OPC_E_BADRIGHTS);

    // The byte C3 opens a two-byte UTF-8 sequence, but 28 is no continuation byte, so the ID is
    // malformed rather than merely unknown.
    std::string invalidUtf8 = "Line1.\xC3\x28";
    struct Case {
        std::string id;
        HRESULT error;
        VarType requested = VT_EMPTY;
        std::string accessPath = {};
    } cases[] = {
        {"Line1.Temp", S_OK},
        {"Line1.Nothing", OPC_E_UNKNOWNITEMID},
        {"Line1.Press", S_OK},
        {std::string(5000, 'A'), OPC_E_INVALIDITEMID},
        {invalidUtf8, OPC_E_INVALIDITEMID},
        {"", OPC_E_INVALIDITEMID},
        {"Line2.Setpoint", OPC_E_BADRIGHTS},            // refused by the server
        {"Line1.Temp", OPC_E_BADTYPE, VT_BSTR},         // a float is no text
        {"Line2.Count", S_OK, VT_R8},                   // an integer reads as a double
        {"Line1.Temp", OPC_E_UNKNOWNPATH, VT_EMPTY, "Path"},
    };
    std::vector<ItemDef> defs;
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        ItemDef d;
        d.itemId = cases[i].id;
        // Client handles are the caller's own numbers. Starting at 100 keeps them apart from the
        // index of the item in the list.
        d.clientHandle = OPCHANDLE(100 + i);
        d.requestedType = cases[i].requested;
        d.accessPath = cases[i].accessPath;
        defs.push_back(d);
    }
    std::vector<ItemResult> results;
    // One refused item turns the call's result into S_FALSE but does not stop the others. The
    // results keep the order and length of the request, so entry i always answers definition i.
    EXPECT_EQ(c.group->AddItems(defs, results), S_FALSE);
    ASSERT_EQ(results.size(), std::size(cases));
    std::vector<OPCHANDLE> handles;
    for (std::size_t i = 0; i < results.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(results[i].error, cases[i].error);
        if (cases[i].error == S_OK) {
            EXPECT_NE(results[i].serverHandle, 0u);
            handles.push_back(results[i].serverHandle);
        } else {
            // A refused item gets handle 0, which no accepted item may have, so 0 can mark a
            // missing item.
            EXPECT_EQ(results[i].serverHandle, 0u);
        }
    }
    // The canonical type comes from the value the item was built with: Temp was given a float,
    // hence VT_R4.
    EXPECT_EQ(results[0].canonicalType, VT_R4);
    EXPECT_EQ(results[0].accessRights, OPC_READABLE);
    // Sorting puts equal handles side by side, so adjacent_find finds any duplicate among the
    // three accepted items.
    std::sort(handles.begin(), handles.end());
    EXPECT_EQ(std::adjacent_find(handles.begin(), handles.end()), handles.end()) << "server handles are distinct";

    // Only good items: S_OK. A refusal lifted lets the item in.
    host->RefuseItem(kStand, kServer, "Line2.Setpoint", S_OK);
    // Entry 6 is the Setpoint row that was refused above. With all items good the call gives S_OK
    // instead of S_FALSE.
    EXPECT_EQ(c.group->AddItems({defs[6]}, results), S_OK);
    EXPECT_EQ(results[0].error, S_OK);
    // An empty request is an invalid argument, not a success with no results.
    EXPECT_EQ(c.group->AddItems({}, results), E_INVALIDARG);
}

TEST_F(SimStand, ReadGivesValuesQualitiesAndAnErrorPerItem) {
    Connection c = ConnectGroup(*host);
    ASSERT_NE(c.group, nullptr);
    const std::vector<OPCHANDLE> h = AddByIds(*c.group, {"Line1.Temp", "Line1.Press", "Line2.Mode"});
    ASSERT_EQ(h.size(), 3u);
    // Cache and device must agree here, since none of these items has changed since the host
    // started.
    for (OPCDATASOURCE source : {OPC_DS_DEVICE, OPC_DS_CACHE}) {
        std::vector<ItemState> states;
        std::vector<HRESULT> errors;
        // The unknown handle sits in the middle on purpose of the check: its slot must stay in the
        // answer, so Mode is found at index 3, still with client handle 3.
        ASSERT_EQ(c.group->Read(source, {h[0], h[1], 999'999, h[2]}, states, errors), S_FALSE);
        ASSERT_EQ(states.size(), 4u);
        EXPECT_EQ(errors, (std::vector<HRESULT>{S_OK, S_OK, OPC_E_INVALIDHANDLE, S_OK}));
        EXPECT_EQ(states[0].value, Variant(20.5f));
        EXPECT_EQ(states[1].value, Variant(1.5f));
        EXPECT_EQ(states[3].value, Variant(std::string("Стоп")));
        EXPECT_EQ(states[0].clientHandle, 1u);
        EXPECT_EQ(states[3].clientHandle, 3u);
        EXPECT_EQ(states[0].quality, OPC_QUALITY_GOOD);
        // The slot of the failed handle is marked bad, so its state does not pass for a good value
        // even when the error list is not looked at.
        EXPECT_EQ(states[2].quality, OPC_QUALITY_BAD);
        // The stamp is the start of the manual clock, the moment the items got their first values.
        EXPECT_EQ(states[0].timeStamp, FileTimeFromUnixMs(kStartMs));
    }
}

TEST_F(SimStand, WritesAreRecordedAsSentAndReadBack) {
    Connection c = ConnectGroup(*host);
    ASSERT_NE(c.group, nullptr);
    const std::vector<OPCHANDLE> h = AddByIds(*c.group, {"Line2.Setpoint", "Line1.Temp", "Line2.Mode"});
    ASSERT_TRUE(c.group->HasWriteVqt());

    std::vector<HRESULT> errors;
    // Three outcomes in one call: Setpoint takes the double, Temp may only be read, and Mode is a
    // text item that refuses a number. The two failures do not undo the first write.
    EXPECT_EQ(c.group->Write({h[0], h[1], h[2]}, {Variant(42.0), Variant(1.0f), Variant(3.0)}, errors), S_FALSE);
    EXPECT_EQ(errors, (std::vector<HRESULT>{S_OK, OPC_E_BADRIGHTS, OPC_E_BADTYPE}));

    // The clock moves so that the stamp of the next write, start + 5 ms, differs from that of the
    // first.
    clock.advance(5);
    ItemVqt vqt;
    vqt.value = Variant(std::int32_t(43));  // converted to the item's double
    vqt.qualitySpecified = true;
    vqt.quality = OPC_QUALITY_LOCAL_OVERRIDE;
    // No time stamp is specified, so the server has to supply its own. The read at the end of the
    // test checks that.
    EXPECT_EQ(c.group->WriteVQT({h[0]}, {vqt}, errors), S_OK);

    const std::vector<SimWrite> writes = host->Writes(kStand, kServer);
    // Three writes from the first call and one from the second: refused writes are recorded too,
    // each with its result.
    ASSERT_EQ(writes.size(), 4u);
    EXPECT_EQ(writes[0].itemId, "Line2.Setpoint");
    EXPECT_EQ(writes[0].value, Variant(42.0));
    EXPECT_FALSE(writes[0].vqt);
    EXPECT_FALSE(writes[0].qualitySpecified);
    EXPECT_FALSE(writes[0].timeStampSpecified);
    EXPECT_EQ(writes[1].result, OPC_E_BADRIGHTS);
    EXPECT_EQ(writes[2].result, OPC_E_BADTYPE);
    // The record keeps the 32-bit integer the client sent, while the item itself holds the
    // converted double 43.0.
    EXPECT_EQ(writes[3].value, Variant(std::int32_t(43)));
    EXPECT_TRUE(writes[3].vqt);
    EXPECT_TRUE(writes[3].qualitySpecified);
    EXPECT_EQ(writes[3].quality, OPC_QUALITY_LOCAL_OVERRIDE);
    EXPECT_FALSE(writes[3].timeStampSpecified);

    // What was written is what a read gives: the value in the item's type, the
    // quality given, the server's time where none was given.
    std::vector<ItemState> states;
    ASSERT_EQ(c.group->Read(OPC_DS_DEVICE, {h[0], h[1]}, states, errors), S_OK);
    EXPECT_EQ(states[0].value, Variant(43.0));
    EXPECT_EQ(states[0].quality, OPC_QUALITY_LOCAL_OVERRIDE);
    EXPECT_EQ(states[0].timeStamp, FileTimeFromUnixMs(kStartMs + 5));
    // The refused write of 1.0 left Temp at its first value.
    EXPECT_EQ(states[1].value, Variant(20.5f));
}

// A text written to a number item is converted as a server converts it: a
// number with either separator, whatever the locale; a text that is no number
// is refused, one beyond the item's range too.
TEST(SimWrites, ATextWrittenToANumberItemIsTakenAsTheNumber) {
    SimNetwork net;
    net.Host(kStand)
        .Server(kServer, "Типы", kStandClsid)
        .Item("R8", Variant(0.0), kReadWrite)
        .Item("R4", Variant(0.0f), kReadWrite)
        .Item("I4", Variant(std::int32_t(0)), kReadWrite)
        .Item("UI1", Variant(std::uint8_t(0)), kReadWrite)
        .Item("I8", Variant(0LL), kReadWrite)
        .Item("Bool", Variant(false), kReadWrite)
        .Item("Text", Variant(std::string()), kReadWrite);
    // This test needs no manual clock: no item here has a change period, so only the writes change
    // the values.
    SimOpcHost host(std::move(net));
    Connection c = ConnectGroup(host);
    ASSERT_NE(c.group, nullptr);
    const std::vector<std::string> ids = {"R8", "R4", "I4", "UI1", "I8", "Bool", "Text"};
    const std::vector<OPCHANDLE> h = AddByIds(*c.group, ids);
    // Some rows are easily mistaken: "1e-400" is too small for a double and is taken as 0, while
    // "1e999" is too large and is refused. A single comma is a decimal separator, but "1,5.0" has
    // two separators and is no number.
    struct Case {
        const char* item;
        const char* text;
        HRESULT result;
        Variant value;  // read back when taken
    } cases[] = {
        {"R8", "12.5", S_OK, Variant(12.5)},
        {"R8", "12,5", S_OK, Variant(12.5)},
        {"R8", "  -3 ", S_OK, Variant(-3.0)},
        {"R8", "+2", S_OK, Variant(2.0)},
        {"R8", "1e3", S_OK, Variant(1000.0)},
        {"R8", ",5", S_OK, Variant(0.5)},
        {"R8", "1e-400", S_OK, Variant(0.0)},
        {"R8", "1e999", OPC_E_RANGE, {}},
        {"R8", "abc", OPC_E_BADTYPE, {}},
        {"R8", "", OPC_E_BADTYPE, {}},
        {"R8", "1,5.0", OPC_E_BADTYPE, {}},
        {"R8", "1 000", OPC_E_BADTYPE, {}},
        {"R8", "12.5 В", OPC_E_BADTYPE, {}},
        {"R8", "inf", OPC_E_BADTYPE, {}},
        {"R8", "nan", OPC_E_BADTYPE, {}},
        {"R8", "0x10", OPC_E_BADTYPE, {}},
        {"R8", "-", OPC_E_BADTYPE, {}},
        {"R4", "3,25", S_OK, Variant(3.25f)},
        {"R4", "1e40", OPC_E_RANGE, {}},
        {"I4", "42", S_OK, Variant(std::int32_t(42))},
        {"I4", "2,5", S_OK, Variant(std::int32_t(2))},  // half to even
        {"I4", "3.5", S_OK, Variant(std::int32_t(4))},
        {"I4", "-7", S_OK, Variant(std::int32_t(-7))},
        {"I4", "1e2", S_OK, Variant(std::int32_t(100))},
        {"I4", "99999999999", OPC_E_RANGE, {}},
        {"UI1", "255", S_OK, Variant(std::uint8_t(255))},
        {"UI1", "256", OPC_E_RANGE, {}},
        {"UI1", "-1", OPC_E_RANGE, {}},
        {"I8", "9007199254740993", S_OK, Variant(9007199254740993LL)},  // exactly, past a double's digits
        {"Bool", "1", S_OK, Variant(true)},
        {"Bool", "0,0", S_OK, Variant(false)},
        {"Bool", "да", OPC_E_BADTYPE, {}},
        {"Text", "12,5", S_OK, Variant(std::string("12,5"))},  // a text item keeps the text
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(std::string(k.item) + " <- \"" + k.text + "\"");
        // Handles come back in the order of the IDs, so the position in ids is also the position
        // in h. A row must name an item from ids, or the index runs past the end of h.
        const std::size_t at = std::find(ids.begin(), ids.end(), k.item) - ids.begin();
        std::vector<HRESULT> errors;
        // The call's own result is not checked, because with a single item the entry in errors
        // already says how the write went.
        c.group->Write({h[at]}, {Variant(std::string(k.text))}, errors);
        ASSERT_EQ(errors.size(), 1u);
        EXPECT_EQ(errors[0], k.result);
        // The newest record belongs to this write even when it was refused, and it holds the text
        // rather than the converted number.
        EXPECT_EQ(host.Writes(kStand, kServer).back().value, Variant(std::string(k.text))) << "kept as sent";
        // A refused row has no value to read back, which is why its expected value is left empty
        // in the table.
        if (k.result != S_OK) continue;
        std::vector<ItemState> states;
        ASSERT_EQ(c.group->Read(OPC_DS_DEVICE, {h[at]}, states, errors), S_OK);
        EXPECT_EQ(states[0].value, k.value);
    }
}

TEST_F(SimStand, AServerWithoutWriteVqtOffersOnlyWrite) {
    Connection c = ConnectGroup(*host, kOldClsid);
    ASSERT_NE(c.group, nullptr);
    const std::vector<OPCHANDLE> h = AddByIds(*c.group, {"Level"});
    EXPECT_FALSE(c.group->HasWriteVqt());
    std::vector<HRESULT> errors;
    ItemVqt vqt;
    vqt.value = Variant(5.0);
    // The missing interface is reported as the result of the whole call, and the empty record
    // below shows that nothing of it reached the server.
    EXPECT_EQ(c.group->WriteVQT(h, {vqt}, errors), E_NOINTERFACE);
    EXPECT_TRUE(host->Writes(kStand, kOldServer).empty());
    // The same handle and value go through by the plain write, so a client can fall back to it.
    EXPECT_EQ(c.group->Write(h, {Variant(5.0)}, errors), S_OK);
    ASSERT_EQ(host->Writes(kStand, kOldServer).size(), 1u);
    EXPECT_FALSE(host->Writes(kStand, kOldServer)[0].vqt);
}

// ---- status and restarts -------------------------------------------------------------------------

TEST_F(SimStand, StatusSaysRunningOrWhatWasInjected) {
    Connection c = ConnectGroup(*host);
    ASSERT_NE(c.server, nullptr);
    ServerStatus status;
    ASSERT_EQ(c.server->GetStatus(status), S_OK);
    EXPECT_EQ(status.state, OPC_STATUS_RUNNING);
    EXPECT_EQ(status.groupCount, 1u);
    // The fixture makes the manual clock before the host, so the server's start time is exactly
    // the clock's first value.
    EXPECT_EQ(status.startTime, FileTimeFromUnixMs(kStartMs));
    EXPECT_FALSE(status.vendorInfo.empty());

    // A suspended server still answers: the call succeeds and only the reported state differs,
    // unlike the failures injected next.
    host->SetServerState(kStand, kServer, OPC_STATUS_SUSPENDED);
    ASSERT_EQ(c.server->GetStatus(status), S_OK);
    EXPECT_EQ(status.state, OPC_STATUS_SUSPENDED);
    host->FailGetStatus(kStand, kServer, E_FAIL);
    EXPECT_EQ(c.server->GetStatus(status), E_FAIL);
    // The vendor text was filled by the successful calls before, so an empty one shows that a
    // failed call resets the whole answer.
    EXPECT_TRUE(status.vendorInfo.empty());
    host->SetReachable(kStand, false);
    // The injected E_FAIL is still in force here, yet the network error comes back: an unreachable
    // host is noticed before the server can answer at all.
    EXPECT_EQ(c.server->GetStatus(status), HR_RPC_SERVER_UNAVAILABLE);
}

TEST_F(SimStand, ARestartedServerKnowsNothingFromBefore) {
    Connection before = ConnectGroup(*host);
    ASSERT_NE(before.group, nullptr);
    const std::vector<OPCHANDLE> old = AddByIds(*before.group, {"Line2.Setpoint", "Line1.Temp"});
    std::vector<HRESULT> errors;
    ASSERT_EQ(before.group->Write({old[0]}, {Variant(9.0)}, errors), S_OK);

    // Moving the clock first gives the new process a start time that differs from the old one by
    // 1000 ms.
    clock.advance(1000);
    ASSERT_TRUE(host->RestartServer(kStand, kServer));

    // The objects of the old process are gone.
    ServerStatus status;
    // The test still owns the old objects, so calling them is valid, but they lead to a process
    // that is gone.
    EXPECT_EQ(before.server->GetStatus(status), RPC_E_DISCONNECTED);
    std::vector<ItemState> states;
    EXPECT_EQ(before.group->Read(OPC_DS_DEVICE, old, states, errors), RPC_E_DISCONNECTED);

    // The new process: running since the restart, with its items' first values,
    // and none of the old handles.
    Connection after = ConnectGroup(*host);
    ASSERT_NE(after.server, nullptr);
    ASSERT_EQ(after.server->GetStatus(status), S_OK);
    EXPECT_EQ(status.state, OPC_STATUS_RUNNING);
    EXPECT_EQ(status.startTime, FileTimeFromUnixMs(kStartMs + 1000));
    // The old group object can still tell its handle, but the new process has no group under it.
    EXPECT_EQ(after.server->RemoveGroup(before.group->ServerHandle(), true), OPC_E_INVALIDHANDLE);
    // On the new, live group the old item handles fail one by one with S_FALSE for the call,
    // whereas the old group fails as a whole with RPC_E_DISCONNECTED.
    EXPECT_EQ(after.group->Read(OPC_DS_DEVICE, old, states, errors), S_FALSE);
    EXPECT_EQ(errors, (std::vector<HRESULT>{OPC_E_INVALIDHANDLE, OPC_E_INVALIDHANDLE}));
    const std::vector<OPCHANDLE> fresh = AddByIds(*after.group, {"Line2.Setpoint"});
    // A handle must not come back for the same item after the restart, or a client with a stale
    // one would reach a live item unnoticed.
    EXPECT_NE(fresh[0], old[0]);
    ASSERT_EQ(after.group->Read(OPC_DS_DEVICE, fresh, states, errors), S_OK);
    // The 9.0 written before the restart is lost and the item is back at the 0.0 it was built
    // with.
    EXPECT_EQ(states[0].value, Variant(0.0));
}

TEST_F(SimStand, RemovedGroupIsGoneForItsServer) {
    Connection c = ConnectGroup(*host);
    ASSERT_NE(c.group, nullptr);
    const std::vector<OPCHANDLE> h = AddByIds(*c.group, {"Line1.Temp"});
    EXPECT_EQ(c.server->RemoveGroup(c.group->ServerHandle(), false), S_OK);
    // The second removal of the same handle fails, so removing a group is not repeatable without
    // an error.
    EXPECT_EQ(c.server->RemoveGroup(c.group->ServerHandle(), false), OPC_E_INVALIDHANDLE);
    std::vector<ItemState> states;
    std::vector<HRESULT> errors;
    // The client's pointer keeps the group object alive but not its place on the server, so the
    // call fails as disconnected and not with an error per item.
    EXPECT_EQ(c.group->Read(OPC_DS_DEVICE, h, states, errors), RPC_E_DISCONNECTED);
    ServerStatus status;
    ASSERT_EQ(c.server->GetStatus(status), S_OK);
    EXPECT_EQ(status.groupCount, 0u);

    // A server object that goes takes the groups made through it.
    std::shared_ptr<OpcServer> other;
    ASSERT_EQ(host->ConnectServer(kStand, kStandClsid, other), S_OK);
    {
        // The group count belongs to the server, not to one connection: the other object sees the
        // group made here. It is 1 because the first connection's group was removed above.
        Connection gone = ConnectGroup(*host);
        ASSERT_EQ(other->GetStatus(status), S_OK);
        EXPECT_EQ(status.groupCount, 1u);
    }
    ASSERT_EQ(other->GetStatus(status), S_OK);
    // Leaving the block released the connection without RemoveGroup, and its group went with it.
    EXPECT_EQ(status.groupCount, 0u);
}

// ---- browsing ------------------------------------------------------------------------------------

TEST_F(SimStand, BrowsesBranchesAndLeavesWithFilters) {
    std::shared_ptr<OpcServer> server;
    ASSERT_EQ(host->ConnectServer(kStand, kStandClsid, server), S_OK);
    std::shared_ptr<OpcBrowser> browser;
    ASSERT_EQ(server->CreateBrowser(browser), S_OK);
    using Names = std::vector<std::string>;
    Names names;

    // Going to the empty path means going to the top of the address space.
    ASSERT_EQ(browser->ChangeBrowsePosition(OPC_BROWSE_TO, ""), S_OK);
    EXPECT_EQ(browser->BrowseItemIds(OPC_BRANCH, "", VT_EMPTY, 0, names), S_OK);
    EXPECT_EQ(names, (Names{"Line1", "Line2"}));
    // The top has branches but no items. Finding nothing is S_FALSE, not a failure, and the names
    // of the call before are cleared.
    EXPECT_EQ(browser->BrowseItemIds(OPC_LEAF, "", VT_EMPTY, 0, names), S_FALSE);
    EXPECT_TRUE(names.empty());
    EXPECT_EQ(browser->ChangeBrowsePosition(OPC_BROWSE_UP, ""), E_FAIL);  // nothing above the top

    ASSERT_EQ(browser->ChangeBrowsePosition(OPC_BROWSE_TO, "Line1"), S_OK);
    EXPECT_EQ(browser->BrowseItemIds(OPC_LEAF, "", VT_EMPTY, 0, names), S_OK);
    EXPECT_EQ(names, (Names{"Temp", "Press"}));
    // A position that does not exist fails and leaves the position where it was.
    EXPECT_EQ(browser->ChangeBrowsePosition(OPC_BROWSE_TO, "Line9"), E_INVALIDARG);
    EXPECT_EQ(browser->ChangeBrowsePosition(OPC_BROWSE_DOWN, "Temp"), E_INVALIDARG);  // a leaf is no branch
    // Listing the same two items again shows that both failed moves left the position at Line1.
    EXPECT_EQ(browser->BrowseItemIds(OPC_LEAF, "", VT_EMPTY, 0, names), S_OK);
    EXPECT_EQ(names, (Names{"Temp", "Press"}));

    // UP and DOWN move from the current position, here from Line1 to the top and on to Line2. The
    // leaf rows of the table depend on ending there.
    ASSERT_EQ(browser->ChangeBrowsePosition(OPC_BROWSE_UP, ""), S_OK);
    ASSERT_EQ(browser->ChangeBrowsePosition(OPC_BROWSE_DOWN, "Line2"), S_OK);
    struct Case {
        OPCBROWSETYPE type;
        const char* filter;
        VarType dataType;
        std::uint32_t access;
        Names names;
    } cases[] = {
        {OPC_LEAF, "", VT_EMPTY, 0, {"Count", "Setpoint", "Mode"}},
        {OPC_LEAF, "", VT_EMPTY, OPC_WRITEABLE, {"Setpoint", "Mode"}},
        {OPC_LEAF, "", VT_R8, 0, {"Setpoint"}},
        {OPC_LEAF, "", VT_R4, 0, {}},
        {OPC_LEAF, "*o*", VT_EMPTY, 0, {"Count", "Setpoint", "Mode"}},
        {OPC_LEAF, "?ode", VT_EMPTY, 0, {"Mode"}},
        {OPC_LEAF, "C*t", VT_EMPTY, 0, {"Count"}},
        {OPC_LEAF, "Line*", VT_EMPTY, 0, {}},
        {OPC_FLAT, "", VT_R4, 0, {"Line1.Temp", "Line1.Press"}},
        {OPC_FLAT, "Line#.?e*", VT_EMPTY, 0, {"Line1.Temp", "Line2.Setpoint"}},
        {OPC_FLAT, "Line#.*e", VT_EMPTY, 0, {"Line2.Mode"}},
    };
    // Leaf rows match the bare name below Line2, so "Line*" finds nothing. Flat rows match the
    // full ID and cover the whole space whatever the position. In "Line#.?e*" the # stands for one
    // digit and the ? for one character, so Line1.Temp and Line2.Setpoint fit while Line1.Press
    // does not.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.filter);
        EXPECT_EQ(browser->BrowseItemIds(c.type, c.filter, c.dataType, c.access, names), c.names.empty() ? S_FALSE : S_OK);
        EXPECT_EQ(names, c.names);
    }

    // A server without browsing says so.
    std::shared_ptr<OpcServer> old;
    ASSERT_EQ(host->ConnectServer(kStand, kOldClsid, old), S_OK);
    EXPECT_EQ(old->CreateBrowser(browser), E_NOINTERFACE);
    // The pointer still held the first server's browser, so null shows that the failed call
    // cleared it.
    EXPECT_EQ(browser, nullptr);
}

TEST(SimBrowse, FilterMatchesCharactersNotBytes) {
    SimNetwork net;
    net.Host("h").Server("S.1", "S", kStandClsid).Branch("Цех").Item("Давление", Variant(1.0)).Item("Дата", Variant(2.0));
    SimOpcHost host(std::move(net));
    std::shared_ptr<OpcServer> server;
    ASSERT_EQ(host.ConnectServer("h", kStandClsid, server), S_OK);
    std::shared_ptr<OpcBrowser> browser;
    ASSERT_EQ(server->CreateBrowser(browser), S_OK);
    ASSERT_EQ(browser->ChangeBrowsePosition(OPC_BROWSE_TO, "Цех"), S_OK);
    std::vector<std::string> names;
    // The question mark has to match "т", which is one character but two bytes in UTF-8. Matching
    // byte by byte would find nothing here.
    EXPECT_EQ(browser->BrowseItemIds(OPC_LEAF, "Да?а", VT_EMPTY, 0, names), S_OK);
    EXPECT_EQ(names, std::vector<std::string>{"Дата"});
    // The byte FF never occurs in UTF-8, so the filter itself is refused instead of quietly
    // matching no item.
    EXPECT_EQ(browser->BrowseItemIds(OPC_LEAF, "Да\xFF", VT_EMPTY, 0, names), OPC_E_INVALIDFILTER);
}

// ---- slow calls and the host's end ---------------------------------------------------------------

TEST_F(SimStand, ASlowHostTimesOutWithinTheCallTimeout) {
    // The group and its item are set up before the delay is injected, since every later call to
    // the host would be slowed too.
    Connection c = ConnectGroup(*host);
    ASSERT_NE(c.group, nullptr);
    const std::vector<OPCHANDLE> h = AddByIds(*c.group, {"Line1.Temp"});
    host->SetCallTimeoutMs(100);
    host->SetCallDelay(kStand, 10'000);

    // Time is taken from the steady clock because delays run on real time and the fixture's manual
    // clock stands still.
    const auto start = std::chrono::steady_clock::now();
    std::vector<ServerInfo> servers;
    EXPECT_EQ(host->ListServers(kStand, servers), HR_TIMEOUT);
    std::vector<ItemState> states;
    std::vector<HRESULT> errors;
    EXPECT_EQ(c.group->Read(OPC_DS_DEVICE, h, states, errors), HR_TIMEOUT);
    // The probe goes by the 50 ms passed to it, not by the 100 ms call time-out, and reports a
    // slow host as unavailable rather than as timed out.
    EXPECT_EQ(host->Probe(kStand, 50), HR_RPC_SERVER_UNAVAILABLE);  // a probe's own time-out
    // The three calls should take about 100 + 100 + 50 ms. The bound is the length of one full
    // delay, so the check fails if even one call waits it out.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));

    // A delay within the time-out is only a delay.
    host->SetCallDelay(kStand, 20);
    host->SetCallTimeoutMs(10'000);
    // A 20 ms delay is far below the new time-out of 10 s, so the call only comes back later, with
    // its normal result.
    EXPECT_EQ(c.group->Read(OPC_DS_DEVICE, h, states, errors), S_OK);
}

TEST_F(SimStand, DestroyingTheHostDuringACallNeitherHangsNorLeavesItBehind) {
    Connection c = ConnectGroup(*host);
    ASSERT_NE(c.group, nullptr);
    const std::vector<OPCHANDLE> h = AddByIds(*c.group, {"Line1.Temp"});
    host->SetCallTimeoutMs(60'000);
    // With delay and time-out both at 60 s, neither is due soon, so what ends the read early is
    // the destruction of the host.
    host->SetCallDelay(kStand, 60'000);
    // The lambda holds the connection and the handles by reference, so both must stay unchanged
    // until the read has finished.
    std::future<HRESULT> read = std::async(std::launch::async, [&] {
        std::vector<ItemState> states;
        std::vector<HRESULT> errors;
        return c.group->Read(OPC_DS_DEVICE, h, states, errors);
    });
    while (host->SlowCallsWaiting() == 0) std::this_thread::yield();
    // The fixture holds the only reference to the host, so this runs its destructor while the read
    // is waiting. The loop above made sure the read had got that far.
    host.reset();
    // get() also waits for the reading thread, so after it the connection can be touched again.
    EXPECT_EQ(read.get(), RPC_E_DISCONNECTED);
    // What the host handed out still answers, and lets go without it.
    ServerStatus status;
    EXPECT_EQ(c.server->GetStatus(status), RPC_E_DISCONNECTED);
    // Letting go of the group and the server after their host is gone is part of the test: their
    // destructors must cope without it.
    c = Connection{};
}

}  // namespace
