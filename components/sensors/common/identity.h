#pragma once
// What a module says of itself in its descriptor: the first channel's name,
// its serial number, the dates of its software and hardware and its node,
// as the components show them ("---" until known).

#include <cstdint>
#include <string>

#include "components/sensors/common/descriptor.h"

namespace orv::sensors {

struct ModuleIdentity {
    std::string name = "---", serial = "---", software = "---", hardware = "---", nodeText = "---";
    std::int32_t node = 0;

    // From the set's first channel record and its device record; a missing
    // record leaves its texts as they are.
    void Take(const ModuleDescriptorSet& set);
    void Clear() { *this = ModuleIdentity(); }
};

}  // namespace orv::sensors
