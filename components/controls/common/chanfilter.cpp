#include "components/controls/common/chanfilter.h"

namespace orv::controls {

std::vector<std::string> ClosedNames(const std::string& list) {
    std::vector<std::string> names;
    std::size_t from = 0;
    for (std::size_t end; (end = list.find(';', from)) != std::string::npos; from = end + 1)
        if (end > from) names.push_back(list.substr(from, end - from));
    return names;
}

std::string FilterChannelList(const std::string& list, const ChannelFilter& filter,
                              const std::vector<chanInfoS>& channels) {
    if (!filter.byName && !filter.byUnit) return list;
    std::string out;
    for (const std::string& name : ClosedNames(list)) {
        if (filter.byName && name.find(filter.part) == std::string::npos) continue;
        if (filter.byUnit) {
            const chanInfoS* last = nullptr;
            for (const chanInfoS& c : channels)
                if (c.name == name) last = &c;
            if (!last || last->text2 != filter.unit) continue;
        }
        out += name + ";";
    }
    return out;
}

}  // namespace orv::controls
