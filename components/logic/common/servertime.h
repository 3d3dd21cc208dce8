#pragma once
// ServerTimeTable: the records of one library's blocks that wait on the data
// server's running time (the timer and the time delay). Each record belongs to
// one block window and carries its own Server control.
//
// The library's server poll thread (framework/ticks.h) paces the table: it
// posts WM_ORV_TICK to one window of the table, the pacer (the first
// record's), and that window's handler runs Pass() on its own thread. The
// tick comes on the 20 ms grid when the soonest active record falls due (and
// at least once a second while one is active, whatever the server's clock
// does), and not at all while none is: Schedule() after every change of a
// record, Pass() after every pass. The pass reads the server time through the first record's Server
// control, polls each record's control, and hands every record whose period
// has elapsed to the caller, which posts that block its message. So the table
// and the Server controls are only ever touched on the window thread, and the
// thread itself never waits on anything but its own lock.

#include <cstdint>
#include <functional>
#include <span>
#include <utility>
#include <vector>

#include "framework/dsrv.h"
#include "framework/modulestate.h"
#include "platform/win/types.h"

namespace orv::logic {

struct ServerTimeRecord {
    orv::win::HWND window = 0;  // the block; 0 = no entry
    double period = 0.0;        // seconds
    double last = 0.0;          // server time of the start of the current period
    double accumulated = 0.0;   // periods elapsed since the last re-synchronisation
    std::int32_t ticks = 0;     // their number
    bool active = true;         // takes part in the passes
    CDSRV* server = nullptr;    // the block's own Server control
};

class ServerTimeTable {
public:
    // The server time as a Server control tells it; kNoServerTime without its window.
    static constexpr double kNoServerTime = -101.0;
    static double ServerTime(CDSRV* server) {
        return server && server->GetSafeHwnd() ? server->TotalTime() : kNoServerTime;
    }

    // Appends a record; the first record of the table makes its window the pacer.
    void Add(ModuleState& module, const ServerTimeRecord& record);
    // Removes the window's record; when it was the pacer, the next first record takes over.
    void Remove(ModuleState& module, orv::win::HWND window);
    ServerTimeRecord* Find(orv::win::HWND window);
    bool IsPacer(orv::win::HWND window) const { return window && window == pacer_; }
    std::size_t Size() const { return records_.size(); }

    // One pass: every active record with a window whose period has elapsed
    // (last + period < server time) moves on by one period and is handed to
    // due; then the next pass is scheduled.
    template <class Due>
    void Pass(ModuleState& module, Due&& due) {
        if (records_.empty()) return;
        const double now = ServerTime(records_.front().server);
        for (auto& r : records_)
            if (r.server && r.server->GetSafeHwnd()) (void)r.server->NumFileUsed(0);
        for (auto& r : records_) {
            if (!r.window || !r.active || !(r.last + r.period < now)) continue;
            ++r.ticks;
            r.accumulated += r.period;
            r.last += r.period;
            due(r);
        }
        Schedule(module, true);
    }
    // The pacer's next tick, from the records as they stand now; after a
    // pass, not sooner than the 20 ms a pass took before (the server's time
    // may move in steps, and a pass that came before its step finds nothing).
    void Schedule(ModuleState& module, bool afterPass = false);

private:
    void Pace(ModuleState& module);

    std::vector<ServerTimeRecord> records_;
    orv::win::HWND pacer_ = 0;
};

// The sink of a block's own Server control: hands each event the control
// fires (by its id) to the block, on the block's thread.
class ServerControlEvents : public orv::com::Dispatch {
public:
    explicit ServerControlEvents(std::function<void(orv::com::DispId)> onEvent) : onEvent_(std::move(onEvent)) {}
    ~ServerControlEvents() override = default;

    // Becomes the sink of the wrapper's control; the control lets go of it when it closes.
    void Listen(CDSRV& server, int controlId) {
        if (COleControl* control = server.GetControl()) control->advise(this, controlId);
    }

    orv::com::HRESULT invoke(orv::com::DispId id, std::uint16_t, std::span<const orv::com::Variant>,
                             orv::com::Variant* = nullptr, unsigned* = nullptr) override {
        if (onEvent_) onEvent_(id);
        return orv::com::S_OK;
    }

private:
    std::function<void(orv::com::DispId)> onEvent_;
};

}  // namespace orv::logic
