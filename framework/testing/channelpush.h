#pragma once
// A channel list pushed to one component the way the host pushes the data
// server's lists: removeAllChannels, fillChannels for each channel,
// fillDevices once, applyChannels, then the second on the settable clock
// after which the component compares the new list with its current one.

#include <string>
#include <vector>

#include "platform/win/clock.h"

class COleControl;

namespace orv::testing {

struct ListedChannel {
    std::string name;
    float frequency = 1000.0f;
    std::string unit = "В";
    float reference = 1.0f;
    int kind = 0;
};

void PushChannels(COleControl& component, const std::vector<ListedChannel>& channels, orv::win::ManualClock& clock);

}  // namespace orv::testing
