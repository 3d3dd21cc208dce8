// The random number source's worker while it waits: the process's processor
// time over a few seconds of a run, as a share of one core. Prints
// "cpu_share_percent <x>" (goal: under 1).
#include <QApplication>

#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include "framework/testing/harness.h"

namespace {

// User and system time of the whole process, so the worker thread is counted together with the
// main thread.
double CpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

}  // namespace

int main(int argc, char** argv) {
    // Set before QApplication is built, which picks its platform plugin then. The final 0 leaves a
    // value already in the environment alone.
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication app(argc, argv);
    orv::testing::ComponentBench bench("ORVRandomFloat");
    if (!bench.ok()) {
        std::fprintf(stderr, "%s\n", bench.error().c_str());
        return 1;
    }
    bench.capture(2);
    bench.put("Activate", orv::com::Variant(orv::com::VariantBool::True));
    bench.run();
    const double seconds = argc > 1 ? std::atof(argv[1]) : 5.0;
    const auto start = std::chrono::steady_clock::now();
    // Read after the run has started, so start-up costs stay out of the share.
    const double cpu0 = CpuSeconds();
    while (std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() < seconds) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        // The pause keeps this loop's own processor time, which is part of the result, small.
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    // Measured again because the last pass can overrun the requested time. 0.02 s of processor
    // time over 5 s gives 0.4 percent.
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const double cpu = CpuSeconds() - cpu0;
    bench.run(false);
    std::printf("values %zu in %.1f s\ncpu_share_percent %.3f (goal: under 1)\n", bench.sent(2).size(), wall,
                100.0 * cpu / wall);
    return 0;
}
