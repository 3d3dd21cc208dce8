// The generic device's ScanDevices through its load pin, on the shipped
// stand: the time of one scan and the opens it makes. Prints
// "scan_ms <x> (goal: under 50)".
#include <QApplication>

#include <chrono>
#include <cstdio>
#include <cstdlib>

#include "framework/testing/harness.h"
#include "framework/testing/standhost.h"
#include "platform/daqlib/simulator.h"

int main(int argc, char** argv) {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication app(argc, argv);
    orv::testing::StandHost host;
    if (!host.ok()) {
        std::fprintf(stderr, "%s\n", host.error().c_str());
        return 1;
    }
    orv::testing::ComponentBench bench("OrvDevice");
    if (!bench.ok()) {
        std::fprintf(stderr, "%s\n", bench.error().c_str());
        return 1;
    }
    host.serve(bench);
    bench.feed(5, orv::proto::OUT_BOOL, orv::proto::VALUE_INT);
    const int scans = argc > 1 ? std::atoi(argv[1]) : 50;
    orv::daqlib::resetCounts();
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < scans; ++i) bench.pushInt(5, 1);
    const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    std::printf("scans %d, opens per scan %d\nscan_ms %.3f (goal: under 50)\n", scans,
                orv::daqlib::calls("DqOpen") / scans, ms / scans);
    return 0;
}
