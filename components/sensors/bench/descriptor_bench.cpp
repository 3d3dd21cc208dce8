// What one descriptor read allocates: the answer of a strain-gauge module
// (device, own, two channels, calibration and settings records) parsed into
// a set, as the components do after every read. The figure to beat is the
// 50000 bytes that each record item once reserved for its payload.
#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdlib>
#include <new>
#include <vector>

#include "components/sensors/common/descriptor.h"

namespace {

std::atomic<std::uint64_t> g_bytes{0};

}  // namespace

void* operator new(std::size_t n) {
    g_bytes.fetch_add(n, std::memory_order_relaxed);
    if (void* p = std::malloc(n ? n : 1)) return p;
    throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }

namespace {

using namespace orv::sensors;

void Record(std::vector<std::uint8_t>& out, int type, int length) {
    const std::size_t at = out.size();
    out.resize(at + std::size_t(length), 0x5A);
    PutU32(&out[at], MakeRecordHeader(type, length));
}

void BM_DescriptorRead(benchmark::State& state) {
    std::vector<std::uint8_t> first, second;
    for (auto* s : {&first, &second}) {
        Record(*s, kRecordDevice, 32);
        if (s == &first) Record(*s, 0x001, 12);
        Record(*s, kRecordChannel, 56);
        Record(*s, kRecordChannel, 56);
        Record(*s, kRecordCalibration, 28);
        Record(*s, kRecordStrainGauge, 44);
    }
    ModuleDescriptorSet set;
    std::uint64_t reads = 0;
    const std::uint64_t before = g_bytes.load();
    for (auto _ : state) {
        set.Parse(first.data(), std::int32_t(first.size()), second.data(), std::int32_t(second.size()));
        benchmark::DoNotOptimize(set.first.data());
        ++reads;
    }
    const double perRead = double(g_bytes.load() - before) / double(reads ? reads : 1);
    const double items = double(set.first.size() + set.second.size());
    state.counters["bytes_per_read"] = perRead;
    state.counters["bytes_per_record_item"] = perRead / items;
    state.counters["goal_ratio"] = (perRead / items) / 50000.0;  // below 1 meets the goal
}
BENCHMARK(BM_DescriptorRead);

}  // namespace

BENCHMARK_MAIN();
