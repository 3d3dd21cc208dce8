#include "components/daq/common/lists.h"

#include "platform/daqlib/daqlib.h"

namespace orv::daq {

void ReadList(ListFn fn, int type, int device, std::vector<double>& list) {
    double v = 0;
    if (fn(type, device, 0, &v) != DQ_OK) return;
    list.push_back(v);
    while (static_cast<int>(list.size()) < kMaxListEntries && fn(type, device, 1, &v) == DQ_OK) list.push_back(v);
}

std::int32_t LastIndexOf(const std::vector<double>& list, double v, std::int32_t fallback) {
    for (std::size_t i = list.size(); i-- > 0;)
        if (list[i] == v) return static_cast<std::int32_t>(i);
    return fallback;
}

double At(const std::vector<double>& list, std::int32_t index) {
    return index >= 0 && static_cast<std::size_t>(index) < list.size() ? list[std::size_t(index)] : 0.0;
}

}  // namespace orv::daq
