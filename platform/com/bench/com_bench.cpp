// Invoke of RefreshData (id 227) through the dispatch table against a direct
// virtual call of the same member; prints the ratio (goal: at most 10).
//
// Both sides end in the same out-of-line member body with the same argument
// values. The direct side makes a real virtual call: there are two receiver
// classes, the object is chosen at run time and hidden from the optimiser, and
// the body may not be inlined, so the compiler can neither devirtualise nor
// elide the call. The invoke side goes through Dispatch::invoke with the
// arguments in Variants, as a peer does: member lookup by id, argument checks
// and conversion, the call and the result stored in a Variant.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>

#include "platform/com/dispatch.h"

using namespace orv::com;

namespace {

class Receiver : public Dispatch {
    ORV_DECLARE_DISPATCH_MAP()
public:
    [[gnu::noinline]] virtual std::int32_t RefreshData(std::int32_t sender, std::int32_t pin, const std::string& text,
                                                       std::int32_t value, std::int32_t type) {
        sum += sender + pin + value + type + static_cast<std::int32_t>(text.size());
        return 0;
    }
    std::int64_t sum = 0;
};

// A second override, so that a Receiver* may point at either class.
class OtherReceiver : public Receiver {
public:
    [[gnu::noinline]] std::int32_t RefreshData(std::int32_t sender, std::int32_t pin, const std::string& text,
                                               std::int32_t value, std::int32_t type) override {
        sum -= sender + pin + value + type + static_cast<std::int32_t>(text.size());
        return 1;
    }
};

ORV_BEGIN_DISPATCH_MAP(Receiver, Dispatch)
    ORV_DISP_METHOD(206, "CompWidth", RefreshData)
    ORV_DISP_METHOD(210, "Caption", RefreshData)
    ORV_DISP_METHOD(225, "GetMethodsDisp", RefreshData)
    ORV_DISP_METHOD(227, "RefreshData", RefreshData)
    ORV_DISP_METHOD(228, "connectionInfo", RefreshData)
    ORV_DISP_METHOD(244, "RefreshData2", RefreshData)
    ORV_DISP_METHOD(251, "GetUncertainData", RefreshData)
ORV_END_DISPATCH_MAP()

// The receiver the benchmarks call; the other class exists only so that the
// call site sees two possible targets.
Receiver* makeReceiver(bool other = false) {
    static Ref<Receiver> r = makeRef<Receiver>();
    static Ref<Receiver> o = makeRef<OtherReceiver>();
    return other ? o.get() : r.get();
}

void BM_DirectVirtualCall(benchmark::State& state) {
    bool other = false;
    benchmark::DoNotOptimize(other);
    Receiver* r = makeReceiver(other);
    benchmark::DoNotOptimize(r);
    const std::string text = "v";
    for (auto _ : state) {
        std::int32_t result = r->RefreshData(34001, 1, text, 0x3F800000, 1);
        benchmark::DoNotOptimize(result);
    }
}
BENCHMARK(BM_DirectVirtualCall);

void BM_InvokeRefreshData(benchmark::State& state) {
    Dispatch* r = makeReceiver();
    benchmark::DoNotOptimize(r);
    const Variant args[] = {Variant(34001), Variant(1), Variant("v"), Variant(0x3F800000), Variant(1)};
    Variant result;
    for (auto _ : state) {
        HRESULT h = r->invoke(227, DISPATCH_METHOD, args, &result);
        benchmark::DoNotOptimize(h);
    }
}
BENCHMARK(BM_InvokeRefreshData);

class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const auto& run : runs) times[run.benchmark_name()] = run.GetAdjustedRealTime();
        ConsoleReporter::ReportRuns(runs);
    }
    std::map<std::string, double> times;
};

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const double direct = reporter.times["BM_DirectVirtualCall"];
    const double invoke = reporter.times["BM_InvokeRefreshData"];
    if (direct > 0 && invoke > 0)
        std::printf("invoke of id 227 / direct virtual call = %.1fx (goal: at most 10x)\n", invoke / direct);
    benchmark::Shutdown();
    return 0;
}
