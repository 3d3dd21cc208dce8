// Values along links: chains, bit patterns, arrays, loops, pulls, run and
// watch switches, and pushes towards a component that has closed.

#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <stdexcept>
#include <thread>
#include <vector>

#include "buildcomponents.h"
#include "framework/testing/testcontainer.h"
#include "framework/transportpeer.h"
#include "testcomponents.h"

using namespace orv::proto;
using orv::com::Variant;
using orv::testing::TestContainer;
using fwtest::RelayCtrl;

namespace {

struct Chain {
    TestContainer page;
    std::vector<orv::com::Ref<RelayCtrl>> c;
    explicit Chain(int n) {
        for (int i = 0; i < n; ++i) {
            c.push_back(orv::com::makeRef<RelayCtrl>());
            page.add(orv::com::Ref<COleControl>(c.back().get()));
        }
        for (int i = 0; i + 1 < n; ++i) page.link(i, 2, i + 1, 1);
    }
};

TEST(Transport, AChainDeliversBeforeTheSendReturnsAndFloatsTravelAsBits) {
    Chain k(3);
    k.c[0]->SendValueToLinks(2, "t", COrvBasicOle::FloatBits(1.5f), VALUE_FLOAT);
    ASSERT_EQ(k.c[2]->received.size(), 1u);
    const auto& r = k.c[2]->received[0];
    EXPECT_EQ(COrvBasicOle::BitsFloat(r.value), 1.5f);
    EXPECT_EQ(r.value, 0x3FC00000);
    EXPECT_EQ(r.valueType, VALUE_FLOAT);
    EXPECT_EQ(r.text, "t");
    EXPECT_EQ(r.pinId, 1);
    EXPECT_EQ(r.sender, static_cast<int>(k.page.window(1)));
}

TEST(Transport, WatchingEchoesSentAndReceivedValues) {
    Chain k(2);
    for (int i = 0; i < 2; ++i) orv::win::SendMessage(k.page.window(i), WM_ORV_WATCH, 1, 1);
    k.page.clearEvents();
    k.c[0]->SendValueToLinks(2, "", COrvBasicOle::FloatBits(1.5f), VALUE_FLOAT);
    auto echoes = k.page.eventsWithId(EV_EchoFloatValue);
    ASSERT_EQ(echoes.size(), 3u);  // sent by 0, received by 1, passed on by 1
    EXPECT_EQ(echoes[0].args[2], Variant(1.5f));
    EXPECT_EQ(echoes[0].args[0], Variant(std::int32_t(k.page.pageWindow())));

    k.page.clearEvents();
    k.c[1]->SendValueToLinks(2, "", 0, VALUE_TEXT);  // an empty text is not echoed
    k.c[1]->SendValueToLinks(2, "abc", 0, VALUE_TEXT);
    ASSERT_EQ(k.page.eventsWithId(EV_EchoTextValue).size(), 1u);
    orv::win::SendMessage(k.page.window(0), WM_ORV_WATCH, 1, 0);
    k.page.clearEvents();
    k.c[1]->passOn = false;
    k.c[0]->SendValueToLinks(2, "", 7, VALUE_INT);
    auto ints = k.page.eventsWithId(EV_EchoIntValue);
    ASSERT_EQ(ints.size(), 1u);  // only the receiver still watches
    EXPECT_EQ(ints[0].controlId, kFirstComponentControlId + 1);
    EXPECT_EQ(ints[0].args[2], Variant(std::int32_t(7)));
}

TEST(Transport, ArraysAreCappedAndHandedOverByAddress) {
    Chain k(2);
    orv::win::SendMessage(k.page.window(0), WM_ORV_WATCH, 1, 1);
    std::vector<float> data(600000);
    for (std::size_t i = 0; i < data.size(); ++i) data[i] = float(i);
    k.c[0]->SendArrayToLinks(2, "", data.data(), static_cast<std::int32_t>(data.size()), VALUE_FLOAT_ARRAY);
    ASSERT_EQ(k.c[1]->arrays.size(), 1u);
    EXPECT_EQ(k.c[1]->arrays[0].second, kMaxArrayCount);
    EXPECT_EQ(k.c[1]->lastArrayValue, float(kMaxArrayCount - 1));
    auto echo = k.page.eventsWithId(EV_EchoArrayValue);
    ASSERT_EQ(echo.size(), 1u);
    EXPECT_EQ(echo[0].args[2], Variant(kMaxArrayCount));
    // The address travels whole, never cut to 32 bits.
    EXPECT_EQ(echo[0].args[3], Variant(orv::com::toIntPtr(data.data())));
}

TEST(Transport, AFeedbackLoopEndsWithoutACrash) {
    Chain k(2);
    k.page.link(1, 2, 0, 1);  // 0 -> 1 -> 0 -> ...
    k.c[0]->SendValueToLinks(2, "", 1, VALUE_INT);
    EXPECT_GT(k.c[0]->droppedValues() + k.c[1]->droppedValues(), 0u);
    EXPECT_LE(k.c[1]->received.size(), std::size_t(COrvBasicOle::kMaxPinSendDepth) + 1);
    // Nothing is stuck: a later value travels again.
    const auto before = k.c[1]->received.size();
    k.c[1]->passOn = false;
    k.c[0]->SendValueToLinks(2, "", 2, VALUE_INT);
    EXPECT_EQ(k.c[1]->received.size(), before + 1);
}

// A chain of components placed on both pages: pairs of twins, each copy of a
// pair linked to both copies of the next, as a project joins them.
struct TwinChain {
    TestContainer page;
    std::vector<orv::com::Ref<RelayCtrl>> d, o;  // design and operator copies
    explicit TwinChain(int pairs) {
        for (int i = 0; i < pairs; ++i)
            for (auto* copies : {&d, &o}) {
                copies->push_back(orv::com::makeRef<RelayCtrl>());
                page.add(orv::com::Ref<COleControl>(copies->back().get()));
            }
        for (int i = 0; i < pairs; ++i) {
            d[i]->SecondIdent = std::int32_t(o[i]->handle());
            o[i]->SecondIdent = std::int32_t(d[i]->handle());
        }
        for (int i = 0; i + 1 < pairs; ++i)
            for (int a : {2 * i, 2 * i + 1})
                for (int b : {2 * i + 2, 2 * i + 3}) page.link(a, 2, b, 1);
    }
};

// Without the twins' echoes dropped each pair would receive twice what the
// pair before it did: 2^n at the end of a chain of n. Each copy receives the
// value once, past the transport's depth too, and later values again.
TEST(Transport, EachCopyOfATwinChainReceivesAValueOnce) {
    for (int pairs : {3, 40, 700}) {
        SCOPED_TRACE(pairs);
        TwinChain k(pairs);
        for (int value : {7, 8}) {
            k.d[0]->SendValueToLinks(2, "v", value, VALUE_INT);
            orv::win::processPostedMessages();
            for (int i = 1; i < pairs; ++i)
                for (const auto* copy : {&k.d[i], &k.o[i]}) {
                    ASSERT_EQ((*copy)->received.size(), std::size_t(value - 6)) << i;
                    EXPECT_EQ((*copy)->received.back().value, value) << i;
                }
            std::uint64_t dropped = 0;
            for (int i = 0; i < pairs; ++i) dropped += k.d[i]->droppedValues() + k.o[i]->droppedValues();
            EXPECT_EQ(dropped, 0u);
        }
    }
    // Copies that are not each other's twins both deliver.
    TwinChain k(3);
    k.o[1]->SecondIdent = 0;
    k.d[1]->SecondIdent = 0;
    k.d[0]->SendValueToLinks(2, "v", 1, VALUE_INT);
    EXPECT_EQ(k.d[2]->received.size(), 2u);
}

// While the host copies its twin's settings to a copy, the copy sends neither
// values nor arrays; its twin does, and so does the copy once it is done.
TEST(Transport, ACopyTakingItsTwinsSettingsSendsNothing) {
    TwinChain k(2);
    float data[2] = {1, 2};
    {
        const COrvBasicOle::SettingsFromTwin quiet(k.d[0].get());
        k.d[0]->SendValueToLinks(2, "v", 1, VALUE_INT);
        k.d[0]->SendArrayToLinks(2, "", data, 2, VALUE_FLOAT_ARRAY);
        EXPECT_TRUE(k.d[1]->received.empty());
        EXPECT_TRUE(k.d[1]->arrays.empty());
        k.o[0]->SendValueToLinks(2, "v", 2, VALUE_INT);
        ASSERT_EQ(k.d[1]->received.size(), 1u);
        EXPECT_EQ(k.d[1]->received[0].value, 2);
    }
    k.d[0]->SendValueToLinks(2, "v", 3, VALUE_INT);
    k.d[0]->SendArrayToLinks(2, "", data, 2, VALUE_FLOAT_ARRAY);
    ASSERT_EQ(k.d[1]->received.size(), 2u);
    EXPECT_EQ(k.d[1]->received[1].value, 3);
    EXPECT_EQ(k.d[1]->arrays.size(), 1u);
}

// A component of the extended build that passes on what arrives on pin 1.
class ExtendedRelay : public fwtest::ExtendedCtrl {
public:
    std::vector<std::int32_t> passed;
    std::int32_t RefreshData(std::int32_t sender, std::int32_t pinId, const std::string& text, std::int32_t value,
                             std::int32_t valueType) override {
        COrvBasicOleExtended::RefreshData(sender, pinId, text, value, valueType);
        if (pinId == 1) {
            passed.push_back(value);
            SendValueToLinks(2, text, value, valueType);
        }
        return 0;
    }
};

// A value sent off the window thread down a chain past the transport's depth
// waits at the component that reached it for that component's window to take
// it up; one of the extended build must do so too, for every later value.
TEST(Transport, HopsQueuedOffTheWindowThreadGoOnAtAComponentOfTheExtendedBuild) {
    constexpr int kBefore = COrvBasicOle::kMaxPinSendDepth + 2;
    TestContainer page;
    std::vector<orv::com::Ref<RelayCtrl>> relays;
    for (int i = 0; i < kBefore; ++i) {
        relays.push_back(orv::com::makeRef<RelayCtrl>());
        page.add(orv::com::Ref<COleControl>(relays.back().get()));
    }
    auto extended = orv::com::makeRef<ExtendedRelay>();
    const int at = page.add(orv::com::Ref<COleControl>(extended.get()));
    auto tail = orv::com::makeRef<RelayCtrl>();
    tail->passOn = false;
    const int end = page.add(orv::com::Ref<COleControl>(tail.get()));
    for (int i = 0; i + 1 < kBefore; ++i) page.link(i, 2, i + 1, 1);
    page.link(kBefore - 1, 2, at, 1);
    page.link(at, 2, end, 1);

    for (std::int32_t value : {5, 6}) {
        std::thread([&] { relays[0]->SendValueToLinks(2, "v", value, VALUE_INT); }).join();
        for (int pass = 0; pass < 2 * kBefore && tail->received.size() < std::size_t(value - 4); ++pass)
            orv::win::processPostedMessages();
        ASSERT_EQ(tail->received.size(), std::size_t(value - 4)) << value;
        EXPECT_EQ(tail->received.back().value, value);
    }
}

// Fails in each of the three entries a link calls.
class ThrowingCtrl : public RelayCtrl {
public:
    std::int32_t RefreshData(std::int32_t, std::int32_t, const std::string&, std::int32_t, std::int32_t) override {
        throw std::runtime_error("value");
    }
    std::int32_t RefreshData2(std::int32_t, std::int32_t, const std::string&, orv::com::IntPtr, std::int32_t,
                              std::int32_t) override {
        throw std::runtime_error("array");
    }
    std::int32_t GetUncertainData(std::int32_t, std::int32_t, std::int32_t) override { throw std::runtime_error("pull"); }
};

TEST(Transport, EachPeerIsReachedThroughTheMemberItsTableNames) {
    TestContainer page;
    auto src = orv::com::makeRef<RelayCtrl>();
    auto plain = orv::com::makeRef<RelayCtrl>();
    auto own = orv::com::makeRef<fwtest::OwnRefreshCtrl>();
    auto extended = orv::com::makeRef<fwtest::ExtendedCtrl>();
    auto earlier = orv::com::makeRef<fwtest::EarlierCtrl>();
    for (COleControl* c : std::initializer_list<COleControl*>{src.get(), plain.get(), own.get(), extended.get(), earlier.get()})
        page.add(orv::com::Ref<COleControl>(c));
    // Called directly: the plain base and the extended one, whose value,
    // array and pull members are the base's. Through their tables: a class
    // that answers 227 with a member of its own, the earlier base with its
    // own spellings, and anything that is not a component.
    EXPECT_EQ(orv::transport::TypedPeer(plain.get()), plain.get());
    EXPECT_EQ(orv::transport::TypedPeer(extended.get()), extended.get());
    EXPECT_EQ(orv::transport::TypedPeer(own.get()), nullptr);
    EXPECT_EQ(orv::transport::TypedPeer(earlier.get()), nullptr);
    EXPECT_EQ(orv::transport::TypedPeer(nullptr), nullptr);

    page.link(0, 2, 1, 1);
    page.link(0, 2, 2, 1);
    src->SendValueToLinks(2, "t", 42, VALUE_INT);
    ASSERT_EQ(plain->received.size(), 1u);
    EXPECT_EQ(plain->received[0].value, 42);
    EXPECT_EQ(plain->received[0].sender, static_cast<int>(page.window(0)));
    EXPECT_EQ(own->ownValues, std::vector<std::int32_t>{42});
    EXPECT_TRUE(own->received.empty());
}

TEST(Transport, APeerThatThrowsEndsOnlyItsOwnDelivery) {
    TestContainer page;
    auto src = orv::com::makeRef<RelayCtrl>();
    auto thrower = orv::com::makeRef<ThrowingCtrl>();
    auto after = orv::com::makeRef<RelayCtrl>();
    for (COleControl* c : std::initializer_list<COleControl*>{src.get(), thrower.get(), after.get()})
        page.add(orv::com::Ref<COleControl>(c));
    page.link(0, 2, 1, 1);
    page.link(0, 2, 2, 1);
    page.link(1, 2, 2, 1);  // the last one also pulls from the thrower
    const float data[] = {1, 2, 3};
    EXPECT_NO_THROW(src->SendValueToLinks(2, "", 7, VALUE_INT));
    EXPECT_NO_THROW(src->SendArrayToLinks(2, "", data, 3, VALUE_FLOAT_ARRAY));
    EXPECT_NO_THROW(after->PullPin(0));
    ASSERT_EQ(after->received.size(), 1u);
    EXPECT_EQ(after->received[0].value, 7);
    ASSERT_EQ(after->arrays.size(), 1u);
    EXPECT_EQ(after->arrays[0].second, 3);
}

TEST(Transport, PushesTowardsAClosedPeerDoNothing) {
    Chain k(3);
    k.page.close(1);
    k.c[1].reset();  // the test lets go too; only the page's slot held it
    k.c[0]->SendValueToLinks(2, "", 5, VALUE_INT);
    k.c[0]->PullPin(1);
    k.c[2]->PostRunFromScada(3);
    EXPECT_TRUE(k.c[2]->received.empty());
}

TEST(Transport, GetUncertainDataResendsTheHeldValueToEveryPeer) {
    TestContainer page;
    auto src = orv::com::makeRef<RelayCtrl>(), p1 = orv::com::makeRef<RelayCtrl>(), p2 = orv::com::makeRef<RelayCtrl>();
    for (auto* c : {src.get(), p1.get(), p2.get()}) page.add(orv::com::Ref<COleControl>(c));
    page.link(0, 2, 1, 1);
    page.link(0, 2, 2, 1);
    p1->passOn = p2->passOn = false;
    Variant r;
    src->callMethod(DISPID_GetUncertainData, &r, std::int32_t(page.window(1)), std::int32_t(1), std::int32_t(2));
    EXPECT_TRUE(p1->received.empty());  // nothing held yet
    src->SetPinValue(1, 2.5f, "ед");
    src->callMethod(DISPID_GetUncertainData, &r, std::int32_t(page.window(1)), std::int32_t(1), std::int32_t(2));
    ASSERT_EQ(p1->received.size(), 1u);
    ASSERT_EQ(p2->received.size(), 1u);  // the caller's neighbours get it too
    EXPECT_EQ(COrvBasicOle::BitsFloat(p2->received[0].value), 2.5f);
    EXPECT_EQ(p2->received[0].text, "ед");
}

TEST(Transport, RunStartPullsOnlyInputsWithoutAValue) {
    TestContainer page;
    auto src = orv::com::makeRef<RelayCtrl>(), dst = orv::com::makeRef<RelayCtrl>();
    page.add(orv::com::Ref<COleControl>(src.get()));
    page.add(orv::com::Ref<COleControl>(dst.get()));
    page.link(0, 2, 1, 1);
    page.link(0, 2, 1, 3);  // the manager pin (type 20) is never pulled
    dst->passOn = false;
    src->SetPinValue(1, 4.0f, "");
    dst->m_pins[0].hasValue = true;
    page.setRunMode(true);  // clears the inputs' held values
    EXPECT_FALSE(dst->m_pins[0].hasValue);
    EXPECT_TRUE(src->m_pins[1].hasValue);  // outputs keep theirs
    Variant r;
    dst->callMethod(DISPID_PostRunFromScada, &r, std::int32_t(3));
    ASSERT_EQ(dst->received.size(), 2u);  // pin 2 of the source has two links: both peers' pins get it
    EXPECT_EQ(COrvBasicOle::BitsFloat(dst->received[0].value), 4.0f);
    dst->received.clear();
    dst->m_pins[0].hasValue = true;
    dst->callMethod(DISPID_PostRunFromScada, &r, std::int32_t(3));
    EXPECT_TRUE(dst->received.empty());
}

TEST(Transport, OperatorViewHidesOnRunUnlessVisibleAtRunTime) {
    TestContainer page(true);
    auto* c = page.component(page.add(orv::com::Ref<COleControl>(orv::com::makeRef<RelayCtrl>().get())));
    c->showWindow(true);
    c->putProperty(DISPID_IsVisibleAtRunTime, false);
    page.setRunMode(true);
    EXPECT_FALSE(c->isVisible());
    page.setRunMode(false);
    EXPECT_TRUE(c->isVisible());
}

}  // namespace

// Text becomes a number whatever the process locale; beyond a float's range
// it is an infinity of its sign (or zero when too small), never the 0 of "no number".
TEST(Values, TextReadsAsAFloatUpToItsRange) {
    const struct {
        const char* text;
        std::optional<float> expected;
    } cases[] = {
        {"12.5abc", 12.5f},  {"  +3", 3.0f},        {"-0.25", -0.25f},           {"abc", std::nullopt},
        {"1e999", HUGE_VALF}, {"-1e999", -HUGE_VALF}, {"1e-999", 0.0f},          {"-1e-999", -0.0f},
        {"", std::nullopt},  {"3.4e38", 3.4e38f},   {"0.000000000000000000000000000000000000000000000000001", 0.0f},
    };
    for (const auto& c : cases) EXPECT_EQ(COrvBasicOle::ParseFloat(c.text), c.expected) << c.text;
}
