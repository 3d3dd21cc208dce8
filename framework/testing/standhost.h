#pragma once
// The host's side of a data-server client, for component tests: a simulated
// stand of the test's own on the settable clock, the Unit and Server
// controls registered, and the page's answers to the events such components
// fire, as the host's page view gives them:
//   119 connectToServer   the component becomes a client (and leaves at 0);
//                         clients get the channel and device lists at once
//                         and again whenever the stand's list changes
//   120 getMaxQuanDac     the stand's number of DAC outputs
//   140/148               a zeroed block of 2,000,000 bytes on a design page,
//                         kept while the host lives; no answer on an operator page
//   151 ChangeGenParam    relayed to dispatch 246 of the target window
//   159 GetViewScrollPosition   scrollY, scrollX
//   125-128 setCompProperty…    the property of the component whose window the
//                               handle is, set with the event's type
//   141-144 getCompProperty…    the same property read into the out-parameter
//                               (left as it was when that fails)
//   147 GetComponentInfo        its Caption and the ProgID of its class, on
//                               either page, as the host's views answer it
//
//     orv::testing::StandHost host;            // the built-in stand
//     ComponentBench b("OrvFreqmetr");
//     host.serve(b);                           // lists pushed to b's component
//     b.feed(1, OUT_POLYSIGNAL, VALUE_INT);
//     b.pushText(1, "Вибрация 1;");
//     b.run();
//     host.advance(300);                       // both clocks, timers and posted messages

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "framework/testing/harness.h"
#include "platform/dataserver/clock.h"
#include "platform/dataserver/stand.h"
#include "platform/win/clock.h"

namespace orv::testing {

class StandHost {
public:
    // The stand described by standXml (the built-in one when empty) at
    // startSeconds of its clock; the window clock is made manual, at
    // windowStartMs when given (it is then also the date, win/wallclock.h).
    explicit StandHost(std::string_view standXml = {}, double startSeconds = 5.0, std::int64_t windowStartMs = -1);
    ~StandHost();
    StandHost(const StandHost&) = delete;
    StandHost& operator=(const StandHost&) = delete;

    bool ok() const { return error_.empty(); }
    const std::string& error() const { return error_; }

    // Answers the page's events from now on; components of the page that
    // announced themselves already are taken as clients and get the lists.
    void serve(TestContainer& page);
    void serve(ComponentBench& bench) { serve(bench.page()); }

    // Moves the window clock and the stand's clock together, at most 10 ms
    // at a time; timers fire and posted messages are handled on the way,
    // and clients get the lists again after the stand's list changed.
    void advance(std::int64_t ms);

    // Pushes the channel and device lists to every client (applyChannels after them).
    void pushLists();
    void pushLists(COleControl* client);

    dataserver::Stand& stand() { return *stand_; }
    dataserver::ManualClock& standClock() { return *standClock_; }
    // A channel's position in the stand's list and its identifier (-1 and 0 when none has the name).
    int position(const std::string& name) const;
    int id(const std::string& name) const;

    // Registers or withdraws the Unit control's class (a test of a start without it).
    static bool registerUnit(bool on = true);

    // The Unit control a component made inside its window, or null.
    static COleControl* unitOf(COleControl* component);
    // Its call log (dispatch 900), one call a line; empty without the control.
    static std::vector<std::string> unitLog(COleControl* component);
    static void clearUnitLog(COleControl* component);

    // What event 159 answers.
    std::int32_t scrollX = 0, scrollY = 0;
    // Buffers granted by events 140 and 148: the asking window and the count it asked.
    struct Grant {
        std::int32_t window = 0;
        std::int32_t count = 0;
        std::unique_ptr<char[]> block;
    };
    const std::vector<Grant>& grants() const { return grants_; }
    static constexpr std::size_t kGrantBytes = 2'000'000;

private:
    bool answer(TestContainer& page, std::int32_t controlId, orv::com::DispId id,
                std::span<const orv::com::Variant> args);

    std::string error_;
    std::unique_ptr<win::ManualClock> clock_;
    std::shared_ptr<dataserver::ManualClock> standClock_;
    std::shared_ptr<dataserver::Stand> stand_;
    int listener_ = 0;
    std::atomic<bool> listChanged_ = false;
    std::vector<orv::com::Ref<COleControl>> clients_;
    std::vector<Grant> grants_;
};

}  // namespace orv::testing
