#include "components/logic/common/servertime.h"

#include <algorithm>

#include "framework/ticks.h"

namespace orv::logic {

void ServerTimeTable::Add(ModuleState& module, const ServerTimeRecord& record) {
    records_.push_back(record);
    Pace(module);
}

void ServerTimeTable::Remove(ModuleState& module, orv::win::HWND window) {
    std::erase_if(records_, [window](const ServerTimeRecord& r) { return r.window == window; });
    Pace(module);
}

ServerTimeRecord* ServerTimeTable::Find(orv::win::HWND window) {
    for (auto& r : records_)
        if (r.window == window) return &r;
    return nullptr;
}

void ServerTimeTable::Pace(ModuleState& module) {
    const orv::win::HWND first = records_.empty() ? 0 : records_.front().window;
    if (first == pacer_) return;
    if (pacer_) UnregisterTickWindow(module, pacer_);
    pacer_ = first;
    if (pacer_) RegisterTickWindow(module, pacer_);
}

}  // namespace orv::logic
