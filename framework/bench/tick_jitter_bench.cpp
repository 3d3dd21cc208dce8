// Tick jitter of a library's server poll thread with 1000 registered windows:
// the time between two WM_ORV_TICK messages of a window, as the window
// receives them on the UI thread, over a bounded run (10 s unless
// --seconds=N is given). Printed, not checked: the goals are a mean interval of
// 20.0 ms and a p99 jitter below 2 ms.

#include <QApplication>
#include <QEventLoop>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "framework/ticks.h"
#include "platform/win/window.h"

namespace {

using Clock = std::chrono::steady_clock;

class Receiver : public orv::win::Window {
public:
    std::vector<Clock::time_point> ticks;
    orv::win::LRESULT defaultHandler(orv::win::UINT message, orv::win::WPARAM w, orv::win::LPARAM l) override {
        if (message == orv::proto::WM_ORV_TICK && w == handle()) {
            ticks.push_back(Clock::now());
            return 0;
        }
        return Window::defaultHandler(message, w, l);
    }
};

double percentile(std::vector<double> v, double p) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    const auto i = static_cast<std::size_t>(std::ceil(p / 100.0 * static_cast<double>(v.size()))) - 1;
    return v[std::min(i, v.size() - 1)];
}

}  // namespace

int main(int argc, char** argv) {
    int seconds = 10;
    constexpr int kWindows = 1000;
    for (int i = 1; i < argc; ++i)
        if (std::strncmp(argv[i], "--seconds=", 10) == 0) seconds = std::max(1, std::atoi(argv[i] + 10));
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);

    ModuleState module;
    std::vector<std::unique_ptr<Receiver>> windows;
    for (int i = 0; i < kWindows; ++i) {
        windows.push_back(std::make_unique<Receiver>());
        windows.back()->create(0, {0, 0, 1, 1}, 0);
        RegisterTickWindow(module, windows.back()->handle());
    }
    QEventLoop loop;
    QTimer::singleShot(seconds * 1000, &loop, &QEventLoop::quit);
    loop.exec();
    for (auto& w : windows) UnregisterTickWindow(module, w->handle());
    orv::ticks::EndModuleTicks(module);

    std::vector<double> intervals;
    for (const auto& w : windows)
        for (std::size_t i = 1; i < w->ticks.size(); ++i)
            intervals.push_back(std::chrono::duration<double, std::milli>(w->ticks[i] - w->ticks[i - 1]).count());
    const double median = percentile(intervals, 50);
    std::vector<double> jitter;
    jitter.reserve(intervals.size());
    for (double d : intervals) jitter.push_back(std::abs(d - median));

    std::printf("tick jitter: %d windows, %d s, %zu intervals\n", kWindows, seconds, intervals.size());
    double sum = 0;
    for (double d : intervals) sum += d;
    const double mean = intervals.empty() ? 0 : sum / static_cast<double>(intervals.size());
    std::printf("  interval ms: mean %.3f  p50 %.3f  p99 %.3f  max %.3f  (goal 20.0 ± 0.1)\n", mean, median,
                percentile(intervals, 99), percentile(intervals, 100));
    std::printf("  jitter ms (|interval - median|): p50 %.3f  p99 %.3f  max %.3f  (goal p99 < 2 ms)\n",
                percentile(jitter, 50), percentile(jitter, 99), percentile(jitter, 100));
    return 0;
}
