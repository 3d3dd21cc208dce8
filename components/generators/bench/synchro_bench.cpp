// The synchronous generator's run start with twenty generators in use, on a
// stand served to its page: the program started and every slot's record
// handed to the Unit control. "unit_calls" is the calls one start makes.
#include <benchmark/benchmark.h>

#include <QApplication>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "framework/protocol.h"
#include "framework/testing/harness.h"
#include "framework/testing/standhost.h"
#include "platform/win/window.h"

namespace {

const char* kStand = R"xml(<stand configuration="7" buffer-size="300000">
  <device type="16" number="0" name="OrvM3 1001" serial="0x1001">
    <channel name="Генератор 1" unit="В" frequency="25000" kind="dac"><constant value="0"/></channel>
    <channel name="Генератор 2" unit="В" frequency="25000" kind="dac"><constant value="0"/></channel>
  </device>
</stand>)xml";

void RunStart(benchmark::State& state) {
    orv::testing::StandHost host(kStand);
    orv::testing::ComponentBench bench("ORVSynchroGenerator");
    if (!host.ok() || !bench.ok()) {
        state.SkipWithError((host.error() + bench.error()).c_str());
        return;
    }
    host.serve(bench);
    bench.put("Quantity", orv::com::Variant(std::int32_t(20)));
    const auto window = bench.control()->handle();
    std::size_t calls = 0;
    for (auto _ : state) {
        orv::win::SendMessage(window, orv::proto::WM_ORV_RUN_MODE, 1, 0);
        state.PauseTiming();
        calls = orv::testing::StandHost::unitLog(bench.control()).size();
        orv::win::SendMessage(window, orv::proto::WM_ORV_RUN_MODE, 0, 0);
        orv::testing::StandHost::clearUnitLog(bench.control());
        state.ResumeTiming();
    }
    state.counters["unit_calls"] = static_cast<double>(calls);
}

}  // namespace

BENCHMARK(RunStart)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    setenv("CORVANE_COMPONENT_DIR", COMPONENT_DIR, 0);
    // Registrations go to a store of the bench's own, never the user's.
    const std::string store = "/tmp/generators_synchro_bench." + std::to_string(getpid()) + ".reg";
    setenv("CORVANE_SETTINGS", store.c_str(), 0);
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::remove(store.c_str());
    return 0;
}
