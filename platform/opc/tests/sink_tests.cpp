// The data sink of a group: every change, on the host's thread, and never
// after Unadvise returned.
#include <atomic>
#include <future>

#include "platform/opc/tests/opctest.h"

namespace {

using namespace opc_test;

struct AdvisedGroup {
    Connection connection;
    std::vector<OPCHANDLE> items;
    std::shared_ptr<RecordingSink> sink = std::make_shared<RecordingSink>();
    std::uint32_t cookie = 0;
};

AdvisedGroup AdviseOn(OpcTransport& host, const std::vector<std::string>& ids) {
    AdvisedGroup g;
    g.connection = ConnectGroup(host);
    if (!g.connection.group) return g;
    g.items = AddByIds(*g.connection.group, ids);
    EXPECT_EQ(g.connection.group->Advise(g.sink, g.cookie), S_OK);
    return g;
}

TEST_F(SimStand, EveryChangeArrivesOnTheHostsThreadAtItsTime) {
    AdvisedGroup g = AdviseOn(*host, {"Line2.Count", "Line2.Setpoint"});
    ASSERT_NE(g.cookie, 0u);
    // First the values the items have (see CurrentValues... below), then each change.
    ASSERT_TRUE(g.sink->WaitFor(1));
    for (int step = 1; step <= 5; ++step) {
        SCOPED_TRACE(step);
        clock.advance(100);
        ASSERT_TRUE(g.sink->WaitFor(1 + step));
        const DataChange last = g.sink->changes().back();
        EXPECT_EQ(last.groupClientHandle, 7u);
        EXPECT_EQ(last.transactionId, 0u);
        ASSERT_EQ(last.items.size(), 1u);
        EXPECT_EQ(last.items[0].clientHandle, 1u);
        EXPECT_EQ(last.items[0].value, Variant(std::int32_t(step)));
        EXPECT_EQ(last.items[0].quality, OPC_QUALITY_GOOD);
        EXPECT_EQ(last.items[0].timeStamp, FileTimeFromUnixMs(kStartMs + 100 * step));
    }
    // A clock that moves by several periods at once: each change, in order.
    clock.advance(300);
    ASSERT_TRUE(g.sink->WaitFor(9));
    const std::vector<DataChange> changes = g.sink->changes();
    for (int step = 6; step <= 8; ++step) EXPECT_EQ(changes[step].items[0].value, Variant(std::int32_t(step)));
    for (std::thread::id t : g.sink->threads()) EXPECT_NE(t, std::this_thread::get_id());

    // A write is a change too.
    std::vector<HRESULT> errors;
    ASSERT_EQ(g.connection.group->Write({g.items[1]}, {Variant(12.5)}, errors), S_OK);
    ASSERT_TRUE(g.sink->WaitFor(10));
    const DataChange written = g.sink->changes().back();
    ASSERT_EQ(written.items.size(), 1u);
    EXPECT_EQ(written.items[0].clientHandle, 2u);
    EXPECT_EQ(written.items[0].value, Variant(12.5));
}

// As a server does: an active group with a sink hears the current values of
// the items it adds (a tag that never changes too), and of all its items when
// it gets its sink, once and in the type it asked for; no other group hears
// of it, nor does a group that is not active.
TEST_F(SimStand, CurrentValuesGoOnceToTheGroupThatAddsItemsOrGetsItsSink) {
    AdvisedGroup a = AdviseOn(*host, {"Line1.Temp"});
    AdvisedGroup other = AdviseOn(*host, {"Line1.Press"});
    ASSERT_TRUE(a.sink->WaitFor(1));
    ASSERT_TRUE(other.sink->WaitFor(1));
    ASSERT_EQ(a.sink->changes()[0].items.size(), 1u);
    EXPECT_EQ(a.sink->changes()[0].items[0].value, Variant(20.5f));
    EXPECT_EQ(a.sink->changes()[0].items[0].quality, OPC_QUALITY_GOOD);
    EXPECT_EQ(a.sink->changes()[0].items[0].timeStamp, FileTimeFromUnixMs(kStartMs));
    EXPECT_EQ(a.sink->changes()[0].transactionId, 0u);

    // Items added to an advised group: their values, to that group alone.
    std::vector<ItemDef> defs(2);
    defs[0].itemId = "Line1.Press";
    defs[0].clientHandle = 11;
    defs[1].itemId = "Line2.Count";
    defs[1].clientHandle = 12;
    defs[1].requestedType = orv::com::VT_R8;
    std::vector<ItemResult> results;
    ASSERT_EQ(a.connection.group->AddItems(defs, results), S_OK);
    ASSERT_TRUE(a.sink->WaitFor(2));
    const DataChange added = a.sink->changes()[1];
    EXPECT_EQ(added.groupClientHandle, 7u);
    ASSERT_EQ(added.items.size(), 2u);
    EXPECT_EQ(added.items[0].clientHandle, 11u);
    EXPECT_EQ(added.items[0].value, Variant(1.5f));
    EXPECT_EQ(added.items[1].clientHandle, 12u);
    EXPECT_EQ(added.items[1].value, Variant(0.0));

    // A group made inactive hears nothing; a group without a sink takes its
    // items quietly and hears all of them, as they are now, with its sink.
    Connection idle;
    ASSERT_EQ(host->ConnectServer(kStand, kStandClsid, idle.server), S_OK);
    GroupParams params;
    params.name = "Idle";
    params.active = false;
    std::uint32_t revised = 0;
    ASSERT_EQ(idle.server->AddGroup(params, idle.group, revised), S_OK);
    auto idleSink = std::make_shared<RecordingSink>();
    std::uint32_t idleCookie = 0;
    ASSERT_EQ(idle.group->Advise(idleSink, idleCookie), S_OK);
    AddByIds(*idle.group, {"Line1.Temp"});
    Connection late = ConnectGroup(*host, kStandClsid, kStand, 9);
    AddByIds(*late.group, {"Line2.Setpoint", "Line1.Temp"});
    auto lateSink = std::make_shared<RecordingSink>();
    std::uint32_t lateCookie = 0;
    ASSERT_EQ(late.group->Advise(lateSink, lateCookie), S_OK);
    ASSERT_TRUE(lateSink->WaitFor(1));
    ASSERT_EQ(lateSink->changes()[0].items.size(), 2u);
    EXPECT_EQ(lateSink->changes()[0].groupClientHandle, 9u);
    EXPECT_EQ(lateSink->changes()[0].items[0].value, Variant(0.0));
    EXPECT_EQ(lateSink->changes()[0].items[1].value, Variant(20.5f));

    // Then only changes: Count's reaches a, which has it; the others heard
    // their values once each.
    clock.advance(100);
    ASSERT_TRUE(a.sink->WaitFor(3));
    EXPECT_EQ(a.sink->changes()[2].items[0].value, Variant(1.0));
    EXPECT_EQ(other.sink->count(), 1u);
    EXPECT_EQ(idleSink->count(), 0u);
    EXPECT_EQ(lateSink->count(), 1u);
}

TEST_F(SimStand, NothingReachesASinkAfterUnadviseOrARestart) {
    AdvisedGroup a = AdviseOn(*host, {"Line2.Count"});
    AdvisedGroup witness = AdviseOn(*host, {"Line2.Count"});
    clock.advance(100);
    ASSERT_TRUE(a.sink->WaitFor(2));  // the value it had, and its change
    ASSERT_TRUE(witness.sink->WaitFor(2));

    std::uint32_t cookie = 0;
    EXPECT_EQ(a.connection.group->Advise(std::make_shared<RecordingSink>(), cookie), CONNECT_E_ADVISELIMIT);
    EXPECT_EQ(a.connection.group->Advise(nullptr, cookie), E_POINTER);
    EXPECT_EQ(a.connection.group->Unadvise(a.cookie), S_OK);
    EXPECT_EQ(a.connection.group->Unadvise(a.cookie), CONNECT_E_NOCONNECTION);
    clock.advance(100);
    ASSERT_TRUE(witness.sink->WaitFor(3));
    EXPECT_EQ(a.sink->count(), 2u);

    // The old process's groups hear nothing after a restart; a new group does.
    ASSERT_TRUE(host->RestartServer(kStand, kServer));
    AdvisedGroup fresh = AdviseOn(*host, {"Line2.Count"});
    clock.advance(100);
    ASSERT_TRUE(fresh.sink->WaitFor(2));
    EXPECT_EQ(fresh.sink->changes()[0].items[0].value, Variant(std::int32_t(0)));  // counting from the start again
    EXPECT_EQ(fresh.sink->changes()[1].items[0].value, Variant(std::int32_t(1)));
    EXPECT_EQ(witness.sink->count(), 3u);
}

// Stays in its first call until the test lets it go, then lingers a moment:
// whoever returns while it lingers returned too early.
class LingeringSink : public DataSink {
public:
    void OnDataChange(const DataChange&) override {
        if (calls_++ > 0) return;
        entered_.set_value();
        while (!go_) std::this_thread::yield();
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        inside_ = false;
    }
    std::future<void> entered() { return entered_.get_future(); }
    void Go() { go_ = true; }
    bool inside() const { return inside_; }
    int calls() const { return calls_; }

private:
    std::promise<void> entered_;
    std::atomic<bool> go_{false};
    std::atomic<bool> inside_{true};
    std::atomic<int> calls_{0};
};

TEST_F(SimStand, UnadviseAndRemoveGroupWaitForADeliveryUnderWay) {
    for (const bool remove : {false, true}) {
        SCOPED_TRACE(remove ? "RemoveGroup" : "Unadvise");
        auto sink = std::make_shared<LingeringSink>();
        Connection c = ConnectGroup(*host);
        ASSERT_NE(c.group, nullptr);
        AddByIds(*c.group, {"Line2.Count"});
        std::uint32_t cookie = 0;
        ASSERT_EQ(c.group->Advise(sink, cookie), S_OK);
        AdvisedGroup witness = AdviseOn(*host, {"Line2.Count"});
        std::future<void> entered = sink->entered();

        clock.advance(100);
        entered.wait();
        std::future<bool> stillInside = std::async(std::launch::async, [&] {
            sink->Go();
            const HRESULT h = remove ? c.server->RemoveGroup(c.group->ServerHandle(), true) : c.group->Unadvise(cookie);
            EXPECT_EQ(h, S_OK);
            return sink->inside();
        });
        EXPECT_FALSE(stillInside.get());
        ASSERT_TRUE(witness.sink->WaitFor(2));  // the value it had, and the change
        clock.advance(100);
        ASSERT_TRUE(witness.sink->WaitFor(3));
        EXPECT_EQ(sink->calls(), 1);
    }
}

TEST_F(SimStand, ASinkMayUnadviseItselfFromItsOwnCall) {
    struct SelfUnadvising : DataSink {
        void OnDataChange(const DataChange&) override {
            ++calls;
            result = group->Unadvise(cookie);
        }
        std::shared_ptr<OpcGroup> group;
        std::uint32_t cookie = 0;
        std::atomic<int> calls{0};
        std::atomic<HRESULT> result{E_FAIL};
    };
    auto sink = std::make_shared<SelfUnadvising>();
    Connection c = ConnectGroup(*host);
    ASSERT_NE(c.group, nullptr);
    AddByIds(*c.group, {"Line2.Count"});
    sink->group = c.group;
    ASSERT_EQ(c.group->Advise(sink, sink->cookie), S_OK);
    AdvisedGroup witness = AdviseOn(*host, {"Line2.Count"});
    for (std::size_t i = 1; i <= 2; ++i) {
        clock.advance(100);
        ASSERT_TRUE(witness.sink->WaitFor(1 + i));  // after the value it had
    }
    EXPECT_EQ(sink->calls, 1);
    EXPECT_EQ(sink->result, S_OK);
    sink->group.reset();
}

TEST_F(SimStand, TheHostMayGoFromInsideItsOwnDelivery) {
    struct Holder : DataSink {
        void OnDataChange(const DataChange&) override {
            if (!host) return;
            host.reset();  // the last reference: the host ends on its own thread
            done.set_value();
        }
        std::shared_ptr<SimOpcHost> host;
        std::promise<void> done;
    };
    auto sink = std::make_shared<Holder>();
    AdvisedGroup g = AdviseOn(*host, {"Line2.Count"});
    std::uint32_t cookie = 0;
    ASSERT_EQ(g.connection.group->Unadvise(g.cookie), S_OK);
    ASSERT_EQ(g.connection.group->Advise(sink, cookie), S_OK);
    std::future<void> done = sink->done.get_future();
    sink->host = std::move(host);
    clock.advance(100);
    done.wait();
    std::vector<ItemState> states;
    std::vector<HRESULT> errors;
    EXPECT_EQ(g.connection.group->Read(OPC_DS_DEVICE, g.items, states, errors), RPC_E_DISCONNECTED);
}

}  // namespace
