// 100 timers (period 1 s, switched on) and 100 time delays (1 s, fed a value
// every 100 ms, so always armed) run in a project that runs, on the real
// clock, for 60 s (or the seconds given as the first argument). Prints the
// process's CPU time over that wall time as a share of one core; the goal is
// under 5 %.

#include <QApplication>
#include <QTimer>

#include <dlfcn.h>
#include <time.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "framework/testing/harness.h"

using namespace orv::proto;

namespace {

// Measures what many idle-looking blocks cost while a project runs. Each timer is linked to a sink
// probe, and each delay sits between a feeder probe and a sink probe. A Qt timer drives all
// feeders from the event loop, and CPU and wall clocks are read just before and after that loop.
// Registration has to succeed before any block is added to the page.
constexpr int kTimers = 100;
constexpr int kDelays = 100;

// Covers all threads of the process, so work on the libraries' poll threads is counted too.
double cpuSeconds() {
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) / 1e9;
}

orv::com::Ref<orv::testing::Probe> probe(int direction, int pinType, int valueType) {
    return orv::com::makeRef<orv::testing::Probe>(std::vector<orv::testing::Probe::PinSpec>{{direction, pinType, valueType}});
}

}  // namespace

int main(int argc, char** argv) {
    const auto settings = std::filesystem::temp_directory_path() / "corvane-timer-delay-bench.reg";
    // The final 0 keeps a value already set in the environment. Both variables are set before
    // QApplication is constructed, since Qt picks its platform plugin there.
    setenv("CORVANE_SETTINGS", settings.c_str(), 0);
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication app(argc, argv);
    // An argument that is not a number becomes 0 and ends the run almost at once.
    const double seconds = argc > 1 ? std::atof(argv[1]) : 60.0;

    void* srv = dlopen(SRV_LIBRARY, RTLD_NOW);
    auto registerSrv = srv ? reinterpret_cast<orv::com::HRESULT (*)()>(dlsym(srv, "DllRegisterServer")) : nullptr;
    if (!registerSrv || registerSrv() != orv::com::S_OK) {
        std::fprintf(stderr, "cannot register the Server control\n");
        return 1;
    }
    std::string error;
    const std::string timer = orv::testing::registerComponentLibrary("OrvTimer", CORVANE_COMPONENT_DIR, &error);
    const std::string delay = orv::testing::registerComponentLibrary("OrvTimeDelay", CORVANE_COMPONENT_DIR, &error);
    if (timer.empty() || delay.empty()) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 1;
    }

    orv::testing::TestContainer page;
    // Raw pointers used after the local Refs are gone, so they rely on the page keeping the probes
    // alive.
    std::vector<orv::testing::Probe*> feeders, sinks;
    for (int i = 0; i < kTimers; ++i) {
        const int t = page.add(timer, &error);
        if (t < 0) return std::fprintf(stderr, "%s\n", error.c_str()), 1;
        page.control(t)->putProperty(page.control(t)->idOfName("status"), orv::com::Variant(std::int32_t(1)));
        auto sink = probe(PIN_INPUT, IN_SIGNAL, VALUE_FLOAT);
        sinks.push_back(sink.get());
        // Pin 3 is the timer's elapsed time output, which yields one float per period.
        page.link(t, 3, page.add(orv::com::Ref<COleControl>(sink.get())), 1);
    }
    for (int i = 0; i < kDelays; ++i) {
        const int d = page.add(delay, &error);
        if (d < 0) return std::fprintf(stderr, "%s\n", error.c_str()), 1;
        auto feeder = probe(PIN_OUTPUT, OUT_SIGNAL, VALUE_FLOAT);
        feeders.push_back(feeder.get());
        page.link(page.add(orv::com::Ref<COleControl>(feeder.get())), 1, d, 1);
        auto sink = probe(PIN_INPUT, IN_SIGNAL, VALUE_FLOAT);
        sinks.push_back(sink.get());
        page.link(d, 2, page.add(orv::com::Ref<COleControl>(sink.get())), 1);
    }
    page.setRunMode(true);

    QTimer feed;
    float value = 0.0f;
    QObject::connect(&feed, &QTimer::timeout, [&] {
        value += 1.0f;
        // One value per delay on each tick: 10 ticks a second for 60 s make about 600 rounds, or
        // 60000 sends over 100 delays.
        for (auto* f : feeders) f->SendValueToLinks(1, "", COrvBasicOle::FloatBits(value), VALUE_FLOAT);
    });
    feed.start(100);
    QTimer::singleShot(static_cast<int>(seconds * 1000), &app, &QApplication::quit);

    // Both clocks start after the set-up, so creating and linking the blocks is not charged to the
    // result.
    const auto wall0 = std::chrono::steady_clock::now();
    const double cpu0 = cpuSeconds();
    app.exec();
    const double cpu = cpuSeconds() - cpu0;
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - wall0).count();

    std::size_t received = 0;
    // Sums timer and delay sinks together, before run mode is switched off.
    for (auto* s : sinks) received += s->received.size();
    page.setRunMode(false);
    // For example, 1.5 s of CPU over 60 s of wall time prints 2.50 %. The goal is only printed:
    // missing it does not change the exit code.
    std::printf("%d timers and %d delays for %.1f s: %zu values delivered; CPU %.3f s = %.2f %% of one core (goal < 5 %%)\n",
                kTimers, kDelays, wall, received, cpu, 100.0 * cpu / wall);
    return 0;
}
