#pragma once
// What the tests of the line drivers (DS360, PSH-3610) share: a driver
// component through its plugin on COM n, served by a simulated instrument
// that plays a script (by default the one corvane-ptysim serves for it), the
// requests it received, whether the driver holds the port, and the events the
// drivers log.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <termios.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>
#include <memory>
#include <mutex>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "components/instruments/tests/instrumentstest.h"
#include "framework/eventlog.h"
#include "framework/testing/harness.h"
#include "platform/serial/testing/script.h"
#include "platform/win/clock.h"

namespace linedriver_test {

using namespace std::chrono_literals;
using instruments_test::EventCatcher;
using instruments_test::PortsEntry;
using instruments_test::PumpUntil;
using instruments_test::SimulatorText;
using instruments_test::WaitOnly;
using orv::com::Variant;
using orv::serial::testing::PtyInstrument;
using orv::testing::ComponentBench;


// Whether a driver holds the port now (an open port carries an exclusive lock).
inline bool PortHeld(const std::string& device) {
    const int fd = ::open(device.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) return errno == EBUSY;
    const bool held = ::flock(fd, LOCK_EX | LOCK_NB) != 0;
    if (!held) ::flock(fd, LOCK_UN);
    ::close(fd);
    return held;
}

// A driver of the library on COM com, served by an instrument playing script.
struct DriverBench {
    DriverBench(const std::string& deliverable, const std::string& script, int com)
        : instrument(Parsed(script)), entry(com, instrument.SlaveName()),
          bench(deliverable) {
        if (bench.ok()) bench.put("PortNumber", Variant(static_cast<std::int32_t>(com)));
        // A rate no driver uses, so that the driver's open shows.
        if (instrument.ok()) setLineRate(B1200);
    }
    // The requests received, each with its line end.
    std::vector<std::string> requests() const {
        std::vector<std::string> out;
        const std::string bytes = instrument.ReceivedBytes();
        std::size_t at = 0;
        for (std::size_t end; (end = bytes.find('\n', at)) != std::string::npos; at = end + 1)
            out.push_back(bytes.substr(at, end + 1 - at));
        return out;
    }
    std::size_t count(const std::string& request) const {
        std::size_t n = 0;
        for (const std::string& r : requests()) n += r == request ? 1 : 0;
        return n;
    }
    // The requests received, for a failure's message.
    std::string shown() const {
        std::string out;
        for (const std::string& r : requests()) out += "  " + r;
        return out;
    }
    // Waits (running the window's queue) until the instrument received n requests.
    bool waitForRequests(std::size_t n, std::chrono::milliseconds timeout = 10s) {
        return PumpUntil([&] { return requests().size() >= n; }, timeout);
    }
    // Waits until the driver opened the port: the line runs at its rate
    // (a fresh pseudo-terminal's is another).
    bool waitOpen(long rate) {
        return PumpUntil([&] { return instrument.SlaveBaudRate() == rate; });
    }
    // Sets the line's rate as another opener would, so that the driver's next
    // open shows.
    void setLineRate(speed_t speed) {
        termios t{};
        ASSERT_EQ(::tcgetattr(instrument.SlaveFd(), &t), 0);
        ::cfsetispeed(&t, speed);
        ::cfsetospeed(&t, speed);
        ASSERT_EQ(::tcsetattr(instrument.SlaveFd(), TCSANOW, &t), 0);
    }
    // Waits until the request came (for the n-th time).
    bool waitFor(const std::string& request, std::size_t n = 1, std::chrono::milliseconds timeout = 10s) {
        return PumpUntil([&] { return count(request) >= n; }, timeout);
    }

    PtyInstrument instrument;
    PortsEntry entry;
    ComponentBench bench;

private:
    static orv::serial::testing::Script Parsed(const std::string& text) {
        std::string error;
        auto script = orv::serial::testing::ParseScript(text, &error);
        if (!script) ADD_FAILURE() << "the script does not read: " << error;
        return script ? *script : orv::serial::testing::Script{};
    }
};

}  // namespace linedriver_test
