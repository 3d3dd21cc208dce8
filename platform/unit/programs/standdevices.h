#pragma once
// The devices of the process's simulated stand as the device programs
// (GPS synchronisation, cable test, relay block, calibrator) reach them.

#include <functional>

#include "platform/dataserver/driver.h"
#include "platform/dataserver/process_stand.h"

namespace orv::unit {

// Runs f on each device of the stand in order, under the stand's lock,
// until f answers true; true when one did.
inline bool FindStandDevice(const std::function<bool(dataserver::DriverDevice&)>& f) {
    auto stand = dataserver::processStand();
    if (!stand) return false;
    for (const auto& info : stand->devices()) {
        bool found = false;
        stand->withDriver(info.type, info.number, [&](dataserver::DriverDevice& d) { found = f(d); });
        if (found) return true;
    }
    return false;
}

}  // namespace orv::unit
