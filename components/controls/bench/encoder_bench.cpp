// The encoder wheel following a 1 kHz channel for 10 s of the stand's clock:
// how often each thread of the process wakes up while it does. The encoder
// reads on the framework's tick, so no thread should wake more than about
// 50 times a second (no busy loop, whatever the channel's rate): the busiest
// is the pacing thread, which looks at the stand's manual clock once every
// 20 ms of real time, one look per tick. The bench's own loop moves the
// clocks every 100 ms and wakes the main thread 10 times a second for that.

#include <QApplication>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <dirent.h>
#include <fstream>
#include <map>
#include <string>
#include <thread>
#include <unistd.h>

#include "framework/testing/standhost.h"

namespace {

const char* kStand = R"xml(<stand configuration="3" buffer-size="50000">
  <device type="16" number="4" name="OrvM3 1001" serial="0x1001" digital-lines="8">
    <channel name="Энкодер" unit="имп" frequency="1000"><sine frequency="5" amplitude="100"/></channel>
  </device>
</stand>)xml";

struct ThreadState {
    std::string name;
    long long switches = 0;
};

// Voluntary context switches of every thread of this process, by thread id.
std::map<int, ThreadState> Threads() {
    std::map<int, ThreadState> out;
    DIR* dir = opendir("/proc/self/task");
    if (!dir) return out;
    while (dirent* e = readdir(dir)) {
        const int tid = std::atoi(e->d_name);
        if (tid <= 0) continue;
        const std::string base = std::string("/proc/self/task/") + e->d_name;
        ThreadState& t = out[tid];
        std::ifstream(base + "/comm") >> t.name;
        std::ifstream status(base + "/status");
        for (std::string line; std::getline(status, line);)
            if (line.rfind("voluntary_ctxt_switches:", 0) == 0) t.switches = std::atoll(line.c_str() + 24);
    }
    closedir(dir);
    return out;
}

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    if (!std::getenv("CORVANE_SETTINGS")) setenv("CORVANE_SETTINGS", "/tmp/corvane-encoder-bench.reg", 1);
    if (!std::getenv("CORVANE_COMPONENT_DIR")) setenv("CORVANE_COMPONENT_DIR", CORVANE_COMPONENT_DIR, 1);
    QApplication app(argc, argv);
    orv::testing::StandHost host{kStand};
    orv::testing::ComponentBench bench("ORVEncoderS4E", true, CORVANE_COMPONENT_DIR);
    if (!host.ok() || !bench.ok()) {
        std::fprintf(stderr, "encoder bench: %s%s\n", host.error().c_str(), bench.error().c_str());
        return 1;
    }
    bench.capture(1);
    host.serve(bench);
    host.advance(1000);
    bench.put("Channel", std::string("Энкодер"));
    bench.run();
    host.advance(200);

    constexpr int kSeconds = 10, kStepMs = 100;
    const auto before = Threads();
    for (int i = 0; i < kSeconds * 1000 / kStepMs; ++i) {
        host.advance(kStepMs);
        std::this_thread::sleep_for(std::chrono::milliseconds(kStepMs));
    }
    const auto after = Threads();

    std::printf("encoder wheel on a 1 kHz channel, %d s: wake-ups a second per thread\n", kSeconds);
    double busiest = 0;
    const int self = static_cast<int>(::getpid());
    for (const auto& [tid, t] : after) {
        auto b = before.find(tid);
        const double rate = double(t.switches - (b != before.end() ? b->second.switches : 0)) / kSeconds;
        std::printf("  %-16s %8.1f%s\n", t.name.c_str(), rate, tid == self ? "  (the bench's loop, 10 of its own)" : "");
        if (tid != self && rate > busiest) busiest = rate;
    }
    std::printf("  busiest worker    %8.1f   (goal at most 50: one wake-up per 20 ms tick)\n", busiest);
    std::printf("  values sent       %8zu\n", bench.sent(1).size());
    return 0;
}
