#pragma once
// What the tests of the supplies on the serial-port layer share (PPE-3323,
// B5-85/1, MCA 750-3000): a driver through its plugin on COM n against a
// simulated supply, what it sent on its pins, and a clock the test may hold
// and move a tick at a time.

#include <algorithm>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "components/instruments/tests/linedrivertest.h"
#include "platform/serial/testing/script.h"
#include "platform/win/clock.h"

namespace supply_test {

using namespace linedriver_test;
using instruments_test::ThreadCount;
using orv::serial::testing::Noise;

inline std::size_t Occurrences(std::string_view text, std::string_view part) {
    std::size_t n = 0;
    for (std::size_t at = text.find(part); at != std::string_view::npos; at = text.find(part, at + part.size())) ++n;
    return n;
}

struct Supply {
    // outputs: the pins whose values are captured.
    Supply(const std::string& deliverable, const std::string& script, int com, std::vector<int> outputs)
        : driver(deliverable, script, com) {
        if (driver.bench.ok())
            for (int pin : outputs) driver.bench.capture(pin);
    }
    ComponentBench& bench() { return driver.bench; }
    PtyInstrument& instrument() { return driver.instrument; }
    bool ok() const { return driver.bench.ok() && driver.instrument.ok(); }
    std::string error() const { return driver.bench.error() + driver.instrument.error(); }

    std::vector<float> sent(int pin) const {
        std::vector<float> out;
        for (const auto& c : driver.bench.sent(pin)) out.push_back(c.asFloat());
        return out;
    }
    // How often the supply received the bytes, wherever they fell.
    std::size_t received(std::string_view bytes) const {
        return Occurrences(driver.instrument.ReceivedBytes(), bytes);
    }
    bool waitReceived(std::string_view bytes, std::size_t n = 1) {
        return PumpUntil([&] { return received(bytes) >= n; });
    }
    // The run switch, and how long it kept the window's thread.
    std::chrono::steady_clock::duration run(bool on = true) {
        const auto t0 = std::chrono::steady_clock::now();
        driver.bench.run(on);
        return std::chrono::steady_clock::now() - t0;
    }

    // What went out on the pin came as the component's own: a float with its help text.
    void expectOwnValues(int pin) {
        ASSERT_FALSE(driver.bench.sent(pin).empty()) << pin;
        const std::string help = driver.bench.get("sHelpString").to<std::string>().value_or("?");
        for (const auto& c : driver.bench.sent(pin)) {
            EXPECT_EQ(c.text, help);
            EXPECT_EQ(c.valueType, orv::proto::VALUE_FLOAT);
        }
    }
    // The switch to edit: at once, the stop command last on the line, the
    // port given back and no thread of the run left (threads: the count before it).
    void expectStop(const std::string& stop, int threads) {
        EXPECT_LT(run(false), 1s);
        ASSERT_TRUE(waitReceived(stop));
        const std::string bytes = driver.instrument.ReceivedBytes();
        EXPECT_EQ(bytes.substr(bytes.size() - std::min(bytes.size(), stop.size())), stop);
        EXPECT_FALSE(PortHeld(driver.instrument.SlaveName()));
        EXPECT_TRUE(WaitOnly([&] { return ThreadCount() <= threads; })) << ThreadCount();
    }

    // From here on the clock moves only when the test moves it.
    void holdClock() { clock.emplace(orv::win::Clock::nowMs()); }
    // Moves the held clock a tick (100 ms) at a time until done() holds or
    // limit ms have passed; the clock moved. From due on, each tick waits
    // longer for done() to come true.
    std::int64_t step(const std::function<bool()>& done, std::int64_t due = 0, std::int64_t limit = 60'000) {
        std::int64_t moved = 0;
        while (!done() && moved < limit) {
            clock->advance(100);
            moved += 100;
            PumpUntil(done, moved >= due ? 300ms : 10ms);
        }
        return moved;
    }
    // Runs the window's queue for a while without moving the clock: what
    // arrives meanwhile is handled.
    void settle(std::chrono::milliseconds time = 150ms) {
        PumpUntil([] { return false; }, time);
    }

    std::optional<orv::win::ManualClock> clock;
    DriverBench driver;
};

}  // namespace supply_test
