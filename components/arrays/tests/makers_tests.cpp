// The array makers through their plugins: collecting, the fixed window,
// sizes, resets, the host's storage or their own, the date maker's clock.
#include <cstring>
#include <limits>

#include "components/arrays/tests/arrays_testing.h"
#include "platform/win/clock.h"

using namespace orv::proto;
using orv::com::Variant;
using orv::testing::ComponentBench;

namespace {

constexpr int kStrings = 104;

struct MakerBench : ComponentBench {
    explicit MakerBench(const std::string& deliverable) : ComponentBench(deliverable) {
        if (!ok()) return;
        const bool text = deliverable == "OrvArrayMakerStr";
        const bool date = deliverable == "ORVArrayMakerDate";
        feed(1, text ? OUT_STRING : date ? OUT_BOOL : OUT_SIGNAL, text ? VALUE_TEXT : date ? VALUE_INT : VALUE_FLOAT);
        feed(3, OUT_BOOL, VALUE_INT);
        feed(4);
        capture(2, text ? IN_PARRAY_STRING : IN_PARRAY, text ? kStrings : VALUE_FLOAT_ARRAY);
    }
    std::vector<int> counts() const {
        std::vector<int> out;
        for (const auto& c : sent(2)) out.push_back(c.value);
        return out;
    }
    std::vector<float> last() const { return sent(2).back().array; }
};

TEST(ArrayMakers, AutomaticModeCollectsEveryValue) {
    MakerBench b("OrvArrayMaker");
    ASSERT_TRUE(b.ok()) << b.error();
    for (float v : {1.0f, 2.0f, 3.0f}) b.pushFloat(1, v);
    EXPECT_EQ(b.counts(), (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(b.sent(2)[0].array, std::vector<float>{1});
    EXPECT_EQ(b.sent(2)[1].array, (std::vector<float>{1, 2}));
    EXPECT_EQ(b.last(), (std::vector<float>{1, 2, 3}));
    EXPECT_EQ(b.get("ArraySize"), Variant(std::int32_t(3)));
    b.pushInt(1, 5);  // not a float: ignored
    EXPECT_EQ(b.counts().size(), 3u);
    EXPECT_EQ(b.sent(2)[0].text, b.component()->sHelpString);
}

TEST(ArrayMakers, FixedModeSlidesItsWindow) {
    MakerBench b("OrvArrayMaker");
    ASSERT_TRUE(b.ok()) << b.error();
    b.put("ArrayAutoSize", orv::com::toVariantBool(false));
    b.put("ArraySize", std::int32_t(3));
    b.pushFloat(1, 1);
    b.pushFloat(1, 2);
    ASSERT_EQ(b.counts(), (std::vector<int>{3, 3}));
    EXPECT_EQ(b.sent(2)[0].array, (std::vector<float>{0, 0, 1}));
    EXPECT_EQ(b.sent(2)[1].array, (std::vector<float>{0, 1, 2}));
    // SendArray and SetValueToIndex send the window's length, not an empty array.
    b.clearSent();
    b.call("SendArray");
    b.call("SetValueToIndex", {std::int32_t(0), 9.0f});
    EXPECT_EQ(b.counts(), (std::vector<int>{3, 3}));
    EXPECT_EQ(b.last(), (std::vector<float>{9, 1, 2}));
    // A run switch keeps the window: the next value continues it.
    b.run(true);
    b.clearSent();
    b.pushFloat(1, 3);
    EXPECT_EQ(b.last(), (std::vector<float>{1, 2, 3}));
}

TEST(ArrayMakers, SizesAreClampedAndEverySizeChangeStartsAnew) {
    MakerBench b("OrvArrayMaker");
    ASSERT_TRUE(b.ok()) << b.error();
    b.put("ArrayAutoSize", orv::com::toVariantBool(false));
    struct Case {
        std::int32_t set;
        std::int32_t reads;
    };
    for (const Case c : {Case{0, 1}, Case{-7, 1}, Case{600000, kMaxArrayCount}, Case{42, 42}}) {
        b.put("ArraySize", c.set);
        EXPECT_EQ(b.get("ArraySize"), Variant(c.reads)) << c.set;
    }
    b.pushFloat(4, 2.9f);
    EXPECT_EQ(b.get("ArraySize"), Variant(std::int32_t(2)));
    EXPECT_TRUE(b.sent(2).empty());
    b.pushFloat(1, 5);
    EXPECT_EQ(b.last(), (std::vector<float>{0, 5}));
    b.pushFloat(4, 2.0f);  // the same size still starts a new window
    b.pushFloat(1, 6);
    EXPECT_EQ(b.last(), (std::vector<float>{0, 6}));
}

TEST(ArrayMakers, TheOldestValueGivesWayAtTheLimit) {
    MakerBench b("OrvArrayMaker");
    ASSERT_TRUE(b.ok()) << b.error();
    // Filled by method, so that the capture does not copy every array.
    auto* c = b.control();
    const auto id = c->idOfName("AddValueToArr");
    orv::com::Variant r;
    b.page().removeLink(b.index(), 2, b.page().count() - 1, 1);
    for (int i = 0; i < kMaxArrayCount; ++i) {
        const Variant args[] = {static_cast<float>(i)};
        c->invoke(id, orv::com::DISPATCH_METHOD, args, &r);
    }
    b.capture(2, IN_PARRAY, VALUE_FLOAT_ARRAY);
    b.pushFloat(1, -1.0f);
    ASSERT_EQ(b.counts(), std::vector<int>{kMaxArrayCount});
    const auto a = b.last();
    EXPECT_EQ(a.front(), 1.0f);
    EXPECT_EQ(a[kMaxArrayCount - 2], static_cast<float>(kMaxArrayCount - 1));
    EXPECT_EQ(a.back(), -1.0f);
    EXPECT_EQ(b.call("GetValueFromIndex", {std::int32_t(-5)}), Variant(1.0f));
    EXPECT_EQ(b.call("GetValueFromIndex", {std::int32_t(kMaxArrayCount)}), Variant(-1.0f));
}

TEST(ArrayMakers, ResetEmptiesAndOnlyTheNumberMakerSaysSo) {
    struct Case {
        const char* deliverable;
        std::vector<int> countsAfterReset;
    };
    for (const Case& c : {Case{"OrvArrayMaker", {0}}, Case{"ORVArrayMakerDate", {}}, Case{"OrvArrayMakerStr", {}}}) {
        SCOPED_TRACE(c.deliverable);
        MakerBench b(c.deliverable);
        ASSERT_TRUE(b.ok()) << b.error();
        if (std::string(c.deliverable) == "OrvArrayMakerStr")
            b.pushText(1, "a");
        else if (std::string(c.deliverable) == "ORVArrayMakerDate")
            b.pushInt(1, 1);
        else
            b.pushFloat(1, 4);
        b.clearSent();
        b.pushInt(3, 2);  // not a reset
        b.pushInt(3, 1);
        EXPECT_EQ(b.counts(), c.countsAfterReset);
        EXPECT_EQ(b.get("ArraySize"), Variant(std::int32_t(0)));
    }
}

TEST(ArrayMakers, TextMakerCollectsStrings) {
    MakerBench b("OrvArrayMakerStr");
    ASSERT_TRUE(b.ok()) << b.error();
    b.pushText(1, "ab");
    b.pushText(1, "cd");
    b.pushFloat(1, 1.0f);  // not a text: ignored
    ASSERT_EQ(b.sent(2).size(), 2u);
    EXPECT_EQ(b.sent(2)[1].strings, (std::vector<std::string>{"ab", "cd"}));
    EXPECT_EQ(b.sent(2)[1].valueType, kStrings);
    b.put("ArrayAutoSize", orv::com::toVariantBool(false));
    b.put("ArraySize", std::int32_t(3));
    b.pushText(1, "x");
    EXPECT_EQ(b.sent(2).back().strings, (std::vector<std::string>{"", "", "x"}));
}

TEST(ArrayMakers, HostWithoutStorageLeavesTheMakersTheirOwn) {
    for (const char* d : {"OrvArrayMaker", "OrvArrayMakerStr"}) {
        SCOPED_TRACE(d);
        orv::testing::TestContainer page;
        page.onEvent = [](int, orv::com::DispId id, std::span<const Variant>) {
            return id == EV_AllocSharedFloatBuffer || id == EV_AllocSharedStringArray;
        };
        std::string error;
        const std::string clsid = orv::testing::registerComponentLibrary(d, {}, &error);
        ASSERT_FALSE(clsid.empty()) << error;
        const int m = page.add(clsid, &error);
        ASSERT_GE(m, 0) << error;
        const bool text = std::string(d) == "OrvArrayMakerStr";
        auto feeder = orv::com::makeRef<orv::testing::Probe>(std::vector<orv::testing::Probe::PinSpec>{
            {PIN_OUTPUT, text ? OUT_STRING : OUT_SIGNAL, text ? VALUE_TEXT : VALUE_FLOAT}});
        auto sink = orv::com::makeRef<orv::testing::Probe>(std::vector<orv::testing::Probe::PinSpec>{
            {PIN_INPUT, text ? IN_PARRAY_STRING : IN_PARRAY, text ? kStrings : VALUE_FLOAT_ARRAY}});
        const int f = page.add(orv::com::Ref<COleControl>(feeder.get()));
        const int s = page.add(orv::com::Ref<COleControl>(sink.get()));
        page.link(f, 1, m, 1);
        page.link(m, 2, s, 1);
        feeder->SendValueToLinks(1, "t", COrvBasicOle::FloatBits(2.5f), text ? VALUE_TEXT : VALUE_FLOAT);
        ASSERT_EQ(sink->received.size(), 1u);
        if (text)
            EXPECT_EQ(sink->received[0].strings, std::vector<std::string>{"t"});
        else
            EXPECT_EQ(sink->received[0].array, std::vector<float>{2.5f});
    }
}

std::int32_t Slot(const orv::testing::Captured& c, std::size_t i) {
    std::int32_t v = 0;
    std::memcpy(&v, &c.array.at(i), sizeof v);
    return v;
}

TEST(ArrayMakers, DateMakerStampsPulsesAndSaturatesPast2038) {
    MakerBench b("ORVArrayMakerDate");
    ASSERT_TRUE(b.ok()) << b.error();
    {
        orv::win::ManualClock clock{1'700'000'000'500};
        b.pushInt(1, 1);
        b.pushInt(1, 0);
        b.pushInt(1, 2);
        b.pushFloat(1, 1.0f);
        ASSERT_EQ(b.sent(2).size(), 1u);
        EXPECT_EQ(Slot(b.sent(2)[0], 0), 1'700'000'000);
        // A fixed window starts filled with the time.
        b.put("ArrayAutoSize", orv::com::toVariantBool(false));
        b.put("ArraySize", std::int32_t(2));
        clock.advance(3000);
        b.pushInt(1, 1);
        EXPECT_EQ(Slot(b.sent(2).back(), 0), 1'700'000'003);
        EXPECT_EQ(Slot(b.sent(2).back(), 1), 1'700'000'003);
    }
    {
        // 2^31 seconds and more do not wrap to 1901.
        orv::win::ManualClock clock{(std::int64_t{1} << 31) * 1000 + 5000};
        b.put("ArrayAutoSize", orv::com::toVariantBool(true));
        b.pushInt(1, 1);
        EXPECT_EQ(Slot(b.sent(2).back(), 0), std::numeric_limits<std::int32_t>::max());
    }
}

}  // namespace
