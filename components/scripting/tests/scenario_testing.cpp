/*
 * Connects the two test controls to the code under test. The dispatch maps publish the members
 * that steps call by name, and the message map passes a scenario's timer and peer messages on to
 * its engine, which continues the run from there.
 */
#include "scenario_testing.h"

namespace scenariotest {

ORV_BEGIN_DISPATCH_MAP(Target, COleControl)
    ORV_DISP_METHOD(1, "Ping", Ping)
    ORV_DISP_METHOD(2, "Take", Take)
    ORV_DISP_METHOD(3, "Wait", Wait)
    ORV_DISP_METHOD(4, "Break", Break)
    ORV_DISP_METHOD(5, "FillNeighbourList", FillNeighbourList)
    ORV_DISP_PROPERTY_NOTIFY(7, "Level", level, levelChanged)
    ORV_DISP_PROPERTY(8, "Mode", mode, "Режим:A;B;")
    ORV_DISP_METHOD(227, "RefreshData", RefreshData)
    ORV_DISP_PROPERTY_NOTIFY(210, "Caption", caption, captionChanged)
ORV_END_DISPATCH_MAP()

ORV_BEGIN_DISPATCH_MAP(Scenario, COleControl)
    ORV_DISP_METHOD(2, "Execute", Execute)
    ORV_DISP_METHOD(6, "Break", Break)
ORV_END_DISPATCH_MAP()

ORV_BEGIN_MESSAGE_MAP(Scenario, COleControl)
    ORV_ON_MESSAGE(orv::win::WM_TIMER, &Scenario::onMessage)
    ORV_ON_MESSAGE(WM_ORV_THREAD_TICK, &Scenario::onPeer)
ORV_END_MESSAGE_MAP()

orv::win::LRESULT Scenario::onMessage(orv::win::WPARAM w, orv::win::LPARAM l) {
    engine.HandleMessage(orv::win::WM_TIMER, w, l);
    return 0;
}
orv::win::LRESULT Scenario::onPeer(orv::win::WPARAM w, orv::win::LPARAM l) {
    engine.HandleMessage(WM_ORV_THREAD_TICK, w, l);
    return 0;
}

}  // namespace scenariotest
