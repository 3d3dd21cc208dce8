// Block reads of 100000 samples from the simulated stand, against memcpy of
// the same 400000 bytes. Prints the ratio (goal: at most 2).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "platform/dataserver/stand.h"

using namespace orv::dataserver;

namespace {

// Four seconds of signal at the channel's 25000 Hz.
constexpr int kCount = 100000;

// The buffer of 262144 samples holds about 10.5 s at 25000 Hz. The clock is manual and stays at
// 100 s, so no time passes on the stand between reads.
std::shared_ptr<Stand> makeStand() {
    std::string error;
    auto config = parseStandConfig(R"(<stand buffer-size="262144"><device type="16" number="0" serial="1">
        <channel name="Синус" frequency="25000"><sine frequency="1000" amplitude="1"/></channel>
      </device></stand>)", &error);
    return Stand::create(*config, std::make_shared<ManualClock>(100.0));
}

void BM_GetData(benchmark::State& state) {
    auto stand = makeStand();
    auto session = stand->openSession();
    session->connect();
    std::vector<float> out(kCount);
    // Ends spread over the retention window, so half the reads cross the ring's end.
    double time = 100.0;
    session->getData(0, 0, time, kCount, out.data());  // acquire once
    for (auto _ : state) {
        if (session->getData(0, 0, time, kCount, out.data()) != kOk)
            state.SkipWithError("read failed");
        // These two calls make the compiler treat the output as used, so the copy cannot be
        // optimised away.
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
        // Each read ends 0.37 s, or 9250 samples, before the last one.
        time -= 0.37;
        // The earliest end is 94 s and a read spans 4 s, so reads reach back 10 s at most, within
        // the 10.5 s that the buffer holds.
        if (time < 100.0 - 6.0)
            time = 100.0;
    }
    state.SetBytesProcessed(state.iterations() * kCount * static_cast<int64_t>(sizeof(float)));
}
BENCHMARK(BM_GetData);

void BM_Memcpy(benchmark::State& state) {
    std::vector<float> in(kCount, 1.f), out(kCount);
    for (auto _ : state) {
        std::memcpy(out.data(), in.data(), kCount * sizeof(float));
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * kCount * static_cast<int64_t>(sizeof(float)));
}
BENCHMARK(BM_Memcpy);

class Recorder : public benchmark::ConsoleReporter {
public:
    // Keeps each benchmark's time per iteration by name, then passes the runs on so that the usual
    // console table still appears.
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& r : runs)
            times[r.benchmark_name()] = r.GetAdjustedRealTime();
        ConsoleReporter::ReportRuns(runs);
    }
    std::map<std::string, double> times;
};

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    Recorder recorder;
    benchmark::RunSpecifiedBenchmarks(&recorder);
    benchmark::Shutdown();
    // A benchmark filter on the command line can leave one of the two out; count looks without
    // inserting an entry, and the last test avoids a division by zero. The ratio is printed for
    // the reader and does not affect the exit status.
    if (recorder.times.count("BM_GetData") && recorder.times.count("BM_Memcpy") && recorder.times["BM_Memcpy"] > 0)
        std::printf("block read of %d samples / memcpy of the same bytes: %.2fx (goal <= 2x)\n", kCount,
                    recorder.times["BM_GetData"] / recorder.times["BM_Memcpy"]);
    return 0;
}
