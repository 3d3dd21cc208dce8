// One block tick of the STA/LTA detector on three 1000 Hz channels, through
// its plugin on a stand of the bench's own: the three blocks of 500 samples
// read, band-filtered in double precision, fed to the trigger, their
// amplitude computed and written into the detector's virtual channel.
// Goal: under 1 ms, so that a backlog caught up at 25 blocks a second takes
// under 3 % of a core.
#include <benchmark/benchmark.h>

#include <QApplication>

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "framework/protocol.h"
#include "framework/testing/harness.h"
#include "framework/testing/standhost.h"
#include "platform/dataserver/session.h"
#include "platform/win/window.h"

namespace {

constexpr double kRate = 1000.0;
constexpr int kChunk = 20000;  // samples written at a time: 40 blocks

const char* kStand = R"xml(<stand configuration="7" buffer-size="200000">
  <device type="16" number="0" name="OrvM3 1001" serial="0x1001">
    <channel name="Фон" unit="В" frequency="1000"><sine frequency="1" amplitude="1"/></channel>
  </device>
</stand>)xml";

// The detector reading three channels the bench writes.
struct Rig {
    orv::testing::StandHost host{kStand};
    std::vector<std::unique_ptr<orv::dataserver::Session>> writers;
    std::unique_ptr<orv::testing::ComponentBench> bench;
    long next = 0;
    std::string error;

    Rig() {
        for (const char* name : {"X", "Y", "Z"}) {
            auto s = host.stand().openSession();
            if (s->connect() != 0 || s->createVirtualChannel(1) != 0 ||
                s->setVirtualChannelInfo(0, name, "м/с²", static_cast<float>(kRate), 10, -10, 1) != 0)
                error = "the stand refuses a channel";
            writers.push_back(std::move(s));
        }
        bench = std::make_unique<orv::testing::ComponentBench>("ORVDetectorSTA_LTA");
        if (!host.ok() || !bench->ok()) {
            error = host.error() + bench->error();
            return;
        }
        host.serve(*bench);
        host.pushLists();
        for (int pin = 1; pin <= 3; ++pin) bench->feed(pin, orv::proto::OUT_POLYSIGNAL, orv::proto::VALUE_TEXT);
        bench->pushText(1, "X");
        bench->pushText(2, "Y");
        bench->pushText(3, "Z");
        bench->run();
        host.advance(20);
    }
    // The next chunk of each channel: a 5 Hz wave over a little noise.
    void write() {
        std::vector<float> samples(kChunk);
        for (std::size_t c = 0; c < writers.size(); ++c) {
            for (int i = 0; i < kChunk; ++i) {
                const double t = static_cast<double>(next + i) / kRate;
                samples[static_cast<std::size_t>(i)] =
                    static_cast<float>(std::sin(2 * M_PI * 5 * t + static_cast<double>(c)) + 0.01 * std::sin(977.0 * t));
            }
            writers[c]->putData(0, static_cast<double>(next + kChunk - 1) / kRate, kChunk, samples.data());
        }
        next += kChunk;
    }
    void tick() { orv::win::SendMessage(bench->control()->handle(), orv::win::WM_TIMER, 1, 0); }
};

void BlockTick(benchmark::State& state) {
    Rig rig;
    if (!rig.error.empty()) {
        state.SkipWithError(rig.error.c_str());
        return;
    }
    int left = 0;
    for (auto _ : state) {
        if (left == 0) {
            state.PauseTiming();
            rig.write();
            left = kChunk / 500 - 1;  // one block stays unread: the clock stays behind the data
            state.ResumeTiming();
        }
        rig.tick();
        --left;
    }
}
BENCHMARK(BlockTick)->Unit(benchmark::kMicrosecond);

// The best mean of a tick over several runs of 39 ticks.
double BestTickMs() {
    Rig rig;
    if (!rig.error.empty()) return -1;
    double best = 1e300;
    for (int run = 0; run < 20; ++run) {
        rig.write();
        const auto start = std::chrono::steady_clock::now();
        for (int i = 0; i < kChunk / 500 - 1; ++i) rig.tick();
        const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        best = std::min(best, ms / (kChunk / 500 - 1));
    }
    return best;
}

}  // namespace

int main(int argc, char** argv) {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    setenv("CORVANE_COMPONENT_DIR", COMPONENT_DIR, 0);
    // Registrations go to a store of the bench's own, never the user's.
    const std::string store = "/tmp/stalta_tick_bench." + std::to_string(getpid()) + ".reg";
    setenv("CORVANE_SETTINGS", store.c_str(), 0);
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    const double tick = BestTickMs();
    std::printf("\nblock tick, three 1000 Hz channels (500 samples each): %.3f ms; ratio to the goal of 1 ms: %.2f "
                "(goal: at most 1)\n",
                tick, tick / 1.0);
    std::remove(store.c_str());
    return tick >= 0 ? 0 : 1;
}
