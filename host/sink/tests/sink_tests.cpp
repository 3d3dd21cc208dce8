// The page views' event sink: which view sinks which event, and what the host
// does with each.

#include <limits>
#include <gtest/gtest.h>

#include <set>

#include "framework/protocol.h"
#include "platform/win/window.h"
#include "sinktest.h"

using namespace orv::proto;
using orv::com::Variant;
using orv::sink::ComponentEventSink;
using orv::sink::EventSunk;
using orv::sink::SharedBuffers;
using orv::sink::ViewKind;
using sinktest::Frame;
using sinktest::Host;

namespace {

// Most tests place components on one page and fire events at the sink of its design or operator
// view, then look at what changed in the model, the views, the recording host or the event's out
// parameters. The two views share one model, so an event sunk by one can be seen from the other.
// Out parameters start at odd values such as 77 or -1, which tells an untouched one from one that
// was written. Some results travel by posted messages, so those tests empty the message queue
// before they check.
class SinkTest : public ::testing::Test {
protected:
    sinktest::Model m;
    CCommon& model = m.model;
    Host host;
    Frame page{model, "Стенд", &host};

    // Fires an event as the control with that record index would.
    orv::com::HRESULT fire(ViewKind kind, int index, orv::com::DispId id, std::vector<Variant> params) {
        // The sink learns who fired from the control id in front of the event's own parameters.
        // Record 5, for example, fires as kFirstComponentControlId + 5. The vector is taken by
        // value, so the caller's list is not changed.
        params.insert(params.begin(), Variant(std::int32_t(kFirstComponentControlId + index)));
        auto& sink = kind == ViewKind::Design ? page.design->sink : page.operate->sink;
        return sink.invoke(id, orv::com::DISPATCH_METHOD, params);
    }
    COleControl* control(int index) { return model.Record(index)->control.get(); }
    // Events carry a window as a 32-bit number, so the handle is converted once here.
    std::int32_t window(int index) { return std::int32_t(model.Record(index)->window()); }
};

}  // namespace

// ---- the routing table -------------------------------------------------------------------------

TEST(SinkRoutes, EachEventIsSunkByTheViewsOfTheTable) {
    // The expected routing is written out by hand rather than taken from the sink's table, so a
    // changed route has to be changed here as well.
    const std::set<int> design = {102, 107, 108, 109, 111, 114, 115, 116, 117, 118, 119, 120, 121, 122, 123, 125, 126,
                                  127, 128, 130, 139, 140, 141, 142, 143, 144, 145, 146, 147, 148, 149, 151, 152,
                                  153, 154, 155, 156, 157, 158, 159, 160, 161, 162, 163, 164, 165, 166, 167, 168,
                                  169, 170, 171, 172, 173, 174, 175, 176, 177, 178};
    const std::set<int> operate = {103, 108, 109, 114, 115, 116, 117, 118, 119, 120, 121, 122, 123, 125, 126,
                                   127, 128, 139, 141, 142, 143, 144, 145, 147, 151, 155, 157, 159, 160, 161, 162,
                                   163, 164, 165, 166, 167, 168, 169, 170, 171, 172, 173, 174, 175, 176, 177};
    // A set drops duplicates, so an id typed twice or left out above shows as a wrong size before
    // the routes are compared.
    EXPECT_EQ(design.size(), 59u);
    EXPECT_EQ(operate.size(), 46u);
    // The range runs well past both ends of the table, so ids that belong to no event are checked
    // to be refused by both views.
    for (int id = 0; id <= 300; ++id) {
        EXPECT_EQ(EventSunk(id, ViewKind::Design), design.count(id) == 1) << "design view, event " << id;
        EXPECT_EQ(EventSunk(id, ViewKind::Operator), operate.count(id) == 1) << "operator view, event " << id;
    }
}

TEST_F(SinkTest, AnEventTheViewDoesNotSinkLeavesItsOutParametersAsTheComponentSetThem) {
    struct Case {
        ViewKind kind;
        orv::com::DispId id;
    };
    // Each pair names an event together with the view that does not sink it, and the other view
    // may well do so.
    const Case cases[] = {{ViewKind::Design, EV_defineView},           {ViewKind::Operator, EV_requestType},
                          {ViewKind::Operator, EV_AllocSharedFloatBuffer}, {ViewKind::Operator, EV_GetGuid},
                          {ViewKind::Operator, EV_GetViewOrigin},      {ViewKind::Design, EV_refreshStandardSize},
                          {ViewKind::Design, EV_MessageFromComponent}, {ViewKind::Operator, EV_AllocSharedDoubleArray}};
    const int a = page.place(m.classes.kinds, true);
    for (const Case& c : cases) {
        std::int32_t outs[5] = {77, 77, 77, 77, 77};
        std::vector<Variant> params;
        // The variants refer to the array's elements, so a handler that wrote an answer would
        // change outs itself.
        for (auto& s : outs) params.push_back(Variant::ref(&s));
        EXPECT_EQ(fire(c.kind, a, c.id, params), orv::com::DISP_E_MEMBERNOTFOUND) << c.id;
        for (auto s : outs) EXPECT_EQ(s, 77) << "event " << c.id;
    }
}

TEST_F(SinkTest, OnlyTheOperatorViewTellsAComponentWhereItIs) {
    std::string error;
    // This test needs a real component library, so it is skipped rather than failed where those
    // were not built.
    if (!CORVANE_COMPONENTS_BUILT) GTEST_SKIP() << "the component libraries are not built";
    const auto sum = m.classes.plugin("OrvSum", &error);
    ASSERT_FALSE(sum.isNull()) << error;
    const auto [o, d] = page.placeTwins(sum);
    ASSERT_GE(o, 0);
    ASSERT_GE(d, 0);
    auto* onOperator = dynamic_cast<COrvBasicOle*>(control(o));
    auto* onDesign = dynamic_cast<COrvBasicOle*>(control(d));
    // A dynamic_cast gives nullptr for a control of another class, so both pointers are checked
    // before the view modes are read.
    ASSERT_TRUE(onOperator && onDesign);
    EXPECT_EQ(onOperator->m_viewMode, VIEW_OPERATOR);
    EXPECT_EQ(onDesign->m_viewMode, VIEW_DESIGN);
    // The design view stored the pins the design copy declared.
    orv::win::processPostedMessages();
    ASSERT_NE(model.Record(d)->pin(1), nullptr);
    EXPECT_TRUE(model.Record(d)->pin(1)->declared);
}

// ---- the data server ----------------------------------------------------------------------------

namespace {

// A Server control that is at time 10 and fills buffers with 1.
class FakeServer : public orv::com::Dispatch {
public:
    // The server's clock, against which the sink compares the time asked for. The counters below
    // show whether the server was called at all.
    double now = 10.0;
    int getDataCalls = 0, numFileCalls = 0;
    orv::com::HRESULT invoke(orv::com::DispId id, std::uint16_t, std::span<const Variant> args, Variant* result,
                             unsigned*) override {
        // Four members are answered: 51 gives the channel maximum 16, 32 the current time, 27 the
        // file count and 33 the data. Anything else is reported as not found.
        switch (id) {
        case 51: *result = Variant(std::int32_t(16)); return orv::com::S_OK;
        case 32: *result = Variant(now); return orv::com::S_OK;
        case 27: ++numFileCalls; *result = Variant(std::int32_t(0)); return orv::com::S_OK;
        case 33: {
            ++getDataCalls;
            // The arguments come in the order the component gave them, without the control id:
            // position 3 is the number of values and position 4 the buffer to fill in place.
            auto* out = static_cast<float*>(args[4].refPointer());
            for (int i = 0; i < args[3].to<std::int32_t>().value_or(0); ++i) out[i] = 1.0f;
            *result = Variant(std::int32_t(0));
            return orv::com::S_OK;
        }
        default: return orv::com::DISP_E_MEMBERNOTFOUND;
        }
    }
};

// A bare window, used where the model wants the handle of a live window beside a control's
// dispatch.
class Plain : public orv::win::Window {};

}  // namespace

TEST_F(SinkTest, DataServerEventsAskTheServerControlOnlyWhileItExists) {
    const int a = page.place(m.classes.kinds, false);
    FakeServer server;
    // The server lives on the stack, so the test holds a reference of its own. Without it the
    // count could reach zero when the model lets go.
    server.addRef();
    float buffer[4] = {5, 5, 5, 5};
    std::int32_t count = -3;
    float time = -3;
    // No Server control: nothing changes.
    fire(ViewKind::Operator, a, EV_getMaxQuanDac, {Variant::ref(&count)});
    fire(ViewKind::Operator, a, EV_serverCurrentTime, {Variant(std::int32_t(0)), Variant::ref(&time)});
    fire(ViewKind::Operator, a, EV_serverGetData,
         {Variant(std::int32_t(0)), Variant(std::int32_t(1)), Variant(1.0), Variant(std::int32_t(4)), Variant::ref(buffer)});
    // All three out values are as they were set, so a component can be fired at before a Server
    // control exists.
    EXPECT_EQ(count, -3);
    EXPECT_EQ(time, -3.0f);
    EXPECT_EQ(buffer[0], 5.0f);

    Plain w;
    // The window has to exist before the attach below, which takes its handle.
    w.create(0, {0, 0, 1, 1}, 33999, "SRV");
    model.server.attach(orv::com::Ref<orv::com::Dispatch>(&server), w.handle());
    fire(ViewKind::Operator, a, EV_getMaxQuanDac, {Variant::ref(&count)});
    fire(ViewKind::Design, a, EV_serverCurrentTime, {Variant(std::int32_t(0)), Variant::ref(&time)});
    // 16 and 10.0 are the fake's answers to members 51 and 32, one asked through the operator view
    // and the other through the design view.
    EXPECT_EQ(count, 16);
    EXPECT_EQ(time, 10.0f);

    // A time the server has not reached: the buffer stays as it was.
    fire(ViewKind::Design, a, EV_serverGetData,
         {Variant(std::int32_t(0)), Variant(std::int32_t(1)), Variant(10.5), Variant(std::int32_t(4)), Variant::ref(buffer)});
    // 10.5 is later than the server's 10.0, so the sink stops after asking the time and never
    // requests data.
    EXPECT_EQ(server.getDataCalls, 0);
    EXPECT_EQ(buffer[0], 5.0f);
    fire(ViewKind::Operator, a, EV_serverGetData,
         {Variant(std::int32_t(0)), Variant(std::int32_t(1)), Variant(10.0), Variant(std::int32_t(4)), Variant::ref(buffer)});
    // A time equal to the server's own counts as reached: 10.0 against 10.0 makes the one call,
    // and all four values become 1.
    EXPECT_EQ(server.getDataCalls, 1);
    EXPECT_EQ(buffer[3], 1.0f);
    fire(ViewKind::Operator, a, EV_serverNumFileUsed, {Variant(std::int32_t(0))});
    EXPECT_EQ(server.numFileCalls, 1);
    // The model outlives the local server and window, so it has to let go of both before they are
    // destroyed.
    model.server.detach();
    w.destroy();
}

TEST_F(SinkTest, ConnectToServerAppendsEveryTimeAndRemovesEveryEntryOfTheKey) {
    const int a = page.place(m.classes.kinds, true);
    // Flag 1 appends without looking for a duplicate, so key 500 is in twice. Flag 7 is neither
    // add nor remove and changes nothing, which leaves three entries after four calls.
    for (auto [flag, key] : {std::pair{1, 500}, {1, 500}, {1, 600}, {7, 500}})
        fire(ViewKind::Design, a, EV_connectToServer, {Variant(std::int32_t(flag)), Variant(std::int32_t(key))});
    EXPECT_EQ(model.channelSubscribers.size(), 3u);
    // Flag 0 removes both entries of 500 at once and leaves only 600. It is fired at the other
    // view, which works because the list belongs to the model.
    fire(ViewKind::Operator, a, EV_connectToServer, {Variant(std::int32_t(0)), Variant(std::int32_t(500))});
    ASSERT_EQ(model.channelSubscribers.size(), 1u);
    EXPECT_EQ(model.channelSubscribers[0].first, orv::win::HWND(600));
}

// ---- watch echoes --------------------------------------------------------------------------------

TEST_F(SinkTest, AnOperatorEchoAlsoReachesTheDesignTwinAndADesignEchoOnlyItsOwnRecord) {
    const auto [o, d] = page.placeTwins(m.classes.kinds);
    ASSERT_EQ(model.FindTwinIndex(o), d);
    // Whatever placing the twins left in the queue is handled now, so it cannot arrive between the
    // checks below.
    orv::win::processPostedMessages();
    model.Record(o)->SetPin(1, "in", "", 0, 0.5f, PIN_INPUT, IN_SIGNAL, VALUE_FLOAT, false, false);
    ASSERT_NE(model.Record(d)->pin(1), nullptr);

    // Fired by the operator copy itself, as SendValueToLinks does while watching.
    control(o)->fire(EV_EchoFloatValue, std::int32_t(0), std::int32_t(1), 2.5f);
    EXPECT_EQ(model.Record(o)->pin(1)->floatValue, 2.5f);
    // The design twin shows the running value although only the operator copy fired.
    EXPECT_EQ(model.Record(d)->pin(1)->floatValue, 2.5f);

    control(d)->fire(EV_EchoIntValue, std::int32_t(0), std::int32_t(1), std::int32_t(9));
    EXPECT_EQ(model.Record(d)->pin(1)->intValue, 9);
    // The other direction does not hold: the 9 stays on the design record and the operator's
    // integer is still 0.
    EXPECT_EQ(model.Record(o)->pin(1)->intValue, 0);

    control(o)->fire(EV_EchoTextValue, std::int32_t(0), std::int32_t(1), std::string("Давление"));
    EXPECT_EQ(model.Record(d)->pin(1)->textValue, "Давление");

    const float data[3] = {1, 2, 3};
    // The array travels as an address and a count, so data has to stay alive for the whole call.
    control(o)->fire(EV_EchoArrayValue, std::int32_t(0), std::int32_t(1), std::int32_t(3), orv::com::toIntPtr(data));
    EXPECT_EQ(model.Record(d)->pin(1)->floatValue, 3.0f);
    // The host receives all three values, while the pin itself ends up with the single number 3.
    EXPECT_EQ(host.arrayCopy, (std::vector<float>{1, 2, 3}));

    // Four events give four reports. The first one reached two records but is reported once, under
    // the index of the component that fired.
    ASSERT_EQ(host.echoes.size(), 4u);
    EXPECT_EQ(host.echoes[0].index, o);
    EXPECT_EQ(host.echoes[1].index, d);
    EXPECT_EQ(host.echoes[2].what, "Давление");
    // Records that are not components are left alone.
    EXPECT_EQ(fire(ViewKind::Design, 5000, EV_EchoIntValue,
                   {Variant(std::int32_t(0)), Variant(std::int32_t(1)), Variant(std::int32_t(3))}),
              orv::com::S_OK);
    // The event is sunk, hence S_OK, but with no component behind the index the host hears nothing
    // of it.
    EXPECT_EQ(host.echoes.size(), 4u);
}

// The watch pane shows a number as it came, whatever the pin's type: an
// integer on a float pin, a whole float on a logic pin.
TEST_F(SinkTest, AnEchoedNumberShowsOnAPinOfTheOtherNumberKind) {
    const int a = page.place(m.classes.kinds, true);
    orv::win::processPostedMessages();
    model.Record(a)->SetPin(1, "in", "", 0, 0.3f, PIN_INPUT, IN_SIGNAL, VALUE_FLOAT, false, false);
    model.Record(a)->SetPin(2, "on", "", 0, 0.7f, PIN_INPUT, IN_BOOL, VALUE_INT, false, false);
    // Looks the pin up anew on each call, so the text is made from the pin's present state and not
    // from a copy taken earlier.
    auto shown = [&](int pin) { return CCommon::FormatPinValue(*model.Record(a)->pin(pin)); };
    control(a)->fire(EV_EchoFloatValue, std::int32_t(0), std::int32_t(1), 2.5f);
    control(a)->fire(EV_EchoIntValue, std::int32_t(0), std::int32_t(1), std::int32_t(9));
    // The integer 9 replaces the earlier 2.5 and is written in the float pin's own format.
    EXPECT_EQ(shown(1), "9.000000");
    control(a)->fire(EV_EchoFloatValue, std::int32_t(0), std::int32_t(2), 1.0f);
    EXPECT_EQ(shown(2), "TRUE");
    // A float that is not whole, or no number at all, leaves the integer as it was.
    for (float v : {0.5f, std::numeric_limits<float>::quiet_NaN(), 3e9f}) {
        // 0.5 has a fraction, NaN is no number, and 3e9 is whole but above 2147483647, the largest
        // 32-bit integer. The pin keeps the 1 it was given before.
        control(a)->fire(EV_EchoFloatValue, std::int32_t(0), std::int32_t(2), v);
        EXPECT_EQ(shown(2), "TRUE") << v;
    }
}

// ---- shared buffers --------------------------------------------------------------------------------

TEST_F(SinkTest, SharedBuffersHoldTheirCountStartEmptyAndGoWithTheirComponent) {
    const int a = page.place(m.classes.kinds, true);
    const int b = page.place(m.classes.kinds, true);
    // Asks for a buffer in the name of the component's window, which the sink later uses to tell
    // whose buffers to release.
    auto ask = [&](int index, orv::com::DispId id, std::int32_t count, std::int32_t& number, orv::com::IntPtr& address) {
        return fire(ViewKind::Design, index, id,
                    {Variant(window(index)), Variant(true), Variant(count), Variant::ref(&number), Variant::ref(&address)});
    };
    std::int32_t numbers[3] = {-1, -1, -1};
    orv::com::IntPtr addresses[3] = {};
    // Both components draw on one run of numbers per kind, so the requests of a, b and a get 0, 1
    // and 2. The last asks for 500000, the largest count allowed.
    ask(a, EV_AllocSharedFloatBuffer, 1000, numbers[0], addresses[0]);
    ask(b, EV_AllocSharedFloatBuffer, 10, numbers[1], addresses[1]);
    ask(a, EV_AllocSharedFloatBuffer, 500000, numbers[2], addresses[2]);
    SharedBuffers& buffers = page.design->sink.buffers();
    EXPECT_EQ(numbers[0], 0);
    EXPECT_EQ(numbers[1], 1);
    EXPECT_EQ(numbers[2], 2);
    EXPECT_EQ(buffers.count(SharedBuffers::Kind::Float, 0), 1000);
    EXPECT_EQ(buffers.count(SharedBuffers::Kind::Float, 1), 10);
    // 1000 + 10 + 500000 makes 501010 floats, or 2004040 bytes at four bytes each.
    EXPECT_EQ(buffers.bytesHeld(), (1000u + 10u + 500000u) * sizeof(float));
    const float* f = orv::com::fromIntPtr<float>(addresses[0]);
    // The component gets the address of the buffer itself, so what it writes there is what the
    // sink holds.
    EXPECT_EQ(f, buffers.address(SharedBuffers::Kind::Float, 0));
    for (int i = 0; i < 1000; ++i) ASSERT_EQ(f[i], 0.0f);

    std::int32_t dn = -1, sn = -1;
    // The double array's address comes back in a plain 64-bit integer, not in the pointer type the
    // other two kinds use.
    std::int64_t daddr = 0;
    orv::com::IntPtr saddr{};
    fire(ViewKind::Design, a, EV_AllocSharedDoubleArray,
         {Variant(window(a)), Variant(true), Variant(std::int32_t(64)), Variant::ref(&dn), Variant::ref(&daddr)});
    ask(b, EV_AllocSharedStringArray, 3, sn, saddr);
    const auto* doubles = reinterpret_cast<const double*>(static_cast<std::intptr_t>(daddr));
    ASSERT_NE(doubles, nullptr);
    for (int i = 0; i < 64; ++i) EXPECT_EQ(doubles[i], 0.0);
    const auto* strings = orv::com::fromIntPtr<std::string>(saddr);
    // The first string array is number 0 although three float buffers exist already, because each
    // kind is numbered by itself.
    EXPECT_EQ(sn, 0);
    // The elements are real std::string objects, so they have to be constructed before a component
    // may read or assign them.
    EXPECT_TRUE(strings[0].empty() && strings[2].empty());

    // Counts outside 1 to 500000 get nothing, and neither does a slot too small for an address.
    for (std::int32_t bad : {0, -5, 500001}) {
        // Set to values no request here would give, so a refusal can be seen to leave both slots
        // alone.
        std::int32_t n = 42;
        orv::com::IntPtr p = orv::com::IntPtr(7);
        ask(a, EV_AllocSharedFloatBuffer, bad, n, p);
        EXPECT_EQ(n, 42);
        EXPECT_EQ(p, orv::com::IntPtr(7));
    }
    const std::size_t held = buffers.held();
    // A 32-bit slot where an address is expected. On a 64-bit system a high address would be cut
    // short in it.
    std::int32_t n = 42, narrow = 7;
    fire(ViewKind::Design, a, EV_AllocSharedFloatBuffer,
         {Variant(window(a)), Variant(true), Variant(std::int32_t(16)), Variant::ref(&n), Variant::ref(&narrow)});
    // The refusal can only be expected when addresses lie above 31 bits, and the first buffer's
    // address is taken as the sign of that. A low address might fit, and then nothing is claimed.
    if (reinterpret_cast<std::uintptr_t>(f) > 0x7FFFFFFFu) {
        EXPECT_EQ(n, 42);
        EXPECT_EQ(narrow, 7);
        EXPECT_EQ(buffers.held(), held);
    }

    // The component goes: so do its buffers; the other's stay.
    model.RemoveRecord(a);
    // ReleaseGone drops the buffers whose component no longer exists: floats 0 and 2 and double 0
    // belonged to a. The remaining ones keep their numbers, so float 1 is still found as 1.
    buffers.ReleaseGone();
    EXPECT_EQ(buffers.address(SharedBuffers::Kind::Float, 0), nullptr);
    EXPECT_EQ(buffers.address(SharedBuffers::Kind::Float, 2), nullptr);
    EXPECT_EQ(buffers.address(SharedBuffers::Kind::Double, 0), nullptr);
    EXPECT_NE(buffers.address(SharedBuffers::Kind::Float, 1), nullptr);
    EXPECT_NE(buffers.address(SharedBuffers::Kind::String, 0), nullptr);
    // The second way to release: naming the window frees that component's buffers at once, while
    // its record is still in the model.
    page.design->sink.ComponentClosed(model.Record(b)->window());
    EXPECT_EQ(buffers.held(), 0u);
    EXPECT_EQ(buffers.bytesHeld(), 0u);
}

TEST_F(SinkTest, ARealBlockKeepsItsArraysInTheBufferTheDesignViewLends) {
    std::string error;
    if (!CORVANE_COMPONENTS_BUILT) GTEST_SKIP() << "the component libraries are not built";
    const auto delay = m.classes.plugin("OrvTimeDelay", &error);
    ASSERT_FALSE(delay.isNull()) << error;
    const auto [o, d] = page.placeTwins(delay);
    ASSERT_GE(d, 0);
    SharedBuffers& buffers = page.design->sink.buffers();
    // Two copies were placed but one buffer is held, because the operator view does not sink the
    // request for a shared float buffer.
    ASSERT_EQ(buffers.held(), 1u) << "only the design copy is lent one";
    EXPECT_EQ(buffers.count(SharedBuffers::Kind::Float, 0), kMaxArrayCount);
    (void)o;
}

// ---- the component that asks --------------------------------------------------------------------

TEST_F(SinkTest, GetGuidAnswersTheCallersGuidEvenWhenNewerRecordsExist) {
    const int a = page.place(m.classes.kinds, true);
    const int b = page.place(m.classes.kinds, true);
    // With b and a link added after a, an answer taken from the newest record would be wrong.
    model.AddLinkRecord(page.design.get());
    std::string guid = "untouched";
    fire(ViewKind::Design, a, EV_GetGuid, {Variant(std::int32_t(0)), Variant::ref(&guid)});
    EXPECT_EQ(guid, model.Record(a)->guid.toString());
    // 38 characters make the braced form: 32 hexadecimal digits, 4 hyphens and 2 braces.
    EXPECT_EQ(guid.size(), 38u);
    EXPECT_NE(guid, model.Record(b)->guid.toString());
}

TEST_F(SinkTest, ComponentInfoPropertiesAndPeersAreFoundByWindow) {
    const int a = page.place(m.classes.kinds, true);
    const int b = page.place(m.classes.kinds, true);
    std::string caption = "-", progId = "-";
    // The event comes from a but asks about b, so the answer must follow the window in the
    // parameters and not the sender.
    fire(ViewKind::Design, a, EV_GetComponentInfo, {Variant(window(b)), Variant::ref(&caption), Variant::ref(&progId)});
    EXPECT_EQ(caption, model.Record(b)->caption);
    EXPECT_EQ(progId, sinktest::KindsCtrl::kProgId);
    // The operator page answers it too, so a component there (the initializer)
    // learns the names of the components linked to it.
    const int operatorA = page.placeTwins(m.classes.kinds).first;
    const int operatorB = page.placeTwins(m.classes.kinds).first;
    caption = "-", progId = "-";
    fire(ViewKind::Operator, operatorA, EV_GetComponentInfo,
         {Variant(window(operatorB)), Variant::ref(&caption), Variant::ref(&progId)});
    EXPECT_EQ(caption, model.Record(operatorB)->caption);
    EXPECT_FALSE(caption.empty());
    EXPECT_EQ(progId, sinktest::KindsCtrl::kProgId);

    // In the kinds control member 2 is count, 4 is gain and 6 is label. Setting works through
    // either view, as the two calls show.
    fire(ViewKind::Operator, a, EV_setCompPropertyLONG, {Variant(window(b)), Variant(std::int32_t(2)), Variant(std::int32_t(41))});
    fire(ViewKind::Design, a, EV_setCompPropertyBSTR, {Variant(window(b)), Variant(std::int32_t(6)), Variant("Насос")});
    auto* kb = static_cast<sinktest::KindsCtrl*>(control(b));
    EXPECT_EQ(kb->count, 41);
    // A whole float reaches an integer property; a fraction does not.
    fire(ViewKind::Design, a, EV_setCompPropertyFLOAT, {Variant(window(b)), Variant(std::int32_t(2)), Variant(3.0f)});
    EXPECT_EQ(kb->count, 3);
    fire(ViewKind::Design, a, EV_setCompPropertyFLOAT, {Variant(window(b)), Variant(std::int32_t(2)), Variant(4.5f)});
    // 4.5 is refused rather than rounded, so the 3 from the call before remains.
    EXPECT_EQ(kb->count, 3);
    EXPECT_EQ(kb->label, "Насос");
    std::string label;
    float gain = -1;
    std::int32_t picky = 5;
    // Set directly on the control, so the read through the event below is checked against a value
    // that no event put there.
    kb->gain = 0.25f;
    fire(ViewKind::Design, a, EV_getCompPropertyBSTR, {Variant(window(b)), Variant(std::int32_t(6)), Variant::ref(&label)});
    fire(ViewKind::Operator, a, EV_getCompPropertyFLOAT, {Variant(window(b)), Variant(std::int32_t(4)), Variant::ref(&gain)});
    // No such member, or no component with that window: the out value stays.
    fire(ViewKind::Design, a, EV_getCompPropertyLONG, {Variant(window(b)), Variant(std::int32_t(99)), Variant::ref(&picky)});
    fire(ViewKind::Design, a, EV_getCompPropertyLONG, {Variant(std::int32_t(123456)), Variant(std::int32_t(2)), Variant::ref(&picky)});
    EXPECT_EQ(label, "Насос");
    EXPECT_EQ(gain, 0.25f);
    EXPECT_EQ(picky, 5);

    orv::com::Dispatch* peer = nullptr;
    std::string peerCaption;
    fire(ViewKind::Operator, a, EV_GetOrvIDispatch, {Variant(window(b)), Variant::ref(&peer), Variant::ref(&peerCaption)});
    // The cast turns the control's pointer into its Dispatch base, so both sides compare the same
    // interface address.
    EXPECT_EQ(peer, static_cast<orv::com::Dispatch*>(kb));
    EXPECT_EQ(peerCaption, kb->Caption);
    // The event hands out a counted reference, which whoever receives it has to release.
    if (peer) peer->release();
}

// ---- the main frame ------------------------------------------------------------------------------

TEST_F(SinkTest, RegistrationConfirmsWithOkAndCancelsWithCancel) {
    struct Case {
        const char* text;
        bool ok;
        std::int32_t result;
        std::vector<std::string> calls;
    };
    // Accepting gives 1 and refusing gives 0, and the window is shown again in every dialog case
    // but the accepted exit, which closes it. The last text is neither registration nor exit, so
    // the host is not called and the result stays 77.
    const Case cases[] = {
        {"Регистрация пользователя", true, 1, {"hide", "backdrop 1", "show"}},
        {"Регистрация", false, 0, {"hide", "backdrop 1", "show"}},
        {"Выход", true, 1, {"hide", "backdrop 1", "close"}},
        {"Выход из программы", false, 0, {"hide", "backdrop 1", "show"}},
        {"Справка", true, 77, {}},
    };
    const int a = page.place(m.classes.kinds, false);
    for (const Case& c : cases) {
        // The host collects its calls over the whole test, so they are cleared for each case.
        host.calls.clear();
        host.answer = c.ok;
        std::int32_t result = 77;
        fire(ViewKind::Operator, a, EV_Registration, {Variant(c.text), Variant(std::int32_t(0)), Variant::ref(&result)});
        EXPECT_EQ(result, c.result) << c.text;
        EXPECT_EQ(host.calls, c.calls) << c.text;
    }
}

TEST_F(SinkTest, OpcWritesKeepUnicodeNamesAndStopAtTheShortestList) {
    const int a = page.place(m.classes.kinds, true);
    // The names travel as three lists divided by semicolons: three servers, two tags and three
    // hosts.
    auto write = [&](ViewKind kind) {
        fire(kind, a, EV_InputDataChanged,
             {Variant(2.5), Variant(std::uint8_t(192)), Variant("Сервер.ОРС;Server2;Server3"), Variant("Тег №1;Tag2"),
              Variant("Узел-Ω;host2;host3")});
    };
    write(ViewKind::Design);
    // The tag list has only two names, so the third server and the third host are not used.
    ASSERT_EQ(host.opcWrites.size(), 2u);
    EXPECT_EQ(host.opcWrites[0].server, "Сервер.ОРС");
    EXPECT_EQ(host.opcWrites[0].tag, "Тег №1");
    EXPECT_EQ(host.opcWrites[0].host, "Узел-Ω");
    // Each write takes the names at the same place in the three lists, so the second joins
    // Server2, Tag2 and host2.
    EXPECT_EQ(host.opcWrites[1].tag, "Tag2");
    EXPECT_EQ(host.opcWrites[0].quality, 192);
    EXPECT_EQ(host.opcWrites[0].value, Variant(2.5));
    write(ViewKind::Operator);
    host.mainFrame = false;
    write(ViewKind::Design);
    // Still two: the operator view writes nothing, and neither does the design view when the host
    // has no main frame.
    EXPECT_EQ(host.opcWrites.size(), 2u);
}

// ---- meters ------------------------------------------------------------------------------------------

namespace {

class FakeUnit : public orv::com::Dispatch {
public:
    // The calls the unit accepted, in order, as pairs of parameter number and value.
    std::vector<std::pair<int, double>> parameters;
    orv::com::HRESULT invoke(orv::com::DispId id, std::uint16_t, std::span<const Variant> args, Variant* result,
                             unsigned*) override {
        // Only member 8 with exactly two arguments is accepted, so a call in any other form leaves
        // no trace in the list.
        if (id != 8 || args.size() != 2) return orv::com::DISP_E_MEMBERNOTFOUND;
        parameters.emplace_back(args[0].to<std::int32_t>().value_or(0), args[1].to<double>().value_or(0));
        if (result) *result = Variant(std::int32_t(0));
        return orv::com::S_OK;
    }
};

}  // namespace

TEST_F(SinkTest, MeterEventsKeepTheRowsAndTellTheirUnitControlWhileRunning) {
    const int a = page.place(m.classes.kinds, false);
    // Meter events carry only integers, so one helper serves them all, and it fires through the
    // operator view.
    auto ev = [&](orv::com::DispId id, std::vector<std::int32_t> args) {
        std::vector<Variant> v;
        for (auto x : args) v.push_back(Variant(x));
        fire(ViewKind::Operator, a, id, v);
    };
    ev(EV_NewVoltmeter, {900, 1});
    ev(EV_NewVibrometer, {901, 2});
    ev(EV_NewVoltmeterAC, {902, 3});
    ev(EV_NewVoltmeterAC, {903, 4});
    const auto& dc = model.meterLists[1];
    const auto& vib = model.meterLists[2];
    const auto& ac = model.meterLists[0];
    ASSERT_EQ(dc.size(), 1u);
    // A new row ends with the event's two numbers in reverse, so {900, 1} becomes 1, 900. The
    // first column is -1 until a channel number is set.
    EXPECT_EQ(dc[0], (std::vector<std::int32_t>{-1, 0, 0, 1, 900}));
    EXPECT_EQ(vib[0], (std::vector<std::int32_t>{-1, 0, 0, 0, 0, 2, 901}));
    // Two AC meters are kept, so the loop below works on row 1 there and a handler that ignored
    // the row number would show.
    ASSERT_EQ(ac.size(), 2u);

    struct Field {
        orv::com::DispId id;
        const std::vector<std::vector<std::int32_t>>* list;
        std::size_t column;
    };
    const Field fields[] = {{EV_VoltmeterDCAverageTime, &dc, 2}, {EV_VoltmeterDCSRVChanNum, &dc, 0},
                            {EV_VibrometerAverageTime, &vib, 4}, {EV_VibrometerSRVChanNum, &vib, 0},
                            {EV_VibormeterAverageType, &vib, 3}, {EV_VibormeterFilter, &vib, 2},
                            {EV_VoltmeterACAverageTime, &ac, 2}, {EV_VoltmeterACSRVChanNum, &ac, 0},
                            {EV_VoltmeterACMeasureType, &ac, 3}, {EV_VoltmeterACScale, &ac, 4}};
    for (const Field& f : fields) {
        const std::int32_t last = std::int32_t(f.list->size()) - 1;
        // The second argument picks the row and the third is the value. Adding the column to 50
        // makes each value differ by column, so a new scale for the last AC meter must put 54 in
        // column 4.
        ev(f.id, {0, last, 50 + int(f.column)});
        EXPECT_EQ((*f.list)[std::size_t(last)][f.column], 50 + int(f.column)) << f.id;
        // One past the end: nothing.
        ev(f.id, {0, last + 1, 7});
        // A row number past the end neither writes nor adds a row.
        EXPECT_EQ(f.list->size(), std::size_t(last + 1));
    }

    FakeUnit unit;
    // The unit is on the stack like the server above, so the test's own reference keeps it from
    // being released to zero.
    unit.addRef();
    Plain w;
    // The id given here is the one the loop below looks for among the model's unit controls.
    w.create(0, {0, 0, 1, 1}, 33993, "unit");
    for (UnitControl& u : model.units)
        if (u.controlId() == 33993) u.attach(orv::com::Ref<orv::com::Dispatch>(&unit), w.handle());
    ev(EV_VoltmeterACScale, {0, 1, 3});
    // The row is still updated outside a run; only the message to the unit waits for one.
    EXPECT_TRUE(unit.parameters.empty()) << "nothing is sent outside a run";
    model.running = true;
    ev(EV_VoltmeterACScale, {0, 1, 4});
    ev(EV_VoltmeterDCAverageTime, {0, 0, 9});  // another kind's control
    model.running = false;
    // The scale change sends two parameters, first {-2, 1.0} and then {3, 4.0}, which carries the
    // new scale 4. The DC event adds nothing, since only one unit control has been attached.
    EXPECT_EQ(unit.parameters, (std::vector<std::pair<int, double>>{{-2, 1.0}, {3, 4.0}}));
    // Every unit lets go before the local fake and its window are destroyed, because the model
    // lives longer than they do.
    for (UnitControl& u : model.units) u.detach();
    w.destroy();
}

// ---- the page --------------------------------------------------------------------------------------------

TEST_F(SinkTest, PageEventsReachBothViewsOfThePageAndItsComponents) {
    const auto [o, d] = page.placeTwins(m.classes.kinds);
    Frame other(model, "Другая", &host);
    // A component on a second page of the same model, to show that a page event does not spread
    // beyond its own page.
    const int elsewhere = other.place(m.classes.kinds, false);
    orv::win::processPostedMessages();
    auto* ko = static_cast<sinktest::KindsCtrl*>(control(o));
    auto* kd = static_cast<sinktest::KindsCtrl*>(control(d));
    auto* ke = static_cast<sinktest::KindsCtrl*>(control(elsewhere));
    // All three start from the same colour, so any change seen below comes from the event.
    ko->m_backColor = kd->m_backColor = ke->m_backColor = 0;

    fire(ViewKind::Operator, o, EV_SetPageBackColor, {Variant(std::int32_t(0x123456))});
    orv::win::processPostedMessages();
    EXPECT_EQ(page.operate->back, 0x123456u);
    EXPECT_EQ(ko->m_backColor, 0x123456u);
    // The event was fired at the operator view, yet the design copy on the same page takes the
    // colour too.
    EXPECT_EQ(kd->m_backColor, 0x123456u);
    EXPECT_EQ(ke->m_backColor, 0u);

    // Cleared first, so the flag checked below can only have been set by the rename.
    model.modified = false;
    fire(ViewKind::Design, d, EV_SetPageName, {Variant("Насосная")});
    EXPECT_TRUE(model.modified);
    EXPECT_EQ(model.pages[0].name, "Насосная");
    EXPECT_EQ(model.pages[1].name, "Другая");

    fire(ViewKind::Design, d, EV_SetViewOption, {Variant(false)});
    fire(ViewKind::Design, d, EV_SetViewOptionValue, {Variant(std::int32_t(0xABCDEF))});
    EXPECT_FALSE(page.design->grid);
    EXPECT_EQ(page.design->gridColor, 0xABCDEFu);

    fire(ViewKind::Operator, o, EV_GoToPage, {Variant("Другая")});
    ASSERT_EQ(host.framesToTop.size(), 1u);
    // The page is found by its name, and it is that page's frame the host is asked to raise.
    EXPECT_EQ(host.framesToTop[0], static_cast<void*>(&other));

    page.operate->sx = 30;
    page.operate->sy = 70;
    std::int32_t first = 0, second = 0, x = 0, y = 0;
    // The vertical position comes first: first receives sy, 70, and second receives sx, 30.
    fire(ViewKind::Operator, o, EV_GetViewScrollPosition, {Variant::ref(&first), Variant::ref(&second)});
    fire(ViewKind::Design, d, EV_GetViewOrigin, {Variant::ref(&x), Variant::ref(&y)});
    EXPECT_EQ(first, 70);
    EXPECT_EQ(second, 30);
    EXPECT_EQ(x, 12);
    EXPECT_EQ(y, 34);

    fire(ViewKind::Operator, o, EV_PositionChanged,
         {Variant(window(o)), Variant(std::int32_t(1)), Variant(std::int32_t(2)), Variant(std::int32_t(3)), Variant(std::int32_t(4))});
    // The operator view moves the component, and the coordinates follow the first element of the
    // recorded entry.
    ASSERT_EQ(page.operate->placed.size(), 1u);
    EXPECT_EQ(page.operate->placed[0][1], 1);
    // Ties the window to the design record, so the design view can find which component has moved.
    model.SetUniqueIdent(d, window(d));
    fire(ViewKind::Design, d, EV_PositionChanged,
         {Variant(window(d)), Variant(std::int32_t(1)), Variant(std::int32_t(2)), Variant(std::int32_t(3)), Variant(std::int32_t(4))});
    // The same event means something else here: the design view reports the component as released,
    // by its record index, and not as placed.
    EXPECT_EQ(page.design->released, (std::vector<int>{d}));

    std::int32_t type = 5;
    fire(ViewKind::Design, d, EV_requestType, {Variant::ref(&type)});
    // The design view does write an answer, and 0 replaces the 5 set above.
    EXPECT_EQ(type, 0);
    fire(ViewKind::Design, d, EV_FilterParamChanged,
         {Variant(std::int32_t(3)), Variant(std::int32_t(1)), Variant(2.0f), Variant("ФНЧ")});
    // The recorded call holds the two integers and the name; the float 2.0 does not appear in it.
    EXPECT_EQ(host.calls.back(), "filter 3 1 ФНЧ");
}

TEST_F(SinkTest, LinksGeneratorsAndTheProjectName) {
    const int a = page.place(m.classes.kinds, true);
    const int b = page.place(m.classes.kinds, true);
    // The link events name their component by this identifier, so it has to be set before the
    // first one is fired.
    model.SetUniqueIdent(a, window(a));
    fire(ViewKind::Design, a, EV_BeginLinkFromPin,
         {Variant(std::int32_t(5)), Variant(std::int32_t(6)), Variant(window(a)), Variant(window(a)),
          Variant(std::int32_t(OUT_SIGNAL)), Variant(std::int32_t(PIN_OUTPUT)), Variant(std::int32_t(2))});
    EXPECT_TRUE(model.linking);
    // The view gets the record index found from the identifier, together with the pin number 2
    // from the last parameter.
    EXPECT_EQ(page.design->links, (std::vector<std::pair<int, int>>{{a, 2}}));
    // A component's PlaceConnector ends the link on its pin (the inter-page connection asks so).
    model.SetUniqueIdent(b, window(b));
    // Tried on the operator view first, while the link is still open. Tried after the design view
    // had ended the link, it would prove nothing.
    fire(ViewKind::Operator, b, EV_PlaceConnector,
         {Variant(std::int32_t(0)), Variant(std::int32_t(6)), Variant(window(b)), Variant(window(b)),
          Variant(std::int32_t(IN_SIGNAL)), Variant(std::int32_t(PIN_INPUT)), Variant(std::int32_t(1))});
    EXPECT_TRUE(model.linking) << "the operator view ends no link";
    fire(ViewKind::Design, b, EV_PlaceConnector,
         {Variant(std::int32_t(0)), Variant(std::int32_t(6)), Variant(window(b)), Variant(window(b)),
          Variant(std::int32_t(IN_SIGNAL)), Variant(std::int32_t(PIN_INPUT)), Variant(std::int32_t(1))});
    EXPECT_FALSE(model.linking);
    const ComponentRecord* made = nullptr;
    // The model is searched for a link record that has not been removed; if there were several,
    // the last would be taken.
    for (int i = 0; i < model.RecordCount(); ++i)
        if (const ComponentRecord* r = model.Record(i); r && r->isLink && !r->removed) made = r;
    ASSERT_NE(made, nullptr);
    EXPECT_FALSE(made->link.pending);
    // The first end was fixed when the link began on a, and the second end, b with pin 1, was
    // added by PlaceConnector.
    EXPECT_EQ(made->link.firstIndex, a);
    EXPECT_EQ(made->link.secondIndex, b);
    EXPECT_EQ(made->link.secondPin, 1);

    fire(ViewKind::Operator, a, EV_ChangeGenParam,
         {Variant(window(b)), Variant(std::int32_t(3)), Variant(1.5f), Variant("синус")});
    // The event was fired by a, but the window in its first parameter sends it to b, which keeps
    // the number, the value and the text.
    EXPECT_EQ(static_cast<sinktest::KindsCtrl*>(control(b))->genParam, "3 1.500000 синус");

    model.projectPath = "/стенд/проект.xml";
    std::string path = "-";
    fire(ViewKind::Design, a, EV_getProjectName, {Variant::ref(&path)});
    EXPECT_EQ(path, "-") << "no main window yet";
    // Any live window will do for the model to answer, so the page's own frame stands for the main
    // one.
    model.mainFrame = page.frameWindow();
    fire(ViewKind::Operator, a, EV_getProjectName, {Variant::ref(&path)});
    EXPECT_EQ(path, model.projectPath);
    // The page's frame is destroyed before the model, so the model must not keep its handle.
    model.mainFrame = 0;
}
