// The archive array through its plugin: its properties' limits, what a pulse
// reads and sends (into the buffers the host lends), pulses that read
// nothing, and a pulse that comes while a read is under way.
#include <chrono>
#include <thread>

#include "components/io/tests/archive/archivetest.h"
#include "framework/orvbasicole.h"
#include "framework/testing/standhost.h"

using namespace archivetest;
using namespace orv::proto;
using orv::com::Variant;
using orv::testing::ComponentBench;
using orv::testing::StandHost;

namespace {

class ArchiveArray : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(host.ok()) << host.error();
        ASSERT_TRUE(bench.ok()) << bench.error();
        host.serve(bench);
        for (int pin : {1, 2, 3}) bench.feed(pin, OUT_STRING, VALUE_TEXT);
        bench.feed(4);
        bench.feed(5, OUT_BOOL, VALUE_INT);
        bench.capture(6, IN_PARRAY, VALUE_FLOAT_ARRAY);
        bench.capture(7, IN_PARRAY, VALUE_FLOAT_ARRAY);
        folder.write("sig0001.anp", ArchiveHeader());
        folder.write("sig0001.ana", SampleBytes(Ramp(5000)));
        bench.pushText(1, folder.path().string());
        bench.pushText(2, "18.12.2026");
        bench.pushText(3, "10:20:26");
        bench.pushFloat(4, 0.5f);
    }
    // Pumps messages until the arrays came (a read that fails sends nothing:
    // a second, good read then shows that the first sent nothing).
    void WaitForArrays(std::size_t count) { WaitForArchiveArrays(host, bench, count); }
    StandHost host{kStand};
    ComponentBench bench{"ORVBinaryArray"};
    ArchiveFolder folder;
};

TEST_F(ArchiveArray, NumberAndIntervalAreHeldWithinTheirLimits) {
    struct Case {
        const char* property;
        Variant put;
        double reads;
    };
    const Case cases[] = {
        {"Number", Variant(std::int32_t(0)), 1},        {"Number", Variant(std::int32_t(-7)), 1},
        {"Number", Variant(std::int32_t(10000)), 10000}, {"Interval", Variant(-1.0f), 0},
        {"Interval", Variant(2.5f), 2.5},                {"Interval", Variant(std::nanf("")), 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.property);
        EXPECT_EQ(bench.put(c.property, c.put), orv::com::S_OK);
        EXPECT_EQ(bench.get(c.property).to<double>().value_or(-1), c.reads);
    }
}

TEST_F(ArchiveArray, APulseWhileRunningSendsYThenXFromTheLentBuffers) {
    // A pulse in edit mode and a pulse of 0 read nothing.
    bench.pushInt(5, 1);
    bench.run();
    bench.pushInt(5, 0);
    // Number 0 is record 1.
    bench.put("Number", Variant(std::int32_t(0)));
    bench.pushInt(5, 1);
    WaitForArrays(1);
    ASSERT_EQ(bench.sent(6).size(), 1u);
    ASSERT_EQ(bench.sent(7).size(), 1u);
    const auto& y = bench.sent(6)[0].array;
    const auto& x = bench.sent(7)[0].array;
    ASSERT_EQ(y.size(), 500u);
    EXPECT_EQ(y[0], 1000.0f);
    EXPECT_EQ(y[499], 1499.0f);
    EXPECT_FLOAT_EQ(x[499], 0.499f);
}

TEST_F(ArchiveArray, TheReaderWritesIntoTheBuffersTheHostLends) {
    // A page the host serves from the start: the two buffers are asked for at creation, Y first.
    orv::testing::TestContainer page;
    host.serve(page);
    std::string error;
    const std::string clsid = orv::testing::registerComponentLibrary("ORVBinaryArray", {}, &error);
    ASSERT_FALSE(clsid.empty()) << error;
    const int index = page.add(clsid, &error);
    ASSERT_GE(index, 0) << error;
    ASSERT_EQ(host.grants().size(), 2u);
    COleControl* c = page.control(index);
    auto put = [&](const char* name, const Variant& v) { return c->putProperty(c->idOfName(name), v); };
    put("Directory", Variant(folder.path().string()));
    put("Date", Variant(std::string("18.12.2026")));
    put("Time", Variant(std::string("10:20:27")));
    put("Interval", Variant(0.25f));
    auto probe = orv::com::makeRef<orv::testing::Probe>(
        std::vector<orv::testing::Probe::PinSpec>{{PIN_INPUT, IN_PARRAY, VALUE_FLOAT_ARRAY}});
    const int x = page.add(orv::com::Ref<COleControl>(probe.get()));
    page.link(index, 7, x, 1);
    page.setRunMode(true);
    page.component(index)->RefreshData(0, 5, std::string(), 1, VALUE_INT);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (probe->received.empty() && std::chrono::steady_clock::now() < deadline) {
        host.advance(1);
        std::this_thread::yield();
    }
    ASSERT_EQ(probe->received.size(), 1u);
    const auto* lentY = reinterpret_cast<const float*>(host.grants()[0].block.get());
    const auto* lentX = reinterpret_cast<const float*>(host.grants()[1].block.get());
    EXPECT_EQ(lentY[0], 2000.0f);
    EXPECT_EQ(lentY[249], 2249.0f);
    EXPECT_FLOAT_EQ(lentX[249], 0.249f);
    EXPECT_EQ(probe->received[0].array, std::vector<float>(lentX, lentX + 250));
    page.setRunMode(false);
}

TEST_F(ArchiveArray, APulseDuringAReadIsDropped) {
    bench.run();
    // The second pulse comes before the first read's arrays went out.
    bench.pushInt(5, 1);
    bench.pushInt(5, 1);
    WaitForArrays(1);
    for (int i = 0; i < 50; ++i) host.advance(1);
    EXPECT_EQ(bench.sent(6).size(), 1u);
    // Once it went out the next pulse reads again.
    bench.pushInt(5, 1);
    WaitForArrays(2);
    EXPECT_EQ(bench.sent(6).size(), 2u);
}

TEST_F(ArchiveArray, AFailedReadSendsNothingAndTheNextPulseStillReads) {
    bench.run();
    // Nine seconds from 10:20:26 go past the record's end.
    bench.pushFloat(4, 9.0f);
    bench.pushInt(5, 1);
    bench.pushFloat(4, 1.0f);
    // Pulses until one is taken: the failed read has ended by then.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (bench.sent(7).empty() && std::chrono::steady_clock::now() < deadline) {
        bench.pushInt(5, 1);
        host.advance(1);
        std::this_thread::yield();
    }
    WaitForArrays(1);
    ASSERT_EQ(bench.sent(6).size(), 1u);
    EXPECT_EQ(bench.sent(6)[0].array.size(), 1000u);
}

}  // namespace
