#pragma once
// What the detectors' tests share: a stand of their own (one slow configured
// channel) and channels the tests write themselves, each a virtual channel of
// a session of the test's own, at a rate the test gives.

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <numbers>
#include <string>
#include <thread>
#include <vector>

#include "framework/testing/harness.h"
#include "framework/testing/standhost.h"
#include "platform/dataserver/session.h"
#include "platform/win/window.h"

namespace detectors_test {

using orv::testing::ComponentBench;
using orv::testing::StandHost;

inline const char* kStand = R"xml(<stand configuration="7" buffer-size="100000">
  <device type="16" number="0" name="OrvM3 1001" serial="0x1001">
    <channel name="Фон" unit="В" frequency="100"><sine frequency="1" amplitude="1"/></channel>
  </device>
</stand>)xml";

// The same stand keeping 700000 samples of each channel.
inline const char* kLongStand = R"xml(<stand configuration="7" buffer-size="700000">
  <device type="16" number="0" name="OrvM3 1001" serial="0x1001">
    <channel name="Фон" unit="В" frequency="100"><sine frequency="1" amplitude="1"/></channel>
  </device>
</stand>)xml";

inline constexpr double kPi = std::numbers::pi;

// A float property's value; -12345 when it holds none.
inline float F(const orv::com::Variant& v) { return v.to<float>().value_or(-12345); }

// Channels written by the test: each one a session's virtual channel.
class WrittenChannels {
public:
    explicit WrittenChannels(StandHost& host) : host_(host) {}

    // A channel of that name, unit and rate; false when the stand refuses it.
    bool add(const std::string& name, float rate, const std::string& unit = "м/с²") {
        auto s = host_.stand().openSession();
        if (s->connect() != 0 || s->createVirtualChannel(1) != 0 ||
            s->setVirtualChannelInfo(0, name, unit, rate, 10, -10, 1) != 0)
            return false;
        sessions_.push_back(std::move(s));
        rates_.push_back(rate);
        return true;
    }
    // Writes the samples into channel i, the last one at time.
    int put(std::size_t i, double time, const std::vector<float>& samples) {
        return sessions_.at(i)->putData(0, time, static_cast<int>(samples.size()), samples.data());
    }
    // Writes samples starting with sample index first (time first / rate).
    int putFrom(std::size_t i, long first, const std::vector<float>& samples) {
        const double last = static_cast<double>(first + static_cast<long>(samples.size()) - 1) / rates_.at(i);
        return put(i, last, samples);
    }
    std::size_t size() const { return sessions_.size(); }

private:
    StandHost& host_;
    std::vector<std::unique_ptr<orv::dataserver::Session>> sessions_;
    std::vector<float> rates_;
};

// The integers and the floats a component sent on an output pin, in order.
inline std::vector<int> SentInts(const ComponentBench& bench, int pin) {
    std::vector<int> out;
    for (const auto& c : bench.sent(pin)) out.push_back(c.value);
    return out;
}
inline std::vector<float> SentFloats(const ComponentBench& bench, int pin) {
    std::vector<float> out;
    for (const auto& c : bench.sent(pin)) out.push_back(c.asFloat());
    return out;
}

// Handles posted messages until the condition holds or ten seconds of wall
// time have passed (the worker threads run on real time).
inline bool WaitFor(const std::function<bool()>& done) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        orv::win::processPostedMessages();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

}  // namespace detectors_test
