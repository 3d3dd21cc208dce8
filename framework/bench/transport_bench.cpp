// Value transport: a scalar through a chain of linked components, compared
// with the same number of plain virtual calls (the ratio is printed at the
// end; the goal is at most 3); an array fanned out to peers.

#include <benchmark/benchmark.h>

#include <QApplication>

#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "framework/testing/testcontainer.h"
#include "platform/win/window.h"

using namespace orv::proto;

namespace {

// Receives a value and passes it on, as the simplest real block does.
class Hop : public COrvBasicOle {
    ORV_DECLARE_MESSAGE_MAP()
public:
    LRESULT OnCreate(WPARAM, LPARAM lParam) {
        return OnCreateBase(reinterpret_cast<const orv::win::CreateParams*>(lParam), "Hop");
    }
    std::int32_t RefreshData(std::int32_t, std::int32_t, const std::string& text, std::int32_t value,
                             std::int32_t valueType) override {
        last = value;
        SendValueToLinks(2, text, value, valueType);
        return 0;
    }
    std::int32_t RefreshData2(std::int32_t, std::int32_t, const std::string&, orv::com::IntPtr data, std::int32_t count,
                              std::int32_t) override {
        seen += count;
        lastData = orv::com::fromIntPtr<const float>(data);
        return 0;
    }
    std::int32_t last = 0;
    std::int64_t seen = 0;
    const float* lastData = nullptr;
};

ORV_BEGIN_MESSAGE_MAP(Hop, COrvBasicOle)
ORV_ON_MESSAGE(orv::win::WM_CREATE, &Hop::OnCreate)
ORV_END_MESSAGE_MAP()

orv::com::Ref<Hop> makeHop() {
    auto h = orv::com::makeRef<Hop>();
    h->AddContactPin(1, "in", "", 0, 0.5f, PIN_INPUT, IN_SIGNAL, VALUE_FLOAT, false, false);
    h->AddContactPin(2, "out", "", 1, 0.5f, PIN_OUTPUT, OUT_SIGNAL, VALUE_FLOAT, false, false);
    return h;
}

struct Plain {
    virtual ~Plain() = default;
    virtual void take(std::int32_t v) {
        last = v;
        if (next) next->take(v);
    }
    Plain* next = nullptr;
    std::int32_t last = 0;
};

constexpr int kChain = 1000;

void BM_ChainOfLinkedComponents(benchmark::State& state) {
    orv::testing::TestContainer page;
    std::vector<orv::com::Ref<Hop>> hops;
    const int length = int(state.range(0));
    for (int i = 0; i < length; ++i) {
        hops.push_back(makeHop());
        page.add(orv::com::Ref<COleControl>(hops.back().get()));
    }
    for (int i = 0; i + 1 < length; ++i) page.link(i, 2, i + 1, 1);
    std::int32_t v = 0;
    for (auto _ : state) {
        hops[0]->SendValueToLinks(2, "", ++v, VALUE_INT);
        // Past the transport's depth the rest of the chain waits for the
        // event loop: a value has not arrived until the last one has it.
        while (hops.back()->last != v) orv::win::processPostedMessages();
        benchmark::DoNotOptimize(hops.back()->last);
    }
    state.counters["ns_per_hop"] = benchmark::Counter(double(state.iterations()) * (length - 1),
                                                      benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
// The chain of 1000 is the measure; the chain of 10 stays in the caches and
// shows the cost of the calls alone.
BENCHMARK(BM_ChainOfLinkedComponents)->Arg(10)->Arg(kChain)->Unit(benchmark::kMicrosecond);

void BM_ChainOfVirtualCalls(benchmark::State& state) {
    std::vector<std::unique_ptr<Plain>> chain;
    for (int i = 0; i < kChain; ++i) chain.push_back(std::make_unique<Plain>());
    for (int i = 0; i + 1 < kChain; ++i) chain[i]->next = chain[i + 1].get();
    std::int32_t v = 0;
    for (auto _ : state) {
        chain[0]->take(++v);
        benchmark::DoNotOptimize(chain.back()->last);
    }
}
BENCHMARK(BM_ChainOfVirtualCalls)->Unit(benchmark::kMicrosecond);

// 500000 floats to 10 peers: each peer gets the sender's own buffer, no copy.
void BM_ArrayFanOut(benchmark::State& state) {
    orv::testing::TestContainer page;
    std::vector<orv::com::Ref<Hop>> hops;
    for (int i = 0; i < 11; ++i) {
        hops.push_back(makeHop());
        page.add(orv::com::Ref<COleControl>(hops.back().get()));
    }
    for (int i = 1; i < 11; ++i) page.link(0, 2, i, 1);
    std::vector<float> data(kMaxArrayCount, 1.0f);
    for (auto _ : state) {
        hops[0]->SendArrayToLinks(2, "", data.data(), kMaxArrayCount, VALUE_FLOAT_ARRAY);
        benchmark::DoNotOptimize(hops[10]->lastData);
    }
    if (hops[10]->lastData != data.data()) state.SkipWithError("a peer got a copy, not the sender's buffer");
}
BENCHMARK(BM_ArrayFanOut)->Unit(benchmark::kMicrosecond);

// Prints the usual table and keeps each run's time per iteration.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs)
            if (run.run_type == Run::RT_Iteration && !run.error_occurred) times[run.benchmark_name()] = run.GetAdjustedRealTime();
    }
    std::map<std::string, double> times;
};

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    const std::string chain = "BM_ChainOfLinkedComponents/" + std::to_string(kChain);
    const double linked = reporter.times[chain], plain = reporter.times["BM_ChainOfVirtualCalls"];
    if (linked > 0 && plain > 0)
        std::printf("chain of %d linked components: %.2fx the plain virtual calls (goal <= 3x)\n", kChain, linked / plain);
    return 0;
}
