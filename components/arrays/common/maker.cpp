#include "components/arrays/common/maker.h"

#include <limits>

#include "platform/win/wallclock.h"

namespace arrays {

std::int32_t NowSeconds32() {
    // Floor division: a moment before 1970 is in the second before it.
    const std::int64_t ms = orv::win::unixMs();
    const std::int64_t s = ms >= 0 ? ms / 1000 : -((-ms + 999) / 1000);
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(s, std::numeric_limits<std::int32_t>::min(),
                                                               std::numeric_limits<std::int32_t>::max()));
}

}  // namespace arrays
