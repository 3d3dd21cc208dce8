// The COM-port map: the settings store's "Ports" entries, the built-in
// default, and an entry that names a simulated instrument.

#include <gtest/gtest.h>

#include <mutex>

#include "platform/registry/store.h"
#include "platform/serial/port.h"
#include "platform/serial/portmap.h"
#include "platform/serial/testing/ptyinstrument.h"
#include "platform/serial/tests/serialtest.h"

using namespace orv::serial;

// Pins how a port number becomes a device path: an entry in the settings wins, a positive number
// without one falls back to a built-in path, and other numbers give an empty path. The second test
// follows such an entry to a scripted pseudo-terminal, opens it and waits for the scripted reply.
TEST(SerialPortMap, GivesTheEntryOrTheBuiltInPort) {
    orv::registry::Profile profile;
    ASSERT_TRUE(profile.writeString("Ports", "COM2", "/dev/ttyUSB0"));
    ASSERT_TRUE(profile.writeString("Ports", "COM12", "/dev/serial/by-id/usb-ORV-if00"));
    const SerialPortMap map;
    struct Case {
        int n;
        const char* device;
        bool entry;
    };
    // Without an entry, COM n maps to ttyS(n-1): 1 gives ttyS0 and 3 gives ttyS2. Numbers 0 and -1
    // must not reach that subtraction.
    const Case cases[] = {
        {1, "/dev/ttyS0", false}, {2, "/dev/ttyUSB0", true}, {3, "/dev/ttyS2", false},
        {12, "/dev/serial/by-id/usb-ORV-if00", true}, {0, "", false}, {-1, "", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(map.Device(c.n), c.device) << c.n;
        EXPECT_EQ(map.HasEntry(c.n), c.entry) << c.n;
    }
    EXPECT_EQ(SerialPortMap::EntryName(12), "COM12");
}

TEST(SerialPortMap, AnEntryNamesASimulatedInstrument) {
    orv::serial::testing::PtyInstrument instrument(*orv::serial::testing::ParseScript("on \"*IDN?\" reply \"ORV\\r\\n\""));
    orv::registry::Profile profile;
    ASSERT_TRUE(profile.writeString("Ports", "COM7", instrument.SlaveName()));
    ASSERT_EQ(SerialPortMap().Device(7), instrument.SlaveName());

    Port port;
    ASSERT_FALSE(port.open(SerialPortMap().Device(7)));
    std::string got;
    std::mutex mutex;
    port.startReading([&](const std::uint8_t* d, std::size_t n) {
        // The reader callback appends on another thread, so the polling condition takes the same
        // mutex.
        std::lock_guard lock(mutex);
        got.append(reinterpret_cast<const char*>(d), n);
    });
    ASSERT_FALSE(port.writeAndWait("*IDN?\r"));
    EXPECT_TRUE(serial_test::WaitUntil([&] {
        std::lock_guard lock(mutex);
        return got == "ORV\r\n";
    }));
}
