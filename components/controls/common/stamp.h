#pragma once
// The time stamp of an operator's alarm: the local date and time of a moment
// (milliseconds since 1970 UTC) as "DD.MM.YYYY - hh:mm:ss".

#include <cstdint>
#include <string>

namespace orv::controls {

std::string AlarmStamp(std::int64_t unixMs);

}  // namespace orv::controls
