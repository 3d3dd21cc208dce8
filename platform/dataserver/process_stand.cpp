/*
 * Holds the one stand the process shares, behind g_mutex. The first processStand call builds it
 * from the configured file, falling back to the built-in one if loading fails, and setProcessStand
 * replaces it. Both then pass the stand to the sensor bus.
 */
#include "platform/dataserver/process_stand.h"

#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <utility>

#include "platform/dataserver/sensorbus.h"

namespace orv::dataserver {

namespace {

std::mutex g_mutex;

std::shared_ptr<Stand>& current() {
    // Never destroyed: sessions may outlive static destructors.
    static auto* stand = new std::shared_ptr<Stand>;
    return *stand;
}

StandConfig startConfig() {
    const char* file = std::getenv("CORVANE_STAND");
    if (!file || !*file)
        return StandConfig::builtIn();
    std::string error;
    if (auto config = loadStandConfig(file, &error))
        return std::move(*config);
    std::fprintf(stderr, "data server: %s; running the built-in stand instead\n", error.c_str());
    return StandConfig::builtIn();
}

}  // namespace

std::shared_ptr<Stand> processStand(const std::function<std::shared_ptr<Clock>()>& makeClock) {
    std::lock_guard lock(g_mutex);
    std::shared_ptr<Stand>& stand = current();
    if (!stand) {
        stand = Stand::create(startConfig(), makeClock ? makeClock() : nullptr);
        followProcessStand(stand);  // its sensor-module memory
    }
    return stand;
}

void setProcessStand(std::shared_ptr<Stand> stand) {
    std::lock_guard lock(g_mutex);
    // The bus is told while g_mutex is still held, so that two callers cannot leave it following
    // an older stand than the current one.
    current() = std::move(stand);
    followProcessStand(current());
}

}  // namespace orv::dataserver
