#pragma once
// What the tests of the polling drivers share: their simulators' scripts,
// the requests an instrument received with their times, the process's holds
// on a line, and an event log of the test's own.

#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

#include "components/instruments/tests/instrumentstest.h"
#include "framework/eventlog.h"
#include "platform/serial/testing/script.h"

namespace drivertest {

using namespace instruments_test;
using orv::serial::testing::ParseScript;
using orv::serial::testing::Script;

// A script of components/instruments/simulators, as corvane-ptysim reads it.
inline Script SimulatorScript(const std::string& name) {
    std::string error;
    auto script = ParseScript(SimulatorText(name), &error);
    EXPECT_TRUE(script) << name << ": " << error;
    return script ? *script : Script{};
}

// A script of one line per rule, for a test's own instrument.
inline Script ScriptOf(const std::string& text) {
    std::string error;
    auto script = ParseScript(text, &error);
    EXPECT_TRUE(script) << error;
    return script ? *script : Script{};
}

// A request with the time its line end arrived, in ms after t0.
struct TimedRequest {
    std::string text;
    double ms;
};

inline std::vector<TimedRequest> TimedRequests(const PtyInstrument& instrument,
                                               std::chrono::steady_clock::time_point t0) {
    std::vector<TimedRequest> out;
    std::string line;
    for (const PtyInstrument::Chunk& c : instrument.Received())
        for (char ch : c.bytes) {
            if (ch != '\n') {
                line.push_back(ch);
                continue;
            }
            out.push_back({line, std::chrono::duration<double, std::milli>(c.at - t0).count()});
            line.clear();
        }
    return out;
}

inline std::vector<std::string> Texts(const std::vector<TimedRequest>& requests) {
    std::vector<std::string> out;
    for (const TimedRequest& r : requests) out.push_back(r.text);
    return out;
}

// How many descriptors of the process hold the device open.
inline int HoldsOn(const std::string& device) {
    int n = 0;
    std::error_code ec;
    for (const auto& e : std::filesystem::directory_iterator("/proc/self/fd", ec)) {
        std::error_code le;
        if (std::filesystem::read_symlink(e.path(), le) == device) ++n;
    }
    return n;
}

}  // namespace drivertest
