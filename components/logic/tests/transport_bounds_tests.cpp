// Links that loop back and chains of any length: a run start's pulls settle
// on any loop of blocks, a value fed into a loop ends, and a long chain
// delivers every value without the stack growing with its length.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "components/logic/tests/block_testing.h"

using namespace orv::proto;
using orv::com::Variant;
using orv::testing::Probe;
using orv::testing::TestContainer;

namespace {

struct Link {
    int from, fromPin, to, toPin;
};

struct Loop {
    const char* name;
    std::vector<std::string> blocks;
    std::vector<Link> links;
    int feedPin;  // the pin of block 0 a value is fed into
};

// A two-operand block or gate: inputs 1 and 2, output 3.
Loop ringOf(const std::vector<std::string>& blocks, const char* name) {
    Loop l{name, blocks, {}, 1};
    const int n = static_cast<int>(blocks.size());
    for (int i = 0; i < n; ++i) l.links.push_back({i, 3, (i + 1) % n, 1});
    return l;
}

std::vector<Loop> loops() {
    std::vector<Loop> out;
    for (const char* b : {"OrvSum", "OrvSubtraction", "OrvMultiplication", "OrvDivision", "OrvDivisionRem", "OrvDegree",
                          "OrvLogarithm", "ORVAtan", "OrvComparison", "OrvEqual", "OrvLogicalAnd", "OrvLogicalOr"}) {
        out.push_back(ringOf({b}, "self-loop"));
        out.push_back(ringOf({b, b}, "ring of two"));
    }
    out.push_back(ringOf({"OrvSum", "OrvMultiplication", "OrvSubtraction"}, "ring of three"));
    // Every output to both inputs of the next: each hop doubles the value's paths.
    out.push_back({"ring that fans out", {"OrvSum", "OrvSum", "OrvSum"},
                   {{0, 3, 1, 1}, {0, 3, 1, 2}, {1, 3, 2, 1}, {1, 3, 2, 2}, {2, 3, 0, 1}, {2, 3, 0, 2}}, 1});
    out.push_back(ringOf({"OrvSum", "OrvLogicalAnd"}, "ring through a gate"));
    // Multi-input gates: output 1, inputs from 2 on.
    out.push_back({"ring through the multi-input gates",
                   {"OrvLogicalAndPoly", "OrvLogicalOrPoly"},
                   {{0, 1, 1, 2}, {0, 1, 1, 3}, {1, 1, 0, 2}, {1, 1, 0, 3}},
                   2});
    // The multiplexer: address 1, output 2, inputs from 3 on.
    out.push_back({"ring through a multiplexer",
                   {"OrvMultiplexer", "OrvSum"},
                   {{0, 2, 1, 1}, {1, 3, 0, 3}, {1, 3, 0, 4}, {1, 3, 0, 1}},
                   3});
    return out;
}

void callRefresh(COleControl* c, int pin, float v) {
    Variant r;
    c->callMethod(DISPID_RefreshData, &r, std::int32_t(0), std::int32_t(pin), std::string(),
                  COrvBasicOle::FloatBits(v), std::int32_t(VALUE_FLOAT));
}

}  // namespace

TEST(LoopsOfLinks, EveryLoopStartsRunsStopsSavesAndCloses) {
    for (const Loop& loop : loops()) {
        const std::string what = std::string(loop.name) + " of " + loop.blocks[0];
        SCOPED_TRACE(what);
        TestContainer page;
        std::vector<int> at;
        for (const std::string& b : loop.blocks) {
            std::string error;
            const std::string clsid = orv::testing::registerComponentLibrary(b, {}, &error);
            ASSERT_FALSE(clsid.empty()) << error;
            at.push_back(page.add(clsid, &error));
            ASSERT_GE(at.back(), 0) << error;
        }
        for (const Link& l : loop.links) page.link(at[l.from], l.fromPin, at[l.to], l.toPin);

        // The run start: every block pulls its empty inputs round the loop.
        page.setRunMode(true);
        for (int i : at) {
            Variant r;
            page.control(i)->callMethod(DISPID_PostRunFromScada, &r, std::int32_t(0));
        }
        // A peer's pull of each output goes round the loop too.
        for (int i : at)
            for (int pin = 1; pin <= 4; ++pin) {
                Variant r;
                page.control(i)->callMethod(DISPID_GetUncertainData, &r, std::int32_t(0), std::int32_t(1),
                                            std::int32_t(pin));
            }
        // A value fed into the loop goes round until the loop guard ends it.
        callRefresh(page.control(at[0]), loop.feedPin, 2.0f);
        orv::win::processPostedMessages();
        page.setRunMode(false);

        for (int i : at) {
            CPropertyBag bag;
            page.control(i)->Save(bag);
            EXPECT_FALSE(bag.empty());
        }
        for (int i : at) page.close(i);
        EXPECT_LE(COrvBasicOle::DeepestTransport(), COrvBasicOle::kMaxTransportDepth + 1);
    }
}

namespace {
// The kilobytes of the main thread's stack the process has touched so far.
long stackKilobytes() {
    std::ifstream status("/proc/self/status");
    std::string key;
    long kb = -1;
    while (status >> key) {
        if (key == "VmStk:") {
            status >> kb;
            break;
        }
        status.ignore(1 << 12, '\n');
    }
    return kb;
}
}  // namespace

// Past the transport's depth the hops wait for the outermost send, which
// delivers them before it returns: no pass of the event loop is needed.
TEST(LongChain, TwentyThousandSumsDeliverEveryValueInOrderOnABoundedStackBeforeTheSendReturns) {
    constexpr int kChain = 20000;
    std::string error;
    const std::string clsid = orv::testing::registerComponentLibrary("OrvSum", {}, &error);
    ASSERT_FALSE(clsid.empty()) << error;
    TestContainer page;
    auto feeder = orv::com::makeRef<Probe>(std::vector<Probe::PinSpec>{{PIN_OUTPUT, OUT_SIGNAL, VALUE_FLOAT}});
    const int head = page.add(orv::com::Ref<COleControl>(feeder.get()));
    int prev = head, prevPin = 1;
    for (int i = 0; i < kChain; ++i) {
        const int sum = page.add(clsid, &error);
        ASSERT_GE(sum, 0) << error;
        page.link(prev, prevPin, sum, 1);
        prev = sum;
        prevPin = 3;
    }
    auto tail = orv::com::makeRef<Probe>(std::vector<Probe::PinSpec>{{PIN_INPUT, IN_SIGNAL, VALUE_FLOAT}});
    page.link(prev, 3, page.add(orv::com::Ref<COleControl>(tail.get())), 1);
    page.setRunMode(true);

    const long before = stackKilobytes();
    for (float v : {0.0f, 100.0f, -50.0f}) {
        const std::size_t before = tail->received.size();
        page.component(head)->SendValueToLinks(1, "", COrvBasicOle::FloatBits(v), VALUE_FLOAT);
        EXPECT_EQ(tail->received.size(), before + 1) << "the value arrived whole before its send returned";
    }
    const long after = stackKilobytes();
    // Nothing was left for the event loop.
    orv::win::processPostedMessages();

    ASSERT_EQ(tail->received.size(), 3u);
    EXPECT_FLOAT_EQ(tail->received[0].asFloat(), 20000.0f);
    EXPECT_FLOAT_EQ(tail->received[1].asFloat(), 20100.0f);
    EXPECT_FLOAT_EQ(tail->received[2].asFloat(), 19950.0f);
    EXPECT_LE(COrvBasicOle::DeepestTransport(), COrvBasicOle::kMaxTransportDepth + 1);
    // The figure is this chain's only in a run of its own (the test program
    // run that sets CORVANE_STACK_FIGURE); a sanitizer's frames are several
    // times larger, the depth bound above holds there too.
#if !defined(__SANITIZE_ADDRESS__)
    if (std::getenv("CORVANE_STACK_FIGURE")) {
        EXPECT_LT(after, 1024) << "the stack had " << before << " kB before";
    }
#endif
    (void)before;
    (void)after;
}
