// The process's sensor bus serves only while a client holds it.

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>

#include <unistd.h>

#include "platform/dataserver/clock.h"
#include "platform/dataserver/process_stand.h"
// The memory's layout names a field "slots", which Qt's keywords (in this
// test program's other sources) would take.
#pragma push_macro("slots")
#undef slots
#include "platform/dataserver/sensorbus.h"
#pragma pop_macro("slots")

namespace orv::dataserver {
namespace {

// Memories of the test's own names, and the process's stand dropped at the end.
class ProcessBusScope {
public:
    ProcessBusScope() { ::setenv("CORVANE_SHM_PREFIX", ("busclient." + std::to_string(::getpid()) + ".").c_str(), 1); }
    ~ProcessBusScope() {
        setProcessStand(nullptr);
        ::unsetenv("CORVANE_SHM_PREFIX");
    }
};

TEST(SensorBusClients, TheThreadRunsOnlyWhileAClientIsHeld) {
    ProcessBusScope scope;
    setProcessStand(Stand::create(StandConfig::builtIn(), std::make_shared<ManualClock>()));
    ASSERT_NE(processSensorBus(), nullptr);
    EXPECT_FALSE(processSensorBusRunning()) << "a bus nobody looks at wakes nobody";
    {
        SensorBusClient first;
        EXPECT_TRUE(processSensorBusRunning());
        {
            SensorBusClient second;
            EXPECT_EQ(sensorBusClients(), 2);
        }
        EXPECT_TRUE(processSensorBusRunning()) << "one client still holds it";
        // A stand replaced under a held client: the new bus serves at once.
        setProcessStand(Stand::create(StandConfig::builtIn(), std::make_shared<ManualClock>()));
        ASSERT_NE(processSensorBus(), nullptr);
        EXPECT_TRUE(processSensorBusRunning());
    }
    EXPECT_EQ(sensorBusClients(), 0);
    EXPECT_FALSE(processSensorBusRunning());
    // A client that comes before any stand starts the bus made after it.
    setProcessStand(nullptr);
    SensorBusClient early;
    setProcessStand(Stand::create(StandConfig::builtIn(), std::make_shared<ManualClock>()));
    EXPECT_TRUE(processSensorBusRunning());
}

TEST(SensorBusClients, ABusStoppedByHandStaysStoppedUntilStartedByHand) {
    ProcessBusScope scope;
    setProcessStand(Stand::create(StandConfig::builtIn(), std::make_shared<ManualClock>()));
    SensorBus* bus = processSensorBus();
    ASSERT_NE(bus, nullptr);
    bus->stop();  // its owner pumps it
    {
        SensorBusClient client;
        EXPECT_FALSE(processSensorBusRunning());
        bus->start();
        EXPECT_TRUE(processSensorBusRunning());
    }
    EXPECT_FALSE(processSensorBusRunning()) << "the last client let go";
}

}  // namespace
}  // namespace orv::dataserver
