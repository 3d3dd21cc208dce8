#include "components/logic/common/servertime.h"

#include <algorithm>
#include <cmath>

#include "framework/ticks.h"

namespace orv::logic {

namespace {
// The longest the pacer sleeps while a record is active: the server's clock
// need not run with the tick count, so the table looks at least this often.
constexpr double kLongestWaitMs = 1000.0;
}  // namespace

void ServerTimeTable::Add(ModuleState& module, const ServerTimeRecord& record) {
    records_.push_back(record);
    Pace(module);
    Schedule(module);
}

void ServerTimeTable::Remove(ModuleState& module, orv::win::HWND window) {
    std::erase_if(records_, [window](const ServerTimeRecord& r) { return r.window == window; });
    Pace(module);
    Schedule(module);
}

void ServerTimeTable::Schedule(ModuleState& module, bool afterPass) {
    if (!pacer_ || records_.empty()) return;
    const double now = ServerTime(records_.front().server);
    // Milliseconds until each active record falls due (once the server time is past last + period).
    auto until = [now](const ServerTimeRecord& r) { return (r.last + r.period - now) * 1000.0; };
    double soonest = kLongestWaitMs;
    bool active = false;
    for (const auto& r : records_) {
        if (!r.window || !r.active) continue;
        active = true;
        soonest = std::min(soonest, until(r));
    }
    // Without the server's time nothing ever falls due.
    if (!active || now == kNoServerTime) {
        PaceTickWindow(module, pacer_, orv::ticks::kNoTicks);
        return;
    }
    // The records due within one pass of the soonest go together in one pass,
    // none later than a pass every 20 ms would have served it.
    double last = soonest;
    for (const auto& r : records_)
        if (r.window && r.active && until(r) <= soonest + orv::ticks::ModuleTicks::kServerPollInterval)
            last = std::max(last, until(r));
    // The millisecond after the last of them.
    const double ms = std::max(afterPass ? double(orv::ticks::ModuleTicks::kServerPollInterval) : 0.0,
                               std::floor(last) + 1.0);
    TickWindowOnceAfter(module, pacer_, static_cast<unsigned>(ms));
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
    if (pacer_) RegisterTickWindow(module, pacer_, orv::ticks::kNoTicks);
}

}  // namespace orv::logic
