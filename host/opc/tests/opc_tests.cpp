/*
 * Checks how OPC values travel between a table of hosts, servers and items and the input
 * components, with no OPC server behind it. In one direction a write request marks an item, and
 * the host side fetches it with PendingWrites and settles it with WriteDone. In the other,
 * SetItemValue posts a message to the frame window, and the component gets the value when the test
 * runs processPostedMessages. The earlier tests use a fake component that records what it is
 * given; the later ones place the real component and look at what it sends on its pins. The test
 * thread acts as the user-interface thread, and in several tests a second thread acts as a host
 * thread.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "framework/protocol.h"
#include "framework/testing/harness.h"
#include "host/model/common.h"
#include "host/opc/opcmessages.h"
#include "host/opc/tests/opcframe.h"
#include "host/sink/eventsink.h"
#include "platform/win/window.h"

using namespace orv::opc;
using orv::opc::testing::PlacedOpcInput;
using orv::com::Variant;

namespace {

// The OPC input component as the frame reaches it: its three name lists, the
// value and quality it is given, and its read method 4.
class FakeOpcInput : public COleControl {
public:
    FakeOpcInput(std::string hosts, std::string servers, std::string tags)
        : hosts(std::move(hosts)), servers(std::move(servers)), tags(std::move(tags)) {}

    // The kind is a set of flags, so each branch tests its bit, and the first branch that fits
    // answers the call. The joint method is tested first because it alone carries two arguments,
    // the value in args[0] and the quality in args[1].
    orv::com::HRESULT invoke(orv::com::DispId id, std::uint16_t kind, std::span<const Variant> args, Variant* result,
                             unsigned*) override {
        if (id == OpcFrameMessages::kValueAndQuality && (kind & orv::com::DISPATCH_METHOD)) {
            // Refuses before anything is recorded, so a test that counts entries sees just what
            // arrives afterwards through the two property puts.
            if (withoutValueAndQuality) return orv::com::DISP_E_MEMBERNOTFOUND;
            values.push_back(args[0]);
            qualities.push_back(args[1]);
            return orv::com::S_OK;
        }
        if (kind & orv::com::DISPATCH_PROPERTYPUT) {
            // A put to another id is accepted but leaves no trace in either list.
            if (id == OpcFrameMessages::kValue) values.push_back(args[0]);
            if (id == OpcFrameMessages::kQuality) qualities.push_back(args[0]);
            return orv::com::S_OK;
        }
        if (kind & orv::com::DISPATCH_PROPERTYGET) {
            const std::string* text = id == OpcFrameMessages::kHostList     ? &hosts
                                      : id == OpcFrameMessages::kServerList ? &servers
                                      : id == OpcFrameMessages::kTagList    ? &tags
                                                                            : nullptr;
            if (!text) return orv::com::DISP_E_MEMBERNOTFOUND;
            // The caller may pass no result and learn from the return code alone that the property
            // exists.
            if (result) *result = Variant(*text);
            return orv::com::S_OK;
        }
        // Other methods also succeed, so a wrong id shows up as a count that stays at zero and not
        // as an error.
        if (id == 4) ++reads;
        return orv::com::S_OK;
    }

    std::string hosts, servers, tags;
    std::vector<Variant> values;
    std::vector<Variant> qualities;
    int reads = 0;
    // An input of an earlier build, which takes value and quality only one after the other.
    bool withoutValueAndQuality = false;
};

class Opc : public ::testing::Test {
protected:
    orv::com::Ref<FakeOpcInput> Input(const char* hosts = "h", const char* servers = "S.1", const char* tags = "t") {
        orv::com::Ref<FakeOpcInput> c(new FakeOpcInput(hosts, servers, tags));
        // The control id grows with the number of inputs, 34000 for the first and 34001 for the
        // second, so the inputs of one test stay distinct. EXPECT is used because a gtest ASSERT
        // cannot stand in a function that returns a value.
        EXPECT_TRUE(c->create(0, orv::win::Rect{0, 0, 10, 10}, 34000 + int(inputs_.size())));
        // The fixture keeps a reference of its own, so TearDown can still reach the component
        // after the test's local one has gone.
        inputs_.push_back(c);
        return c;
    }
    void SetUp() override { ASSERT_TRUE(frame_.create(0, orv::win::Rect{}, 1)); }
    void TearDown() override {
        for (auto& c : inputs_)
            if (c->handle()) c->destroy();
    }

    // The order of these members matters: messages_ refers to model_ and table_, and frame_ refers
    // to messages_. Members are destroyed in reverse, so each goes before what it refers to.
    CCommon model_;
    OpcHostTable table_;
    OpcFrameMessages messages_{model_, table_};
    orv::opc::testing::OpcFrameWindow frame_{messages_};
    std::vector<orv::com::Ref<FakeOpcInput>> inputs_;
};

TEST_F(Opc, WriteGoesToTheFirstMatchOfHostServerAndTag) {
    // The names repeat on purpose at all three levels. Adding a name again makes a further record
    // and does not return the existing one, so four items answer to stand, Srv.1, T1 and the order
    // of adding decides between them.
    OpcHostRecord& first = table_.AddHost("stand");
    OpcHostRecord& second = table_.AddHost("stand");
    OpcServerConnection& s1 = table_.AddServer(first, "Srv.1");
    OpcServerConnection& s1b = table_.AddServer(first, "Srv.1");
    OpcServerConnection& s2 = table_.AddServer(second, "Srv.1");
    const ItemId a = table_.AddItem(s1, "T1", 0);
    const ItemId aTwin = table_.AddItem(s1, "T1", 0);
    const ItemId b = table_.AddItem(s1b, "T1", 0);
    const ItemId c = table_.AddItem(s2, "T1", 0);
    EXPECT_EQ(first.status.load(), 0x80040006u);

    messages_.WriteOpcItem(Variant(2.5), 192, "stand", "Srv.1", "T1");
    ASSERT_TRUE(table_.Item(a));
    EXPECT_TRUE(table_.Item(a)->writePending);
    EXPECT_EQ(table_.Item(a)->value, Variant(2.5));
    EXPECT_EQ(table_.Item(a)->quality, 192);
    for (ItemId other : {aTwin, b, c}) {
        EXPECT_FALSE(table_.Item(other)->writePending);
        EXPECT_TRUE(table_.Item(other)->value.isEmpty());
        // An item that was never given a quality holds 64, so this shows the request's 192 did not
        // reach it.
        EXPECT_EQ(table_.Item(other)->quality, 64);
    }

    // A host is a name of the DNS, whatever its case; server and tag are compared
    // exactly, so names that match nothing, or them only without regard to case, change nothing.
    EXPECT_TRUE(table_.Write(Variant(3.5), 192, "STAND", "Srv.1", "T1"));
    EXPECT_EQ(table_.Item(a)->value, Variant(3.5));
    // Puts 2.5 back as a known value before the misses, each of which offers 9.0; a wrong match
    // would show in the value.
    EXPECT_TRUE(table_.Write(Variant(2.5), 192, "stand", "Srv.1", "T1"));
    // Each row departs from the existing names in one place only. The last has a space after the
    // host name, which is not trimmed away.
    struct Case {
        const char* host;
        const char* server;
        const char* tag;
    } misses[] = {{"stand", "srv.1", "T1"}, {"stand", "Srv.1", "t1"}, {"other", "Srv.1", "T1"},
                  {"stand", "Srv.2", "T1"}, {"stand", "Srv.1", "T9"}, {"stand ", "Srv.1", "T1"}};
    for (const Case& m : misses) {
        EXPECT_FALSE(table_.Write(Variant(9.0), 0, m.host, m.server, m.tag));
    }
    EXPECT_EQ(table_.Item(a)->value, Variant(2.5));
    // This item lies under the second host of the same name, which the search must not reach once
    // the first has matched.
    EXPECT_FALSE(table_.Item(c)->writePending);
}

TEST_F(Opc, AnItemStaysPendingUntilTheServerTookItsLatestValue) {
    OpcHostRecord& host = table_.AddHost("h");
    const ItemId id = table_.AddItem(table_.AddServer(host, "S.1"), "t", 0);
    // The first value is a long string and the second an integer, so the later request has to
    // replace both the type and the content of the earlier one.
    messages_.WriteOpcItem(Variant(std::string(4096, 'a')), 100, "h", "S.1", "t");
    messages_.WriteOpcItem(Variant(std::int32_t(7)), 192, "h", "S.1", "t");

    // Two requests before the host thread came: the second value goes, once.
    auto pending = host.PendingWrites();
    ASSERT_EQ(pending.size(), 1u);
    EXPECT_EQ(pending[0].id, id);
    EXPECT_EQ(pending[0].value, Variant(std::int32_t(7)));
    EXPECT_EQ(pending[0].quality, 192);
    EXPECT_EQ(pending[0].server, "S.1");
    EXPECT_EQ(pending[0].tag, "t");
    // Taking it to write clears nothing: a write that fails is written again.
    EXPECT_TRUE(table_.Item(id)->writePending);
    // PendingWrites is a look and not a removal: asked again, it returns the same item until
    // WriteDone settles it.
    EXPECT_EQ(host.PendingWrites().size(), 1u);

    // A newer request while the write was under way: the write's end leaves the newer one pending.
    messages_.WriteOpcItem(Variant(std::int32_t(8)), 192, "h", "S.1", "t");
    // The record passed here still carries 7 while the item already holds 8. WriteDone therefore
    // has to tell an outdated record from the latest one; clearing the flag regardless would lose
    // the 8.
    host.WriteDone(pending[0]);
    pending = host.PendingWrites();
    ASSERT_EQ(pending.size(), 1u);
    EXPECT_EQ(pending[0].value, Variant(std::int32_t(8)));
    // This record is the latest request, so now the flag falls.
    host.WriteDone(pending[0]);
    EXPECT_FALSE(table_.Item(id)->writePending);
    EXPECT_TRUE(host.PendingWrites().empty());
}

TEST_F(Opc, ValueMessageGivesTheComponentTheValueAndTheLowByteOfTheQuality) {
    auto input = Input();
    OpcHostRecord& host = table_.AddHost("h");
    const ItemId id = table_.AddItem(table_.AddServer(host, "S.1"), "t", input->handle());

    // The exchange's host thread reads a value: the message reaches the frame later.
    std::thread([&] { table_.SetItemValue(id, Variant(21.5f), 0x01C0, 1234, frame_.handle()); }).join();
    // The thread has been joined, so the value is already in the table; the component has nothing
    // because the message still waits in the queue.
    EXPECT_TRUE(input->values.empty());
    orv::win::processPostedMessages();
    ASSERT_EQ(input->values.size(), 1u);
    EXPECT_EQ(input->values[0], Variant(21.5f));
    ASSERT_EQ(input->qualities.size(), 1u);
    // The high byte is dropped: 0x01C0 & 0xFF = 0xC0, which is 192, handed over as an unsigned
    // byte.
    EXPECT_EQ(input->qualities[0], Variant(std::uint8_t(0xC0)));
}

TEST_F(Opc, AnInputWithoutTheJointMemberIsGivenValueThenQuality) {
    auto input = Input();
    // From here the joint call fails, so one entry in each list below can come only from the
    // separate property puts.
    input->withoutValueAndQuality = true;
    OpcHostRecord& host = table_.AddHost("h");
    const ItemId id = table_.AddItem(table_.AddServer(host, "S.1"), "t", input->handle());
    table_.SetItemValue(id, Variant(std::int32_t(5)), 0, 0, frame_.handle());
    orv::win::processPostedMessages();
    ASSERT_EQ(input->values.size(), 1u);
    EXPECT_EQ(input->values[0], Variant(std::int32_t(5)));
    ASSERT_EQ(input->qualities.size(), 1u);
    EXPECT_EQ(input->qualities[0], Variant(std::uint8_t(0)));
}

// Four items, four reasons to give nothing: a component with an empty tag list, one with an empty
// server list, one whose window goes away, and an item that names no window.
TEST_F(Opc, ValueMessagesThatFindNothingToGiveAreIgnored) {
    auto noTags = Input("h", "S.1", "");
    auto noServers = Input("h", "", "t");
    auto closed = Input();
    OpcHostRecord& host = table_.AddHost("h");
    OpcServerConnection& server = table_.AddServer(host, "S.1");
    const ItemId forNoTags = table_.AddItem(server, "t", noTags->handle());
    const ItemId forNoServers = table_.AddItem(server, "t", noServers->handle());
    const ItemId forClosed = table_.AddItem(server, "t", closed->handle());
    const ItemId windowless = table_.AddItem(server, "t", 0);

    for (ItemId id : {forNoTags, forNoServers, forClosed, windowless})
        table_.SetItemValue(id, Variant(1.0), 192, 0, frame_.handle());
    // Destroyed after its message was posted and before it is handled, so the item is found but
    // its window no longer exists.
    closed->destroy();
    orv::win::processPostedMessages();
    // An id of no item (and the null item) find nothing either.
    EXPECT_EQ(messages_.OnOpcValue(0), 0);
    EXPECT_EQ(messages_.OnOpcValue(orv::win::WPARAM(~0ull)), 0);

    EXPECT_TRUE(noTags->values.empty());
    EXPECT_TRUE(noServers->values.empty());
    EXPECT_TRUE(closed->values.empty());
}

TEST_F(Opc, PendingValueMessagesOutliveTheTableTheyNamed) {
    // Messages posted by the host threads are still queued when the run stops
    // and the table is emptied: they must find nothing (AddressSanitizer
    // watches that no freed item is read).
    auto input = Input();
    // The rounds repeat filling and emptying, so the table must also be usable again after Clear.
    for (int round = 0; round < 3; ++round) {
        OpcHostRecord& host = table_.AddHost("h");
        OpcServerConnection& server = table_.AddServer(host, "S.1");
        std::vector<ItemId> ids;
        for (int i = 0; i < 20; ++i) ids.push_back(table_.AddItem(server, "t" + std::to_string(i), input->handle()));
        // The ids are copied into the thread, while the table is shared by reference and so must
        // not be cleared before the thread has ended. The loop ends at a stop request or after
        // 2,000 values, 100 for each of the 20 items.
        std::jthread thread([&table = table_, ids, frame = frame_.handle()](std::stop_token stop) {
            for (int n = 0; !stop.stop_requested() && n < 2000; ++n)
                table.SetItemValue(ids[std::size_t(n) % ids.size()], Variant(std::string(64, 'v')), 192, n, frame);
        });
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        // Assigning an empty jthread asks the old one to stop and joins it, so no SetItemValue can
        // run during Clear.
        thread = {};     // the exchange ends its host threads first
        table_.Clear();  // then every item goes
        EXPECT_EQ(table_.hostCount(), 0u);
        for (ItemId id : ids) EXPECT_FALSE(table_.contains(id));
        // The queue has not been run since the thread began posting, so its messages are still
        // waiting at this point, after their items have gone.
        const std::size_t before = input->values.size();
        orv::win::processPostedMessages();
        EXPECT_EQ(input->values.size(), before);
    }
}

TEST_F(Opc, WritesAndValuesFromBothSidesAtOnce) {
    auto input = Input();
    OpcHostRecord& host = table_.AddHost("h");
    const ItemId id = table_.AddItem(table_.AddServer(host, "S.1"), "t", input->handle());
    // Asked before the thread starts, so its first pass is sure to find a pending write and the
    // final count cannot be zero by bad timing.
    messages_.WriteOpcItem(Variant(std::string(32, 'w')), 192, "h", "S.1", "t");
    std::atomic<int> written{0};
    std::atomic<bool> done{false};
    // This thread takes no stop token and runs its 300 turns to the end. It holds references to
    // the table and the host record, so both must outlive it.
    std::jthread thread([&table = table_, &host, &written, &done, id, frame = frame_.handle()] {
        for (int n = 0; n < 300; ++n) {
            for (const PendingWrite& w : host.PendingWrites()) {
                host.WriteDone(w);
                ++written;
            }
            table.SetItemValue(id, Variant(std::string(32, 'r')), 192, n, frame);
            std::this_thread::yield();
        }
        done = true;
    });
    for (int i = 0; i < 300; ++i) {
        messages_.WriteOpcItem(Variant(std::string(32, 'w')), 192, "h", "S.1", "t");
        // The queue is run now and then, at 0, 50 and so on up to 250, so that handling messages
        // overlaps with the thread's posting.
        if (i % 50 == 0) orv::win::processPostedMessages();
    }
    while (!done) std::this_thread::yield();
    // The thread has posted its last value by now, so this run delivers whatever the loop above
    // left in the queue.
    orv::win::processPostedMessages();
    EXPECT_GT(written.load(), 0);
    EXPECT_FALSE(input->values.empty());
    // Joins before Clear, because the host record the thread refers to goes with the table.
    thread = {};
    table_.Clear();
}

TEST_F(Opc, StartedMessageMakesEveryLiveOpcInputRead) {
    auto a = Input();
    auto b = Input();
    auto gone = Input();
    // The list mixes live windows with one destroyed on the next line and a number that belongs to
    // no window. The live input b stands behind the destroyed one, so its read shows that a dead
    // entry does not end the round.
    model_.opcInputs = {a->handle(), gone->handle(), b->handle(), orv::win::HWND(999999)};
    gone->destroy();
    // SendMessage returns after the frame has handled the message, so the counts can be checked
    // without running the queue.
    EXPECT_EQ(orv::win::SendMessage(frame_.handle(), WM_ORV_OPC_STARTED), 0);
    EXPECT_EQ(a->reads, 1);
    EXPECT_EQ(b->reads, 1);
    EXPECT_EQ(gone->reads, 0);
}

// ---- the OPC input component itself, placed through its plugin -------------------------------

class OpcInputOnAPage : public Opc {
protected:
    void SetUp() override {
        Opc::SetUp();
        // Skipping in SetUp keeps the test body from running, so the bodies may rely on the
        // component being there.
        if (!CORVANE_COMPONENTS_BUILT) GTEST_SKIP() << "the component libraries are not built";
    }
    orv::opc::testing::OpcSinkHost sinkHost_{messages_};
    orv::opc::testing::OpcSinkView sinkView_;
    // Refers to the view and the host declared above it, and to the model of the base class, so it
    // must come after them. Inputs placed inside a test are locals and go before it.
    orv::sink::ComponentEventSink sink_{model_, orv::sink::ViewKind::Design, sinkView_, &sinkHost_};
};

TEST_F(OpcInputOnAPage, AnUpdateFromTheExchangeReachesEachOutputOnceWithItsOwnQuality) {
    PlacedOpcInput input(sink_, "h", "S.1", "t");
    ASSERT_TRUE(input.ok()) << input.error();
    // Differs from the first input in its empty server list alone, so the silence checked at the
    // end is due to that list.
    PlacedOpcInput withoutServers(sink_, "h", "", "t");
    ASSERT_TRUE(withoutServers.ok()) << withoutServers.error();
    OpcHostRecord& host = table_.AddHost("h");
    OpcServerConnection& server = table_.AddServer(host, "S.1");
    const ItemId id = table_.AddItem(server, "t", input.window());
    const ItemId idle = table_.AddItem(server, "t", withoutServers.window());

    // The host thread reads a double with a good quality: the message reaches the page later.
    std::thread([&] {
        table_.SetItemValue(id, Variant(0.1), 0xC0, 1, frame_.handle());
        table_.SetItemValue(idle, Variant(0.1), 0xC0, 1, frame_.handle());
    }).join();
    EXPECT_TRUE(input.sent(3).empty());
    orv::win::processPostedMessages();
    ASSERT_EQ(input.sent(3).size(), 1u);
    // The double 0.1 is narrowed to a float on its way to pin 3, so the exact comparison is with
    // 0.1f.
    EXPECT_EQ(input.sent(3)[0].asFloat(), 0.1f);
    EXPECT_EQ(input.sent(3)[0].valueType, orv::proto::VALUE_FLOAT);
    ASSERT_EQ(input.sent(4).size(), 1u);
    // Pin 4 carries a flag and not the quality byte: 0xC0 gives 1 here, and 0x00 gives 0 further
    // down.
    EXPECT_EQ(input.sent(4)[0].value, 1);

    // A new value with a new quality: once per output, never with the quality before.
    input.clearSent();
    table_.SetItemValue(id, Variant(std::string("обрыв")), 0x00, 2, frame_.handle());
    orv::win::processPostedMessages();
    ASSERT_EQ(input.sent(3).size(), 1u);
    EXPECT_EQ(input.sent(3)[0].text, "обрыв");
    EXPECT_EQ(input.sent(3)[0].valueType, orv::proto::VALUE_TEXT);
    ASSERT_EQ(input.sent(4).size(), 1u);
    EXPECT_EQ(input.sent(4)[0].value, 0);

    // A component whose server list is empty is given nothing.
    EXPECT_TRUE(withoutServers.sent(3).empty());
    EXPECT_TRUE(withoutServers.sent(4).empty());
    // The property is still empty too, so the value was held back before the component and not
    // merely left off its pins.
    EXPECT_EQ(withoutServers.get("SetTagValue"), Variant());
    table_.Clear();
}

// Entry i of the three lists together names one item. With hosts A;B, servers S and tags T1;T2,
// entry 0 is A, S, T1, while entry 1 has no server and names nothing. The lists are not combined
// crosswise, so A/T2 and B/T1 stay unmarked as well.
TEST_F(OpcInputOnAPage, AValueOnTheInputMarksOnlyTheItemsItsListsNameByPosition) {
    PlacedOpcInput input(sink_, "A;B", "S", "T1;T2");
    ASSERT_TRUE(input.ok()) << input.error();
    std::vector<std::pair<std::string, ItemId>> items;
    for (const char* h : {"A", "B"}) {
        OpcServerConnection& server = table_.AddServer(table_.AddHost(h), "S");
        for (const char* t : {"T1", "T2"}) items.push_back({std::string(h) + "/" + t, table_.AddItem(server, t, input.window())});
    }
    input.pushFloat(1, 2.5f);
    for (const auto& [name, id] : items) {
        SCOPED_TRACE(name);
        EXPECT_EQ(table_.Item(id)->writePending, name == "A/T1");
    }
    // The value as it arrived, with the quality the component had (none set: 64).
    EXPECT_EQ(table_.Item(items[0].second)->value, Variant(2.5f));
    EXPECT_EQ(table_.Item(items[0].second)->quality, 64);
    table_.Clear();
}

TEST_F(OpcInputOnAPage, ListsThatNameNoItemChangeNothingHoweverLongOrEmpty) {
    OpcHostRecord& host = table_.AddHost("A");
    OpcServerConnection& server = table_.AddServer(host, "S");
    const ItemId t1 = table_.AddItem(server, "T1", 0);
    const ItemId t2 = table_.AddItem(server, "T2", 0);

    // 10,000 entries of which only the last names an item; a 1 MB tag; empty entries.
    std::string hosts, servers, tags;
    for (int i = 0; i < 10'000; ++i) {
        const bool last = i == 9'999;
        // Every third host is empty, starting with entry 0. The last index, 9,999, is itself
        // divisible by 3, so without the test for last the one entry meant to match would have no
        // host.
        hosts += (i ? ";" : "") + std::string(last || i % 3 != 0 ? "A" : "");
        servers += i ? ";S" : "S";
        // Entry 0 is a tag of 1,048,576 letters, the following ones are x1, x2 and so on, and the
        // last is T2. The search has to get past all of them to find its item.
        tags += (i ? ";" : "") + (last ? std::string("T2") : i == 0 ? std::string(1 << 20, 'T') : "x" + std::to_string(i));
    }
    struct Case {
        const char* what;
        std::string hosts, servers, tags;
        bool marksT2;
    } const cases[] = {
        {"long lists", hosts, servers, tags, true},
        {"empty entries", ";;", ";;", ";;", false},
        {"no lists", "", "", "", false},
        {"one tag of 1 MB", "A", "S", std::string(1 << 20, 'T'), false},
        {"names by another case", "a", "s", "t2", false},
        {"shorter host list", "", "S;S", "T2;T2", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Placed anew for each case and gone at the end of the turn, so the value pushed below
        // reaches one input with one set of lists.
        PlacedOpcInput input(sink_, c.hosts, c.servers, c.tags);
        ASSERT_TRUE(input.ok()) << input.error();
        input.pushInt(1, 7);
        // None of the cases names T1, so a mark here would mean that a long, empty or differently
        // cased name was taken for it.
        EXPECT_FALSE(table_.Item(t1)->writePending);
        EXPECT_EQ(table_.Item(t2)->writePending, c.marksT2);
        if (c.marksT2) EXPECT_EQ(table_.Item(t2)->value, Variant(std::int32_t(7)));
        for (const PendingWrite& w : host.PendingWrites()) host.WriteDone(w);  // clears the flags for the next case
    }
}

TEST_F(OpcInputOnAPage, ANewlyPlacedInputRefusesTheReadCallAndStillServesItsItems) {
    PlacedOpcInput input(sink_, "h", "S.1", "t");
    ASSERT_TRUE(input.ok()) << input.error();
    // As the model does after placing one, and as the exchange's start message does.
    model_.NotifyOpcInput(input.control());
    model_.opcInputs = {input.window()};
    EXPECT_EQ(orv::win::SendMessage(frame_.handle(), WM_ORV_OPC_STARTED), 0);
    // The read call put nothing on the value pin, and the message was still answered with 0.
    EXPECT_TRUE(input.sent(3).empty());

    // The item is made after the start message, so the value below arrives through the table and
    // the frame and owes nothing to the read call.
    const ItemId id = table_.AddItem(table_.AddServer(table_.AddHost("h"), "S.1"), "t", input.window());
    table_.SetItemValue(id, Variant(std::int32_t(42)), 0xC0, 0, frame_.handle());
    orv::win::processPostedMessages();
    ASSERT_EQ(input.sent(3).size(), 1u);
    EXPECT_EQ(input.sent(3)[0].value, 42);
    table_.Clear();
}

}  // namespace
