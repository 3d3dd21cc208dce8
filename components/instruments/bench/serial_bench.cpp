// The block layer of the instrument drivers against a simulated instrument:
//   - the reader's processor time while the line is idle, for 10 s (or the
//     seconds given as the first argument): goal under 0.1 % of a core;
//   - the time from a reply's last byte leaving the instrument to its
//     WM_ORV_SERIAL_DATA reaching the owner's handler: goal 20 to 30 ms (the
//     reader gathers for 20 ms so that a reply comes in one piece);
//   - Close while the reader waits for a byte: goal under 50 ms.
// Figures are printed beside their goals; the program is not a test.
#include <time.h>

#include <QCoreApplication>
#include <QEventLoop>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <thread>
#include <vector>

#include "components/instruments/common/serialportlayer.h"
#include "framework/protocol.h"
#include "platform/registry/store.h"
#include "platform/serial/testing/ptyinstrument.h"
#include "platform/win/window.h"

using orv::serial::testing::PtyInstrument;
using Clock = std::chrono::steady_clock;
using Ms = std::chrono::duration<double, std::milli>;

namespace {

double ProcessCpuSeconds() {
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) * 1e-9;
}

class BenchOwner : public orv::win::Window {
public:
    explicit BenchOwner(SerialPort& port) : port_(port) {
        create(0, {0, 0, 10, 10}, 1);
        port.SetOwner(handle());
    }
    ~BenchOwner() override { destroy(); }
    orv::win::LRESULT defaultHandler(orv::win::UINT message, orv::win::WPARAM w, orv::win::LPARAM l) override {
        if (message != orv::proto::WM_ORV_SERIAL_DATA) return Window::defaultHandler(message, w, l);
        bytes += port_.TakeData(l);
        last = Clock::now();
        return 0;
    }
    std::string bytes;
    Clock::time_point last;

private:
    SerialPort& port_;
};

double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

double Percentile(std::vector<double> v, double p) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[std::min(v.size() - 1, std::size_t(double(v.size()) * p))];
}

}  // namespace

int main(int argc, char** argv) {
    char settings[] = "/tmp/corvane-serial-bench-XXXXXX";
    const std::string folder = mkdtemp(settings);
    setenv("CORVANE_SETTINGS", (folder + "/settings.reg").c_str(), 1);
    QCoreApplication app(argc, argv);
    const double idleSeconds = argc > 1 ? std::max(1.0, std::atof(argv[1])) : 10.0;

    PtyInstrument instrument(*orv::serial::testing::ParseScript("on \"Q\" reply \"+1.234567E+00\\r\\n\""));
    orv::registry::Profile().writeString("Ports", "COM1", instrument.SlaveName());
    SerialPort port;
    BenchOwner owner(port);
    port.SetPortNumber(1);
    if (port.Open() != 0 || port.StartReader() != 0) {
        std::fprintf(stderr, "the simulated instrument's line does not open\n");
        return 1;
    }

    // Idle: nothing on the line.
    const double cpu0 = ProcessCpuSeconds();
    const auto wall0 = Clock::now();
    std::this_thread::sleep_for(std::chrono::duration<double>(idleSeconds));
    const double idle = (ProcessCpuSeconds() - cpu0) / std::chrono::duration<double>(Clock::now() - wall0).count();
    std::printf("reader idle for %.0f s: %.4f %% of a core (goal under 0.1 %%)\n", idleSeconds, idle * 100);

    // Reply to message.
    std::vector<double> latencies;
    for (int round = 0; round < 60; ++round) {
        const std::size_t sentBefore = instrument.Sent().size();
        owner.bytes.clear();
        port.Write("Q\r");
        const auto until = Clock::now() + std::chrono::seconds(5);
        while (owner.bytes.size() < 15 && Clock::now() < until)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
        const auto sent = instrument.Sent();
        if (owner.bytes.size() < 15 || sent.size() <= sentBefore) {
            std::fprintf(stderr, "round %d: no reply\n", round);
            return 1;
        }
        if (round >= 10) latencies.push_back(Ms(owner.last - sent.back().at).count());
    }
    std::printf("reply's last byte to the owner's message: median %.1f ms, 90th percentile %.1f ms (goal 20 to 30 ms)\n",
                Median(latencies), Percentile(latencies, 0.9));

    // Close under a waiting reader.
    std::vector<double> closes;
    for (int round = 0; round < 20; ++round) {
        if (!port.IsOpen() && (port.Open() != 0 || port.StartReader() != 0)) return 1;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        const auto start = Clock::now();
        port.Close();
        closes.push_back(Ms(Clock::now() - start).count());
    }
    std::printf("Close under a waiting reader: median %.2f ms, worst %.2f ms (goal under 50 ms)\n", Median(closes),
                *std::max_element(closes.begin(), closes.end()));
    std::filesystem::remove_all(folder);
    return 0;
}
