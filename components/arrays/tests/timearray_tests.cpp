// The time-range array: a data-server channel's last interval read through
// the block's own Server control, on a stand of 1000 Hz channels.
#include <gtest/gtest.h>

#include <dlfcn.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>

#include "framework/testing/standhost.h"
#include "framework/ticks.h"

using namespace orv::proto;
using orv::com::Variant;
using orv::testing::ComponentBench;
using orv::testing::StandHost;

namespace {

const char* kStand = R"xml(<stand configuration="11" buffer-size="1200000">
  <device type="10" number="1" name="OrvM2 2002" serial="0x2002">
    <channel name="Давление" unit="кПа" frequency="1000"><constant value="2.5"/></channel>
    <channel name="Сила" unit="Н" frequency="1000"><sine frequency="1" amplitude="3"/></channel>
  </device>
</stand>)xml";

// The block on a page the stand serves, its channel fed as text, its time
// and interval as floats, its arrays captured.
struct Range {
    ComponentBench bench{"OrvTimeArray"};
    explicit Range(StandHost* host, bool captureX = true) {
        if (!bench.ok()) return;
        if (host) host->serve(bench);
        bench.feed(1, OUT_POLYSIGNAL, VALUE_TEXT);
        bench.feed(2);
        bench.feed(3);
        bench.capture(4, IN_PARRAY, VALUE_FLOAT_ARRAY);
        if (captureX) bench.capture(5, IN_PARRAY, VALUE_FLOAT_ARRAY);
    }
    const std::vector<orv::testing::Captured>& y() const { return bench.sent(4); }
    const std::vector<orv::testing::Captured>& x() const { return bench.sent(5); }
};

class TimeArray : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(host.ok()) << host.error();
        host.standClock().set(1100.0);
    }
    StandHost host{kStand, 5.0};
};

TEST_F(TimeArray, ReadsTheIntervalUpToTheTimeWithItsStamps) {
    Range r(&host);
    ASSERT_TRUE(r.bench.ok()) << r.bench.error();
    r.bench.pushText(1, "Давление;");
    r.bench.pushFloat(3, 2.0f);
    r.bench.run();
    struct Case {
        const char* freqRange;  // decade by its rate text
        float interval;
        std::size_t size;
        float step;
    };
    for (const Case c : {Case{"1000.000", 2, 2000, 0.001f}, Case{"100.000", 2, 200, 0.01f},
                         Case{"1000.000", 1000, 500000, 0.001f}, Case{"10.000", 0.5f, 5, 0.1f}}) {
        r.bench.clearSent();
        r.bench.put("FreqRange", Variant(std::string(c.freqRange)));
        EXPECT_EQ(r.bench.get("FreqRange").to<std::string>(), c.freqRange);
        r.bench.pushFloat(3, c.interval);
        r.bench.pushFloat(2, 1050.0f);
        ASSERT_EQ(r.y().size(), 1u) << c.freqRange << " " << c.interval;
        ASSERT_EQ(r.y()[0].array.size(), c.size);
        EXPECT_FLOAT_EQ(r.y()[0].array.front(), 2.5f);
        EXPECT_FLOAT_EQ(r.y()[0].array.back(), 2.5f);
        ASSERT_EQ(r.x().size(), 1u);
        const auto& x = r.x()[0].array;
        ASSERT_EQ(x.size(), c.size);
        EXPECT_FLOAT_EQ(x[0], 1050.0f - c.interval);
        EXPECT_NEAR(x[1] - x[0], c.step, 1e-3 * c.step + 1e-4);
        EXPECT_NEAR(x.back(), 1050.0f - c.interval + float(c.size - 1) * c.step, 0.05f);
    }
}

TEST_F(TimeArray, ATimePastTheChannelsNewestSampleReadsUpToIt) {
    Range r(&host);
    ASSERT_TRUE(r.bench.ok()) << r.bench.error();
    r.bench.pushText(1, "Сила;");
    r.bench.run();
    r.bench.pushFloat(2, 5000.0f);
    ASSERT_EQ(r.x().size(), 1u);
    EXPECT_NEAR(r.x()[0].array.front(), 1100.0f - 1.0f, 0.01f);
    ASSERT_EQ(r.y()[0].array.size(), 1000u);
    // The samples are the channel's own: a 1 Hz sine of amplitude 3 over one whole second.
    float lo = 0, hi = 0;
    for (float v : r.y()[0].array) lo = std::min(lo, v), hi = std::max(hi, v);
    EXPECT_NEAR(hi, 3, 0.01);
    EXPECT_NEAR(lo, -3, 0.01);
}

TEST_F(TimeArray, NothingIsReadOutsideARunOrWithoutAKnownChannel) {
    Range r(&host);
    ASSERT_TRUE(r.bench.ok()) << r.bench.error();
    r.bench.pushText(1, "Давление;");
    r.bench.pushFloat(2, 1050.0f);  // edit mode
    EXPECT_TRUE(r.y().empty());
    r.bench.run();
    for (const char* text : {"Нет такого;", "", ";", "давление;"}) {
        r.bench.pushText(1, text);
        r.bench.pushFloat(2, 1050.0f);
        EXPECT_TRUE(r.y().empty()) << text;
    }
    r.bench.pushText(1, "Давление;");
    r.bench.pushFloat(2, 1050.0f);
    EXPECT_EQ(r.y().size(), 1u);
    // The value 0xFFFF clears the choice whatever the text.
    r.bench.component()->ReceiveValue(0, 1, "Давление;", 0xFFFF, VALUE_TEXT);
    r.bench.pushFloat(2, 1050.0f);
    EXPECT_EQ(r.y().size(), 1u);
}

// A read the server refuses (samples it no longer or never had) sends
// nothing, not the buffer's old contents as new data.
TEST_F(TimeArray, AFailedReadSendsNothing) {
    Range r(&host);
    ASSERT_TRUE(r.bench.ok()) << r.bench.error();
    r.bench.pushText(1, "Давление;");
    r.bench.run();
    r.bench.pushFloat(2, 1050.0f);
    ASSERT_EQ(r.y().size(), 1u);
    r.bench.clearSent();
    r.bench.pushFloat(2, 0.5f);  // an interval reaching before the first sample
    EXPECT_TRUE(r.y().empty());
    EXPECT_TRUE(r.x().empty());
}

TEST_F(TimeArray, WithoutALinkOnXOnlyYGoesOut) {
    Range r(&host, false);
    ASSERT_TRUE(r.bench.ok()) << r.bench.error();
    r.bench.pushText(1, "Давление;");
    r.bench.run();
    r.bench.pushFloat(2, 1050.0f);
    EXPECT_EQ(r.y().size(), 1u);
}

TEST_F(TimeArray, AnUnknownRateTextSetsDecadeZeroAndTheRangeIsKept) {
    Range r(&host);
    ASSERT_TRUE(r.bench.ok()) << r.bench.error();
    r.bench.put("FreqRange", Variant(std::string("10.000")));
    r.bench.put("FreqRange", Variant(std::string("10")));
    EXPECT_EQ(r.bench.get("FreqRange").to<std::string>(), "1000.000");
    r.bench.put("Interval", Variant(2.5f));
    r.bench.put("FreqRange", Variant(std::string("100.000")));
    CPropertyBag bag;
    r.bench.control()->Save(bag);
    const auto* interval = bag.find("Значение диапазона");
    const auto* decade = bag.find("Декада");
    ASSERT_TRUE(interval && decade);
    EXPECT_EQ(interval->value.to<float>(), 2.5f);
    EXPECT_EQ(decade->value.to<std::int32_t>(), 1);
}

TEST_F(TimeArray, CloseLeavesTheLibrarysPollListEmpty) {
    Range a(&host), b(&host);
    ASSERT_TRUE(a.bench.ok()) << a.bench.error();
    auto ticks = orv::ticks::ticksOf(a.bench.component()->moduleState());
    EXPECT_EQ(ticks->serverPoll.windows().size(), 2u);
    a.bench.page().close(a.bench.index());
    b.bench.page().close(b.bench.index());
    EXPECT_TRUE(ticks->serverPoll.windows().empty());
}

// The Server control's class withdrawn from the registry for as long as it lives.
struct NoServerClass {
    using Fn = orv::com::HRESULT (*)();
    void* library = nullptr;
    NoServerClass() {
        const char* dir = std::getenv("CORVANE_COMPONENT_DIR");
        const auto path = std::filesystem::path(dir ? dir : ".") / ".." / "lib" / "libSRV.so";
        library = dlopen(path.c_str(), RTLD_NOW);
        if (library) call("DllUnregisterServer");
    }
    ~NoServerClass() {
        if (library) call("DllRegisterServer");
    }
    void call(const char* name) {
        if (auto fn = reinterpret_cast<Fn>(dlsym(library, name))) fn();
    }
};

// Without a Server control the rate is -101: nothing is read, nothing sent.
TEST(TimeArrayWithoutServer, SendsNothing) {
    NoServerClass none;
    ASSERT_NE(none.library, nullptr);
    Range r(nullptr);
    ASSERT_TRUE(r.bench.ok()) << r.bench.error();
    auto* c = r.bench.control();
    Variant res;
    c->callMethod(DISPID_fillChannels, &res, std::int32_t(1), std::string("Давление"), std::string("кПа"), 1000.0f,
                  0.1f, std::int32_t(0));
    r.bench.pushText(1, "Давление;");
    EXPECT_EQ(r.bench.get("FreqRange").to<std::string>(), "-101.000");
    r.bench.run();
    r.bench.pushFloat(2, 10.0f);
    EXPECT_TRUE(r.y().empty());
    EXPECT_TRUE(r.x().empty());
}

}  // namespace
