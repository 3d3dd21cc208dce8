#pragma once
// What the sensor-module tests share: a stand of their own with converters
// and modules (its sensor bus is the process's), the memory opened as a
// client, and waits that move the settable clock a period at a time while
// the components' workers get real time to act.

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <future>
#include <string>
#include <thread>

#include "components/sensors/common/client.h"
#include "framework/testing/standhost.h"
#include "framework/testing/testcontainer.h"
#include "platform/dataserver/sensorbus.h"
#include "platform/win/window.h"

namespace sensortest {

using orv::com::Variant;
using orv::dataserver::SensorBus;
using orv::testing::ComponentBench;
using orv::testing::StandHost;

// Converters whose serials order the modules otherwise than the table does:
// records 0 (S1 0x1111, node 7) and 1 (S2, node 4) on converter 0x2b, record
// 2 (S1 0x2222, node 9) on converter 0x1a, records 3 to 7 (S3 node 2, S4G
// node 5, S3 node 6, S5 node 8, S7 node 9) on converter 0x3c; the server
// numbers them 0 = S1 0x2222, 1 = S2, 2 = S1 0x1111, 3 = S3 node 2, 4 = S4G,
// 5 = S3 node 6, 6 = S5, 7 = S7.
inline std::string ModulesStand() {
    return R"xml(<stand configuration="1" buffer-size="1024">
  <device type="16" number="0" name="OrvM3 1001" serial="0x1001">
    <channel name="Вибрация 1" frequency="1000"/>
  </device>
  <device type="20" number="1" name="orvS6 2b" serial="0x2b">
    <module model="S1" serial="0x1111" node="7" scheme="0" frequency-code="2" range="20" gain="4"
            start="0.5" method="1" accuracy="0.01" unit="3" sensor="77" calibration="1.25" offset="-0.5">
      <channel name="Тензо Б" frequency="10"><constant value="-3"/></channel>
    </module>
    <module model="S2" serial="0xabc" node="4" thermocouple="3" calibration="1.5" offset="0.25"
            software-date="1600000000" hardware-date="1500000000">
      <channel name="Термопара" unit="°C" frequency="10"><constant value="21.5"/></channel>
    </module>
  </device>
  <device type="20" number="2" name="orvS6 1a" serial="0x1a">
    <module model="S1" serial="0x2222" node="9" gain="8">
      <channel name="Тензо А" frequency="10"><constant value="7"/></channel>
    </module>
  </device>
  <device type="20" number="3" name="orvS6 3c" serial="0x3c">
    <module model="S3" serial="0x3333" node="2" calibration="2" offset="0.5">
      <channel name="Термосопр. 1" frequency="10"><constant value="40"/></channel>
    </module>
    <module model="S4G" serial="0x4444" node="5" pulse-frequency="100" porosity="0.5" enable="0"/>
    <module model="S3" serial="0x3334" node="6">
      <channel name="Термосопр. 2" frequency="10"><constant value="41"/></channel>
      <channel name="Термосопр. 2б" frequency="10"><constant value="42"/></channel>
    </module>
    <module model="S5" serial="0x5555" node="8"/>
    <module model="S7" serial="0x777700000001" node="9"/>
  </device>
</stand>)xml";
}

// A stand with no converter at all.
inline std::string PlainStand() {
    return R"xml(<stand configuration="1" buffer-size="1024">
  <device type="16" number="0" name="OrvM3 1001" serial="0x1001">
    <channel name="Вибрация 1" frequency="1000"/>
  </device>
</stand>)xml";
}

// Real time for the workers: true as soon as cond holds (messages posted to
// windows are handled meanwhile), false after a generous deadline.
inline bool WaitReal(const std::function<bool()>& cond, int ms = 5000) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    for (;;) {
        orv::win::processPostedMessages();
        if (cond()) return true;
        if (std::chrono::steady_clock::now() > until) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

// Moves the clocks by at most `periods` × periodMs, 10 ms at a time, giving
// the workers real time after each step: true once cond holds.
inline bool WithinPeriods(StandHost& host, const std::function<bool()>& cond, std::int64_t periodMs, int periods,
                          int realMs = 50) {
    if (WaitReal(cond, realMs)) return true;
    for (std::int64_t t = 0; t < periodMs * periods;) {
        const std::int64_t step = std::min<std::int64_t>(10, periodMs * periods - t);
        host.advance(step);
        t += step;
        if (WaitReal(cond, realMs)) return true;
    }
    return WaitReal(cond, 3000);
}

// Moves the clocks by ms, 10 ms at a time, with a moment of real time after each step.
inline void RunClock(StandHost& host, std::int64_t ms) {
    for (std::int64_t t = 0; t < ms; t += 10) {
        host.advance(10);
        WaitReal([] { return false; }, 2);
    }
}

// Moves the clocks until a worker's future is ready (at most `maxMs`).
template <class Future>
bool Finish(StandHost& host, Future& f, std::int64_t maxMs = 10000) {
    for (std::int64_t t = 0; t <= maxMs; t += 10) {
        if (f.wait_for(std::chrono::milliseconds(5)) == std::future_status::ready) return true;
        host.advance(10);
    }
    return false;
}

// The field of a record of a stream (offset from the record's head).
inline std::int32_t FieldOf(const std::vector<std::uint8_t>& stream, int type, int offset) {
    const auto record = SensorBus::findRecord(stream, type);
    if (record.size() < std::size_t(offset + 4)) return INT32_MIN;
    return static_cast<std::int32_t>(orv::sensors::GetU32(record.data() + offset));
}
inline float FloatOf(const std::vector<std::uint8_t>& stream, int type, int offset) {
    return std::bit_cast<float>(FieldOf(stream, type, offset));
}

// Moves the clocks 100 ms at a time until written() holds: a write whose
// answer was lost is tried again once its polls have run out. False when it
// never comes.
inline bool WrittenAgainAfterItsPolls(StandHost& host, const std::function<bool()>& written) {
    for (int i = 0; i < 2000; ++i) {
        host.advance(100);
        if (WaitReal(written, 2)) return true;
    }
    return false;
}

// Places a component of progId anew on the page from what it saved, as a
// project loads it; null (and a test failure) when it cannot be made.
inline orv::com::Ref<COleControl> PlaceSaved(StandHost& host, orv::testing::TestContainer& page, const char* progId,
                                             CPropertyBag& saved) {
    std::string error;
    auto control = ::createControl(progId, &error);
    EXPECT_TRUE(control) << error;
    if (!control) return control;
    host.serve(page);
    saved.rewind();
    EXPECT_GE(page.add(control, saved), 0);
    return control;
}

class SensorTest : public ::testing::Test {
protected:
    explicit SensorTest(const std::string& stand = ModulesStand()) : host(stand) {}
    void SetUp() override {
        ASSERT_TRUE(host.ok()) << host.error();
        bus = orv::dataserver::processSensorBus();
        ASSERT_NE(bus, nullptr);
    }
    StandHost host;
    SensorBus* bus = nullptr;
};

}  // namespace sensortest
