#pragma once
// The channel list filter's rule: of a list of channel names, each followed
// by ";", keep those that contain a part of a name, and of those the ones
// whose data-server channel has a unit.

#include <string>
#include <vector>

#include "framework/records.h"

namespace orv::controls {

struct ChannelFilter {
    bool byName = false;
    std::string part;  // kept: names that contain it (an empty part keeps every name)
    bool byUnit = false;
    std::string unit;  // kept: names whose last channel of that name has this unit exactly
};

// The names of the list that are followed by ";", in order (a last name
// without one is left out, and so are empty names).
std::vector<std::string> ClosedNames(const std::string& list);

// The filtered list, every name followed by ";"; with neither filter on, the
// list exactly as given.
std::string FilterChannelList(const std::string& list, const ChannelFilter& filter,
                              const std::vector<chanInfoS>& channels);

}  // namespace orv::controls
