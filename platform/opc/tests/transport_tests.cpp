// What the seam holds for every back-end: the bounds of what is handed up,
// the item IDs handed down, and the texts of the result codes.
#include <gtest/gtest.h>

#include "platform/opc/transport.h"

namespace {

using namespace orv::opc;
using orv::com::FloatArray;
using orv::com::Variant;

// A back-end that hands up whatever the test put in it.
struct StubGroup final : OpcGroup {
    OPCHANDLE ServerHandle() const override { return 1; }
    bool HasWriteVqt() const override { return true; }

    // The items DoAddItems was last given. The test clears it by hand before a second call, so
    // that an empty list afterwards shows the back-end was not reached.
    std::vector<ItemDef> received;
    std::vector<ItemState> states;
    std::shared_ptr<DataSink> sink;

protected:
    HRESULT DoAddItems(const std::vector<ItemDef>& items, std::vector<ItemResult>& results) override {
        received = items;
        // The handle 5 differs from ItemResult's default of 0, so a test can tell a result that
        // came from here from one the seam filled in itself.
        results.assign(items.size(), ItemResult{S_OK, 5, orv::com::VT_R8, OPC_READABLE});
        return S_OK;
    }
    HRESULT DoRead(OPCDATASOURCE, const std::vector<OPCHANDLE>&, std::vector<ItemState>& s,
                   std::vector<HRESULT>& errors) override {
        s = states;
        // Sized by the states, not by the handles asked for: a test must fill in one state per
        // handle it reads, or OpcGroup::Read answers E_UNEXPECTED.
        errors.assign(states.size(), S_OK);
        return S_OK;
    }
    HRESULT DoWrite(const std::vector<OPCHANDLE>& items, const std::vector<Variant>&,
                    std::vector<HRESULT>& errors) override {
        errors.assign(items.size(), S_OK);
        return S_OK;
    }
    HRESULT DoWriteVQT(const std::vector<OPCHANDLE>& items, const std::vector<ItemVqt>&,
                       std::vector<HRESULT>& errors) override {
        errors.assign(items.size(), S_OK);
        return S_OK;
    }
    HRESULT DoAdvise(std::shared_ptr<DataSink> s, std::uint32_t& cookie) override {
        // What arrives here is the wrapper made by OpcGroup::Advise, not the sink the test passed
        // in. Calling OnDataChange on it plays the part of a back-end reporting a change.
        sink = std::move(s);
        cookie = 1;
        return S_OK;
    }
    HRESULT DoUnadvise(std::uint32_t) override {
        sink.reset();
        return S_OK;
    }
};

// Ignores position, filter, type and rights and returns the names as set, so only the checks of
// OpcBrowser::BrowseItemIds shape the outcome.
struct StubBrowser final : OpcBrowser {
    std::vector<std::string> names;

protected:
    HRESULT DoChangeBrowsePosition(OPCBROWSEDIRECTION, const std::string&) override { return S_OK; }
    HRESULT DoBrowseItemIds(OPCBROWSETYPE, const std::string&, VarType, std::uint32_t,
                            std::vector<std::string>& out) override {
        out = names;
        return S_OK;
    }
};

// The status is handed up as the test set it. Groups and browsers are real objects, since
// OpcServer turns a success with a null pointer into E_UNEXPECTED.
struct StubServer final : OpcServer {
    ServerStatus status;

protected:
    HRESULT DoAddGroup(const GroupParams&, std::shared_ptr<OpcGroup>& group, std::uint32_t& rate) override {
        group = std::make_shared<StubGroup>();
        rate = 1000;
        return S_OK;
    }
    HRESULT DoRemoveGroup(OPCHANDLE, bool) override { return S_OK; }
    HRESULT DoGetStatus(ServerStatus& s) override {
        s = status;
        return S_OK;
    }
    HRESULT DoCreateBrowser(std::shared_ptr<OpcBrowser>& browser) override {
        browser = std::make_shared<StubBrowser>();
        return S_OK;
    }
};

struct StubTransport final : OpcTransport {
    std::vector<ServerInfo> servers;
    void SetCallTimeoutMs(int) override {}
    int CallTimeoutMs() const override { return kDefaultCallTimeoutMs; }

protected:
    HRESULT DoProbe(const std::string&, int) override { return S_OK; }
    HRESULT DoListServers(const std::string&, std::vector<ServerInfo>& out) override {
        out = servers;
        return S_OK;
    }
    HRESULT DoClsidFromProgId(const std::string&, const std::string&, Clsid&) override { return S_OK; }
    HRESULT DoConnectServer(const std::string&, const Clsid&, std::shared_ptr<OpcServer>& server) override {
        server = std::make_shared<StubServer>();
        return S_OK;
    }
};

struct KeptChanges final : DataSink {
    // Keeps a copy, since the caller's report does not stay as it is: the test reuses one
    // DataChange for two reports.
    void OnDataChange(const DataChange& change) override { changes.push_back(change); }
    std::vector<DataChange> changes;
};

// Exactly 1,048,576 bytes, the longest text that passes; the next constant is one byte longer and
// must be refused.
const std::string kAtTextBound(kMaxTextBytes, 'x');
const std::string kOverTextBound(kMaxTextBytes + 1, 'x');

TEST(OpcSeam, ListsAndNamesPastTheirBoundFailTheWholeCall) {
    StubTransport transport;
    std::vector<ServerInfo> got;
    // The rows step over one bound at a time: 100,000 and 100,001 entries, ProgIDs of 4,096 and
    // 4,097 bytes, then a description one byte too long. The description is a pointer so that the
    // table holds no copies of the megabyte texts.
    struct ListCase {
        std::size_t count;
        std::size_t progIdBytes;
        const std::string* description;
        HRESULT expected;
    } lists[] = {
        {kMaxListEntries, 8, &kAtTextBound, S_OK},
        {kMaxListEntries + 1, 8, &kAtTextBound, CORVANE_E_TOOLARGE},
        {3, kMaxItemIdBytes, &kAtTextBound, S_OK},
        {3, kMaxItemIdBytes + 1, &kAtTextBound, CORVANE_E_TOOLARGE},
        {3, 8, &kOverTextBound, CORVANE_E_TOOLARGE},
    };
    for (const ListCase& c : lists) {
        SCOPED_TRACE(c.count);
        transport.servers.assign(c.count, ServerInfo{Clsid{}, std::string(c.progIdBytes, 'P'), "d"});
        // Only the last entry gets the long text. It makes the check run to the end of the list,
        // and a mebibyte in each of 100,000 entries would need about 98 GiB.
        transport.servers.back().description = *c.description;
        EXPECT_EQ(transport.ListServers("h", got), c.expected);
        // got is reused, so after a row that filled it with 100,000 entries the refused row must
        // also have emptied it.
        EXPECT_EQ(got.size(), c.expected == S_OK ? c.count : 0u);
    }

    StubBrowser browser;
    struct BrowseCase {
        std::size_t count;
        std::size_t nameBytes;
        HRESULT expected;
    } browses[] = {
        {kMaxListEntries, 4, S_OK},
        {kMaxListEntries + 1, 4, CORVANE_E_TOOLARGE},
        {2, kMaxItemIdBytes, S_OK},
        {2, kMaxItemIdBytes + 1, CORVANE_E_TOOLARGE},
    };
    for (const BrowseCase& c : browses) {
        SCOPED_TRACE(c.count);
        browser.names.assign(c.count, "name");
        browser.names.back() = std::string(c.nameBytes, 'N');
        std::vector<std::string> names;
        EXPECT_EQ(browser.BrowseItemIds(OPC_LEAF, "", orv::com::VT_EMPTY, 0, names), c.expected);
        EXPECT_EQ(names.size(), c.expected == S_OK ? c.count : 0u);
    }

    StubServer server;
    ServerStatus status;
    server.status.vendorInfo = kOverTextBound;
    EXPECT_EQ(server.GetStatus(status), CORVANE_E_TOOLARGE);
    EXPECT_TRUE(status.vendorInfo.empty());
    server.status.vendorInfo = kAtTextBound;
    EXPECT_EQ(server.GetStatus(status), S_OK);
    EXPECT_EQ(status.vendorInfo.size(), kMaxTextBytes);
}

TEST(OpcSeam, AValuePastItsBoundFailsOnlyItsItem) {
    StubGroup group;
    // Items 1 and 4 are within bounds, 2 is one byte and 3 one element over. The good ones stand
    // at both ends to show that an oversized neighbour does not affect them.
    group.states = {
        ItemState{1, 0, OPC_QUALITY_GOOD, Variant(kAtTextBound)},
        ItemState{2, 0, OPC_QUALITY_GOOD, Variant(kOverTextBound)},
        ItemState{3, 0, OPC_QUALITY_GOOD, Variant(FloatArray(kMaxListEntries + 1))},
        ItemState{4, 0, OPC_QUALITY_GOOD, Variant(2.5)},
    };
    std::vector<ItemState> states;
    std::vector<HRESULT> errors;
    EXPECT_EQ(group.Read(OPC_DS_DEVICE, {1, 2, 3, 4}, states, errors), S_FALSE);
    EXPECT_EQ(errors, (std::vector<HRESULT>{S_OK, CORVANE_E_TOOLARGE, CORVANE_E_TOOLARGE, S_OK}));
    EXPECT_EQ(states[0].value.str().size(), kMaxTextBytes);
    // Indexes 1 and 2 are items 2 and 3. The good quality the stub gave must be gone too, or an
    // empty value would look like a real reading.
    for (int i : {1, 2}) {
        EXPECT_TRUE(states[i].value.isEmpty());
        EXPECT_EQ(states[i].quality, OPC_QUALITY_BAD);
    }
    EXPECT_EQ(states[3].value, Variant(2.5));

    // The same in a data change; a report longer than any group is dropped whole.
    auto kept = std::make_shared<KeptChanges>();
    std::uint32_t cookie = 0;
    ASSERT_EQ(group.Advise(kept, cookie), S_OK);
    DataChange change;
    change.items = {ItemChange{1, Variant(1.0), OPC_QUALITY_GOOD, 0, S_OK},
                    ItemChange{2, Variant(kOverTextBound), OPC_QUALITY_GOOD, 0, S_OK}};
    group.sink->OnDataChange(change);
    // 100,001 items, each with a small value, so only the length of the report can be the reason
    // for dropping it.
    change.items.assign(kMaxListEntries + 1, ItemChange{1, Variant(1.0), OPC_QUALITY_GOOD, 0, S_OK});
    group.sink->OnDataChange(change);
    // One report heard out of two. It has to be an ASSERT, as the next line reads changes[0].
    ASSERT_EQ(kept->changes.size(), 1u);
    const DataChange& heard = kept->changes[0];
    EXPECT_EQ(heard.masterError, S_FALSE);
    EXPECT_EQ(heard.items[0].value, Variant(1.0));
    EXPECT_EQ(heard.items[0].error, S_OK);
    EXPECT_TRUE(heard.items[1].value.isEmpty());
    EXPECT_EQ(heard.items[1].error, CORVANE_E_TOOLARGE);
    EXPECT_EQ(heard.items[1].quality, OPC_QUALITY_BAD);
}

TEST(OpcSeam, ItemIdsTheSeamRefusesNeverReachTheServer) {
    StubGroup group;
    std::vector<ItemDef> defs(5);
    defs[0].itemId = "A.B";
    defs[1].itemId = std::string(kMaxItemIdBytes + 1, 'L');
    defs[2].itemId = std::string(kMaxItemIdBytes, 'L');
    defs[3].itemId = "Цех\xD0";  // cut inside a character
    defs[4].itemId = "A.C";
    // The item ID is valid here and the access path is not: the byte 0xFF never occurs in UTF-8.
    // The refusal uses the same code as a bad item ID.
    defs[4].accessPath = "\xFF";
    std::vector<ItemResult> results;
    EXPECT_EQ(group.AddItems(defs, results), S_FALSE);
    ASSERT_EQ(results.size(), 5u);
    EXPECT_EQ(results[0].error, S_OK);
    EXPECT_EQ(results[1].error, OPC_E_INVALIDITEMID);
    EXPECT_EQ(results[2].error, S_OK);
    EXPECT_EQ(results[3].error, OPC_E_INVALIDITEMID);
    EXPECT_EQ(results[4].error, OPC_E_INVALIDITEMID);
    // Shows that results find their way back past refused items: this is the second item the stub
    // saw but the third in the request.
    EXPECT_EQ(results[2].serverHandle, 5u);
    ASSERT_EQ(group.received.size(), 2u);
    EXPECT_EQ(group.received[0].itemId, "A.B");
    EXPECT_EQ(group.received[1].itemId.size(), kMaxItemIdBytes);

    // Nothing valid: the server is not asked at all.
    group.received.clear();
    EXPECT_EQ(group.AddItems({defs[1]}, results), S_FALSE);
    EXPECT_TRUE(group.received.empty());
}

TEST(HresultText, OurTableInPlaceOfTheSystems) {
    struct Case {
        std::uint32_t code;
        const char* text;
    } cases[] = {
        {0x00000000, "Операция успешно завершена."},
        {0x800706BA, "Сервер RPC недоступен."},
        {0x80072AF9, "Этот хост неизвестен."},
        {0x800705B4, "Превышено время ожидания."},
        {0xC0040007, "Элемент не найден в адресном пространстве сервера."},
        {0xC0040001, "Недопустимое значение дескриптора."},
        {0x800E0001, ""},  // facility 14
        {0xC00E0042, ""},
        {0x8004ABCD, ""},  // a code nobody gave a text
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        EXPECT_EQ(HresultText(orv::com::hr(c.code)), c.text);
    }
    // Checked by the compiler, so a constant that drifts from the code tested above stops the
    // build.
    static_assert(HR_RPC_SERVER_UNAVAILABLE == orv::com::hr(0x800706BA));
    static_assert(HR_HOST_NOT_FOUND == orv::com::hr(0x80072AF9));
    static_assert(HR_TIMEOUT == orv::com::hr(0x800705B4));
    // No code twice: a second text would never be found.
    for (std::size_t i = 0; i < detail::kHresultTexts.size(); ++i)
        for (std::size_t j = i + 1; j < detail::kHresultTexts.size(); ++j)
            EXPECT_NE(detail::kHresultTexts[i].code, detail::kHresultTexts[j].code) << detail::kHresultTexts[j].text;
}

}  // namespace
