// A chain of 1,000 sum blocks, each created through its plugin and linked
// output to first input, pushing 10,000 values from its head; against the
// same chain of plain virtual calls doing the same arithmetic. Prints the
// ratio of the two after the Google Benchmark runs.

#include <benchmark/benchmark.h>

#include <QApplication>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "framework/testing/harness.h"
#include "platform/win/window.h"

using namespace orv::proto;

namespace {

constexpr int kChain = 1000;
constexpr int kValues = 10000;

// The chain of real sum blocks on one page, fed by a probe.
struct SumChain {
    orv::testing::TestContainer page;
    int head = -1;
    orv::testing::Probe* tail = nullptr;
    std::string error;

    SumChain() {
        const std::string clsid = orv::testing::registerComponentLibrary("OrvSum", CORVANE_COMPONENT_DIR, &error);
        if (clsid.empty()) return;
        auto feeder = orv::com::makeRef<orv::testing::Probe>(
            std::vector<orv::testing::Probe::PinSpec>{{PIN_OUTPUT, OUT_SIGNAL, VALUE_FLOAT}});
        head = page.add(orv::com::Ref<COleControl>(feeder.get()));
        int prev = head, prevPin = 1;
        for (int i = 0; i < kChain; ++i) {
            const int sum = page.add(clsid, &error);
            if (sum < 0) {
                head = -1;
                return;
            }
            page.link(prev, prevPin, sum, 1);
            prev = sum;
            prevPin = 3;
        }
        auto probe = orv::com::makeRef<orv::testing::Probe>(
            std::vector<orv::testing::Probe::PinSpec>{{PIN_INPUT, IN_SIGNAL, VALUE_FLOAT}});
        tail = probe.get();
        page.link(prev, 3, page.add(orv::com::Ref<COleControl>(probe.get())), 1);
    }
    void push(float v) {
        page.component(head)->SendValueToLinks(1, "", COrvBasicOle::FloatBits(v), VALUE_FLOAT);
        ++sent;
    }
    // A value goes down a long chain in stretches: past a bounded depth of
    // nested hops the next one waits for the event loop, so the loop runs
    // until every value sent has arrived.
    void settle() {
        for (int pass = 0; pass <= kChain && tail->received.size() < sent; ++pass) orv::win::processPostedMessages();
    }
    std::size_t sent = 0;
    float last() const { return tail->received.empty() ? 0 : tail->received.back().asFloat(); }
};

// The same chain as plain objects: each takes a value the way a block does
// (sender, pin, text, value, type), adds its second operand and calls the next.
struct PlainSum {
    virtual ~PlainSum() = default;
    virtual std::int32_t refresh(std::int32_t, std::int32_t pin, const std::string& text, std::int32_t value,
                                 std::int32_t type) {
        if (pin == 1) {
            first = type == VALUE_INT ? static_cast<float>(value) : COrvBasicOle::BitsFloat(value);
            result = first + second;
            if (next) next->refresh(0, 1, helpString, COrvBasicOle::FloatBits(result), VALUE_FLOAT);
        }
        (void)text;
        return 0;
    }
    PlainSum* next = nullptr;
    float first = 0, second = 1, result = 0;
    std::string helpString = "Сложение_1";
};

struct PlainChain {
    std::vector<std::unique_ptr<PlainSum>> chain;
    PlainChain() {
        for (int i = 0; i < kChain; ++i) chain.push_back(std::make_unique<PlainSum>());
        for (int i = 0; i + 1 < kChain; ++i) chain[i]->next = chain[i + 1].get();
    }
    void push(float v) { chain[0]->refresh(0, 1, "", COrvBasicOle::FloatBits(v), VALUE_FLOAT); }
    void settle() {}
    float last() const { return chain.back()->result; }
};

template <class Chain>
void pushAll(Chain& c) {
    for (int i = 0; i < kValues; ++i) c.push(static_cast<float>(i));
    c.settle();
    benchmark::DoNotOptimize(c.last());
}

void BM_SumChain(benchmark::State& state) {
    SumChain c;
    if (c.head < 0) {
        state.SkipWithError(c.error.c_str());
        return;
    }
    for (auto _ : state) pushAll(c);
    state.counters["ns_per_hop"] = benchmark::Counter(double(state.iterations()) * kValues * kChain,
                                                      benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_SumChain)->Unit(benchmark::kMillisecond);

void BM_PlainVirtualChain(benchmark::State& state) {
    PlainChain c;
    for (auto _ : state) pushAll(c);
    state.counters["ns_per_hop"] = benchmark::Counter(double(state.iterations()) * kValues * kChain,
                                                      benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_PlainVirtualChain)->Unit(benchmark::kMillisecond);

// The best of a few runs of pushing every value through the chain, in seconds.
template <class Chain>
double bestOf(Chain& c, int runs) {
    double best = 1e30;
    for (int r = 0; r < runs; ++r) {
        const auto t0 = std::chrono::steady_clock::now();
        pushAll(c);
        best = std::min(best, std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
    }
    return best;
}

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();

    SumChain sums;
    if (sums.head < 0) {
        std::fprintf(stderr, "sum chain: %s\n", sums.error.c_str());
        return 1;
    }
    PlainChain plain;
    const double s = bestOf(sums, 3), p = bestOf(plain, 3);
    std::printf("chain of %d sums, %d values: %.1f ms; plain virtual calls: %.1f ms; ratio %.1fx (goal <= 4x)\n",
                kChain, kValues, s * 1e3, p * 1e3, s / p);
    std::printf("last value: sums %.1f, plain %.1f\n", sums.last(), plain.last());
    return 0;
}
