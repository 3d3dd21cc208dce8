// The drivers' run cycle against an instrument that answers at once:
//   - readings a second, over 10 s (or the seconds given as the first
//     argument): goal at least 8;
//   - the time from a reply's line feed leaving the instrument to the reading
//     reaching the driver (where it goes onto pin 1): goal under 30 ms.
// Figures are printed beside their goals; the program is not a test.
#include <QCoreApplication>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <thread>
#include <vector>

#include "components/instruments/common/serialruncycle.h"
#include "framework/protocol.h"
#include "platform/registry/store.h"
#include "platform/serial/testing/ptyinstrument.h"
#include "platform/win/window.h"

using orv::serial::testing::PtyInstrument;
using Clock = std::chrono::steady_clock;
using Ms = std::chrono::duration<double, std::milli>;

namespace {

class CycleOwner : public orv::win::Window {
public:
    explicit CycleOwner(SerialPort& port) : cycle(port, "bench") {
        create(0, {0, 0, 10, 10}, 1);
        port.SetOwner(handle());
        cycle.onReading = [this](float, std::size_t) { readings.push_back(Clock::now()); };
    }
    ~CycleOwner() override {
        cycle.Stop("");
        destroy();
    }
    orv::win::LRESULT defaultHandler(orv::win::UINT message, orv::win::WPARAM w, orv::win::LPARAM l) override {
        if (message != orv::proto::WM_ORV_SERIAL_DATA) return Window::defaultHandler(message, w, l);
        cycle.OnSerialData(w, l);
        return 0;
    }
    orv::instruments::SerialRunCycle cycle;
    std::vector<Clock::time_point> readings;
};

double Percentile(std::vector<double> v, double p) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[std::min(v.size() - 1, std::size_t(double(v.size()) * p))];
}

}  // namespace

int main(int argc, char** argv) {
    char settings[] = "/tmp/corvane-runcycle-bench-XXXXXX";
    const std::string folder = mkdtemp(settings);
    setenv("CORVANE_SETTINGS", (folder + "/settings.reg").c_str(), 1);
    QCoreApplication app(argc, argv);
    const double seconds = argc > 1 ? std::max(2.0, std::atof(argv[1])) : 10.0;

    PtyInstrument instrument(
        *orv::serial::testing::ParseScript("terminator \"\\n\"\non \"READ?\" reply \"+1.234567E+00\\n\""));
    orv::registry::Profile().writeString("Ports", "COM1", instrument.SlaveName());
    SerialPort port;
    CycleOwner owner(port);
    int rate = 9600;
    owner.cycle.Start(1, rate, {{"*CLS\n", 0}});
    // Until the first reading, then the measured stretch.
    const auto limit = Clock::now() + std::chrono::seconds(10);
    while (owner.readings.empty() && Clock::now() < limit) {
        orv::win::processPostedMessages();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    const std::size_t first = owner.readings.size();
    const auto from = Clock::now();
    while (Clock::now() - from < std::chrono::duration<double>(seconds)) {
        orv::win::processPostedMessages();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    owner.cycle.Stop("");
    const double perSecond = double(owner.readings.size() - first) / seconds;

    // Each reply left the instrument in one piece; the n-th reading is the n-th reply.
    std::vector<Clock::time_point> replies;
    for (const PtyInstrument::Chunk& c : instrument.Sent())
        if (!c.bytes.empty() && c.bytes.back() == '\n') replies.push_back(c.at);
    std::vector<double> latency;
    for (std::size_t i = 0; i < std::min(replies.size(), owner.readings.size()); ++i)
        latency.push_back(Ms(owner.readings[i] - replies[i]).count());

    std::printf("readings a second:          %.2f   (goal at least 8)   %s\n", perSecond,
                perSecond >= 8 ? "met" : "MISSED");
    std::printf("line feed to pin, median:   %.1f ms (goal under 30 ms)  %s\n", Percentile(latency, 0.5),
                Percentile(latency, 0.5) < 30 ? "met" : "MISSED");
    std::printf("line feed to pin, 95th pct: %.1f ms (%zu readings)\n", Percentile(latency, 0.95), latency.size());
    std::filesystem::remove_all(folder);
    return 0;
}
